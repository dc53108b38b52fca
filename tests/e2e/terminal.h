// A real terminal for end-to-end tests: a tmux server on a socket of its own
// with one pane that runs a shell command and stays when the command ends.
// The server ends with the object, by its process id.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/helpers/process.h"

namespace twk::test {

class Terminal {
public:
    // The pane runs `command` with sh in `cwd` (empty: the test's own).
    explicit Terminal(const std::string& command, const std::string& cwd = "");
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether the server and its pane came up.
    bool started() const { return server_ > 0; }
    // The shell's process id in the pane; -1 when unknown.
    pid_t panePid();
    bool sendKeys(const std::string& keys);
    // Waits until the pane's command has ended; false at the deadline.
    bool waitForEnd(std::chrono::milliseconds deadline);
    // The pane's command's exit status once it has ended; -1 before.
    int exitStatus();
    // What the pane shows, lines that scrolled away included, one line per line.
    std::string screen();

private:
    Outcome tmux(const std::vector<std::string>& args);
    std::string query(const std::string& format);

    std::string socket_;
    pid_t server_ = -1;
};

// A word for sh: in single quotes, each single quote of its own escaped.
std::string shellWord(const std::string& text);

}  // namespace twk::test
