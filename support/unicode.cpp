/*
 * Answers Unicode property questions by binary search in the generated range and fold tables, and
 * converts between UTF-8, UTF-16 and code points. decodeUtf8 is the single decoding step used by
 * equalFold and utf8ToUtf16. appendUtf8 encodes for utf16ToUtf8. Input that cannot be decoded does
 * not stop a conversion: it becomes U+FFFD and decoding goes on after it.
 */
#include "unicode.h"

#include <algorithm>

#include "unicode_tables.h"

namespace twk::unicode {

namespace {

// The table must be sorted by lo with no overlaps. upper_bound finds the first range that starts
// above c, and c belongs to the range before it when c is at most that range's hi. Example: ranges
// {0x41,0x5A},{0x61,0x7A} with c = 0x62 pick the second range.
bool inRanges(const tables::Range* table, std::size_t count, char32_t c) {
    const tables::Range* end = table + count;
    const tables::Range* r = std::upper_bound(
        table, end, static_cast<std::uint32_t>(c),
        [](std::uint32_t v, const tables::Range& range) { return v < range.lo; });
    return r != table && c <= (r - 1)->hi;
}

}  // namespace

bool isLetter(char32_t c) { return inRanges(tables::letter, tables::letterCount, c); }
bool isDecimalDigit(char32_t c) { return inRanges(tables::digit, tables::digitCount, c); }
bool isPrintable(char32_t c) { return inRanges(tables::graphic, tables::graphicCount, c); }
bool isWhiteSpace(char32_t c) { return inRanges(tables::space, tables::spaceCount, c); }

char32_t simpleFold(char32_t c) {
    const tables::Fold* end = tables::fold + tables::foldCount;
    // lower_bound needs fold sorted by from. A character absent from the table maps to itself.
    const tables::Fold* f = std::lower_bound(
        tables::fold, end, static_cast<std::uint32_t>(c),
        [](const tables::Fold& fold, std::uint32_t v) { return fold.from < v; });
    return f != end && f->from == c ? f->to : c;
}

Decoded decodeUtf8(std::string_view s) {
    // The shared invalid result consumes one byte, so callers that remove d.length always move
    // forward.
    const Decoded invalid{replacement, 1, false};
    // Empty input gives length 0, so loops that remove d.length must stop on empty themselves.
    if (s.empty()) return {replacement, 0, false};
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t length;
    char32_t c;
    char32_t min;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF are rejected at once.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return invalid;
    }
    // A sequence cut short by the end of the text is invalid, with only its lead byte consumed.
    if (s.size() < length) return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return invalid;
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates. Example: E0 80 80 builds 0,
    // which is below min 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
    return {c, length, true};
}

void appendUtf8(std::string& out, char32_t c) {
    // Values that UTF-8 may not carry are written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool equalFold(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const Decoded x = decodeUtf8(a);
        const Decoded y = decodeUtf8(b);
        // Invalid bytes match only invalid bytes, and then byte for byte.
        if (x.valid != y.valid) return false;
        if (x.valid ? simpleFold(x.c) != simpleFold(y.c) : a[0] != b[0]) return false;
        a.remove_prefix(x.length);
        b.remove_prefix(y.length);
    }
    return a.empty() && b.empty();
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Only a high surrogate directly followed by a low one forms a pair. Example: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const Decoded d = decodeUtf8(s);
        const char32_t c = d.valid ? d.c : replacement;
        // Characters above U+FFFF become two units. Example: 0x1F600 gives D83D DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        s.remove_prefix(d.length);
    }
    return out;
}

}  // namespace twk::unicode
