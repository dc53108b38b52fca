/*
 * Tests how a batch script is run through cmd with its arguments. quoteBatchArgument must turn
 * each argument into one token that cmd neither runs nor expands. batchCommandLine must refuse a
 * script or argument that cannot be passed whole, and otherwise build the full cmd.exe line. Each
 * table is walked case by case; SCOPED_TRACE names the failing input, and the Result's error text
 * or value is printed when its success check fails.
 */
#include "support/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/quote.h"

namespace twk {
namespace {

TEST(BatchCommandLine, EachArgumentIsOneTokenThatCmdNeitherRunsNorExpands) {
    const struct {
        std::string arg, token;
    } cases[] = {
        {"plain", "plain"},
        {"C:\\dir\\x-1.2_y/z:w@h#$*+?", "C:\\dir\\x-1.2_y/z:w@h#$*+?"},
        {"caf\xc3\xa9\xc2\xa0", "caf\xc3\xa9\xc2\xa0"},
        {"", "\"\""},
        {"C:\\dir\\", "\"C:\\dir\\\\\""},
        {"\\\\", "\"\\\\\\\\\""},
        {"a b", "\"a b\""},
        {"tab\t", "\"tab\t\""},
        {"x&echo.>pwned.txt", "\"x&echo.>pwned.txt\""},
        {"a|b<c>d^e(f)g!h", "\"a|b<c>d^e(f)g!h\""},
        {"a,b;c=d", "\"a,b;c=d\""},
        {"'`~[]{}", "\"'`~[]{}\""},
        {"\x01", "\"\x01\""},
        {"\x7f", "\"\x7f\""},
        {"\xc2\x85", "\"\xc2\x85\""},  // NEL, a control character
        {"\"", "\"\"\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"&echo.>pwned.txt&\"", "\"\"\"&echo.>pwned.txt&\"\"\""},
        {"a\\\"b", "\"a\\\\\"\"b\""},
        {"a\\\\b\\", "\"a\\\\b\\\\\""},  // only the backslashes before the closing quote are doubled
    };
    for (const auto& c : cases) {
        // Failures are labelled with the argument as quote renders it, so control bytes in a case
        // stay readable.
        SCOPED_TRACE(quote(c.arg));
        const Result<std::string> token = quoteBatchArgument(c.arg);
        ASSERT_TRUE(token) << token.error().text;
        EXPECT_EQ(*token, c.token);
    }
}

// Each refusal has its exact text. In the first case the first argument is fine, so the refusal
// comes from a later one.
TEST(BatchCommandLine, RefusesWhatCannotReachTheBatchFileWhole) {
    const struct {
        std::string script;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {"C:\\p\\perl.bat", {"a", "line\nfeed"}, "batch file argument holds a line break"},
        {"C:\\p\\perl.bat", {"carriage\rreturn"}, "batch file argument holds a line break"},
        {"C:\\p\\perl.bat", {"100%"}, "batch file argument holds a percent sign"},
        {"C:\\p\\perl.bat", {"%PATH%"}, "batch file argument holds a percent sign"},
        {"C:\\p\"\\perl.bat", {}, "batch file path holds a double quote"},
        {"C:\\p\\perl.bat\\", {}, "batch file path ends in a backslash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result<std::string> line = batchCommandLine(c.script, c.args);
        // The streamed value is printed only when the assertion fails, showing the line that
        // should not have been built.
        ASSERT_FALSE(line) << *line;
        EXPECT_EQ(line.error().text, c.reason);
    }
}

// The script path is always quoted, and everything after /c is wrapped once more in quotes. In the
// path, each percent sign is followed by %cd:~,%, so 100% becomes 100%%cd:~,%. Arguments are
// quoted as in the first test, so an empty one becomes "".
TEST(BatchCommandLine, RunsTheScriptThroughCmdWithItsPathInQuotesAndItsPercentSignsInert) {
    const struct {
        std::string script;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"C:\\p\\perl.bat", {}, "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\p\\perl.bat\"\""},
        {"C:\\my dir\\perl.CMD",
         {"-I", "C:\\root dir", "x&y", ""},
         "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\my dir\\perl.CMD\" -I \"C:\\root dir\" \"x&y\" \"\"\""},
        {"C:\\100%\\%PATH%\\perl.bat",
         {"a"},
         "cmd.exe /e:ON /v:OFF /d /c \"\"C:\\100%%cd:~,%\\%%cd:~,%PATH%%cd:~,%\\perl.bat\" a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Result<std::string> line = batchCommandLine(c.script, c.args);
        ASSERT_TRUE(line) << line.error().text;
        EXPECT_EQ(*line, c.line);
    }
}

}  // namespace
}  // namespace twk
