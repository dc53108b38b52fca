/*
 * Builds the lists of files a program name is looked for in, under POSIX and Windows rules, as
 * pure functions of the PATH and PATHEXT strings. Also holds the half of ChildCommand shared by
 * both systems. wait, kill and hasEnded read or set the ended and released flags under the state's
 * mutex, so a kill from another thread sees what wait has recorded.
 */
#include "paths.h"
#include "process.h"
#include "process_state.h"

namespace twk::platform::search {

namespace {

// PATHEXT and file extensions compare without regard to ASCII case.
void lowerAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::vector<std::string> posixCandidates(std::string_view name, std::string_view path) {
    // A name containing a slash is a path and is used as given, without a PATH search.
    if (name.find('/') != std::string_view::npos) return {std::string(name)};
    std::vector<std::string> out;
    if (path.empty()) return out;  // no PATH: no directory to look in
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        // The last entry runs to the end of PATH: for name x, "a::b" yields "a/x", "./x" and
        // "b/x".
        const std::string_view entry = path.substr(start, end == std::string_view::npos ? end : end - start);
        out.push_back(entry.empty() ? "./" + std::string(name) : posix_path::join(entry, name));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> windowsExtensions(std::string_view pathext) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= lets the final entry end at the string's end; a trailing ";" adds only an empty
    // entry, which is skipped.
    while (start <= pathext.size()) {
        std::size_t end = pathext.find(';', start);
        if (end == std::string_view::npos) end = pathext.size();
        std::string entry(pathext.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        lowerAscii(entry);
        // "EXE;.Bat" gives ".exe" and ".bat".
        if (entry.front() != '.') entry.insert(entry.begin(), '.');
        out.push_back(entry);
    }
    // A PATHEXT with nothing usable falls back to the four default extensions.
    if (out.empty()) out = {".com", ".exe", ".bat", ".cmd"};
    return out;
}

namespace {

std::vector<std::string> windowsPathEntries(std::string_view path) {
    std::vector<std::string> out;
    std::string entry;
    bool quoted = false;
    for (const char c : path) {
        // Quotes switch a mode in which ";" is plain text and are themselves dropped:
        // "\"C:\a;b\";D:\" gives "C:\a;b" and "D:\".
        if (c == '"') quoted = !quoted;
        else if (c == ';' && !quoted) {
            if (!entry.empty()) out.push_back(entry);
            entry.clear();
        } else entry += c;
    }
    if (!entry.empty()) out.push_back(entry);
    return out;
}

bool hasExtension(std::string_view name, const std::vector<std::string>& extensions) {
    const std::size_t dot = name.find_last_of('.');
    // Only a dot in the last element counts: "dir.x\prog" has a separator after its dot, so it has
    // no extension.
    if (dot == std::string_view::npos || name.find_first_of("\\/", dot) != std::string_view::npos) return false;
    std::string ext(name.substr(dot));
    lowerAscii(ext);
    for (const std::string& e : extensions)
        if (e == ext) return true;
    return false;
}

void addWithExtensions(std::vector<std::string>& out, const std::string& file, const std::vector<std::string>& exts) {
    // A name that already carries a listed extension is tried as it is first, then with each
    // extension appended: "perl.exe" is followed by "perl.exe.com" and so on.
    if (hasExtension(file, exts)) out.push_back(file);
    for (const std::string& e : exts) out.push_back(file + e);
}

}  // namespace

std::vector<std::string> windowsCandidates(std::string_view name, std::string_view cwd, std::string_view path,
                                           std::string_view pathext) {
    const std::vector<std::string> exts = windowsExtensions(pathext);
    std::vector<std::string> out;
    // A colon or a separator makes the name a path, tried only where it points.
    if (name.find_first_of(":\\/") != std::string_view::npos) {
        addWithExtensions(out, std::string(name), exts);
        return out;
    }
    // The current directory comes before every PATH entry.
    addWithExtensions(out, windows_path::join(cwd, name), exts);
    for (const std::string& dir : windowsPathEntries(path)) addWithExtensions(out, windows_path::join(dir, name), exts);
    return out;
}

}  // namespace twk::platform::search

namespace twk::platform {

namespace {

const std::string released = "invalid argument";

}  // namespace

bool isBatchFile(std::string_view file) { return search::hasExtension(file, {".bat", ".cmd"}); }

Result<ExitStatus> ChildCommand::wait() {
    if (!state_) return fail("exec: not started");
    // The wait runs without the mutex, so kill can take the mutex meanwhile.
    const Result<ExitStatus> status = awaitEnd(*state_);
    // Recorded and released whatever the wait found, so that a later kill
    // touches no process.
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
    release(*state_);
    state_->released = true;
    return status;
}

Result<> ChildCommand::kill() {
    // With no state nothing was started, which is reported like a released child.
    if (!state_) return fail(released);
    std::lock_guard lock(state_->mutex);
    // Released is checked before ended, so after wait the released message is the one given.
    if (state_->released) return fail(released);
    if (state_->ended) return fail(processAlreadyFinished);
    return terminate(*state_);
}

bool ChildCommand::hasEnded() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    // ended covers a child already waited for; processEnded asks the system about one not yet
    // waited for.
    return state_->ended || processEnded(*state_);
}

}  // namespace twk::platform
