/*
 * Windows form: GetLastError gives the code and FormatMessageW gives the text. US English is tried
 * first, then language 0, which lets the system choose. Trailing line breaks are removed before
 * the text is converted to UTF-8.
 */
#include <windows.h>

#include "support/unicode.h"
#include "sysmsg.h"

namespace twk::platform {

unsigned long lastError() { return GetLastError(); }

namespace {

bool formatMessage(DWORD code, DWORD language, std::u16string& text) {
    wchar_t buffer[1024];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language,
                                   buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    if (n == 0) return false;
    // n excludes the terminating null. wchar_t is 16 bits on Windows, so reading the buffer as
    // char16_t holds.
    text.assign(reinterpret_cast<const char16_t*>(buffer), n);
    return true;
}

}  // namespace

std::string systemMessage(unsigned long code) {
    std::u16string text;
    if (!formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text) && !formatMessage(code, 0, text))
        return "winapi error #" + std::to_string(code);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    return unicode::utf16ToUtf8(text);
}

}  // namespace twk::platform
