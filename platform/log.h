// The two console log forms: the service's console lines and the standard
// logger's fatal form.
#pragma once
#include <string>
#include <string_view>

#include "clock.h"

namespace twk::platform {

// "I: 09:05:07 text", ended by a line feed unless the text ends with one.
std::string consoleLogLine(std::string_view prefix, const LocalTime& time, std::string_view text);

// "2017/10/15 17:23:35 message" and a line feed.
std::string fatalLine(const LocalTime& time, std::string_view message);

// Writes the fatal line to standard error and ends the process with exit code 1.
[[noreturn]] void fatal(std::string_view message);

}  // namespace twk::platform
