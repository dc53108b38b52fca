// Path operations. The rules of both systems are pure functions, so one table
// tests both on either build; `native` holds this system's rules and the
// absolute form, which asks the system.
#pragma once
#include <string>
#include <string_view>

#include "support/error.h"

namespace twk::platform {

// Forward slashes only.
namespace posix_path {
// No "." elements, ".." resolved, no doubled or trailing separator; "." when empty.
std::string clean(std::string_view path);
// Everything before the last separator, cleaned; "." without a separator.
std::string dir(std::string_view path);
// The non-empty parts, one separator between them, cleaned.
std::string join(std::string_view a, std::string_view b);
bool isAbsolute(std::string_view path);
// An absolute path only cleaned; a relative one joined to `cwd` first.
std::string absolute(std::string_view path, std::string_view cwd);
}  // namespace posix_path

// Backslash and forward slash both accepted, the backslash produced; a
// volume name (drive letter and colon, or \\server\share) stays at the front,
// and a volume's root is its own parent.
namespace windows_path {
std::string clean(std::string_view path);
std::string dir(std::string_view path);
std::string join(std::string_view a, std::string_view b);
std::size_t volumeNameLength(std::string_view path);
}  // namespace windows_path

namespace native {
std::string clean(std::string_view path);
std::string dir(std::string_view path);
std::string join(std::string_view a, std::string_view b);
// Linux: against the current directory, failing when that cannot be
// determined. Windows: the system's full-path conversion, then cleaned.
Result<std::string> absolute(std::string_view path);
// Changes the process's working directory.
Result<> changeDirectory(std::string_view path);
}  // namespace native

}  // namespace twk::platform
