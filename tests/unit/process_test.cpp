#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/paths.h"
#include "support/unicode.h"
#include "tests/helpers/temp_dir.h"

namespace twk::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

TEST(Search, PosixOrderFollowsPathWithAnEmptyEntryForTheCurrentDirectory) {
    EXPECT_EQ(search::posixCandidates("perl", "/usr/bin::bin:/opt/"),
              (Strings{"/usr/bin/perl", "./perl", "bin/perl", "/opt/perl"}));
    EXPECT_EQ(search::posixCandidates("perl", ""), Strings{});  // no PATH, no directory: not the current one
    EXPECT_EQ(search::posixCandidates("perl", ":"), (Strings{"./perl", "./perl"}));
    EXPECT_EQ(search::posixCandidates("./bin/perl", "/usr/bin"), (Strings{"./bin/perl"}));
}

TEST(Search, WindowsExtensions) {
    const struct {
        const char* pathext;
        Strings want;
    } cases[] = {
        {"", {".com", ".exe", ".bat", ".cmd"}},
        {";;", {".com", ".exe", ".bat", ".cmd"}},
        {".EXE;.Bat", {".exe", ".bat"}},
        {"CMD;;.exe;", {".cmd", ".exe"}},
    };
    for (const auto& c : cases) EXPECT_EQ(search::windowsExtensions(c.pathext), c.want) << c.pathext;
}

TEST(Search, WindowsOrderIsCurrentDirectoryThenPathEachWithEveryExtension) {
    EXPECT_EQ(search::windowsCandidates("perl", "C:\\root", "C:\\Perl\\bin;;\"D:\\a;b\\\";E:\\x\\", ".EXE;.BAT"),
              (Strings{"C:\\root\\perl.exe", "C:\\root\\perl.bat", "C:\\Perl\\bin\\perl.exe", "C:\\Perl\\bin\\perl.bat",
                       "D:\\a;b\\perl.exe", "D:\\a;b\\perl.bat", "E:\\x\\perl.exe", "E:\\x\\perl.bat"}));
    // A name with a known extension is tried as it is first; one with a directory is not searched for.
    EXPECT_EQ(search::windowsCandidates("perl.exe", "C:\\r", "", ".exe"), (Strings{"C:\\r\\perl.exe", "C:\\r\\perl.exe.exe"}));
    EXPECT_EQ(search::windowsCandidates("C:\\p\\perl", "C:\\r", "D:\\", ".exe"), (Strings{"C:\\p\\perl.exe"}));
}

// The fake perl, under the system's name for it.
std::string fakePerl() {
    const char* path = std::getenv("TWK_FAKE_PERL");
    if (path == nullptr) return {};
#ifdef _WIN32
    std::string p = std::string("Z:") + path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return path;
#endif
}

TEST(Search, BatchFilesAreTheBatAndCmdFilesInAnyCase) {
    const struct {
        const char* file;
        bool batch;
    } cases[] = {
        {"C:\\p\\perl.bat", true},  {"perl.BAT", true},   {"C:\\p\\perl.Cmd", true}, {"perl.exe", false},
        {"perl.bat.exe", false}, {"C:\\x.bat\\perl", false}, {"perl", false},          {"perl.batch", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isBatchFile(c.file), c.batch) << c.file;
}

// A scratch directory, made the current one, with the environment restored afterwards.
class ChildCommandTest : public testing::Test {
protected:
    void SetUp() override {
        previousDir = fs::current_path();
        fs::current_path(dir);
        for (const char* name : {"PATH", "PATHEXT", "FAKE_PERL_EXIT", "FAKE_PERL_SLEEP_MS", "FAKE_PERL_PID"}) {
            const char* v = std::getenv(name);
            saved.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) setEnv(name, value);
        fs::current_path(previousDir);
    }

    static void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        const std::u16string n = unicode::utf8ToUtf16(name);
        const std::u16string v = unicode::utf8ToUtf16(value.value_or(""));
        SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(n.c_str()),
                                value ? reinterpret_cast<LPCWSTR>(v.c_str()) : nullptr);
        _putenv_s(name.c_str(), value.value_or("").c_str());
#else
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
#endif
    }

    // The program under the system's own name for it.
    static std::string systemPath(const fs::path& p) { return native::clean(p.string()); }

    fs::path mkdir(const std::string& name) {
        fs::create_directories(dir / name);
        return dir / name;
    }

    // The fake perl where the lookup of "perl" finds it first, writing its
    // process id to a file. Returns that file.
    fs::path installFakePerl() {
        const std::string perl = fakePerl();
        if (perl.empty()) return {};
#ifdef _WIN32
        fs::copy_file(perl, dir / "perl.exe");
        setEnv("PATH", "");  // the current directory is searched first
#else
        fs::copy_file(perl, dir / "perl");
        setEnv("PATH", dir.string());
#endif
        setEnv("FAKE_PERL_PID", systemPath(dir / "pid"));
        return dir / "pid";
    }

    fs::path previousDir;
    const test::TempDir scratch;
    const fs::path dir = scratch.path();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The process id that the fake perl writes, once it is there; -1 at the deadline.
long processIdFrom(const fs::path& file) {
    const auto until = Clock::now() + 20s;
    for (;;) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.ends_with('\n')) return std::stol(text);
        if (Clock::now() > until) return -1;
        std::this_thread::sleep_for(10ms);
    }
}

// Waits for the end of the process with this id, leaving it to be waited for by its parent.
bool endedById(long pid, std::chrono::milliseconds deadline) {
#ifdef _WIN32
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return false;
    const bool ended = WaitForSingleObject(h, static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    const auto until = Clock::now() + deadline;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        if (info.si_pid != 0) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
#endif
}

#ifndef _WIN32

void makeFile(const fs::path& p, const std::string& text, mode_t mode) {
    std::ofstream(p) << text;
    chmod(p.c_str(), mode);
}

TEST_F(ChildCommandTest, LookupTakesTheFirstExecutableFileOnPath) {
    const fs::path a = mkdir("a"), b = mkdir("b"), c = mkdir("c");
    makeFile(a / "perl", "#!/bin/sh\n", 0644);  // no execute bit
    fs::create_directories(b / "perl");         // a directory
    makeFile(c / "perl", "#!/bin/sh\n", 0755);
    setEnv("PATH", a.string() + ":" + b.string() + ":" + c.string());
    EXPECT_EQ(ChildCommand("perl", {}).program().value_or("none"), (c / "perl").string());

    makeFile(dir / "perl", "#!/bin/sh\n", 0700);
    setEnv("PATH", a.string() + "::" + c.string());
    EXPECT_EQ(ChildCommand("perl", {}).program().value_or("none"), "./perl");

    setEnv("PATH", a.string());
    const ChildCommand missing("perl", {});
    ASSERT_FALSE(missing.program());
    EXPECT_EQ(missing.program().error().text, "exec: \"perl\": executable file not found in $PATH");
}

TEST_F(ChildCommandTest, StartFailures) {
    setEnv("PATH", dir.string());
    ChildCommand missing("perl", {});
    EXPECT_EQ(missing.start().error().text, "exec: \"perl\": executable file not found in $PATH");
    EXPECT_EQ(missing.wait().error().text, "exec: not started");
    EXPECT_EQ(missing.kill().error().text, "invalid argument");

    makeFile(dir / "perl", std::string("\x7f" "ELF\x02\x01\x01", 7), 0755);
    ChildCommand broken("perl", {});
    EXPECT_EQ(broken.start().error().text, "fork/exec " + (dir / "perl").string() + ": Exec format error");
}

TEST_F(ChildCommandTest, RunsWithArgumentsAndNullInputAndReportsTheExitCode) {
    setEnv("PATH", "/bin:/usr/bin");
    // Exits with the number of arguments plus 10 when its input is at the end at once.
    ChildCommand cmd("sh", {"-c", "read line && exit 1; exit $(($# + 10))", "sh", "a b", ""});
    ASSERT_TRUE(cmd.start());
    const Result<ExitStatus> status = cmd.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 12);
    EXPECT_EQ(status->signal, 0);
    EXPECT_EQ(cmd.kill().error().text, "invalid argument");  // waited for: released
}

TEST_F(ChildCommandTest, KillEndsARunningChildWithSignal9) {
    setEnv("PATH", "/bin:/usr/bin");
    ChildCommand cmd("sleep", {"60"});
    EXPECT_FALSE(cmd.hasEnded());
    ASSERT_TRUE(cmd.start());
    EXPECT_FALSE(cmd.hasEnded());
    EXPECT_TRUE(cmd.kill());
    const Result<ExitStatus> status = cmd.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_EQ(status->shellCode(), killedExitCode);
    EXPECT_EQ(cmd.kill().error().text, "invalid argument");
}

#else

TEST_F(ChildCommandTest, LookupTakesTheCurrentDirectoryFirstThenPathInPathextOrder) {
    const std::string perl = fakePerl();
    ASSERT_FALSE(perl.empty());
    const fs::path a = mkdir("a"), b = mkdir("b");
    fs::copy_file(perl, a / "perl.exe");
    fs::copy_file(perl, a / "perl.bat");
    fs::create_directories(b / "perl.com");  // a directory is skipped
    fs::copy_file(perl, b / "perl.exe");
    setEnv("PATH", systemPath(b) + ";" + systemPath(a));
    setEnv("PATHEXT", ".COM;.EXE;.BAT");
    EXPECT_EQ(ChildCommand("perl", {}).program().value_or("none"), systemPath(b / "perl.exe"));
    setEnv("PATHEXT", ".BAT;.EXE");
    setEnv("PATH", systemPath(a) + ";" + systemPath(b));
    EXPECT_EQ(ChildCommand("perl", {}).program().value_or("none"), systemPath(a / "perl.bat"));

    fs::copy_file(perl, dir / "perl.exe");
    EXPECT_EQ(ChildCommand("perl", {}).program().value_or("none"), systemPath(dir / "perl.exe"));

    fs::current_path(b / "perl.com");
    setEnv("PATH", "");
    const ChildCommand missing("perl", {});
    ASSERT_FALSE(missing.program());
    EXPECT_EQ(missing.program().error().text, "exec: \"perl\": executable file not found in %PATH%");
}

TEST_F(ChildCommandTest, RunsWaitsAndKills) {
    const std::string perl = fakePerl();
    ASSERT_FALSE(perl.empty());
    fs::copy_file(perl, dir / "perl.exe");
    setEnv("PATH", "");

    setEnv("FAKE_PERL_EXIT", "7");
    ChildCommand done("perl", {"a b", ""});
    ASSERT_TRUE(done.start());
    EXPECT_EQ(done.wait().value_or(ExitStatus{-1, 0}).code, 7);
    EXPECT_EQ(done.kill().error().text, "invalid argument");

    setEnv("FAKE_PERL_EXIT", std::nullopt);
    setEnv("FAKE_PERL_SLEEP_MS", "60000");
    ChildCommand running("perl", {});
    EXPECT_EQ(running.kill().error().text, "invalid argument");  // not started
    EXPECT_FALSE(running.hasEnded());
    ASSERT_TRUE(running.start());
    EXPECT_FALSE(running.hasEnded());
    EXPECT_TRUE(running.kill());
    EXPECT_EQ(running.wait().value_or(ExitStatus{-1, 0}).code, killedExitCode);
    EXPECT_EQ(running.kill().error().text, "invalid argument");
}

// A batch file in a directory whose name cmd.exe would expand runs all the
// same, and its exit code comes back.
TEST_F(ChildCommandTest, BatchFileRunsThroughCmdFromADirectoryWithPercentSigns) {
    const std::string perl = fakePerl();
    ASSERT_FALSE(perl.empty());
    const fs::path batchDir = mkdir("100%windir%");
    std::ofstream(batchDir / "perl.bat") << "@\"" << perl << "\" %*\r\n";
    fs::current_path(batchDir);
    setEnv("PATH", "");
    setEnv("FAKE_PERL_EXIT", "7");
    ChildCommand cmd("perl", {});
    EXPECT_EQ(cmd.program().value_or("none"), systemPath(batchDir / "perl.bat"));
    ASSERT_TRUE(cmd.start());
    EXPECT_EQ(cmd.wait().value_or(ExitStatus{-1, 0}).code, 7);
}

// The handle of ours that refers to the process with this id.
HANDLE handleOfProcess(long pid) {
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const HANDLE h = reinterpret_cast<HANDLE>(value);
        if (GetProcessId(h) == static_cast<DWORD>(pid)) return h;
    }
    return nullptr;
}

// A wait that fails still records the end and gives the process up: a later
// kill touches no process.
TEST_F(ChildCommandTest, AFailedWaitReleasesTheChild) {
    const fs::path pidFile = installFakePerl();
    ASSERT_FALSE(pidFile.empty());
    ChildCommand cmd("perl", {});
    ASSERT_TRUE(cmd.start());
    const long pid = processIdFrom(pidFile);
    ASSERT_GT(pid, 0);
    // The command's handle, closed behind its back once the child has ended, makes its wait fail.
    const HANDLE handle = handleOfProcess(pid);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(WaitForSingleObject(handle, 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(handle));
    const Result<ExitStatus> status = cmd.wait();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().text.starts_with("WaitForSingleObject: ")) << status.error().text;
    const Result<> killed = cmd.kill();
    ASSERT_FALSE(killed) << "the kill reached the system";
    EXPECT_EQ(killed.error().text, "invalid argument");
}

#endif

// A child that ended by itself, but whose end is not yet recorded when the
// kill comes (as when it ends just as a grace period runs out): however the
// system answers the kill, its wait gives its own exit code.
TEST_F(ChildCommandTest, AChildThatEndedBeforeTheKillKeepsItsOwnExitCode) {
    const fs::path pidFile = installFakePerl();
    ASSERT_FALSE(pidFile.empty());
    setEnv("FAKE_PERL_EXIT", "7");
    ChildCommand cmd("perl", {});
    ASSERT_TRUE(cmd.start());
    const long pid = processIdFrom(pidFile);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(endedById(pid, 20s));
    EXPECT_TRUE(cmd.hasEnded());
    const Result<> killed = cmd.kill();
#ifndef _WIN32
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().text, "os: process already finished");
#endif
    EXPECT_TRUE(cmd.hasEnded());
    const Result<ExitStatus> status = cmd.wait();
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_EQ(status->code, 7);
    EXPECT_EQ(status->signal, 0);
    EXPECT_TRUE(cmd.hasEnded());
}

}  // namespace
}  // namespace twk::platform
