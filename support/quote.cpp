/*
 * Produces a double-quoted text in which printable characters stay as their UTF-8 bytes and
 * everything else becomes a backslash escape. quote walks the text one decoded character at a time
 * and leaves numeric escapes to appendHex.
 */
#include "quote.h"

#include "unicode.h"

namespace twk {

namespace {

void appendHex(std::string& out, char prefix, unsigned long value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '\\';
    out += prefix;
    // Writes exactly `digits` hex digits, highest first. Example: value 7 with 2 digits gives
    // "07".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out = "\"";
    while (!s.empty()) {
        const unicode::Decoded d = unicode::decodeUtf8(s);
        const char32_t c = d.c;
        if (!d.valid) {
            // An invalid byte is shown alone as \xNN, and only that byte is consumed, since the
            // decoder reports length 1.
            appendHex(out, 'x', static_cast<unsigned char>(s[0]), 2);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (unicode::isPrintable(c)) {
            out.append(s.substr(0, d.length));
        } else {
            switch (c) {
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (c < 0x80) appendHex(out, 'x', c, 2);
                    else if (c < 0x10000) appendHex(out, 'u', c, 4);
                    else appendHex(out, 'U', c, 8);
            }
        }
        s.remove_prefix(d.length);
    }
    out += '"';
    return out;
}

}  // namespace twk
