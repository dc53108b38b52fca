// The service program's command line, run as a real program: the same table
// natively and, for the Windows build, under Wine.
#include <gtest/gtest.h>

#include "target.h"

namespace twk::test {
namespace {

// This is the help text after its first line. The full-path test expects exactly this text after
// its own first line.
const std::string usageLines =
    "OPTIONS\n"
    "\n"
    "-c, --config <config>    config file to use\n"
    "-h, --help               print help and exit\n"
    "-i, --install            intall windows service\n"
    "-o, --stop               stop windows service\n"
    "-r, --restart            restart windows service\n"
    "-s, --start              start windows service\n"
    "-t, --tag <tag>          tag to use to give this service entry a unique name. NOT SUPPORTED at this time.\n"
    "-u, --uninstall          uninstall windows service\n"
    "-v, --version            print windows service version info then exit\n"
    "-x, --extra-args <args>  extra args for Tidewick, must be in double quotes, e.g. -x "
    "\"start=PT10M&league-keys=KEY1,KEY2\"\n";

// This is what help prints when argument zero is "twkservice4", as the table runs it. Argument
// zero appears in the first line just as given.
const std::string usage = "Usage: twkservice4 OPTIONS\n\n" + usageLines;

// One run of the program: args follow argument zero, and out and err must match byte for byte.
// code is the exit code, and a case with linuxOnly set is skipped for the Windows build.
struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int code;
    bool linuxOnly = false;
};

// Every expected error is one line on standard error, "error: " then the message and a line feed.
// Each case that expects one also expects exit code 1.
std::string errorLine(const std::string& message) { return "error: " + message + "\n"; }
// This is the error when arguments are left after the scan stops. With ["foo", "-h"] the scan
// stops at foo, so -h is never taken as help.
const std::string extra = errorLine("invalid extra argument(s)");

// Together the groups expect a scan that stops at the first non-option or a lone "--", leaving the
// rest as extra arguments. Unknown options and missing values met before that point are reported,
// even after -h, while -h wins over extra arguments, as with ["-h", "foo"]. A one-letter name is
// also taken after two dashes ("--h"). Bundles like "-iu" and attached values like "-cfile" are
// not options.
const Case cases[] = {
    // help in every position that reaches it
    {{"-h"}, usage, "", 0},
    {{"--help"}, usage, "", 0},
    {{"--h"}, usage, "", 0},
    {{"-i", "-c", "x", "-h"}, usage, "", 0},
    {{"-v", "-h"}, usage, "", 0},
    {{"-h", "-v"}, usage, "", 0},
    {{"-h", "foo"}, usage, "", 0},
    {{"-h", "--", "foo"}, usage, "", 0},
    {{"-c", "-h"}, "", "", 0},  // -h is the value of -c
    {{"foo", "-h"}, "", extra, 1},
    {{"--", "-h"}, "", extra, 1},
    // errors win over help
    {{"-h", "-z"}, "", errorLine(R"(unknown option "z")"), 1},
    {{"-z", "-h"}, "", errorLine(R"(unknown option "z")"), 1},
    {{"-h", "-c"}, "", errorLine(R"(missing value for option "c")"), 1},
    {{"--config"}, "", errorLine(R"(missing value for option "config")"), 1},
    {{"-i", "--extra-args"}, "", errorLine(R"(missing value for option "extra-args")"), 1},
    {{"-t"}, "", errorLine(R"(missing value for option "t")"), 1},
    // names: exact, case-sensitive, no abbreviation, no "=" form
    {{"--install=1"}, "", errorLine(R"(unknown option "install=1")"), 1},
    {{"--Install"}, "", errorLine(R"(unknown option "Install")"), 1},
    {{"--inst"}, "", errorLine(R"(unknown option "inst")"), 1},
    {{"-?"}, "", errorLine(R"(unknown option "?")"), 1},
    {{"-1"}, "", errorLine(R"(unknown option "1")"), 1},
    {{"---"}, "", errorLine(R"(unknown option "-")"), 1},
    // what ends the scan
    {{"-iu"}, "", extra, 1},
    {{"-cfile"}, "", extra, 1},
    {{"-i", "yes"}, "", extra, 1},
    {{"-"}, "", extra, 1},
    {{""}, "", extra, 1},
    {{"/?"}, "", extra, 1},
    {{"--", "x"}, "", extra, 1},
    {{"-c", "a", "b"}, "", extra, 1},
    // accepted: values taken whatever they look like, repeats, "--" alone
    {{"--"}, "", "", 0},
    {{"-c", "-i"}, "", "", 0},
    {{"-x", "--"}, "", "", 0},
    {{"-c", ""}, "", "", 0},
    {{"-c", "a", "--config", "b"}, "", "", 0},
    {{"-x", "start=PT10M&league-keys=a b", "--"}, "", "", 0},
    // %q: escapes in the option name
    {{"--a\"b"}, "", errorLine(R"(unknown option "a\"b")"), 1},
    {{"--a\\b"}, "", errorLine(R"(unknown option "a\\b")"), 1},
    {{"--a\tb"}, "", errorLine(R"(unknown option "a\tb")"), 1},
    {{"--a b"}, "", errorLine(R"(unknown option "a b")"), 1},
    {{"--\x01"}, "", errorLine(R"(unknown option "\x01")"), 1},
    {{"--\xc2\x85"}, "", errorLine(R"(unknown option "\u0085")"), 1},
    {{"--\xe2\x80\x8b"}, "", errorLine(R"(unknown option "\u200b")"), 1},
    {{"--\xf3\xa0\x80\x81"}, "", errorLine(R"(unknown option "\U000e0001")"), 1},
    {{"--\xc3\xa9\xf0\x9f\x98\x80"}, "", errorLine("unknown option \"\xc3\xa9\xf0\x9f\x98\x80\""), 1},
    {{"--\xff"}, "", errorLine(R"(unknown option "\xff")"), 1, true},
};

// target.windows chooses between the Windows build's expectations and its skips.
class CommandLine : public testing::Test {
protected:
    Target target = targetFromEnvironment();
};

TEST_F(CommandLine, Table) {
    for (const Case& c : cases) {
        if (c.linuxOnly && target.windows) continue;
        // Argument zero is fixed so that the first line of the expected usage text matches.
        std::vector<std::string> argv{"twkservice4"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // All cases run in one test, so each failure is labelled with the argument vector that
        // caused it.
        SCOPED_TRACE(testing::PrintToString(argv));
        const Outcome o = run(target.launch(argv));
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.exitCode, c.code);
    }
}

TEST_F(CommandLine, UsageForAFullPathChangesOnlyTheFirstLine) {
    // Both paths hold a space, so the first line shows argument zero printed whole rather than cut
    // at the space.
    const std::string path =
        target.windows ? "C:\\Program Files\\Tidewick\\svc\\twkservice4.exe" : "/opt/Tidewick Apps/svc/twkservice4";
    const Outcome o = run(target.launch({path, "--help"}));
    EXPECT_EQ(o.out, "Usage: " + path + " OPTIONS\n\n" + usageLines);
    EXPECT_EQ(o.exitCode, 0);
}

TEST_F(CommandLine, QuotedValueArrivesAsOneArgument) {
    // launchRaw hands over one command line that the system splits into arguments, and only the
    // Windows build does that splitting.
    if (!target.windows) GTEST_SKIP() << "the system's command-line splitting is Windows's";
    // Split apart, the words after -x would be extra arguments.
    const Outcome ok = run(target.launchRaw(R"(twkservice4 -x "start=PT10M&league-keys=a b & c" -c "my config")"));
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.exitCode, 0);
    // Without quotes the line splits after "league-keys=a", so "b" is left over and the scan
    // reports extra arguments.
    const Outcome split = run(target.launchRaw("twkservice4 -x start=PT10M&league-keys=a b"));
    EXPECT_EQ(split.err, extra);
    EXPECT_EQ(split.exitCode, 1);
}

}  // namespace
}  // namespace twk::test
