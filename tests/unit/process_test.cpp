#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/paths.h"
#include "support/unicode.h"

namespace twk::platform {
namespace {

namespace fs = std::filesystem;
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

// A scratch directory, made the current one, with the environment restored afterwards.
class ChildCommandTest : public testing::Test {
protected:
    void SetUp() override {
        previousDir = fs::current_path();
        dir = fs::temp_directory_path() / ("twk-process-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        for (const char* name : {"PATH", "PATHEXT", "FAKE_PERL_EXIT", "FAKE_PERL_SLEEP_MS"}) {
            const char* v = std::getenv(name);
            saved.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) setEnv(name, value);
        fs::current_path(previousDir);
        std::error_code ec;
        fs::remove_all(dir, ec);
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

    fs::path previousDir;
    fs::path dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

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
    ASSERT_TRUE(cmd.start());
    EXPECT_TRUE(cmd.kill());
    const Result<ExitStatus> status = cmd.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGKILL);
    EXPECT_EQ(status->shellCode(), killedExitCode);
    EXPECT_EQ(cmd.kill().error().text, "invalid argument");
}

#else

// The fake perl, under its Windows name.
std::string fakePerl() {
    const char* unixPath = std::getenv("TWK_FAKE_PERL");
    if (unixPath == nullptr) return {};
    std::string p = std::string("Z:") + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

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
    ASSERT_TRUE(running.start());
    EXPECT_TRUE(running.kill());
    EXPECT_EQ(running.wait().value_or(ExitStatus{-1, 0}).code, killedExitCode);
    EXPECT_EQ(running.kill().error().text, "invalid argument");
}

#endif

}  // namespace
}  // namespace twk::platform
