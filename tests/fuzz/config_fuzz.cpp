// The configuration reader on any bytes, then the text form of what it found
// read back again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/unicode.h"
#include "twkservice4/config.h"

namespace {

using twk::svc::Config;

// Whatever the reader keeps is valid UTF-8 without NUL: it stops before anything else.
bool validText(std::string_view s) {
    while (!s.empty()) {
        const twk::unicode::Decoded d = twk::unicode::decodeUtf8(s);
        if (!d.valid || d.c == 0) return false;
        s.remove_prefix(d.length);
    }
    return true;
}

// A value that the text form carries unchanged: none of the characters the
// reader gives a meaning, and no white space at either end.
bool plain(std::string_view s) {
    if (s.find_first_of("\"\\;#\r\n") != std::string_view::npos) return false;
    return s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t');
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Config found = twk::svc::parseConfig(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& config = found.Parameters.TidewickConfig;
    const std::string& extraArgs = found.Parameters.ExtraArgs;
    check(validText(config) && validText(extraArgs));

    const std::string text = found.String();
    check(text.size() == 33 + config.size() + extraArgs.size());
    const Config again = twk::svc::parseConfig(text);
    if (plain(config) && plain(extraArgs)) {
        check(again.Parameters.TidewickConfig == config);
        check(again.Parameters.ExtraArgs == extraArgs);
    }
    return 0;
}
