// The service program's entry: version report, tag rule, and the choice of
// command mode or service mode, run as a real program.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "target.h"

namespace twk::test {
namespace {

const std::string tagMessage =
    "Tags not currently supported. Only one Windows Service configuration enabled at this time.\n";

class Entry : public testing::Test {
protected:
    Target target = targetFromEnvironment();
    std::string version() const {
        return "\nTidewick Windows Service Installer\n"
               "Build date: 2017-10-15T17:23:35-0400\n"
               "Version: develop_31_r70dcafe\n"
               "Platform: " +
               std::string(target.windows ? "windows" : "linux") +
               "\n"
               "Architecture: x64\n";
    }
};

TEST_F(Entry, CommandModeTable) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-v"}, version()},
        {{"--version", "-u", "-t", "x"}, version()},  // the version report alone
        {{"-t", "x"}, tagMessage},
        {{"-t", "x", "-c", "cfg"}, tagMessage},
        {{"-t", ""}, ""},
        {{"--"}, ""},
        {{"-c", "cfg"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{"twkservice4"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        const Outcome o = run(target.launch(argv));
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.exitCode, 0);
    }
}

TEST_F(Entry, StartedByHandNotInteractivelyLogsOneErrorEvent) {
    if (!target.windows) GTEST_SKIP() << "needs a service manager";
    // The test build answers the interactive test with "service"; Wine then
    // refuses the dispatcher connection of a process its manager did not start.
    Launch l = target.launchDirect({});
    l.argv[2] = std::getenv("TWK_PROGRAM_AS_SERVICE");
    l.env["WINEDEBUG"] = "-all,err+eventlog";
    const Outcome o = run(l);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, "");
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = o.err.find("err:eventlog:ReportEventW L\"", at)) != std::string::npos; ++at)
        ++entries;
    EXPECT_EQ(entries, 1u) << o.err;
}

}  // namespace
}  // namespace twk::test
