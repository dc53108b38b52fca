/*
 * Tests reading and writing the service's configuration file. readConfig and parseConfig are run
 * on the same table of texts, so reading from disk and parsing a string must agree. A malformed
 * line ends the reading, keeping only what was complete before it. Config::String and Write are
 * checked for the exact bytes written and for what those bytes read back as. Write ends the
 * process on failure, so its failure lines are captured in death tests, whose children find the
 * parent's scratch directory through an environment variable.
 */
#include "twkservice4/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/sysmsg.h"
#include "support/unicode.h"
#include "tests/helpers/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace twk::svc {
namespace {

using namespace std::string_literals;

// The two values a reading yields, compared as a whole so that each case is one check.
struct Record {
    std::string config;
    std::string extraArgs;
    bool operator==(const Record&) const = default;
};

// Lets gtest print a failing Record with both values escaped, so control bytes stay visible.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "{config=" << testing::PrintToString(r.config) << ", extra-args=" << testing::PrintToString(r.extraArgs)
        << "}";
}

// Keeps only the two parameters, the part of Config these tests compare.
Record record(const Config& c) { return {c.Parameters.TidewickConfig, c.Parameters.ExtraArgs}; }

// A directory of the test's own, removed with everything in it at the end.
// A death test's child may run the test again from its start (on Windows it
// always does): it takes the directory that its parent made, from the
// environment it inherited.
class TempFiles {
public:
    // A process that inherits the variable uses that directory and makes none. The first process
    // makes it and publishes it, so a death test child writes its capture where the parent reads
    // it.
    TempFiles() {
        if (const char* inherited = std::getenv(variable)) {
            dir_ = inherited;
            return;
        }
        made_.emplace();
        dir_ = made_->path();
        setVariable(dir_);
    }
    // Only the process that made the directory clears the variable; its TempDir then removes the
    // directory and everything in it.
    ~TempFiles() {
        if (made_) setVariable("");
    }
    // Joined with a forward slash; the expected failure lines are built from this same string.
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

private:
    static constexpr const char* variable = "TWK_TEST_CONFIG_DIR";
    // An empty value unsets it.
    static void setVariable(const std::string& value) {
#ifdef _WIN32
        // On Windows, _putenv_s with an empty value removes the variable.
        _putenv_s(variable, value.c_str());
#else
        if (value.empty()) unsetenv(variable);
        else setenv(variable, value.c_str(), 1);
#endif
    }

    std::optional<test::TempDir> made_;
    std::string dir_;
};

// Reads the whole file in binary; a file that cannot be opened yields the empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary and truncating, so the bytes land unchanged, with no line-end conversion and nothing left
// over from a longer earlier file.
void put(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Low byte first, optionally after a byte order mark, to build files in an encoding the reader
// must reject.
std::string utf16le(std::string_view text, bool bom) {
    std::string bytes = bom ? "\xff\xfe" : "";
    for (const char16_t u : unicode::utf8ToUtf16(text)) {
        bytes += static_cast<char>(u & 0xff);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

struct ReadCase {
    std::string text;
    Record want;
};

// Each file goes through readConfig from disk, so the reading of the bytes
// (binary, whole, NULs included) is part of every case.
void expectReads(std::initializer_list<ReadCase> cases) {
    // One file is rewritten for every case; put truncates it, so no case sees bytes left by the
    // one before.
    const TempFiles files;
    const std::string path = files.path("read.cfg");
    for (const ReadCase& c : cases) {
        put(path, c.text);
        EXPECT_EQ(record(readConfig(path)), c.want) << testing::PrintToString(c.text);
        // The same text parsed from memory must give the same record.
        EXPECT_EQ(record(parseConfig(c.text)), c.want) << testing::PrintToString(c.text);
    }
}

// An empty or blank text gives the empty record. CRLF endings, a missing final line feed, and
// white space around headers, names and = are all accepted. Comments begin with ; or #, either on
// a line of their own or after a header or value. Inner runs of spaces in a value stay, as in "a
// b".
TEST(ReadConfig, LinesWhiteSpaceAndComments) {
    expectReads({
        {"", {}},
        {"\n \t\r\n", {}},
        {"[parameters]\nconfig=a\nextra-args=b\n", {"a", "b"}},
        {"[parameters]\r\nconfig=a\r\nextra-args=b\r\n", {"a", "b"}},
        {"[parameters]\nconfig=a", {"a", ""}},  // no line feed at the end
        {" \t[ parameters ] \t\r\n\t config \t=\t a  b \t\r\n", {"a  b", ""}},
        {"; c\n  # c\n\n[parameters] ; c\n\r\n;config=x\nconfig=a # c\nextra-args=b;c\n", {"a", "b"}},
        {"[parameters]#c\nconfig=a#c", {"a", ""}},
    });
}

// Names may hold non-ASCII letters and digits. Matching ignores case by simple folding only, so a
// character that folds to s matches, while a name with a ligature or a dotless i is a different
// key and is ignored. Keys with digits and inner hyphens are accepted and ignored.
TEST(ReadConfig, NamesAndCaseFolding) {
    expectReads({
        {"[PARAMETERS]\nCONFIG=a\nExtra-Args=b\n", {"a", "b"}},
        {"[Parameters]\ncOnFiG=a\n", {"a", ""}},
        {"[parameter\xc5\xbf]\nextra-arg\xc5\xbf=b\n", {"", "b"}},   // U+017F folds to s
        {"[parameters]\ncon\xef\xac\x81g=x\nconfig=a\n", {"a", ""}},  // U+FB01 (fi) has no simple folding
        {"[parameters]\nconf\xc4\xb1g=x\nconfig=a\n", {"a", ""}},     // dotless i is another letter
        {"[parameters]\n\xe2\x84\xaa" "ey=x\nconfig=a\n", {"a", ""}},  // U+212A KELVIN SIGN begins a name
        {"[param\xc3\xa8tres]\nconfig=x\n[parameters]\ncl\xc3\xa9\xd9\xa3-x=v\nconfig=a\n", {"a", ""}},
        {"[parameters]\nk-1=x\nk1-=y\nconfig=a\n", {"a", ""}},
    });
}

// Only the plain parameters section counts; other sections and quoted subsections are skipped. A
// key without = is allowed and ignored, and other keys count for nothing. The last assignment wins
// even when it is empty, and the section may be reopened.
TEST(ReadConfig, IgnoredSectionsAndKeysAndRepeats) {
    expectReads({
        {"[other]\nconfig=x\n[parameters]\nextra-args=b\n", {"", "b"}},
        {"[parameters]\nconfig=a\n[other]\nconfig=x\n", {"a", ""}},
        {"[parameters \"sub\"]\nconfig=x\n[parameters]\nextra-args=b\n", {"", "b"}},
        {"[parameters]\nconfig=a\n[parameters \"sub\"]\nextra-args=x\n", {"a", ""}},
        {"[parameters\"a\\\\\\\"b;#]\"]\nconfig=x\n[parameters]\nconfig=a\n", {"a", ""}},  // escapes, ; # ] quoted
        {"[parameters]\nTidewickConfig=x\nExtraArgs=y\nconfig=a\n", {"a", ""}},
        {"[parameters]\nverbose\nverbose ; c\nconfig=a\n", {"a", ""}},
        {"[other]\nconfig\n[parameters]\nconfig=a\n", {"a", ""}},
        {"[parameters \"s\"]\nextra-args\n[parameters]\nconfig=a\n", {"a", ""}},
        {"[parameters]\nconfig=a\nconfig=b\n", {"b", ""}},
        {"[parameters]\nconfig=a\nconfig=\n", {"", ""}},
        {"[parameters]\nconfig=a\n[parameters]\nextra-args=b\n", {"a", "b"}},
    });
}

// Quotes join pieces and keep ;, # and spaces, and the escapes \\, \", \n and \t work inside them.
// A bare CR in a value is dropped. A backslash before a line feed continues the value on the next
// line and keeps that line's leading white space, so "a\" then "  b" gives "a  b". A blank or
// comment line after the backslash adds nothing, and a line that looks like an assignment is
// joined as text.
TEST(ReadConfig, Values) {
    expectReads({
        {"[parameters]\nconfig = a ; comment\n", {"a", ""}},
        {"[parameters]\nconfig=\"a;b#c\"\n", {"a;b#c", ""}},
        {"[parameters]\nconfig=\" a \"  \t\n", {" a ", ""}},
        {"[parameters]\nconfig=a\"b c\"d \"\"\n", {"ab cd ", ""}},
        {"[parameters]\nconfig=\"\\\\\\\"\\n\\t\"\n", {"\\\"\n\t", ""}},
        {"[parameters]\nconfig=a\rb\"c\rd\"\r\n", {"abcd", ""}},
        {"[parameters]\nconfig= \t; nothing\nextra-args=\n", {"", ""}},
        {"[parameters]\nconfig=a\\\n  b\nextra-args=c\n", {"a  b", "c"}},
        {"[parameters]\nconfig=a\\\r\nb\r\n", {"ab", ""}},
        {"[parameters]\nconfig=a \\\nb\n", {"a b", ""}},  // white space before the line break stays
        {"[parameters]\nconfig=a\\\n  \n", {"a", ""}},
        {"[parameters]\nconfig=a\\\n;x\nextra-args=c\n", {"a", "c"}},
        {"[parameters]\nconfig=a\\\n", {"a", ""}},
        {"[parameters]\nconfig=a \\\n", {"a", ""}},      // trailing white space goes, whichever line
        {"[parameters]\nconfig=\"a\" \\\n", {"a", ""}},  // it came from
        {"[parameters]\nconfig=a \t\\\n \\\n\n", {"a", ""}},
        {"[parameters]\nconfig=\\\n\\\nb\n", {"b", ""}},
        {"[parameters]\nconfig=name\\\nextra-args=x\n", {"nameextra-args=x", ""}},
        {"[parameters]\nconfig=\xe2\x80\x83x\xe2\x80\x83\n", {"\xe2\x80\x83x\xe2\x80\x83", ""}},  // only space, tab, CR trim
    });
}

// The line "config=a" is complete; the faulty line ends the reading, so
// neither it nor the lines after it count, even one that reopens the section.
std::string around(std::string_view faulty) {
    return "[parameters]\nconfig=a\n" + std::string(faulty) + "\n[parameters]\nextra-args=b\n";
}

// Every case must stop at the faulty line and keep only config=a. A file starting with a byte
// order mark, a UTF-16 file, and an assignment before any header all fail at once and give the
// empty record.
TEST(ReadConfig, ErrorsEndTheReading) {
    const Record stopped{"a", ""};
    expectReads({
        // A line beginning with something other than "[" or a name.
        {around("=b"), stopped},
        {around("]"), stopped},
        {around("\"extra-args\"=b"), stopped},
        {around("1x=b"), stopped},
        {around("_x=b"), stopped},
        {around("-x=b"), stopped},
        {around("\xc2\xa0x=b"), stopped},  // no-break space is not white space here
        {"\xef\xbb\xbf[parameters]\nconfig=a\n", {}},
        {utf16le("[parameters]\r\nconfig=a\r\n", true), {}},
        {utf16le("[parameters]\r\nconfig=a\r\n", false), {}},
        // Section headers.
        {around("["), stopped},
        {around("[]"), stopped},
        {around("[ ]"), stopped},
        {around("[1x]"), stopped},
        {around("[parameters"), stopped},
        {around("[parameters x]"), stopped},
        {around("[parameters.x]"), stopped},
        {around("[parameters \"\"]"), stopped},
        {around("[parameters \"s\" x]"), stopped},
        {around("[parameters \"s\"x"), stopped},
        {around("[parameters \"a\\x\"]"), stopped},
        {around("[parameters \"a]"), stopped},
        {around("[parameters] x"), stopped},
        {around("[parameters]]"), stopped},
        // An assignment before the first header.
        {"config=x\n[parameters]\nconfig=a\n", {}},
        {"verbose\n[parameters]\nconfig=a\n", {}},
        // A key followed by something else.
        {around("extra_args=b"), stopped},
        {around("extra-args b"), stopped},
        {around("extra-args:b"), stopped},
        {around("other.x=b"), stopped},
        // The record's keys alone.
        {around("extra-args"), stopped},
        {around("CONFIG ; c"), stopped},
        // Values.
        {around("extra-args=\"b"), stopped},
        {around("extra-args=b\"c"), stopped},
        {around("extra-args=\"b\"\""), stopped},
        {around("extra-args=\"b\\\"c"), stopped},
        {around("extra-args=b\\c"), stopped},
        {around("extra-args=b\\ "), stopped},
        {around("extra-args=b\\\r\r"), stopped},
        {around("extra-args=\"b\\x\""), stopped},
        {around("extra-args=\"b\\b\""), stopped},
        {around("extra-args=\"b\\\nc\""), stopped},
        {around("other=\"b"), stopped},  // the grammar holds for ignored keys too
        {"[parameters]\nconfig=a\nextra-args=b\\", stopped},
        {"[parameters]\nconfig=a\nextra-args=b\\\r", stopped},
        // A NUL or invalid UTF-8 anywhere.
        {around("extra-args=b\0"s), stopped},
        {around("extra-args=\"\0\""s), stopped},
        {around("extra-args=\xff"), stopped},
        {around("extra-args=b ; \xc3"), stopped},
        {around("extra-args=\xc0\xaf"), stopped},      // overlong
        {around("extra-args=\xed\xa0\x80"), stopped},  // encoded surrogate
        {around("[parameters]\xff"), stopped},
        {around("[parameters \"\xfe\"]"), stopped},
        {around("extra\0-args=b"s), stopped},
        {"[parameters]\nconfig=a\nextra-args=b\xe2\x82", stopped},  // cut short by the end of the file
    });
}

// A NUL or invalid byte directly after a line feed makes the line before it count as faulty as
// well. In the last case the cancelled line is the header, so the extra-args line before it
// stands.
TEST(ReadConfig, BadCharacterFirstOnALineCancelsTheLineBefore) {
    expectReads({
        {"[parameters]\nconfig=a\nextra-args=b\n\0"s, {"a", ""}},
        {"[parameters]\nconfig=a\nextra-args=b\n\xff", {"a", ""}},
        {"[parameters]\nconfig=a\nextra-args=b\r\n\x80rest\n", {"a", ""}},
        {"[parameters]\nconfig=a\nextra-args=b ; c\n\0"s, {"a", ""}},
        {"[parameters]\nconfig=a\nextra-args=b\\\nc\n\xf5"s, {"a", ""}},
        // Only the character right after the line feed is read ahead.
        {"[parameters]\nconfig=a\nextra-args=b\n\n\0"s, {"a", "b"}},
        {"[parameters]\nconfig=a\nextra-args=b\n \0"s, {"a", "b"}},
        {"[parameters]\nconfig=a\nextra-args=b\nx\xff"s, {"a", "b"}},
        {"[parameters]\nextra-args=b\n[other]\n\0"s, {"", "b"}},
    });
}

// A missing file, a directory and an empty path all read as the empty record rather than failing.
TEST(ReadConfig, UnreadableFileGivesTheEmptyRecord) {
    const TempFiles files;
    EXPECT_EQ(record(readConfig(files.path("missing.cfg"))), Record{});
    EXPECT_EQ(record(readConfig(testing::TempDir())), Record{});  // a directory
    EXPECT_EQ(record(readConfig("")), Record{});
}

// String writes the header and both keys without quoting or escaping, so any value, even one
// holding a line feed, goes out raw. The empty record is 33 bytes, and tidewick adds 8 for 41.
TEST(ConfigString, ThreeLinesWithTheValuesByteForByte) {
    const Config plain{{"tidewick", ""}};
    EXPECT_EQ(plain.String(), "[parameters]\nconfig=tidewick\nextra-args=\n");
    EXPECT_EQ(plain.String().size(), 41u);
    EXPECT_EQ(Config{}.String().size(), 33u);

    const Config odd{{"\t\"a\\;#\r", "\xff%s\n  x"}};
    EXPECT_EQ(odd.String(), "[parameters]\nconfig=\t\"a\\;#\r\nextra-args=\xff%s\n  x\n");
}

// Write truncates, so no tail of the longer old file remains.
TEST(ConfigWrite, WritesTheTextAndReplacesALongerFile) {
    const TempFiles files;
    const std::string path = files.path("written.cfg");
    put(path, std::string(1000, 'x') + "\n[parameters]\nconfig=old\n");
    Config{{"tidewick", ""}}.Write(path);
    EXPECT_EQ(contents(path), "[parameters]\nconfig=tidewick\nextra-args=\n");
}

TEST(ConfigWrite, NonAsciiPath) {
    const TempFiles files;
    const std::string path = files.path("caf\xc3\xa9-\xe2\x84\xaa.cfg");
    Config{{"c", "x"}}.Write(path);
    EXPECT_EQ(record(readConfig(path)), (Record{"c", "x"}));
}

#ifndef _WIN32
// With umask at 0, the mode seen is the one Write asks for, not one reduced by the process mask.
TEST(ConfigWrite, NewFileGetsMode0644) {
    const TempFiles files;
    const std::string path = files.path("mode.cfg");
    std::filesystem::remove(path);
    const mode_t saved = ::umask(0);
    Config{}.Write(path);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}
#endif

// Because String does not escape, a value may read back changed: trimmed, cut at ; or #, stripped
// of quotes, or lost to a syntax error. A line feed in extra-args starts a config line that
// overrides the first, and a trailing backslash in config joins the extra-args line into it.
TEST(ConfigWrite, ValuesReadBack) {
    struct Case {
        std::string config;
        std::string extraArgs;
        Record want;
    };
    const Case cases[] = {
        {"tidewick", "start=PT10M&league-keys=KEY1,KEY2.x-y", {"tidewick", "start=PT10M&league-keys=KEY1,KEY2.x-y"}},
        {"tidewick", "", {"tidewick", ""}},
        {"tidewick", " \ta b\t ", {"tidewick", "a b"}},
        {"tidewick", "a \t; b", {"tidewick", "a"}},
        {"tidewick", "a#b;c", {"tidewick", "a"}},
        {"tidewick", "say \" a  b \" now", {"tidewick", "say  a  b  now"}},
        {"tidewick", "a\"b", {"tidewick", ""}},
        {"tidewick", "\"a\"b\"", {"tidewick", ""}},
        {"tidewick", "a\\b", {"tidewick", ""}},
        {"tidewick", "ab\\", {"tidewick", "ab"}},
        {"tidewick", "a\rb\r", {"tidewick", "ab"}},
        {"tidewick", "a\nconfig=z", {"z", "a"}},
        {"name\\", "x", {"nameextra-args=x", ""}},
        {"a\"", "x", {"", ""}},
    };
    const TempFiles files;
    const std::string path = files.path("roundtrip.cfg");
    for (const Case& c : cases) {
        Config{{c.config, c.extraArgs}}.Write(path);
        EXPECT_EQ(record(readConfig(path)), c.want) << testing::PrintToString(c.config) << " "
                                                    << testing::PrintToString(c.extraArgs);
    }
}

// Write ends the process on failure, so each failure runs in a death test
// whose standard output goes to a file.
void writeWithOutputTo(const std::string& path, const std::string& capture) {
    // If stdout cannot be redirected, the child aborts, which fails the exit-code check.
    if (std::freopen(capture.c_str(), "wb", stdout) == nullptr) std::abort();
    const Config config{{"tidewick", ""}};
    config.Write(path);
}

std::string failedWrite(const std::string& path, const std::string& capture) {
    // The child must exit with code 1. Its message is read from the capture file rather than
    // stderr, so the death test's pattern is empty.
    EXPECT_EXIT(writeWithOutputTo(path, capture), testing::ExitedWithCode(1), "");
    return contents(capture);
}

#ifdef _WIN32
constexpr unsigned long noDirectory = 3;  // ERROR_PATH_NOT_FOUND
constexpr unsigned long notADirectory = 3;
#else
constexpr unsigned long noDirectory = ENOENT;
constexpr unsigned long notADirectory = ENOTDIR;
#endif

// Opening fails when the directory is missing or a path component is a regular file. The line
// names the path, the failed open and the system's message, and the regular file keeps its
// contents.
TEST(ConfigWriteDeathTest, FailureLineAndExitCode) {
    const TempFiles files;
    const std::string capture = files.path("stdout.txt");

    const std::string missing = files.path("no-such-dir/TidewickQuelda4-perl.cfg");
    EXPECT_EQ(failedWrite(missing, capture), "Problem saving config file at " + missing + "  -  open " + missing +
                                                 ": " + platform::systemMessage(noDirectory) + "\n");

    const std::string regular = files.path("regular");
    put(regular, "x");
    const std::string under = regular + "/TidewickQuelda4-perl.cfg";
    EXPECT_EQ(failedWrite(under, capture), "Problem saving config file at " + under + "  -  open " + under + ": " +
                                               platform::systemMessage(notADirectory) + "\n");
    EXPECT_EQ(contents(regular), "x");
}

#ifndef _WIN32
// /dev/full accepts the open and fails the write with ENOSPC, so this reaches the write failure
// rather than the open failure.
TEST(ConfigWriteDeathTest, WriteFailure) {
    const TempFiles files;
    EXPECT_EQ(failedWrite("/dev/full", files.path("stdout.txt")),
              "Problem saving config file at /dev/full  -  write /dev/full: " + platform::systemMessage(ENOSPC) + "\n");
}

// A file size limit lets the one write store only the first 10 bytes. It
// holds for every regular file of the process, so the line goes to a FIFO
// that the test holds open for reading.
void writeWithSizeLimit(const std::string& path, const std::string& fifo) {
    // stdout is replaced by the FIFO before the limit is set, because the limit would also cut a
    // regular capture file.
    const int out = ::open(fifo.c_str(), O_WRONLY);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) std::abort();
    // With SIGXFSZ ignored, a write past the limit comes back short instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
    const Config config{{"tidewick", ""}};
    config.Write(path);
}

// The reading end is opened non-blocking before the child runs, so the child's open for writing
// does not wait, and the message stays in the pipe to be read afterwards.
TEST(ConfigWriteDeathTest, ShortWrite) {
    const TempFiles files;
    const std::string path = files.path("short.cfg");
    const std::string fifo = files.path("stdout.fifo");
    ASSERT_TRUE(::mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    EXPECT_EXIT(writeWithSizeLimit(path, fifo), testing::ExitedWithCode(1), "");
    char buffer[512];
    // A result of zero or less counts as no output, so the comparison then fails against an empty
    // string.
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    ::close(in);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              "Problem saving config file at " + path + "  -  short write\n");
    EXPECT_EQ(contents(path), "[parameter");  // nothing is undone
}
#endif

}  // namespace
}  // namespace twk::svc
