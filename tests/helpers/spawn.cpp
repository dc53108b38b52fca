// Test helper (Windows): runs a program with a command line given byte for
// byte, so that tests choose argument zero and the quoting themselves.
//   spawn.exe <program path> <command line as hex of its UTF-8 bytes>
// Standard handles are inherited; the exit code is the program's. SPAWN_ENV,
// when set, holds lines NAME=value put into the program's environment first
// (Wine makes PATH and PATHEXT from its registry, not from the Unix ones).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/args.h"
#include "support/unicode.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = twk::platform::argumentVector(argc, argv);
    if (args.size() != 3) return 125;
    std::string commandLine;
    for (std::size_t i = 0; i + 1 < args[2].size(); i += 2)
        commandLine += static_cast<char>(std::stoi(args[2].substr(i, 2), nullptr, 16));

    if (const char* env = std::getenv("SPAWN_ENV")) {
        std::string lines = env;
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::u16string name = twk::unicode::utf8ToUtf16(line.substr(0, eq));
            const std::u16string value = twk::unicode::utf8ToUtf16(line.substr(eq + 1));
            SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPCWSTR>(value.c_str()));
        }
    }

    std::u16string program = twk::unicode::utf8ToUtf16(args[1]);
    std::u16string line = twk::unicode::utf8ToUtf16(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(reinterpret_cast<LPCWSTR>(program.c_str()), reinterpret_cast<LPWSTR>(line.data()), nullptr,
                        nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 126;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
