// Command lines for Windows programs: the quoting of each argument that the
// system's standard splitting (CommandLineToArgvW) undoes, and the line that
// runs a batch file through cmd.exe.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace twk {

std::string quoteWindowsArgument(std::string_view arg);

// Program name and arguments, each quoted, separated by one blank.
std::string windowsCommandLine(const std::vector<std::string>& argv);

// One argument as a token that cmd.exe hands whole to a batch file, neither
// running nor expanding any of it: enclosed in double quotes unless it is
// made of letters, digits and #$*+-./:?@\_ only (not empty, no backslash at
// its end); a double quote inside doubled, and the backslashes before it and
// before the closing quote doubled. Fails for a line break and a percent sign,
// which no quoting keeps from cmd.exe.
Result<std::string> quoteBatchArgument(std::string_view arg);

// The line that runs the batch file `script` with these arguments through the
// system's cmd.exe:  cmd.exe /e:ON /v:OFF /d /c ""<script>" <tokens>"
Result<std::string> batchCommandLine(std::string_view script, const std::vector<std::string>& args);

}  // namespace twk
