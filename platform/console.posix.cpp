/*
 * Writes standard output and error straight to their descriptors, unbuffered, and ends the process
 * with _exit.
 */
#include <unistd.h>

#include <cerrno>

#include "console.h"

namespace twk::platform {

namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // An interrupted write is retried; any other error, or a write of zero bytes, stops
        // quietly and drops the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A short write leaves the tail for the next pass: 10 of 25 bytes leaves 15.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void writeOut(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void writeErr(std::string_view text) { writeAll(STDERR_FILENO, text); }

void exitProcess(int code) { ::_exit(code); }

}  // namespace twk::platform
