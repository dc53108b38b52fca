#include <windows.h>

#include <algorithm>

#include "console.h"
#include "wide.windows.h"

namespace twk::platform {

namespace {

// Older consoles refuse one large write; a part of this many UTF-16 units is safe.
constexpr std::size_t consolePart = 8192;

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// A console shows WriteFile's bytes in its output code page, so it gets the
// text as UTF-16, which it shows as given.
void writeConsole(HANDLE h, std::string_view text) {
    const std::wstring wideText = wide(text);
    std::wstring_view rest = wideText;
    while (!rest.empty()) {
        std::size_t n = std::min(rest.size(), consolePart);
        // A surrogate pair stays in one write.
        if (n < rest.size() && rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) return;
        rest.remove_prefix(written);
    }
}

// A file or a pipe gets the UTF-8 bytes as they are.
void writeBytes(HANDLE h, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// Asked on every write: each standard handle may be a console or not, on its own.
void writeAll(DWORD which, std::string_view text) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    if (isConsole(h))
        writeConsole(h, text);
    else
        writeBytes(h, text);
}

}  // namespace

void writeOut(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }
void writeErr(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

// Not ExitProcess: it ends the other threads wherever they stand and then runs
// the libraries' detach code, which can wait for ever on a lock that one of
// them held. Nothing of ours needs tearing down; the output is unbuffered.
void exitProcess(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached
}

}  // namespace twk::platform
