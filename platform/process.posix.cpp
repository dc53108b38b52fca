#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "process.h"
#include "process_state.h"
#include "sysmsg.h"

extern char** environ;

namespace twk::platform {

const int killedExitCode = 128 + SIGKILL;

namespace {

bool isExecutableFile(const std::string& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

Result<std::string> lookUp(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (const std::string& file : search::posixCandidates(name, path != nullptr ? path : ""))
        if (isExecutableFile(file)) return file;
    return fail("exec: \"" + name + "\": executable file not found in $PATH");
}

}  // namespace

ChildCommand::ChildCommand(std::string name, std::vector<std::string> args)
    : name_(std::move(name)), args_(std::move(args)), program_(lookUp(name_)) {}

ChildCommand::~ChildCommand() = default;

Result<> ChildCommand::start() {
    if (!program_) return std::unexpected(program_.error());
    if (state_) return fail("exec: already started");

    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return fail("open /dev/null: " + systemMessage(lastError()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null, STDIN_FILENO);

    // The child starts with the interrupt, the termination and a broken pipe at
    // their default handling and nothing blocked, whatever this process
    // inherited or set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if ((creationFlags_ & newProcessGroup) != 0) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> argv;
    argv.push_back(name_.data());
    for (std::string& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program_->c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(null);
    if (rc != 0) return fail("fork/exec " + *program_ + ": " + systemMessage(static_cast<unsigned long>(rc)));
    state_ = std::make_unique<State>();
    state_->pid = pid;
    return {};
}

Result<ExitStatus> awaitEnd(ChildCommand::State& state) {
    // Waits without reaping, so that the pid cannot be reused while kill() may still use it.
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail("wait: " + systemMessage(lastError()));
    if (info.si_code == CLD_EXITED) return ExitStatus{info.si_status, 0};
    return ExitStatus{0, info.si_status};  // killed or dumped by that signal
}

void release(ChildCommand::State& state) {
    // Reaps the ended child; never blocks, also when the wait failed.
    while (::waitpid(static_cast<pid_t>(state.pid), nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
}

bool processEnded(const ChildCommand::State& state) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

Result<> terminate(ChildCommand::State& state) {
    // An ended child whose wait has not yet recorded it is a zombie: a kill would "succeed".
    if (processEnded(state)) return fail(processAlreadyFinished);
    if (::kill(static_cast<pid_t>(state.pid), SIGKILL) != 0) return fail("os: " + systemMessage(lastError()));
    return {};
}

}  // namespace twk::platform
