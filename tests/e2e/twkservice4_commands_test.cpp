// The service commands of the Linux development build, run as a real
// program: each prints what it prints on Windows, then fails, as there is no
// service manager, and writes no configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "target.h"
#include "tests/helpers/install_banner.h"

namespace twk::test {
namespace {

const std::string tagMessage =
    "Tags not currently supported. Only one Windows Service configuration enabled at this time.\n";

TEST(Commands, EachFailsWithoutAServiceManager) {
    const Target target = targetFromEnvironment();
    const std::string base = "TidewickQuelda4-perl";
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string failure;
    } cases[] = {
        {{"-i"}, installBanner(base), "Failed to install " + base},
        {{"-i", "-u", "-t", "x"}, tagMessage + installBanner(base + "-x"), "Failed to install " + base + "-x"},
        {{"-u", "-t", "a b"}, tagMessage + "\nUninstalling " + base + "-a b\n", "Failed to uninstall " + base + "-a b"},
        {{"-s", "-o"}, "\nStarting " + base + "\n", "Failed to start " + base},
        {{"-o", "-r"}, "\nStopping " + base + "\n", "Failed to stop " + base},
        {{"-r", "-t", "x"}, tagMessage + "\nRestarting " + base + "\n", "Failed to restart " + base},
    };
    const std::regex fatalForm(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n)");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TempDir cwd;
        std::vector<std::string> argv{"twkservice4"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Launch l = target.launch(argv);
        l.cwd = cwd.path();
        const Outcome o = run(l);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.out, c.out);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(o.err, m, fatalForm)) << o.err;
        EXPECT_EQ(m[1], c.failure + ": not supported on this system");
        EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));  // no configuration file
    }
}

}  // namespace
}  // namespace twk::test
