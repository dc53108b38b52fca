#include <windows.h>

#include "console.h"

namespace twk::platform {

namespace {

void writeAll(DWORD which, std::string_view text) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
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
