/*
 * Runs a command in a real terminal, a detached tmux session named t on a private server socket,
 * and reads back its screen. The constructor starts the session and records the server's pid so
 * the destructor can end the server. Each other method is one tmux call on the same socket.
 * waitForEnd polls the pane until its command has ended.
 */
#include "terminal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace twk::test {

namespace {

// Numbers the terminals of this process, so together with the pid each one gets its own socket.
std::atomic<int> terminals{0};

}  // namespace

Terminal::Terminal(const std::string& command, const std::string& cwd)
    : socket_("twk-test-" + std::to_string(getpid()) + "-" + std::to_string(terminals++)) {
    std::vector<std::string> args{"new-session", "-d", "-s", "t", "-x", "200", "-y", "50"};
    if (!cwd.empty()) args.insert(args.end(), {"-c", cwd});
    // remain-on-exit keeps the pane after the command ends, so its text and exit status can still
    // be read.
    args.insert(args.end(), {command, ";", "set-option", "-t", "t", "remain-on-exit", "on"});
    if (tmux(args).exitCode != 0) return;
    server_ = std::atoi(query("#{pid}").c_str());
}

Terminal::~Terminal() {
    // Waits up to 5 s for the server to end, and only when SIGTERM was delivered.
    if (server_ > 0 && ::kill(server_, SIGTERM) == 0) twk::test::waitForEnd(server_, 5s);
}

Outcome Terminal::tmux(const std::vector<std::string>& args) {
    Launch l;
    // -u: the pane's text is UTF-8 whatever the test's locale.
    l.argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    return run(l, 10s);
}

std::string Terminal::query(const std::string& format) {
    std::string out = tmux({"display-message", "-p", "-t", "t", format}).out;
    if (out.ends_with('\n')) out.pop_back();
    return out;
}

pid_t Terminal::panePid() {
    const int pid = std::atoi(query("#{pane_pid}").c_str());
    // atoi gives 0 for empty or non-numeric output, which is reported as -1.
    return pid > 0 ? pid : -1;
}

bool Terminal::sendKeys(const std::string& keys) { return tmux({"send-keys", "-t", "t", keys}).exitCode == 0; }

bool Terminal::waitForEnd(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    // Polls every 50 ms; pane_dead reads "1" once the command has ended.
    while (query("#{pane_dead}") != "1") {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

int Terminal::exitStatus() {
    // Returns -1 while the command still runs.
    if (query("#{pane_dead}") != "1") return -1;
    return std::atoi(query("#{pane_dead_status}").c_str());
}

// -J joins wrapped lines and "-S -" starts at the beginning of the history, so long lines and
// output that has scrolled away come back whole.
std::string Terminal::screen() { return tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "t"}).out; }

std::string shellWord(const std::string& text) {
    std::string out = "'";
    // Each single quote becomes '\'': close, escaped quote, reopen. Example: it's gives 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace twk::test
