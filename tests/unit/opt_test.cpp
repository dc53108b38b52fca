/*
 * Tests the command-line parser. parseArguments takes the whole argument vector, program name
 * included, and returns an outcome, text and a command line; fillOptions then copies that command
 * line into OptionFields. The tests check flags and value options, an empty argument vector, and
 * the layout of the usage text for -h.
 */
#include "twkservice4/opt.h"

#include <gtest/gtest.h>

namespace twk::svc {
namespace {

// Puts a program name in front, since parseArguments treats the first element as the program and
// rejects an empty vector.
OptionFields parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "twkservice4");
    const ParseResult result = parseArguments(args);
    // EXPECT rather than ASSERT, so the fields are still filled and compared when parsing fails.
    EXPECT_EQ(result.outcome, ParseResult::Outcome::Parsed) << result.text;
    OptionFields fields;
    fillOptions(result.cmdLine, fields);
    return fields;
}

TEST(Options, FlagsAndValues) {
    struct Case {
        std::vector<std::string> args;
        OptionFields want;
    };
    auto with = [](auto set) {
        OptionFields f;
        set(f);
        return f;
    };
    // A value option takes the next argument even when it looks like a flag or "--", a repeated
    // option keeps the last value, an empty value equals the default, and a lone "--" adds
    // nothing.
    const Case cases[] = {
        {{}, {}},
        {{"--"}, {}},
        {{"-i", "-u"}, with([](auto& f) { f.Install = f.Uninstall = true; })},
        {{"-s", "--stop", "-r", "-v"}, with([](auto& f) { f.Start = f.Stop = f.Restart = f.Version = true; })},
        {{"-c", "-i"}, with([](auto& f) { f.Config = "-i"; })},
        {{"-x", "--"}, with([](auto& f) { f.ExtraArgs = "--"; })},
        {{"-c", "a", "--config", "b"}, with([](auto& f) { f.Config = "b"; })},
        {{"-c", ""}, {}},
        {{"-t", " a b ", "--extra-args", "start=PT10M&league-keys=x"},
         with([](auto& f) {
             f.Tag = " a b ";
             f.ExtraArgs = "start=PT10M&league-keys=x";
         })},
        {{"-i", "--"}, with([](auto& f) { f.Install = true; })},
    };
    for (const Case& c : cases) {
        const OptionFields got = parsed(c.args);
        // Names the argument list in each failure message.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(got.Install, c.want.Install);
        EXPECT_EQ(got.Uninstall, c.want.Uninstall);
        EXPECT_EQ(got.Start, c.want.Start);
        EXPECT_EQ(got.Stop, c.want.Stop);
        EXPECT_EQ(got.Restart, c.want.Restart);
        EXPECT_EQ(got.Version, c.want.Version);
        EXPECT_EQ(got.Config, c.want.Config);
        EXPECT_EQ(got.ExtraArgs, c.want.ExtraArgs);
        EXPECT_EQ(got.Tag, c.want.Tag);
    }
}

TEST(Options, EmptyArgumentVector) {
    const ParseResult result = parseArguments({});
    EXPECT_EQ(result.outcome, ParseResult::Outcome::Error);
    EXPECT_EQ(result.text, "error: empty argument array\n");
}

TEST(Options, UsageColumnsFollowTheWidestNames) {
    const ParseResult result = parseArguments({"p", "-h"});
    ASSERT_EQ(result.outcome, ParseResult::Outcome::Usage);
    // Every description starts in the 26th column.
    std::size_t lines = 0;
    std::size_t pos = 0;
    // pos moves past each line feed. Ending with pos equal to the text size means the text ends
    // with a line feed and has no unterminated last line.
    for (std::size_t nl; (nl = result.text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const std::string line = result.text.substr(pos, nl - pos);
        // The first four lines are a header. Each later line starts with a dash, has blanks at
        // indexes 23 and 24, and has text at index 25, the 26th column.
        if (++lines > 4) {
            EXPECT_EQ(line[0], '-');
            EXPECT_EQ(line.substr(23, 2), "  ") << line;
            EXPECT_NE(line[25], ' ') << line;
        }
    }
    // Four header lines and ten option lines.
    EXPECT_EQ(lines, 14u);
    EXPECT_EQ(pos, result.text.size());
}

}  // namespace
}  // namespace twk::svc
