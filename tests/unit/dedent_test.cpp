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
    };
    for (const Case& c : cases) EXPECT_EQ(formatTemplate(c.tmpl, c.values), c.want) << c.tmpl;
}

TEST(FormatTemplate, ConfigTextLosesOnlyItsFirstLineFeed) {
    EXPECT_EQ(formatTemplate("\n[parameters]\nconfig=%s\nextra-args=%s\n", {"tidewick", " a  b "}),
              "[parameters]\nconfig=tidewick\nextra-args= a  b \n");
}

TEST(FormatTemplate, InstallBannerLosesOnlyItsFirstLineFeed) {
    const std::string_view banner =
        "\n\nInstalling service named %s\n\n********************PLEASE NOTE************************\n"
        " Service is set to run automatically on system start. \n To set it to Manual or Disabled, change it in "
        "the \n Services configuration section of the Control Panel.\n"
        "*******************************************************\n\nConfiguration file \"%s\" contents:\n\n%s\n\n"
        "This configuration file sets startup parameters for Tidewick\nfor this service.\n";
    EXPECT_EQ(formatTemplate(banner, {"TidewickQuelda4-perl", "TidewickQuelda4-perl.cfg",
                                      "[parameters]\nconfig=tidewick\nextra-args=\n"}),
              "\n"
              "Installing service named TidewickQuelda4-perl\n"
              "\n"
              "********************PLEASE NOTE************************\n"
              " Service is set to run automatically on system start. \n"
              " To set it to Manual or Disabled, change it in the \n"
              " Services configuration section of the Control Panel.\n"
              "*******************************************************\n"
              "\n"
              "Configuration file \"TidewickQuelda4-perl.cfg\" contents:\n"
              "\n"
              "[parameters]\n"
              "config=tidewick\n"
              "extra-args=\n"
              "\n"
              "\n"
              "This configuration file sets startup parameters for Tidewick\n"
              "for this service.\n");
}

}  // namespace
}  // namespace twk
