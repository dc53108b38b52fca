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

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace twk::platform
