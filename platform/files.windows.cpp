/*
 * Implements whole-file reading and writing over CreateFileW handles opened with UTF-16 paths.
 * openPath serves readFile and OutFile::create, and failures pair the step and path with the
 * message for GetLastError's code. An OutFile keeps its HANDLE in an intptr_t, where -1 marks it
 * closed.
 */
#include <windows.h>

#include "files.h"
#include "sysmsg.h"
#include "wide.windows.h"

namespace twk::platform {

namespace {

std::unexpected<Error> failure(std::string_view step, const std::string& path, DWORD code) {
    return fail(std::string(step) + " " + path + ": " + systemMessage(code));
}

HANDLE openPath(const std::string& path, DWORD access, DWORD disposition) {
    if (path.find('\0') != std::string::npos) {  // the system would see a shorter path
        // Setting the last error lets callers read this failure through GetLastError, like any
        // CreateFileW failure.
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Other openers may read and write the file while it is open here; deleting it is not shared.
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE toHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// The attributes are those of a link itself: a link is followed by opening
// what it leads to, so that a dangling one fails like a missing file.
Result<> pathStatus(const std::string& path) {
    // An embedded NUL fails as ERROR_INVALID_NAME before any system call.
    if (path.find('\0') != std::string::npos) return failure("GetFileAttributesEx", path, ERROR_INVALID_NAME);
    const std::wstring w = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data))
        return failure("GetFileAttributesEx", path, GetLastError());
    // A file or directory that is not a reparse point exists once its attributes are read; only a
    // link needs the further open.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return {};
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened, and without
    // FILE_FLAG_OPEN_REPARSE_POINT the open goes through the link to its target.
    const HANDLE target = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A dangling link fails here with the target's error, still labelled GetFileAttributesEx.
    if (target == INVALID_HANDLE_VALUE) return failure("GetFileAttributesEx", path, GetLastError());
    CloseHandle(target);
    return {};
}

Result<std::string> readFile(const std::string& path) {
    const HANDLE h = openPath(path, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return failure("open", path, GetLastError());
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        // ReadFile reports end of file as success with zero bytes, which ends the loop below.
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            // The code is read before CloseHandle can overwrite it.
            const DWORD code = GetLastError();
            CloseHandle(h);
            return failure("read", path, code);
        }
        if (n == 0) break;
        data.append(buffer, n);
    }
    CloseHandle(h);
    return data;
}

Result<OutFile> OutFile::create(const std::string& path) {
    // CREATE_ALWAYS truncates an existing file or makes a new one, as O_CREAT | O_TRUNC does on
    // Linux.
    const HANDLE h = openPath(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return failure("open", path, GetLastError());
    return OutFile(path, reinterpret_cast<std::intptr_t>(h));
}

OutFile::OutFile(OutFile&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
}

OutFile::~OutFile() {
    // -1 marks an object that was moved from or closed.
    if (handle_ != -1) CloseHandle(toHandle(handle_));
}

Result<std::size_t> OutFile::write(std::string_view data) {
    DWORD n = 0;
    // One WriteFile call; n may be less than the size given, and the caller loops on the rest.
    if (!WriteFile(toHandle(handle_), data.data(), static_cast<DWORD>(data.size()), &n, nullptr))
        return failure("write", path_, GetLastError());
    return static_cast<std::size_t>(n);
}

Result<> OutFile::close() {
    const HANDLE h = toHandle(handle_);
    // The handle is cleared before CloseHandle, so the destructor does not close it a second time
    // after a failed close.
    handle_ = -1;
    if (!CloseHandle(h)) return failure("close", path_, GetLastError());
    return {};
}

}  // namespace twk::platform
