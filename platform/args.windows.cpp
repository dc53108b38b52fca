/*
 * Splits the process's own wide command line by the system's rules and narrows each word to UTF-8,
 * ignoring argc and argv.
 */
#include <windows.h>
#include <shellapi.h>

#include "args.h"
#include "wide.windows.h"

namespace twk::platform {

std::vector<std::string> argumentVector(int, char**) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // A failed split gives an empty vector, so a size check sees no arguments.
    if (words == nullptr) return args;
    for (int i = 0; i < count; ++i)
        args.push_back(narrow(words[i]));
    LocalFree(words);
    return args;
}

}  // namespace twk::platform
