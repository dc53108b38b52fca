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
// Started by a service, it has the service's environment rather than the
// test's: then a file fake-perl.env beside it, NAME=value lines, adds to it.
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
std::filesystem::path ownFile() {
    std::wstring file(32768, L'\0');
    file.resize(GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
    return file;
}
void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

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
std::filesystem::path ownFile() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}
void setEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void onSignal(int) { interrupted = true; }
void handleInterrupts(bool ignore) {
    struct sigaction sa{};
    sa.sa_handler = ignore ? SIG_IGN : onSignal;
    sigaction(SIGINT, &sa, nullptr);
}
#endif

void loadEnvironmentFile() {
    FILE* f = std::fopen((ownFile().parent_path() / "fake-perl.env").string().c_str(), "rb");
    if (f == nullptr) return;
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            setEnvironment(line.substr(0, eq), line.substr(eq + 1));
        start = end + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    loadEnvironmentFile();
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
