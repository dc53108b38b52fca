#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace twk::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Creating the directory is what claims the name: one that exists already is another's.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("twk-test-" + std::to_string(random() % 1000000000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, ec);
            path_ = candidate.string();
            return;
        }
        if (ec) throw std::runtime_error("create_directory " + candidate.string() + ": " + ec.message());
    }
    throw std::runtime_error("no free name for a scratch directory below " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Windows refuses to remove what a process that has just ended still holds
    // (its working directory, say) until the system has let go of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fs::remove_all(path_, ec), ec && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace twk::test
