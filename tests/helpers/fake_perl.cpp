// A stand-in for perl in tests, built for both systems (perl.exe on Windows).
// It records what it was given into the file named by FAKE_PERL_RECORD:
//   arg "<argument>"      one line per argument, argument zero first, escaped
//   cwd "<directory>"
//   stdin eof|data
// On Windows FAKE_PERL_LINE names a file for its command line as it came,
// before any splitting. FAKE_PERL_PID names a file for its process id and a
// line feed.
// Then it behaves as the environment says:
//   FAKE_PERL_IGNORE_INT=1      ignore interrupts (Ctrl+C)
//   FAKE_PERL_SLEEP_MS=N        run for N ms (until an interrupt, if one is awaited)
//   FAKE_PERL_END_AFTER_INT_MS=N  on an interrupt, end N ms later
//   FAKE_PERL_EXIT=N            the exit code (default 0)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/args.h"
#include "platform/console.h"
#include "support/quote.h"
#include "support/unicode.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> interrupted{false};

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

void writeFileNamedBy(const char* variable, const std::string& text) {
    const char* path = std::getenv(variable);
    if (path == nullptr) return;
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

#ifdef _WIN32
std::string commandLine() {
    return twk::unicode::utf16ToUtf8(reinterpret_cast<const char16_t*>(GetCommandLineW()));
}
long processId() { return static_cast<long>(GetCurrentProcessId()); }

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupted = true;
    return TRUE;
}
void handleInterrupts(bool ignore) {
    if (ignore) SetConsoleCtrlHandler(nullptr, TRUE);
    else SetConsoleCtrlHandler(onControl, TRUE);
}
#else
std::string commandLine() { return {}; }
long processId() { return static_cast<long>(getpid()); }

void onSignal(int) { interrupted = true; }
void handleInterrupts(bool ignore) {
    struct sigaction sa{};
    sa.sa_handler = ignore ? SIG_IGN : onSignal;
    sigaction(SIGINT, &sa, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string record;
    for (const std::string& arg : twk::platform::argumentVector(argc, argv))
        record += "arg " + twk::quote(arg) + "\n";
    std::error_code ec;
    record += "cwd " + twk::quote(std::filesystem::current_path(ec).string()) + "\n";
    record += std::string("stdin ") + (std::fgetc(stdin) == EOF ? "eof" : "data") + "\n";
    writeFileNamedBy("FAKE_PERL_RECORD", record);
    writeFileNamedBy("FAKE_PERL_LINE", commandLine());
    writeFileNamedBy("FAKE_PERL_PID", std::to_string(processId()) + "\n");

    const long endAfterInterrupt = envNumber("FAKE_PERL_END_AFTER_INT_MS", -1);
    const bool ignore = envNumber("FAKE_PERL_IGNORE_INT", 0) != 0;
    if (ignore || endAfterInterrupt >= 0) handleInterrupts(ignore);

    twk::platform::writeOut("fake perl running\n");

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(envNumber("FAKE_PERL_SLEEP_MS", 0));
    while (std::chrono::steady_clock::now() < until) {
        if (interrupted && endAfterInterrupt >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(endAfterInterrupt));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return static_cast<int>(envNumber("FAKE_PERL_EXIT", 0));
}
