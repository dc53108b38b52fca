// Whole files: reading one into memory, and writing one in open, write and
// close steps so that the caller sees which step failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"

namespace twk::platform {

// Failures read "<step> <path>: <the system's reason>", the step being
// "open", "read", "write" or "close".

Result<std::string> readFile(const std::string& path);

// Whether anything exists at the path, following links; nothing is read.
// Fails with "GetFileAttributesEx <path>: <reason>" (Windows), "stat <path>: <reason>" (Linux).
Result<> pathStatus(const std::string& path);

class OutFile {
public:
    // Creates the file, or truncates it when it exists; for writing only.
    // A new file gets the permission bits 0644 where the system keeps them.
    static Result<OutFile> create(const std::string& path);

    OutFile(OutFile&& other) noexcept;
    OutFile& operator=(OutFile&&) = delete;
    ~OutFile();  // closes, ignoring failure, when close() was not called

    // One write call: the number of bytes it stored, perhaps fewer than given.
    Result<std::size_t> write(std::string_view data);
    Result<> close();

private:
    OutFile(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    std::intptr_t handle_;  // file descriptor or HANDLE; -1 once closed
};

}  // namespace twk::platform
