/*
 * Checks the Unicode helpers that the rest of the code uses on text. Character classes (letter,
 * decimal digit, printable, white space) are checked across several scripts and categories, and
 * the white-space set against a full scan of every code point. Simple case folding is checked
 * alone and through equalFold, which compares UTF-8 strings. UTF-8 decoding is checked for its
 * code point, consumed length and validity, and conversion to and from UTF-16 for replacement of
 * bad input.
 */
#include "support/unicode.h"

#include <gtest/gtest.h>

namespace twk::unicode {
namespace {

TEST(Unicode, PropertiesAcrossScripts) {
    struct Case {
        char32_t c;
        bool letter, digit, printable, space;
    };
    // Some classes are easy to confuse. Superscript two is printable but no decimal digit. ASCII
    // space is both printable and white space, while no-break and ideographic space are white
    // space only. A combining mark and an emoji are printable but not letters. Format characters,
    // DEL and private use belong to no class.
    const Case cases[] = {
        {U'a', true, false, true, false},        {U'Z', true, false, true, false},
        {U'\u00e9', true, false, true, false},   {U'\u0436', true, false, true, false},  // Cyrillic
        {U'\u4e2d', true, false, true, false},   {U'\U00020000', true, false, true, false},  // CJK ext. B
        {U'7', false, true, true, false},        {U'\u0663', false, true, true, false},  // Arabic-Indic 3
        {U'\u0966', false, true, true, false},   {U'\u00b2', false, false, true, false},  // superscript two: No
        {U'_', false, false, true, false},       {U'-', false, false, true, false},
        {U' ', false, false, true, true},        {U'\t', false, false, false, true},
        {U'\u00a0', false, false, false, true},  {U'\u3000', false, false, false, true},
        {U'\u0301', false, false, true, false},  {U'\U0001f600', false, false, true, false},  // mark, emoji
        {U'\u200b', false, false, false, false}, {U'\U000e0001', false, false, false, false},  // Cf
        {U'\x7f', false, false, false, false},   {U'\ue000', false, false, false, false},  // private use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isDecimalDigit(c.c), c.digit);
        EXPECT_EQ(isPrintable(c.c), c.printable);
        EXPECT_EQ(isWhiteSpace(c.c), c.space);
    }
}

// All 0x110000 code points are scanned. The result must equal this list exactly, so adding or
// dropping a single character fails the test.
TEST(Unicode, WhiteSpaceIsExactlyThePropertyList) {
    std::u32string spaces;
    for (char32_t c = 0; c < 0x110000; ++c)
        if (isWhiteSpace(c)) spaces += c;
    EXPECT_EQ(spaces, U"\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
                      U"\u2009\u200a\u2028\u2029\u202f\u205f\u3000");
}

// Only simple folding applies, so ß stays ß and "straße" does not match "strasse". The Kelvin sign
// and long s fold to k and s, so "ſTART" matches "start". Two different invalid bytes do not match
// each other.
TEST(Unicode, SimpleCaseFolding) {
    EXPECT_EQ(simpleFold(U'A'), U'a');
    EXPECT_EQ(simpleFold(U'a'), U'a');
    EXPECT_EQ(simpleFold(U'\u212a'), U'k');  // Kelvin sign
    EXPECT_EQ(simpleFold(U'\u017f'), U's');  // long s
    EXPECT_EQ(simpleFold(U'\u00df'), U'\u00df');  // full folding only: stays
    EXPECT_TRUE(equalFold("PARAMETERS", "parameters"));
    EXPECT_TRUE(equalFold("Extra-Args", "extra-args"));
    EXPECT_TRUE(equalFold("\xe2\x84\xaa", "k"));  // Kelvin sign matches k
    EXPECT_TRUE(equalFold("\xc5\xbfTART", "start"));
    EXPECT_FALSE(equalFold("config", "configs"));
    EXPECT_FALSE(equalFold("stra\xc3\x9f" "e", "strasse"));
    EXPECT_FALSE(equalFold("\xff", "\xfe"));
}

TEST(Unicode, DecodeUtf8) {
    struct Case {
        std::string_view bytes;
        char32_t c;
        std::size_t length;
        bool valid;
    };
    // Each invalid sequence yields the replacement character with length 1, so a caller moves on
    // by one byte. The truncated "\xe2\x82" consumes only its first byte.
    const Case cases[] = {
        {"a", U'a', 1, true},
        {"\xc3\xa9", U'\u00e9', 2, true},
        {"\xe2\x82\xac", U'\u20ac', 3, true},
        {"\xf0\x9f\x98\x80", U'\U0001f600', 4, true},
        {"\x80", replacement, 1, false},          // lone continuation
        {"\xc0\xaf", replacement, 1, false},      // overlong
        {"\xe0\x80\xaf", replacement, 1, false},  // overlong
        {"\xed\xa0\x80", replacement, 1, false},  // surrogate
        {"\xf4\x90\x80\x80", replacement, 1, false},  // beyond U+10FFFF
        {"\xe2\x82", replacement, 1, false},      // truncated
        {"\xff", replacement, 1, false},
    };
    for (const Case& c : cases) {
        const Decoded d = decodeUtf8(c.bytes);
        EXPECT_EQ(d.c, c.c);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.valid, c.valid);
    }
}

TEST(Unicode, Utf16RoundTrip) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(utf8ToUtf16(text), u"a\u00e9\u20ac\U0001f600");
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
    // A lone high surrogate becomes the replacement character in UTF-8, and an invalid UTF-8 byte
    // becomes U+FFFD in UTF-16.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xd800))), "\xef\xbf\xbd");
    EXPECT_EQ(utf8ToUtf16("\xff"), u"\ufffd");
}

}  // namespace
}  // namespace twk::unicode
