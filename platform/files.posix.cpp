/*
 * Reads and writes whole files over raw descriptors. openPath is the one way in for both readFile
 * and OutFile::create, and every failure goes through failure(), which builds the "<step> <path>:
 * <reason>" text from an errno value. An OutFile owns one descriptor: its move constructor hands
 * it over, and close() or the destructor gives it up.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "sysmsg.h"

namespace twk::platform {

namespace {

std::unexpected<Error> failure(std::string_view step, const std::string& path, int code) {
    return fail(std::string(step) + " " + path + ": " + systemMessage(static_cast<unsigned long>(code)));
}

int openPath(const std::string& path, int flags) {
    if (path.find('\0') != std::string::npos) {  // the system would see a shorter path
        errno = EINVAL;
        return -1;
    }
    int fd;
    // O_CLOEXEC keeps the descriptor out of programs started later by exec; the 0644 mode counts
    // only when O_CREAT makes the file, and an interrupted open is retried.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

Result<> pathStatus(const std::string& path) {
    // A path with an embedded NUL fails as EINVAL before stat, as it does in openPath.
    if (path.find('\0') != std::string::npos) return failure("stat", path, EINVAL);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return failure("stat", path, errno);
    return {};
}

Result<std::string> readFile(const std::string& path) {
    const int fd = openPath(path, O_RDONLY);
    if (fd < 0) return failure("open", path, errno);
    std::string data;
    // Reads go in 64 KiB steps until read returns 0, so the size need not be known first; a 150
    // KiB file takes three reads and a final empty one.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int code = errno;
            ::close(fd);
            return failure("read", path, code);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

Result<OutFile> OutFile::create(const std::string& path) {
    const int fd = openPath(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return failure("open", path, errno);
    return OutFile(path, fd);
}

OutFile::OutFile(OutFile&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    // The moved-from object gets -1, so its destructor closes nothing.
    other.handle_ = -1;
}

OutFile::~OutFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<std::size_t> OutFile::write(std::string_view data) {
    ssize_t n;
    // One write call, retried only when interrupted; a short count goes back to the caller, which
    // loops on the rest.
    do n = ::write(static_cast<int>(handle_), data.data(), data.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return failure("write", path_, errno);
    return static_cast<std::size_t>(n);
}

Result<> OutFile::close() {
    const int fd = static_cast<int>(handle_);
    // The handle is marked closed before close runs, so the destructor never closes it again, even
    // when close fails.
    handle_ = -1;
    if (::close(fd) != 0) return failure("close", path_, errno);
    return {};
}

}  // namespace twk::platform
