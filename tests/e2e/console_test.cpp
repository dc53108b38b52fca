// What a user sees on a real Windows console whose code page is not UTF-8:
// the Windows build under Wine in a terminal (tmux), through cmd.exe after
// "chcp 850". Non-ASCII text on standard output and error shows as given;
// through a pipe the same text stays UTF-8 bytes. The install really
// registers the service, so the test uninstalls it, also when it fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "target.h"
#include "terminal.h"
#include "tests/helpers/install_banner.h"

namespace twk::test {
namespace {

namespace fs = std::filesystem;

const std::string base = "TidewickQuelda4-perl";

// <tmp>/ünï€/svc/twkservice4.exe, with no Tidewick\twk.pl in the root.
class Console : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(svc);
        fs::copy_file(envValue("TWK_PROGRAM"), program);
        twkservice4({"-u"});  // left behind by an earlier run that was ended
    }
    void TearDown() override {
        if (!uninstalled) twkservice4({"-u"});
    }

    // The program in its directory, its output through pipes.
    Outcome twkservice4(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"twkservice4.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        Launch l = target.launchFile(program, argv);
        l.cwd = svc;
        return run(l, 60s);
    }

    Target target = targetFromEnvironment();
    TempDir tmp;
    std::string root = tmp.path() + "/\xc3\xbcn\xc3\xaf\xe2\x82\xac";  // ünï€
    std::string svc = root + "/svc";
    std::string program = svc + "/twkservice4.exe";
    bool uninstalled = false;  // by the test itself
};

TEST_F(Console, NonAsciiTextShowsAsGivenOnACodePage850Console) {
    const std::string script = windowsPath(root) + "\\Tidewick\\twk.pl";
    const struct {
        std::string args;  // as cmd.exe is given them
        std::string line;  // a line of the screen
        bool prefix;       // the line begins with `line`
    } rows[] = {
        // standard error: the option error line
        {"--\xc3\xbc" "ber\xe2\x82\xac", "error: unknown option \"\xc3\xbc" "ber\xe2\x82\xac\"", false},
        // standard output: the install banner shows the configuration
        {"-i -c pr\xc3\xbc" "f\xe2\x82\xac", "config=pr\xc3\xbc" "f\xe2\x82\xac", false},
        // standard error: the console run's log names the missing script
        {"", "E: Path error GetFileAttributesEx " + script + ": ", true},
    };
    std::string commands = "chcp 850 >nul";
    for (const auto& row : rows) commands += " & twkservice4.exe " + row.args;
    commands += " & chcp";  // shows that the code page was in force
    Terminal terminal(shellWord(envValue("TWK_WINE_RUN")) + " " + shellWord(envValue("TWK_WINEPREFIX")) +
                          " cmd /c " + shellWord(commands),
                      svc);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForEnd(60s)) << terminal.screen();
    const std::string screen = terminal.screen();
    const std::vector<std::string> shown = entries(screen);
    auto showsLine = [&](const std::string& line, bool prefix) {
        for (const std::string& s : shown)
            if (prefix ? s.starts_with(line) : s == line) return true;
        return false;
    };
    EXPECT_TRUE(showsLine("Active code page: 850", false)) << screen;
    for (const auto& row : rows) EXPECT_TRUE(showsLine(row.line, row.prefix)) << row.line << "\n" << screen;

    // Through a pipe the banner is the UTF-8 bytes; the install fails as the service exists.
    const Outcome again = twkservice4({"-i", "-c", "pr\xc3\xbc" "f\xe2\x82\xac"});
    EXPECT_EQ(again.out, installBanner(base, "pr\xc3\xbc" "f\xe2\x82\xac"));
    EXPECT_EQ(again.exitCode, 1);

    const Outcome removed = twkservice4({"-u"});
    EXPECT_EQ(removed.out, "\nUninstalling " + base + "\n");
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    uninstalled = removed.exitCode == 0;
}

}  // namespace
}  // namespace twk::test
