// A child command: a program name looked up at once, its arguments, and once
// started its process. Standard input is the null device; standard output and
// error are the parent's own, handed over directly.
//
// Threads: start() and wait() belong to one thread (the child task); kill()
// may come from another once start() has returned, and sees its outcome.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace twk::platform {

// How a child ended: its exit code, or on Linux the signal that ended it.
struct ExitStatus {
    int code = 0;
    int signal = 0;  // 0 when it exited by itself

    // What a shell reports for it: the code, or 128 plus the signal.
    int shellCode() const { return signal != 0 ? 128 + signal : code; }
};

// What a child reports after a successful kill: 128 + SIGKILL on Linux,
// TerminateProcess's exit code 1 on Windows.
extern const int killedExitCode;

// The creation flag that makes the child the root of a process group of its own.
inline constexpr unsigned long newProcessGroup = 0x200;

// The places a program name is looked for, in order; pure, so that both
// systems' rules are testable on either build.
namespace search {
// Each entry of PATH (":"-separated, an empty one the current directory) joined to the name.
std::vector<std::string> posixCandidates(std::string_view name, std::string_view path);
// The current directory, then each PATH entry (";"-separated, a ";" inside double
// quotes does not split, the quotes removed, empty entries skipped); in each,
// the name with each PATHEXT extension in order (lower-cased, "." put in front,
// empty entries skipped; .com .exe .bat .cmd when PATHEXT is empty).
std::vector<std::string> windowsCandidates(std::string_view name, std::string_view cwd, std::string_view path,
                                           std::string_view pathext);
std::vector<std::string> windowsExtensions(std::string_view pathext);
}  // namespace search

// Whether a Windows program file is a batch file (.bat or .cmd, in any case),
// which runs through cmd.exe.
bool isBatchFile(std::string_view file);

class ChildCommand {
public:
    // Looks the name up at once; a failure is kept and returned by start().
    ChildCommand(std::string name, std::vector<std::string> args);
    ~ChildCommand();
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    // The program file found, or the lookup's failure:
    // exec: "<name>": executable file not found in %PATH% (Windows) / $PATH (Linux).
    const Result<std::string>& program() const { return program_; }

    // Windows process-creation flags beyond the Unicode environment. On Linux
    // only newProcessGroup counts: the child leads a process group of its own.
    void setCreationFlags(unsigned long flags) { creationFlags_ = flags; }

    // Fails with the lookup's failure, "open <null device>: <reason>", or
    // "fork/exec <file>: <reason>". Only once.
    Result<> start();

    // Blocks until the child has ended; fails at once when none was started.
    // The child's end is recorded, then its process released.
    Result<ExitStatus> wait();

    // Ends the child at once (SIGKILL; TerminateProcess with exit code 1);
    // processes it started are not touched. Fails with "invalid argument" when
    // no child was started or wait() has released it, "os: process already
    // finished" when its end has been recorded (on Linux also when it has ended
    // and not yet been waited for), else with the system's refusal (Windows:
    // "OpenProcess: ...", "TerminateProcess: ...").
    Result<> kill();

    // Whether the child has ended: its end recorded, or its process ended and
    // not yet waited for (its wait then ends at once). False when none was started.
    bool hasEnded() const;

    struct State;  // the started process, shared by the system's implementation

private:
    std::string name_;
    std::vector<std::string> args_;
    Result<std::string> program_;
    unsigned long creationFlags_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace twk::platform
