/*
 * Holds the pure path rules for POSIX and Windows around cleanElements. It splits the part after
 * any volume name on separators, drops empty and "." elements, resolves ".." against what it kept,
 * and rejoins with one separator. The Windows functions first measure a volume name with
 * volumeNameLength, clean the rest, then put the volume back with its slashes turned into
 * backslashes. join glues two parts with one separator and cleans the result.
 */
#include "paths.h"

#include <vector>

namespace twk::platform {

namespace {

// Cleans the part after the volume name. `rooted` keeps a leading separator;
// ".." cannot climb above a root but stays at the front of a relative path.
std::string cleanElements(std::string_view rest, bool (*isSeparator)(char), char separator) {
    // rooted is read from the first character, before the loop skips the leading separators.
    const bool rooted = !rest.empty() && isSeparator(rest.front());
    std::vector<std::string_view> kept;
    std::size_t leadingUps = 0;  // ".." elements that stay at the front
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && isSeparator(rest[i])) ++i;
        std::size_t j = i;
        while (j < rest.size() && !isSeparator(rest[j])) ++j;
        const std::string_view element = rest.substr(i, j - i);
        i = j;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            // ".." removes the last ordinary element; when only leading ".." elements remain, it
            // is kept on a relative path and dropped on a rooted one: "a/../../b" gives "../b",
            // and "/a/../../b" gives "/b".
            if (kept.size() > leadingUps) kept.pop_back();
            else if (!rooted) {
                kept.push_back(element);
                ++leadingUps;
            }
            continue;
        }
        kept.push_back(element);
    }
    std::string out;
    if (rooted) out += separator;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) out += separator;
        out += kept[k];
    }
    // An empty relative result becomes "."; a rooted result always holds at least its separator.
    if (out.empty()) out = ".";
    return out;
}

bool isSlash(char c) { return c == '/'; }
bool isWindowsSeparator(char c) { return c == '\\' || c == '/'; }

std::string joinParts(std::string_view a, std::string_view b, char separator) {
    // An empty part adds no separator, so join("", "x") is "x".
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    out += separator;
    out += b;
    return out;
}

}  // namespace

namespace posix_path {

std::string clean(std::string_view path) { return cleanElements(path, isSlash, '/'); }

std::string dir(std::string_view path) {
    const std::size_t last = path.find_last_of('/');
    // The separator is kept in the substring, so "/x" gives "/" rather than ".".
    if (last == std::string_view::npos) return ".";
    return clean(path.substr(0, last + 1));
}

std::string join(std::string_view a, std::string_view b) {
    const std::string joined = joinParts(a, b, '/');
    // Two empty parts give an empty string, not ".".
    return joined.empty() ? std::string() : clean(joined);
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string absolute(std::string_view path, std::string_view cwd) {
    return isAbsolute(path) ? clean(path) : join(cwd, path);
}

}  // namespace posix_path

namespace windows_path {

std::size_t volumeNameLength(std::string_view path) {
    // The drive form, "C:" or "c:", measures 2 whatever follows.
    if (path.size() >= 2 && path[1] == ':') {
        const char c = path[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 2;
    }
    // \\server\share: two separators, a server name, one separator, a share name.
    if (path.size() >= 5 && isWindowsSeparator(path[0]) && isWindowsSeparator(path[1]) &&
        !isWindowsSeparator(path[2]) && path[2] != '.') {
        std::size_t i = 3;
        while (i < path.size() && !isWindowsSeparator(path[i])) ++i;
        // A share name must follow the separator after the server, so "\\srv" and "\\srv\" have no
        // volume name, and a "." right after the two separators is not taken as a server.
        if (i + 1 < path.size() && !isWindowsSeparator(path[i + 1])) {
            ++i;
            while (i < path.size() && !isWindowsSeparator(path[i])) ++i;
            // For "\\srv\share\x" the length is 11, ending before the separator after the share.
            return i;
        }
    }
    return 0;
}

namespace {

std::string volumeOf(std::string_view path, std::size_t length) {
    std::string volume(path.substr(0, length));
    for (char& c : volume)
        if (c == '/') c = '\\';
    return volume;
}

}  // namespace

std::string clean(std::string_view path) {
    const std::size_t v = volumeNameLength(path);
    const std::string_view rest = path.substr(v);
    std::string cleaned = cleanElements(rest, isWindowsSeparator, '\\');
    // A share's root is "\\server\share\"; "C:" with nothing after stays "C:.".
    if (v > 2 && cleaned == ".") cleaned = "\\";
    return volumeOf(path, v) + cleaned;
}

std::string dir(std::string_view path) {
    const std::size_t v = volumeNameLength(path);
    std::size_t last = path.size();
    while (last > v && !isWindowsSeparator(path[last - 1])) --last;
    const std::string d = cleanElements(path.substr(v, last - v), isWindowsSeparator, '\\');
    // With nothing before the last element, a share's directory is its root "\\srv\share\", the
    // same rule clean applies.
    if (v > 2 && d == ".") return volumeOf(path, v) + "\\";
    return volumeOf(path, v) + d;
}

std::string join(std::string_view a, std::string_view b) {
    const std::string joined = joinParts(a, b, '\\');
    // Two empty parts give an empty string, not ".".
    return joined.empty() ? std::string() : clean(joined);
}

}  // namespace windows_path

}  // namespace twk::platform
