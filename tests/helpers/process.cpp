/*
 * Starts a program with posix_spawn, its standard input on /dev/null and its standard output and
 * error on pipes. One reader thread drains both pipes into strings under a mutex and notifies a
 * condition variable on each chunk and once when they end. waitForOut, waitForErr and wait all
 * sleep on that condition variable. wait waits on a process descriptor, reaps the process with
 * waitpid and caches the outcome. A process that was never waited for is killed and reaped by the
 * destructor, which also wakes and joins the reader and fails the test on a sanitizer summary.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace twk::test {

namespace {

// The child's environment is the test's own, less unsetEnv, with env laid on top. Entries without
// '=' are dropped and the map sorts by name: inherited A=1 B=2 with unsetEnv {B} and env {A: 3}
// gives ["A=3"].
std::vector<std::string> environment(const Launch& launch) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& name : launch.unsetEnv) env.erase(name);
    for (const auto& [name, value] : launch.env) env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// The pointers point into strings, so they stay valid only while strings lives unchanged; argv and
// env below are local copies for that reason.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Process::Process(const Launch& launch) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int unread[2] = {-1, -1};
    // The read end is closed before the spawn, so the child's standard output is a pipe with no
    // reader. The unused out pipe then reaches its end as soon as its write end is closed below.
    if (launch.closedStdout) {
        if (pipe2(unread, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        close(unread[0]);
    }
    posix_spawn_file_actions_adddup2(&actions, launch.closedStdout ? unread[1] : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int sig : launch.block) sigaddset(&blocked, sig);
    // SIGINT, SIGTERM and SIGHUP start at their default action even if the test ignores them,
    // unless they are listed in launch.ignore.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attr, &blocked);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv = launch.argv;
    std::vector<std::string> env = environment(launch);
    const std::string file = launch.file.empty() ? argv.at(0) : launch.file;

    // SIG_IGN survives exec: set it around the spawn for a child that must inherit it.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    std::vector<std::pair<int, struct sigaction>> previous;
    previous.reserve(launch.ignore.size());
    // Each ignored signal is taken out of the default set, or the spawn would reset it; its
    // previous action is saved so it can be restored.
    for (const int sig : launch.ignore) {
        sigdelset(&defaults, sig);
        previous.push_back({sig, {}});
        sigaction(sig, &ignore, &previous.back().second);
    }
    // Set again because the ignore loop has changed defaults since the first call.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A name without a slash is searched on PATH. The temporaries from pointers last to the end of
    // this expression, and so through the spawn.
    const int rc = file.find('/') == std::string::npos
                       ? posix_spawnp(&pid_, file.c_str(), &actions, &attr, pointers(argv).data(), pointers(env).data())
                       : posix_spawn(&pid_, file.c_str(), &actions, &attr, pointers(argv).data(), pointers(env).data());
    for (const auto& [sig, action] : previous) sigaction(sig, &action, nullptr);
    if (launch.closedStdout) close(unread[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Once the parent's write ends are closed, each read end reports its end when the child and
    // everything that inherited the pipe have closed it.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    // rc is an error number returned by posix_spawn, not errno.
    if (rc != 0) {
        close(outFd_);
        close(errFd_);
        pid_ = -1;
        throw std::runtime_error("spawn " + file + ": " + std::strerror(rc));
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    reader_ = std::thread([this] { readOutput(); });
}

Process::~Process() {
    if (!outcome_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    // Wakes the reader, so the join does not wait on output held open by processes the child left
    // behind.
    if (write(wake_[1], "x", 1) < 0) {
        // the reader then ends with the output's end
    }
    if (reader_.joinable()) reader_.join();
    close(wake_[0]);
    close(wake_[1]);
    // A sanitizer build's program reports on its standard error; whatever the
    // test saw of its end, such a report fails the test.
    for (const char* sanitizer : {"Address", "Thread", "UndefinedBehavior", "Leak"}) {
        if (err_.find(std::string("SUMMARY: ") + sanitizer + "Sanitizer") == std::string::npos) continue;
        ADD_FAILURE() << "sanitizer report from process " << pid_ << ":\n" << err_;
        break;
    }
}

void Process::readOutput() {
    pollfd fds[3] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // open counts the output pipes not yet at their end. A read of zero or an error closes that
    // pipe and sets its descriptor to -1, which poll ignores.
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A wake stops the reader at once, even with output still unread.
        if (fds[2].revents != 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::lock_guard lock(mutex_);
            (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) close(fds[i].fd);
    // eof_ is set on every way out of the loop, so no waiter sleeps on output that will not grow.
    std::lock_guard lock(mutex_);
    eof_ = true;
    changed_.notify_all();
}

void Process::signal(int sig) const { ::kill(pid_, sig); }

bool Process::waitForOut(const std::string& text, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    // The predicate also ends the wait when the output ends, so the second search tells a found
    // text apart from an end without it.
    return changed_.wait_for(lock, deadline, [&] { return out_.find(text) != std::string::npos || eof_; }) &&
           out_.find(text) != std::string::npos;
}

bool Process::waitForErr(const std::string& text, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return err_.find(text) != std::string::npos || eof_; }) &&
           err_.find(text) != std::string::npos;
}

std::string Process::out() {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string Process::err() {
    std::lock_guard lock(mutex_);
    return err_;
}

// A second call returns the cached outcome without waiting again.
Outcome Process::wait(std::chrono::milliseconds deadline) {
    if (outcome_) return *outcome_;
    if (!waitForEnd(pid_, deadline)) {
        ADD_FAILURE() << "process " << pid_ << " still running at the deadline; killed";
        ::kill(pid_, SIGKILL);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status);
    // When a signal ended the process, exitCode stays -1 and signal holds the signal's number.
    o.exitCode = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    {
        // Output still held open by a process it left behind is not waited for long.
        std::unique_lock lock(mutex_);
        // Once the cap passes, whatever has been read so far becomes the outcome.
        changed_.wait_for(lock, 5s, [&] { return eof_; });
        o.out = out_;
        o.err = err_;
    }
    outcome_ = o;
    return o;
}

std::string Outcome::ending() const {
    if (signal != 0) return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exit code " + std::to_string(exitCode);
}

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool waitForEnd(pid_t pid, std::chrono::milliseconds deadline) {
    // A process descriptor becomes readable when the process ends, also for one that is not our child.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means there is no such process, which counts as already ended; any other failure
    // counts as not ended.
    if (pidfd < 0) return errno == ESRCH;
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(deadline.count()));
    } while (ready < 0 && errno == EINTR);
    close(pidfd);
    return ready == 1;
}

// The Process is destroyed on return, which joins its reader and runs the sanitizer check.
Outcome run(const Launch& launch, std::chrono::milliseconds deadline) {
    Process p(launch);
    return p.wait(deadline);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text, int mode) {
    // The temporary stream is flushed and closed at the end of this statement, before chmod sets
    // the mode, which umask does not mask.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

}  // namespace twk::test
