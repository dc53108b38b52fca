// Formatted printing with the verbs the programs use: %s and %v (a text),
// %d (a decimal integer) and %% (a percent sign). A verb without a value left
// gives "%!s(MISSING)"; any other "%" stays as it is.
#pragma once
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace twk {

class FormatArg {
public:
    FormatArg(std::string_view text) : text_(text) {}
    FormatArg(const std::string& text) : text_(text) {}
    FormatArg(const char* text) : text_(text) {}
    // A failure prints its text.
    template <typename Failure>
        requires requires(const Failure& f) {
            { f.text } -> std::convertible_to<std::string>;
        }
    FormatArg(const Failure& failure) : text_(failure.text) {}
    FormatArg(long long number) : text_(std::to_string(number)) {}
    FormatArg(int number) : text_(std::to_string(number)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

std::string format(std::string_view fmt, std::initializer_list<FormatArg> args);

}  // namespace twk
