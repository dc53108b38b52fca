/*
 * Tests path handling on plain strings: posix_path and windows_path clean, dir, join and absolute
 * work on both platforms without touching the file system. native:: uses the running system's
 * rules and current directory. pathStatus reports a missing path with the system call name, the
 * path and the system's message.
 */
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/sysmsg.h"

namespace twk::platform {
namespace {

// An input and the expected result, shared by the table tests below.
struct Case {
    const char* in;
    const char* want;
};

TEST(PosixPath, Clean) {
    const Case cases[] = {
        {"", "."},           {"/", "/"},          {"//", "/"},        {"a/b/", "a/b"},  {"a//b", "a/b"},
        {"./a/./b/.", "a/b"}, {"a/../b", "b"},     {"a/..", "."},      {"../a", "../a"}, {"../../a/..", "../.."},
        {"/../a", "/a"},     {"/a/b/../../..", "/"}, {"/a b/c\\d", "/a b/c\\d"},
    };
    // Cleaning removes "." parts, repeated separators and trailing separators, and resolves ".."
    // where it can. ".." above the root is dropped, leading ".." of a relative path stays, and an
    // empty path becomes ".".
    for (const Case& c : cases) EXPECT_EQ(posix_path::clean(c.in), c.want) << c.in;
}

TEST(PosixPath, DirIsTheCleanedPartBeforeTheLastSeparator) {
    const Case cases[] = {
        {"twk", "."},  {"./twk", "."},        {"/twk", "/"},           {"/opt/Tidewick/twk", "/opt/Tidewick"},
        {"/opt/", "/opt"}, {"a/../b/twk", "b"}, {"/opt/Tidewick", "/opt"}, {"/", "/"},
    };
    // The result is cleaned as well, so "a/../b/twk" gives "b".
    for (const Case& c : cases) EXPECT_EQ(posix_path::dir(c.in), c.want) << c.in;
}

TEST(PosixPath, JoinAndAbsolute) {
    EXPECT_EQ(posix_path::join("/opt/Tidewick", "twk.pl"), "/opt/Tidewick/twk.pl");
    EXPECT_EQ(posix_path::join("/opt", "/Tidewick/twk.pl"), "/opt/Tidewick/twk.pl");
    EXPECT_EQ(posix_path::join("/", "twk.pl"), "/twk.pl");
    EXPECT_EQ(posix_path::join("", "twk.pl"), "twk.pl");
    EXPECT_EQ(posix_path::absolute("/a/./b/../c", "/cwd"), "/a/c");  // absolute: only cleaned
    // A relative path is joined to the base and cleaned: "x/../y" under "/cwd/d" gives "/cwd/d/y".
    // An absolute one ignores the base.
    EXPECT_EQ(posix_path::absolute("x/../y", "/cwd/d"), "/cwd/d/y");
    EXPECT_EQ(posix_path::absolute(".", "/cwd/d"), "/cwd/d");
}

TEST(WindowsPath, Clean) {
    const Case cases[] = {
        {"", "."},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\a\\", "C:\\a"},
        {"C:/a//b/./c/..", "C:\\a\\b"},
        {"C:\\..\\a", "C:\\a"},
        {"C:", "C:."},
        {"C:a\\..\\..", "C:.."},
        {"\\a\\b", "\\a\\b"},
        {"a/b\\c", "a\\b\\c"},
        {"..\\a", "..\\a"},
        {"\\\\srv\\share\\a\\..", "\\\\srv\\share\\"},
        {"//srv/share/a", "\\\\srv\\share\\a"},
        {"C:\\Program Files\\Tidewick\\.\\twk.exe", "C:\\Program Files\\Tidewick\\twk.exe"},
    };
    // Forward slashes become backslashes and the volume is kept. A drive without a root keeps a
    // relative rest ("C:a\\..\\.." gives "C:.."), and a UNC share root keeps its trailing
    // backslash.
    for (const Case& c : cases) EXPECT_EQ(windows_path::clean(c.in), c.want) << c.in;
}

TEST(WindowsPath, DirKeepsTheVolumeAndARootIsItsOwnParent) {
    const Case cases[] = {
        {"twk.exe", "."},
        {"C:\\Tidewick\\twk.exe", "C:\\Tidewick"},
        {"C:/Tidewick/twk.exe", "C:\\Tidewick"},
        {"C:\\Tidewick", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:twk.exe", "C:."},
        {"\\\\srv\\share\\Tidewick", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"a\\b\\..\\c\\twk.exe", "a\\c"},
    };
    // A root is its own parent, both for a drive and for a UNC share.
    for (const Case& c : cases) EXPECT_EQ(windows_path::dir(c.in), c.want) << c.in;
}

TEST(WindowsPath, Join) {
    EXPECT_EQ(windows_path::join("C:\\Tidewick", "twk.pl"), "C:\\Tidewick\\twk.pl");
    // A leading separator in the second part does not discard the first: it is appended under it.
    EXPECT_EQ(windows_path::join("C:\\root", "/Tidewick/twk.pl"), "C:\\root\\Tidewick\\twk.pl");
    EXPECT_EQ(windows_path::join("C:\\", "twk.pl"), "C:\\twk.pl");
}

TEST(NativePath, AbsoluteOfARelativePathUsesTheCurrentDirectory) {
    // The absolute form of "." is the current directory, the base for the next check.
    const Result<std::string> cwd = native::absolute(".");
    ASSERT_TRUE(cwd) << cwd.error().text;
    const Result<std::string> sub = native::absolute("x/../y");
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, native::join(*cwd, "y"));
#ifdef _WIN32
    EXPECT_EQ(native::absolute("C:/a/./b/..").value_or(""), "C:\\a");
#else
    EXPECT_EQ(native::absolute("/a/./b/..").value_or(""), "/a");
#endif
}

// Anything that exists passes, a directory too; what is missing says so with the path.
TEST(PathStatus, ExistingPassesMissingFailsWithThePath) {
    // value() throws if the current directory cannot be found.
    const std::string dir = native::absolute(".").value();
    EXPECT_TRUE(pathStatus(dir));
    const std::string missing = native::join(dir, "no such twk.pl");
    const Result<> r = pathStatus(missing);
    ASSERT_FALSE(r);
#ifdef _WIN32
    // The expected text is the call name, the path, a colon and the system's message for a missing
    // file.
    EXPECT_EQ(r.error().text, "GetFileAttributesEx " + missing + ": " + systemMessage(ERROR_FILE_NOT_FOUND));
#else
    EXPECT_EQ(r.error().text, "stat " + missing + ": " + systemMessage(ENOENT));
#endif
}

}  // namespace
}  // namespace twk::platform
