// Standard output and error, and ending the process.
#pragma once
#include <string_view>

namespace twk::platform {

// Each call writes its text whole, unbuffered, byte for byte: no carriage
// return is added on any system. Failures are ignored.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Ends the process at once with the given exit code.
[[noreturn]] void exitProcess(int code);

}  // namespace twk::platform
