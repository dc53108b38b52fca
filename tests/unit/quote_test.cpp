/*
 * Checks quote against a table of inputs: plain text, the empty string, C escape characters,
 * control bytes, non-printing and printable UTF-8, and malformed byte sequences.
 */
#include "support/quote.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(Quote, EscapesLikeErrorLinesShowThem) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Each expected output is the whole quoted form, with the surrounding double quotes. Printable
    // multi-byte characters pass through unescaped.
    const Case cases[] = {
        {"z", R"("z")"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"say\"hi\"", R"("say\"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string_view("\0", 1), R"("\x00")"},
        {"\x1b[0m", R"("\x1b[0m")"},
        {"\x7f", R"("\x7f")"},
        {"\xc2\x85", R"("\u0085")"},                   // NEL
        {"\xc2\xa0", R"("\u00a0")"},                   // no-break space
        {"\xe2\x80\x8b", R"("\u200b")"},               // zero width space
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // language tag
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // printable stays
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"\xff", R"("\xff")"},
        {"a\xe2\x82z", R"("a\xe2\x82z")"},             // truncated sequence: each byte
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},         // encoded surrogate
    };
    // Streaming c.in into the failure message names the failing input, raw bytes and all.
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace twk
