// Test helper (Linux): runs a program with its output captured, waits for it
// with deadlines, and ends it by its own process id.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace twk::test {

using namespace std::chrono_literals;

struct Launch {
    std::vector<std::string> argv;        // argv[0] is the file to run unless `file` is set
    std::string file;                     // path of the program; looked up on PATH when it has no slash
    std::map<std::string, std::string> env;  // added to (or replacing in) the inherited environment
    std::vector<std::string> unsetEnv;
    std::string cwd;                      // empty: the test's own
    std::vector<int> ignore;              // signals it starts with ignored
    std::vector<int> block;               // signals it starts with blocked
    bool closedStdout = false;            // standard output a pipe that nobody reads
};

struct Outcome {
    bool exited = false;
    int exitCode = -1;
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;

    // For failure messages: "exit code 1", or "signal 11 (Segmentation fault)".
    std::string ending() const;
};

class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();  // ends the process by its id if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // Waits until standard output holds `text`; false at the deadline.
    bool waitForOut(const std::string& text, std::chrono::milliseconds deadline = 20s);
    // The same for standard error.
    bool waitForErr(const std::string& text, std::chrono::milliseconds deadline = 20s);
    // Waits for the end; at the deadline the process is killed and the test fails.
    Outcome wait(std::chrono::milliseconds deadline = 30s);
    std::string out();
    std::string err();

private:
    void readOutput();

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    bool eof_ = false;
    std::optional<Outcome> outcome_;
};

// Waits until the process with this id has ended (or does not exist); false at the deadline.
bool waitForEnd(pid_t pid, std::chrono::milliseconds deadline);

Outcome run(const Launch& launch, std::chrono::milliseconds deadline = 30s);

// An environment variable's value; empty when it is not set.
std::string envValue(const char* name);

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, int mode = 0644);

}  // namespace twk::test
