/*
 * Builds launches of the program under test, natively or as a Windows program under Wine, from the
 * test's environment. targetFromEnvironment must come first, because it reads the paths that the
 * other methods put into each Launch. For Windows, launch, launchFile and launchRaw start spawn
 * under the Wine wrapper with a command line in hex. launchDirect and launchFileDirect put the
 * program itself under the wrapper.
 */
#include "target.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "support/cmdline.h"

namespace twk::test {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    // A missing variable throws, so a wrongly set up test stops with the variable named rather
    // than running with an empty path.
    if (v == nullptr) throw std::runtime_error(std::string("test environment lacks ") + name);
    return v;
}

// Gives two lowercase hex digits per byte, high nibble first. Example: "A\n" gives "410a".
std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

}  // namespace

std::vector<std::string> entries(const std::string& text) {
    // Anchored at the line start, so only a time right after an I: or E: tag is removed, and the
    // tag is kept through $1.
    static const std::regex time("^([IE]: )[0-2][0-9]:[0-5][0-9]:[0-6][0-9] ");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed is still kept, and a text ending in a line feed adds no
        // empty entry.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.ends_with('\n')) line.pop_back();
        out.push_back(std::regex_replace(line, time, "$1"));
        start = end;
    }
    return out;
}

std::string windowsPath(const std::string& unixPath) {
    std::string out = "Z:";
    // Only slashes change. Example: /tmp/a becomes Z:\tmp\a.
    for (const char c : unixPath) out += c == '/' ? '\\' : c;
    return out;
}

Target targetFromEnvironment() {
    Target t;
    t.windows = env("TWK_TARGET") == "windows";
    t.unixProgram_ = env("TWK_PROGRAM");
    t.program = t.unixProgram_;
    if (t.windows) {
        t.program = windowsPath(t.unixProgram_);
        t.spawn_ = env("TWK_SPAWN");
        t.wineRun_ = env("TWK_WINE_RUN");
        t.prefix_ = env("TWK_WINEPREFIX");
    }
    return t;
}

Launch Target::launch(const std::vector<std::string>& argv) const {
    Launch l;
    if (!windows) {
        l.file = unixProgram_;
        l.argv = argv;
        return l;
    }
    // Under Wine the vector becomes one Windows command line, with each argument quoted for the
    // system's standard splitting.
    return launchRaw(windowsCommandLine(argv));
}

std::string Target::systemPath(const std::string& unixPath) const { return windows ? windowsPath(unixPath) : unixPath; }

Launch Target::launchFile(const std::string& unixPath, const std::vector<std::string>& argv) const {
    Launch l;
    if (!windows) {
        l.file = unixPath;
        l.argv = argv;
        return l;
    }
    // The command line travels as hex, one argument of plain digits, so its quotes, blanks and
    // non-ASCII bytes reach spawn without passing through any quoting on the way.
    l.argv = {wineRun_, prefix_, spawn_, windowsPath(unixPath), hex(windowsCommandLine(argv))};
    return l;
}

Launch Target::launchFileDirect(const std::string& unixPath, const std::vector<std::string>& args) const {
    Launch l;
    // Under Wine the Unix path goes to the wrapper as it is, unlike launchFile, which converts it
    // to a Windows path.
    l.argv = windows ? std::vector<std::string>{wineRun_, prefix_, unixPath} : std::vector<std::string>{unixPath};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    return l;
}

Launch Target::launchRaw(const std::string& commandLine) const {
    Launch l;
    l.argv = {wineRun_, prefix_, spawn_, program, hex(commandLine)};
    return l;
}

Launch Target::launchDirect(const std::vector<std::string>& args) const {
    Launch l;
    l.argv = windows ? std::vector<std::string>{wineRun_, prefix_, unixProgram_} : std::vector<std::string>{unixProgram_};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    return l;
}

}  // namespace twk::test
