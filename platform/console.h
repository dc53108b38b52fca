// Standard output and error, and ending the process.
#pragma once
#include <string_view>

namespace twk::platform {

// Each call writes its text whole, unbuffered; no carriage return is added on
// any system. Failures are ignored. A file or a pipe gets the bytes as given;
// on Windows a console gets the text as UTF-16 (invalid UTF-8 as U+FFFD), so
// that it shows as given whatever the console's code page.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Ends the process at once with the given exit code.
[[noreturn]] void exitProcess(int code);

}  // namespace twk::platform
