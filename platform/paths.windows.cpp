#include <windows.h>

#include "paths.h"
#include "support/unicode.h"
#include "sysmsg.h"

namespace twk::platform::native {

std::string clean(std::string_view path) { return windows_path::clean(path); }
std::string dir(std::string_view path) { return windows_path::dir(path); }
std::string join(std::string_view a, std::string_view b) { return windows_path::join(a, b); }

namespace {

std::wstring wide(std::string_view s) {
    const std::u16string u = unicode::utf8ToUtf16(s);
    return {u.begin(), u.end()};
}

std::string narrow(const wchar_t* s, std::size_t n) {
    return unicode::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
}

}  // namespace

Result<std::string> absolute(std::string_view path) {
    const std::wstring w = wide(path.empty() ? std::string_view(".") : path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return fail("GetFullPathNameW: " + systemMessage(lastError()));
        if (n < buffer.size()) return windows_path::clean(narrow(buffer.data(), n));
        buffer.resize(n);
    }
}

Result<> changeDirectory(std::string_view path) {
    if (!SetCurrentDirectoryW(wide(path).c_str()))
        return fail("chdir " + std::string(path) + ": " + systemMessage(lastError()));
    return {};
}

}  // namespace twk::platform::native
