#include <limits.h>
#include <unistd.h>

#include "paths.h"
#include "sysmsg.h"

namespace twk::platform::native {

std::string clean(std::string_view path) { return posix_path::clean(path); }
std::string dir(std::string_view path) { return posix_path::dir(path); }
std::string join(std::string_view a, std::string_view b) { return posix_path::join(a, b); }

Result<std::string> absolute(std::string_view path) {
    if (posix_path::isAbsolute(path)) return posix_path::clean(path);
    // A deleted working directory makes getcwd fail; the absolute form then fails too.
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return fail("getwd: " + systemMessage(lastError()));
    return posix_path::absolute(path, buffer);
}

Result<> changeDirectory(std::string_view path) {
    const std::string p(path);
    if (::chdir(p.c_str()) != 0) return fail("chdir " + p + ": " + systemMessage(lastError()));
    return {};
}

}  // namespace twk::platform::native
