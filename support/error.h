// Error values: operations that can fail return std::expected<T, Error> (or
// Error alone), and the caller tests the result at once.
#pragma once
#include <expected>
#include <string>
#include <utility>

namespace twk {

struct Error {
    std::string text;  // what %v prints
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace twk
