/*
 * The native path functions for Windows pass to the Windows rules; absolute and changeDirectory go
 * through the system with UTF-16 paths.
 */
#include <windows.h>

#include "paths.h"
#include "sysmsg.h"
#include "wide.windows.h"

namespace twk::platform::native {

std::string clean(std::string_view path) { return windows_path::clean(path); }
std::string dir(std::string_view path) { return windows_path::dir(path); }
std::string join(std::string_view a, std::string_view b) { return windows_path::join(a, b); }

Result<std::string> absolute(std::string_view path) {
    // An empty path is taken as ".", so its absolute form is the current directory.
    const std::wstring w = wide(path.empty() ? std::string_view(".") : path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // When the result fits, GetFullPathNameW returns the characters written without the
        // terminator; otherwise it returns the size needed including it, so the buffer is grown to
        // that size and the call repeated.
        const DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        // A return of zero is the call's failure.
        if (n == 0) return fail("GetFullPathNameW: " + systemMessage(lastError()));
        if (n < buffer.size()) return windows_path::clean(narrow(std::wstring_view(buffer.data(), n)));
        buffer.resize(n);
    }
}

Result<> changeDirectory(std::string_view path) {
    if (!SetCurrentDirectoryW(wide(path).c_str()))
        return fail("chdir " + std::string(path) + ": " + systemMessage(lastError()));
    return {};
}

}  // namespace twk::platform::native
