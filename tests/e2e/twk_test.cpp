// The launcher as a real program in a temporary installation: natively with
// the real perl and a test twk.pl, and the Windows build under Wine with the
// fake perl.exe. Tests named Slow* wait out the grace period; each runs as a
// ctest entry of its own so that they run in parallel.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/quote.h"
#include "target.h"
#include "terminal.h"

namespace twk::test {
namespace {

namespace fs = std::filesystem;

const std::string waiting = "Waiting up to 10 seconds to give Tidewick a chance to shut down.\n";

// Unix processes whose environment holds `entry` and whose command line begins with `start`.
std::vector<pid_t> processesWith(const std::string& entry, const std::string& start) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!readFile(e.path().string() + "/cmdline").starts_with(start)) continue;
        const std::string environment = readFile(e.path().string() + "/environ");
        if (("\0" + environment).find("\0" + entry + "\0") != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

// Waits until a file holds `text`; false at the deadline.
bool waitForFile(const std::string& path, const std::string& text, std::chrono::milliseconds deadline = 20s) {
    const auto until = Clock::now() + deadline;
    while (readFile(path).find(text) == std::string::npos) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// <tmp>/inst dir/Tidewick/twk(.exe) beside twk.pl; on Windows the fake perl.exe
// in <tmp>/bin, put on the program's PATH.
class Launcher : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tidewick);
        fs::copy_file(envValue("TWK_PROGRAM"), launcher);
        if (target.windows) {
            fs::create_directories(bin);
            fs::copy_file(envValue("TWK_FAKE_PERL"), bin + "/perl.exe");
        } else {
            fs::copy_file(envValue("TWK_SCRIPT"), tidewick + "/twk.pl");
        }
    }

    // The launcher started by its full path.
    Launch launch(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{target.systemPath(launcher)};
        argv.insert(argv.end(), args.begin(), args.end());
        return prepare(target.launchFile(launcher, argv));
    }

    Launch prepare(Launch l) {
        if (target.windows) {
            l.env["FAKE_PERL_RECORD"] = windowsPath(record);
            l.env["SPAWN_ENV"] = "PATH=" + windowsPath(bin) + ";C:\\windows\\system32;C:\\windows\n" + spawnEnv;
        } else {
            l.env["TWK_RECORD"] = record;
            l.env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
        }
        return l;
    }

    // What the child records when it is run with these caller arguments
    // (on Windows as argument zero `argv0`).
    std::string expectedRecord(const std::vector<std::string>& args, const std::string& argv0 = "perl") const {
        const std::string rootName = target.systemPath(root);
        const std::string script = target.systemPath(tidewick + "/twk.pl");
        std::string r;
        if (target.windows)
            r = "arg " + quote(argv0) + "\narg \"-I\"\narg " + quote(rootName) + "\narg " + quote(script) + "\n";
        else r = "script " + quote(script) + "\n";
        for (const std::string& a : args) r += "arg " + quote(a) + "\n";
        r += "cwd " + quote(rootName) + "\n";
        if (!target.windows) r += "inc " + quote(rootName) + "\n";
        return r + "stdin eof\n";
    }

    // The script's pid and the bits of its blocked and ignored signal masks.
    struct ProcState {
        pid_t pid = -1;
        unsigned long long blocked = 0, ignored = 0;
    };
    ProcState procState() const {
        const std::string text = readFile(record + ".proc");
        std::smatch m;
        ProcState s;
        if (std::regex_search(text, m, std::regex("pid (\\d+)"))) s.pid = std::stoi(m[1]);
        if (std::regex_search(text, m, std::regex("SigBlk:\\s*([0-9a-f]+)"))) s.blocked = std::stoull(m[1], nullptr, 16);
        if (std::regex_search(text, m, std::regex("SigIgn:\\s*([0-9a-f]+)"))) s.ignored = std::stoull(m[1], nullptr, 16);
        return s;
    }

    Target target = targetFromEnvironment();
    TempDir tmp;
    std::string root = tmp.path() + "/inst dir";
    std::string tidewick = root + "/Tidewick";
    std::string launcher = tidewick + (target.windows ? "/twk.exe" : "/twk");
    std::string bin = tmp.path() + "/bin";
    std::string record = tmp.path() + "/record.txt";
    std::string spawnEnv;  // Windows: more NAME=value lines for the program's environment
};

TEST_F(Launcher, ArgumentsReachTheScriptUnchangedFromTheRootWithInputAtItsEnd) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"a b", "  leading and trailing  "},
        {"tab\there", "new\nline"},
        {"\"quoted\"", "say \"hi\"", "\""},
        {"back\\slash", "trailing\\", "\\\\\"", "C:\\Program Files\\"},
        {"-I", "/elsewhere", "-e", "print 1", "--help", "-x", "start=PT10M&league-keys=a b"},
        {"caf\xc3\xa9", "\xe2\x82\xac"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::error_code ec;
        fs::remove(record, ec);
        const Outcome o = run(launch(args));
        EXPECT_EQ(readFile(record), expectedRecord(args));
        EXPECT_EQ(o.out, (target.windows ? "fake perl running\n" : "script running\n") + std::string("Exiting\n"));
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.exitCode, 0);
    }
}

TEST_F(Launcher, ExitCodeIsTheChildsOwn) {
    const struct {
        std::map<std::string, std::string> env;
        int code;
        bool linuxOnly;
    } cases[] = {
        {{{"TWK_EXIT", "0"}, {"FAKE_PERL_EXIT", "0"}}, 0, false},
        {{{"TWK_EXIT", "3"}, {"FAKE_PERL_EXIT", "3"}}, 3, false},
        {{{"TWK_EXIT", "255"}, {"FAKE_PERL_EXIT", "255"}}, 255, false},
        {{{"TWK_SELF_SIGNAL", "TERM"}}, 128 + SIGTERM, true},
        {{{"TWK_SELF_SIGNAL", "KILL"}}, 128 + SIGKILL, true},
    };
    for (const auto& c : cases) {
        if (c.linuxOnly && target.windows) continue;
        SCOPED_TRACE(testing::PrintToString(c.env));
        Launch l = launch({"x"});
        for (const auto& [name, value] : c.env) l.env[name] = value;
        const Outcome o = run(l);
        EXPECT_TRUE(o.out.ends_with("running\nExiting\n")) << o.out;
        EXPECT_EQ(o.exitCode, c.code);
    }
}

TEST_F(Launcher, WhatItInheritsNeitherEndsItNorHidesTheChildsEnd) {
    if (target.windows) GTEST_SKIP() << "Linux signal state";
    {
        SCOPED_TRACE("SIGCHLD inherited as ignored");
        Launch l = launch({"x"});
        l.ignore = {SIGCHLD};
        l.env["TWK_EXIT"] = "3";
        EXPECT_EQ(run(l).exitCode, 3);
    }
    {
        // The script dies of the broken pipe as any program would; the
        // launcher's own "Exiting" fails quietly and it reports the child's end.
        SCOPED_TRACE("standard output nobody reads");
        Launch l = launch({"x"});
        l.closedStdout = true;
        const Outcome o = run(l);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.exitCode, 128 + SIGPIPE);
    }
}

TEST_F(Launcher, NoPerlFound) {
    Launch l = launch();
    if (target.windows) {
        fs::remove(bin + "/perl.exe");
        l = launch();
    } else {
        l.env["PATH"] = bin;  // exists, holds no perl
    }
    const Outcome o = run(l);
    EXPECT_EQ(o.out, "Exiting\n");
    EXPECT_EQ(o.err, std::string("Error starting perl: exec: \"perl\": executable file not found in ") +
                         (target.windows ? "%PATH%" : "$PATH") + "\n");
    EXPECT_EQ(o.exitCode, 127);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Launcher, PerlThatCannotBeStarted) {
    // Found, but no program: the start fails.
    const std::string junk = bin + (target.windows ? "/perl.exe" : "/perl");
    fs::create_directories(bin);
    fs::remove(junk);
    writeFile(junk, "not a program\n", 0755);
    Launch l = launch();
    if (!target.windows) l.env["PATH"] = bin + ":/usr/bin";
    const Outcome o = run(l);
    EXPECT_EQ(o.out, "Exiting\n");
    EXPECT_TRUE(o.err.starts_with("Error starting perl: fork/exec " + target.systemPath(junk) + ": ")) << o.err;
    EXPECT_EQ(o.exitCode, 126);
}

// A perl.bat in the root, found before the perl.exe on PATH, hands what it
// gets (%*) to perl.exe. cmd.exe must give the batch file each argument as
// one token and run or expand nothing of it.
TEST_F(Launcher, BatchFilePerlGetsEachArgumentAsOneTokenAndRunsNoneOfThem) {
    if (!target.windows) GTEST_SKIP() << "batch files";
    const std::string perlExe = windowsPath(bin + "/perl.exe");
    writeFile(root + "/perl.bat", "@\"" + perlExe + "\" %*\r\n");
    const std::string line = tmp.path() + "/line.txt";
    const struct {
        std::string arg, token;  // token: the argument as the batch file gets it
    } cases[] = {
        {"plain-1.2_x/y:z@h#$*+?", "plain-1.2_x/y:z@h#$*+?"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"x&echo.>pwned.txt", "\"x&echo.>pwned.txt\""},
        {"x|echo.>pwned.txt", "\"x|echo.>pwned.txt\""},
        {"<in", "\"<in\""},
        {"^", "\"^\""},
        {"(x)", "\"(x)\""},
        {"!PATH!", "\"!PATH!\""},
        {"start=PT10M&league-keys=KEY1,KEY2", "\"start=PT10M&league-keys=KEY1,KEY2\""},
        {"a;b", "\"a;b\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"", "\"\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"&echo.>pwned.txt&\"", "\"\"\"&echo.>pwned.txt&\"\"\""},
        {"a\\\"b", "\"a\\\\\"\"b\""},
    };
    std::vector<std::string> args, plain;
    std::string tokens;
    for (const auto& c : cases) {
        args.push_back(c.arg);
        tokens += " " + c.token;
        if (c.arg.find('"') == std::string::npos) plain.push_back(c.arg);
    }
    Launch l = launch(args);
    l.env["FAKE_PERL_LINE"] = windowsPath(line);
    const Outcome o = run(l);
    EXPECT_EQ(o.out, "fake perl running\nExiting\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(readFile(line), "\"" + perlExe + "\" -I \"" + windowsPath(root) + "\" \"" +
                                  windowsPath(tidewick + "/twk.pl") + "\"" + tokens);
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        EXPECT_NE(e.path().filename(), "pwned.txt") << "cmd.exe ran part of an argument";

    // Without double quotes the tokens also split back into the arguments for perl.exe.
    fs::remove(record);
    EXPECT_EQ(run(launch(plain)).exitCode, 0);
    EXPECT_EQ(readFile(record), expectedRecord(plain, perlExe));
}

// What cmd.exe cannot take whole is refused at the start, with the reason.
TEST_F(Launcher, BatchFilePerlRefusesAnArgumentThatCannotReachItWhole) {
    if (!target.windows) GTEST_SKIP() << "batch files";
    writeFile(root + "/perl.bat", "@\"" + windowsPath(bin + "/perl.exe") + "\" %*\r\n");
    const struct {
        std::string arg, reason;
    } cases[] = {
        {"line\nfeed", "batch file argument holds a line break"},
        {"carriage\rreturn", "batch file argument holds a line break"},
        {"100%", "batch file argument holds a percent sign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quote(c.arg));
        const Outcome o = run(launch({"a", c.arg}));
        EXPECT_EQ(o.out, "Exiting\n");
        EXPECT_EQ(o.err, "Error starting perl: fork/exec " + windowsPath(root + "/perl.bat") + ": " + c.reason + "\n");
        EXPECT_EQ(o.exitCode, 126);
        EXPECT_FALSE(fs::exists(record));
    }
}

TEST_F(Launcher, WindowsLookupTakesTheRootFirstThenPathInPathextOrder) {
    if (!target.windows) GTEST_SKIP() << "Windows lookup rules";
    // The fake perl says "fake perl running"; a copy of spawn.exe in its place
    // says nothing and ends with 125.
    const std::string other = envValue("TWK_SPAWN");
    fs::copy_file(envValue("TWK_FAKE_PERL"), root + "/perl.exe");
    fs::copy_file(other, root + "/perl.com");
    fs::remove(bin + "/perl.exe");
    fs::copy_file(other, bin + "/perl.exe");
    const struct {
        const char* pathext;
        bool fake;
    } cases[] = {{".EXE;.COM", true}, {"com;.exe", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathext);
        spawnEnv = std::string("PATHEXT=") + c.pathext;
        const Outcome o = run(launch());
        EXPECT_EQ(o.out, c.fake ? "fake perl running\nExiting\n" : "Exiting\n");
        EXPECT_EQ(o.exitCode, c.fake ? 0 : 125);
    }
}

TEST_F(Launcher, WhereItIsStartedFrom) {
    if (target.windows) GTEST_SKIP() << "argument zero forms of a shell";
    const std::string elsewhere = tmp.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(launcher, elsewhere + "/twk");
    fs::copy_file(tidewick + "/twk.pl", elsewhere + "/twk.pl");
    const struct {
        std::string argv0, cwd, root;
    } cases[] = {
        {"twk", tidewick, root},                            // bare name, found on PATH
        {"Tidewick/twk", root, root},                       // relative
        {"./Tidewick/../Tidewick//twk", root, root},        // relative, uncleaned
        {elsewhere + "/twk", "/", tmp.path()},             // a link: its own directory counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv0);
        Launch l = prepare(target.launchFile(launcher, {c.argv0, "a"}));
        l.cwd = c.cwd;
        const Outcome o = run(l);
        const std::string dir = c.root == tmp.path() ? elsewhere : tidewick;
        EXPECT_EQ(readFile(record), "script " + quote(dir + "/twk.pl") + "\narg \"a\"\ncwd " + quote(c.root) +
                                        "\ninc " + quote(c.root) + "\nstdin eof\n");
        EXPECT_EQ(o.exitCode, 0);
    }
}

TEST_F(Launcher, DeletedWorkingDirectory) {
    if (target.windows) GTEST_SKIP() << "a deleted working directory is a Linux case";
    const std::string gone = tmp.path() + "/gone";
    fs::create_directories(gone);
    // perl enters the directory, removes it and runs the launcher by a relative name.
    Launch l = prepare(Launch{});
    l.argv = {"perl", "-e", "chdir $ARGV[0] or die; rmdir $ARGV[0] or die; exec {$ARGV[1]} 'twk' or die", gone,
              launcher};
    l.file = "/usr/bin/perl";
    const Outcome o = run(l);
    EXPECT_EQ(o.out, "Could not find path to twk.exe. Exiting.\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(Launcher, ChildStartsWithInterruptAndTerminationAtTheirDefaults) {
    if (target.windows) GTEST_SKIP() << "Linux signal state";
    constexpr unsigned long long intAndTerm = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    struct Case {
        const char* inherited;
        std::vector<int> ignore, block;
        int signal;  // sent to the launcher alone
    };
    const Case cases[] = {
        {"nothing", {}, {}, SIGINT},
        {"SIGINT ignored", {SIGINT}, {}, SIGINT},
        {"SIGINT and SIGTERM blocked", {}, {SIGINT, SIGTERM}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("launcher started with ") + c.inherited);
        Launch l = launch();
        l.ignore = c.ignore;
        l.block = c.block;
        l.env["TWK_SLEEP"] = "60";
        Process p(l);
        ASSERT_TRUE(p.waitForOut("script running\n"));
        const ProcState child = procState();
        EXPECT_EQ(child.blocked & intAndTerm, 0u);
        EXPECT_EQ(child.ignored & intAndTerm, 0u);
        // The launcher catches the signal all the same; the child, not told, is ended here by its pid.
        p.signal(c.signal);
        EXPECT_TRUE(p.waitForOut(waiting, 5s));
        ASSERT_GT(child.pid, 0);
        ::kill(child.pid, SIGTERM);
        const Outcome o = p.wait();
        EXPECT_EQ(o.out, "script running\n" + waiting + "Exiting\n");
        EXPECT_EQ(o.exitCode, 128 + SIGTERM);
    }
}

TEST_F(Launcher, HangUpEndsTheLauncherAtOnceAndLeavesTheChild) {
    if (target.windows) GTEST_SKIP() << "Linux hang-up";
    Launch l = launch();
    l.env["TWK_SLEEP"] = "60";
    Process p(l);
    ASSERT_TRUE(p.waitForOut("script running\n"));
    const pid_t child = procState().pid;
    ASSERT_GT(child, 0);
    p.signal(SIGHUP);
    EXPECT_TRUE(waitForEnd(p.pid(), 5s));
    EXPECT_FALSE(waitForEnd(child, 200ms)) << "the child was not left running";
    ::kill(child, SIGKILL);  // it holds the output pipe open
    const Outcome o = p.wait(5s);
    EXPECT_EQ(o.signal, SIGHUP);
    EXPECT_EQ(o.out, "script running\n");
}

// SIGTERM to the launcher alone; the script, not told, runs on. A later
// interrupt and termination change nothing: one message, the kill 10 s after the first.
TEST_F(Launcher, SlowTerminationToTheLauncherAloneKillsTheChildAfterTheGracePeriod) {
    if (target.windows) GTEST_SKIP() << "Linux termination";
    Launch l = launch();
    l.env["TWK_SLEEP"] = "60";
    l.env["TWK_IGNORE"] = "INT,TERM";
    Process p(l);
    ASSERT_TRUE(p.waitForOut("script running\n"));
    const pid_t child = procState().pid;
    ASSERT_GT(child, 0);
    const auto first = Clock::now();
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitForOut(waiting, 2s));
    EXPECT_LT(secondsSince(first), 1.0);
    EXPECT_FALSE(waitForEnd(child, 2s));
    p.signal(SIGINT);
    EXPECT_FALSE(waitForEnd(child, 1s));
    p.signal(SIGTERM);
    const Outcome o = p.wait(20s);
    const double elapsed = secondsSince(first);
    EXPECT_GT(elapsed, 9.8);
    EXPECT_LT(elapsed, 11.5);
    EXPECT_EQ(o.out, "script running\n" + waiting + "Exiting\n");
    EXPECT_EQ(o.exitCode, 128 + SIGKILL);
    EXPECT_TRUE(waitForEnd(child, 5s)) << "the child outlived the launcher";
    ::kill(child, SIGKILL);  // in case it did
}

// Ctrl+C typed in a real terminal reaches the launcher and the script; the
// script ends 2 s later, and the launcher right after it.
TEST_F(Launcher, CtrlCInATerminalReachesLauncherAndScript) {
    if (target.windows) GTEST_SKIP() << "a Linux terminal";
    const std::string out = tmp.path() + "/out.txt";
    const std::string exitStatus = tmp.path() + "/status.txt";
    // The pane's shell only records the launcher's exit status: its trap on
    // the interrupt lets it outlive the Ctrl+C, and the launcher starts with
    // the interrupt at its default, as a trap does not pass on.
    const std::string command = "trap : INT; env TWK_RECORD=" + shellWord(record) +
                                " TWK_SLEEP=60 TWK_END_AFTER_INT=2 TWK_EXIT=4 " + shellWord(launcher) + " >" +
                                shellWord(out) + " 2>&1; echo $? >" + shellWord(exitStatus);
    Terminal terminal(command);
    ASSERT_TRUE(terminal.started());
    EXPECT_TRUE(waitForFile(out, "script running\n"));
    const pid_t shell = terminal.panePid();
    ASSERT_GT(shell, 0);
    const pid_t launcherPid =
        std::atoi(readFile("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children").c_str());
    ASSERT_GT(launcherPid, 0);
    const auto pressed = Clock::now();
    EXPECT_TRUE(terminal.sendKeys("C-c"));
    EXPECT_TRUE(waitForEnd(launcherPid, 8s));
    const double elapsed = secondsSince(pressed);
    EXPECT_GT(elapsed, 1.5);
    EXPECT_LT(elapsed, 5.0);
    const std::string text = readFile(out);
    EXPECT_NE(text.find(waiting), std::string::npos) << text;
    EXPECT_NE(text.find("script interrupted\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Exiting\n")) << text;
    EXPECT_TRUE(waitForFile(exitStatus, "4\n")) << readFile(exitStatus);
}

// Ctrl+C (a SIGINT to the Wine process) while the child ignores it: the
// message, the kill 10 s later, "Exiting", exit code 1.
TEST_F(Launcher, SlowCtrlCWhileTheChildIgnoresIt) {
    if (!target.windows) GTEST_SKIP() << "Windows console";
    fs::copy_file(envValue("TWK_FAKE_PERL"), root + "/perl.exe");
    Launch l = prepare(target.launchFileDirect(launcher, {}));
    l.env["FAKE_PERL_IGNORE_INT"] = "1";
    l.env["FAKE_PERL_SLEEP_MS"] = "60000";
    Process p(l);
    ASSERT_TRUE(p.waitForOut("fake perl running\n"));
    // The child's Unix process: the only one with our record in its environment running "perl".
    const std::vector<pid_t> children = processesWith("FAKE_PERL_RECORD=" + windowsPath(record), "perl");
    ASSERT_EQ(children.size(), 1u);
    const auto pressed = Clock::now();
    p.signal(SIGINT);
    ASSERT_TRUE(p.waitForOut(waiting, 5s));
    EXPECT_LT(secondsSince(pressed), 2.0);
    p.signal(SIGINT);  // a second one changes nothing
    const Outcome o = p.wait(25s);
    const double elapsed = secondsSince(pressed);
    EXPECT_GT(elapsed, 9.8);
    EXPECT_LT(elapsed, 13.0);
    EXPECT_EQ(o.out, "fake perl running\n" + waiting + "Exiting\n");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(waitForEnd(children[0], 5s)) << "the child outlived the launcher";
}

}  // namespace
}  // namespace twk::test
