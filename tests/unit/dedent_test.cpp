#include "support/dedent.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(FormatTemplate, StripsCommonIndentation) {
    struct Case {
        std::string_view tmpl;
        std::string_view want;
    };
    const Case cases[] = {
        {"", ""},
        {"\n", ""},
        {"no line feed", "no line feed"},
        {"\n  a\n    b\n  ", "a\n  b\n"},
        {"\n    a\n  b\n ", "  a\nb\n"},              // last blank line shorter than the indentation: emptied
        {"\n    a\n  b\n   ", "  a\nb\n "},           // longer: only the indentation goes
        {"\n    a\n  \n    b", "a\n  \nb"},           // a short blank line inside stays
        {"\n  a\n     \n  b", "a\n   \nb"},           // a longer one loses the indentation
        {"  first\n    a\n      b\n", "  first\na\n  b\n"},  // the first line neither counts nor changes
        {"first\n  a\nb", "first\n  a\nb"},
        {"\n\ta\n\t\tb", "a\n\tb"},
        {"\n\ta\n  b", "a\n b"},                      // characters are counted, whatever their kind
        {"\n\xe3\x80\x80" "a\n\xe3\x80\x80\xe3\x80\x80" "b", "a\n\xe3\x80\x80" "b"},  // U+3000 is one character
        {"\n\xff  a\n  b", "\xff  a\n  b"},            // an invalid byte is not white space
        {"\n  \n \n", "  \n \n"},                      // no line with text: nothing to strip
        {"\n\n  a\n", "\na\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTemplate(c.tmpl, {}), c.want) << testing::PrintToString(c.tmpl);
}

TEST(FormatTemplate, FillsPlaceholdersWithoutReindenting) {
    struct Case {
        std::string_view tmpl;
        std::initializer_list<FormatArg> values;
        std::string_view want;
    };
    const Case cases[] = {
        {"\n    a=%s\n    b=%s\n", {"x\n    y", ""}, "a=x\n    y\nb=\n"},
        {"%s", {"%s %% \n  z"}, "%s %% \n  z"},  // values are taken as they are
        {"100%% %s", {"sure"}, "100% sure"},
        {"%q %", {}, "%q %"},
        {"%d of %d", {10}, "10 of %!d(MISSING)"},
        {"%s and %s", {"one"}, "one and %!s(MISSING)"},
        {"\n\nname %s\n\n%s\n", {"a b", "k=v\nk2=\n"}, "\nname a b\n\nk=v\nk2=\n\n"},  // no indentation: only the first line feed goes
        {"\nk=%s\n", {" a  b "}, "k= a  b \n"},                     // blanks in a value stay
    };
    for (const Case& c : cases) EXPECT_EQ(formatTemplate(c.tmpl, c.values), c.want) << c.tmpl;
}

}  // namespace
}  // namespace twk
