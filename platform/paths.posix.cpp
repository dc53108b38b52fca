/*
 * The native path functions for Linux pass straight to the POSIX rules; only absolute and
 * changeDirectory ask the system, for the working directory and for chdir.
 */
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "paths.h"
#include "sysmsg.h"

namespace twk::platform::native {

std::string clean(std::string_view path) { return posix_path::clean(path); }
std::string dir(std::string_view path) { return posix_path::dir(path); }
std::string join(std::string_view a, std::string_view b) { return posix_path::join(a, b); }

Result<std::string> absolute(std::string_view path) {
    if (posix_path::isAbsolute(path)) return posix_path::clean(path);
    // A deleted working directory makes getcwd fail; the absolute form then fails too.
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return fail("getwd: " + systemMessage(lastError()));
        // On ERANGE the buffer doubles from PATH_MAX and getcwd is asked again until the path
        // fits.
        buffer.resize(buffer.size() * 2);  // deeper than PATH_MAX
    }
    // getcwd ends the path with a NUL, and the string is cut there before joining.
    buffer.resize(buffer.find('\0'));
    return posix_path::absolute(path, buffer);
}

Result<> changeDirectory(std::string_view path) {
    const std::string p(path);
    // The copy gives chdir a NUL-terminated path.
    if (::chdir(p.c_str()) != 0) return fail("chdir " + p + ": " + systemMessage(lastError()));
    return {};
}

}  // namespace twk::platform::native
