// Quoting of one argument on a Windows command line, undone by the system's
// standard splitting (CommandLineToArgvW).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace twk {

std::string quoteWindowsArgument(std::string_view arg);

// Program name and arguments, each quoted, separated by one blank.
std::string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace twk
