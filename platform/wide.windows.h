// The system's UTF-16 strings to and from our UTF-8 texts (Windows only).
#pragma once
#include <string>
#include <string_view>

#include "support/unicode.h"

namespace twk::platform {

inline std::wstring wide(std::string_view s) {
    const std::u16string u = unicode::utf8ToUtf16(s);
    return {u.begin(), u.end()};
}

inline std::string narrow(std::wstring_view s) {
    return unicode::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}

}  // namespace twk::platform
