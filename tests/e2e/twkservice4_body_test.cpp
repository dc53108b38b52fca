// The service body as a real program, in its console run, in a temporary
// installation whose root holds a blank: natively with the real perl and a
// test twk.pl, and the Windows build under Wine with the fake perl.exe.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/quote.h"
#include "target.h"

namespace twk::test {
namespace {

namespace fs = std::filesystem;

const std::string waitingText = "Waiting up to 10 seconds to give Tidewick a chance to shut down.\n";

// Unix processes of a perl (argument zero "perl") whose command line names `root`.
std::vector<pid_t> perlProcesses(const std::string& root) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = readFile(e.path().string() + "/cmdline");
        if (cmdline.starts_with("perl") && cmdline.find(root) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

// <tmp>/inst root/svc/twkservice4(.exe) and <tmp>/inst root/Tidewick/twk.pl;
// on Windows the fake perl.exe in the root, on Linux the real perl.
class Body : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root + "/Tidewick");
        fs::create_directories(svc);
        fs::copy_file(envValue("TWK_PROGRAM"), program);
        if (target.windows) {
            writeFile(root + "/Tidewick/twk.pl", "");
            fs::copy_file(envValue("TWK_FAKE_PERL"), root + "/perl.exe");
        } else {
            fs::copy_file(envValue("TWK_SCRIPT"), root + "/Tidewick/twk.pl");
        }
    }
    void TearDown() override {
        for (const pid_t pid : perlProcesses(systemRoot)) ::kill(pid, SIGKILL);
    }

    // The console run, started as a plain command by the program's full path.
    Launch console() {
        Launch l = target.launchFileDirect(program, {});
        if (target.windows) {
            l.env["FAKE_PERL_RECORD"] = windowsPath(record);
            l.env["FAKE_PERL_SLEEP_MS"] = "60000";
        } else {
            l.env["TWK_RECORD"] = record;
            l.env["TWK_SLEEP"] = "60";
            l.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
        }
        return l;
    }
    // Perl has written its record and runs.
    bool childRuns(Process& p) { return p.waitForOut(target.windows ? "fake perl running\n" : "script running\n"); }

    // What the child records for these arguments after the program name.
    std::string expectedRecord(const std::vector<std::string>& args) const {
        const std::string script = target.systemPath(root + "/Tidewick/twk.pl");
        std::string r;
        if (target.windows) {
            r = "arg \"perl\"\narg \"-I\"\narg " + quote(systemRoot) + "\narg " + quote(script) + "\n";
        } else {
            r = "script " + quote(script) + "\n";
        }
        for (const std::string& a : args) r += "arg " + quote(a) + "\n";
        r += "cwd " + quote(systemRoot) + "\n";
        if (!target.windows) r += "inc " + quote(systemRoot) + "\n";
        return r + "stdin eof\n";
    }
    std::string configPath() const { return target.systemPath(svc + "/TidewickQuelda4-perl.cfg"); }

    Target target = targetFromEnvironment();
    TempDir tmp;
    std::string root = tmp.path() + "/inst root";
    std::string systemRoot = target.systemPath(root);
    std::string svc = root + "/svc";
    std::string program = svc + (target.windows ? "/twkservice4.exe" : "/twkservice4");
    std::string record = tmp.path() + "/record.txt";
};

// Perl runs with the configured options from the root; an interrupt (one, or
// two in quick succession) stops the service at once: the child is killed,
// not waited for, and nothing waits out the pause.
TEST_F(Body, ConsoleRunStartsPerlAndAnInterruptEndsItAtOnce) {
    struct Case {
        const char* what;
        std::string configFile;  // beside the program; none when empty
        std::vector<std::string> args;
        int interrupts;
    };
    const Case cases[] = {
        {"no configuration file", "", {"-c", "tidewick"}, 1},
        {"a configuration file", "[parameters]\nconfig=prod\nextra-args=\"start=PT10M&league-keys=a b \\\"c\\\" & d\"\n",
         {"-c", "prod", "-x", "start=PT10M&league-keys=a b \"c\" & d"}, 1},
        {"two interrupts", "", {"-c", "tidewick"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(svc + "/TidewickQuelda4-perl.cfg");
        if (!c.configFile.empty()) writeFile(svc + "/TidewickQuelda4-perl.cfg", c.configFile);
        Process p(console());
        ASSERT_TRUE(childRuns(p)) << p.err();
        EXPECT_EQ(readFile(record), expectedRecord(c.args));
        const std::vector<pid_t> children = perlProcesses(systemRoot);
        ASSERT_EQ(children.size(), 1u);
        const auto pressed = Clock::now();
        for (int i = 0; i < c.interrupts; ++i) p.signal(SIGINT);
        const Outcome o = p.wait(20s);
        EXPECT_LT(secondsSince(pressed), 3.0);
        EXPECT_EQ(o.exitCode, 0) << o.ending();
        EXPECT_TRUE(waitForEnd(children[0], 5s)) << "the child outlived the service";
        const std::vector<std::string> log = entries(o.err);
        ASSERT_GE(log.size(), 3u) << o.err;
        EXPECT_EQ(log[0], "I: Starting");
        EXPECT_EQ(log[1], "I: configPath: " + configPath());
        EXPECT_EQ(log[2], "I: Stopping");
        // The child task may announce its pause before the program ends.
        for (std::size_t i = 3; i < log.size(); ++i) EXPECT_EQ(log[i], "I: " + waitingText.substr(0, waitingText.size() - 1));
    }
}

// The end races with the tasks still running (and under Wine with the thread
// that the system made for the console event): repeated, as one run rarely shows it.
TEST_F(Body, ConsoleRunEndsOnInterruptEveryTime) {
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Process p(console());
        ASSERT_TRUE(childRuns(p)) << p.err();
        // It runs on until interrupted (and the tasks settle into their waits).
        EXPECT_FALSE(waitForEnd(p.pid(), 1500ms));
        p.signal(SIGINT);
        const Outcome o = p.wait(20s);
        ASSERT_EQ(o.exitCode, 0) << o.ending() << "\n" << o.err;
        ASSERT_TRUE(o.err.find("Stopping\n") != std::string::npos) << o.err;
    }
}

// The child ends by itself: the pause is announced at once and the service runs
// on without a child; the stop then finds it released.
TEST_F(Body, ChildThatEndsByItselfLeavesTheServiceRunning) {
    Launch l = console();
    l.env[target.windows ? "FAKE_PERL_SLEEP_MS" : "TWK_SLEEP"] = "0";
    Process p(l);
    ASSERT_TRUE(p.waitForErr(waitingText)) << p.err();
    EXPECT_FALSE(waitForEnd(p.pid(), 1s)) << "the service ended with its child";
    const auto pressed = Clock::now();
    p.signal(SIGINT);
    const Outcome o = p.wait(20s);
    EXPECT_LT(secondsSince(pressed), 3.0);
    EXPECT_EQ(o.exitCode, 0) << o.ending();
    const std::vector<std::string> log = entries(o.err);
    EXPECT_EQ(log, (std::vector<std::string>{"I: Starting", "I: configPath: " + configPath(),
                                             "I: " + waitingText.substr(0, waitingText.size() - 1), "I: Stopping",
                                             "E: Signal failed: invalid argument"}));
}

TEST_F(Body, NoPerlAnywhere) {
    Launch l = console();
    if (target.windows) fs::remove(root + "/perl.exe");
    else l.env["PATH"] = tmp.path();
    Process p(l);
    ASSERT_TRUE(p.waitForErr(waitingText)) << p.err();
    p.signal(SIGINT);
    const Outcome o = p.wait(20s);
    EXPECT_EQ(o.exitCode, 0) << o.ending();
    const std::string lookup = target.windows ? "%PATH%" : "$PATH";
    EXPECT_EQ(entries(o.err),
              (std::vector<std::string>{"I: Starting", "I: configPath: " + configPath(),
                                        "E: Error starting TidewickQuelda4-perl: exec: \"perl\": executable file not found in " + lookup,
                                        "I: " + waitingText.substr(0, waitingText.size() - 1), "I: Stopping"}));
}

// No script, or a link to one that is not there.
TEST_F(Body, NoScriptEndsTheProgramWithExitCode1) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a dangling link" : "no file");
        fs::remove(root + "/Tidewick/twk.pl");
        if (link) fs::create_symlink(root + "/Tidewick/gone.pl", root + "/Tidewick/twk.pl");
        const Outcome o = run(console());
        EXPECT_EQ(o.exitCode, 1) << o.ending();
        const std::vector<std::string> log = entries(o.err);
        ASSERT_EQ(log.size(), 2u) << o.err;
        EXPECT_EQ(log[0], "I: Starting");
        const std::string script = target.systemPath(root + "/Tidewick/twk.pl");
        const std::string failure = target.windows ? "GetFileAttributesEx " : "stat ";
        EXPECT_TRUE(log[1].starts_with("E: Path error " + failure + script + ": ")) << log[1];
        EXPECT_GT(log[1].size(), ("E: Path error " + failure + script + ": ").size());
        EXPECT_FALSE(fs::exists(record));
    }
}

// Any existing object passes the check: perl is given the directory.
TEST_F(Body, DirectoryInThePlaceOfTheScript) {
    if (!target.windows) GTEST_SKIP() << "perl refuses a directory; the fake perl records it";
    fs::remove(root + "/Tidewick/twk.pl");
    fs::create_directory(root + "/Tidewick/twk.pl");
    Process p(console());
    ASSERT_TRUE(childRuns(p)) << p.err();
    EXPECT_EQ(readFile(record), expectedRecord({"-c", "tidewick"}));
    p.signal(SIGINT);
    const Outcome o = p.wait(20s);
    EXPECT_EQ(o.exitCode, 0) << o.ending();
}

}  // namespace
}  // namespace twk::test
