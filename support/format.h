// Formatted printing with the verbs the programs use: %s and %v (a text),
// %d (a decimal integer) and %% (a percent sign).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "error.h"

namespace twk {

class FormatArg {
public:
    FormatArg(std::string_view text) : text_(text) {}
    FormatArg(const std::string& text) : text_(text) {}
    FormatArg(const char* text) : text_(text) {}
    FormatArg(const Error& error) : text_(error.text) {}
    FormatArg(long long number) : text_(std::to_string(number)) {}
    FormatArg(int number) : text_(std::to_string(number)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

std::string format(std::string_view fmt, std::initializer_list<FormatArg> args);

}  // namespace twk
