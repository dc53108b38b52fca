// Test helper (both systems): a scratch directory of its own for each test.
#pragma once
#include <string>

namespace twk::test {

// A fresh directory below the system's temporary directory, with a name no
// other test or run uses at the same time; removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace twk::test
