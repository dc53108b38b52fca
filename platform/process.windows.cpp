/*
 * Starts, waits for and kills a child command through the Windows process calls. The constructor
 * resolves the program once, from candidates built from the current directory, %PATH% and
 * %PATHEXT%. start turns name, arguments and program into an Invocation, runs a batch file through
 * the system's cmd.exe, and gives the child NUL as input and the parent's output and error
 * handles. The process handle kept in the shared State serves awaitEnd and processEnded, and
 * release closes it. terminate opens a fresh handle from the pid.
 */
#include <windows.h>

#include "paths.h"
#include "process.h"
#include "process_state.h"
#include "support/cmdline.h"
#include "sysmsg.h"
#include "wide.windows.h"

namespace twk::platform {

// TerminateProcess below ends the child with exit code 1, so a killed child reports this code.
const int killedExitCode = 1;

namespace {

std::string environmentVariable(const wchar_t* name) {
    // Called with no buffer, the function returns the size needed including the terminating NUL;
    // the second call returns the length without it. For a PATH of 10 characters n is 11, got is
    // 10 and the string is cut to 10. A got of n or more means the value grew between the calls,
    // and the result is then empty; an unset variable also gives empty.
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return narrow(value);
}

std::string currentDirectory() {
    // Same two-call sizing as environmentVariable; when the size cannot be had, the candidates are
    // built relative to ".".
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return ".";
    std::wstring dir(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, dir.data());
    dir.resize(got < n ? got : 0);
    return narrow(dir);
}

bool isFile(const std::string& file) {
    // Any existing entry that is not a directory counts; there is no execute bit to test.
    const DWORD attributes = GetFileAttributesW(wide(file).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<std::string> lookUp(const std::string& name) {
    // The first candidate that is a file wins; the result is kept in program_, and start reports a
    // failure.
    for (const std::string& file : search::windowsCandidates(name, currentDirectory(), environmentVariable(L"PATH"),
                                                             environmentVariable(L"PATHEXT")))
        if (isFile(file)) return file;
    return fail("exec: \"" + name + "\": executable file not found in %PATH%");
}

// What the process creation is given: the program file and the command line.
// A batch file runs through the system's own cmd.exe, with a line that hands
// it each argument whole.
struct Invocation {
    std::wstring file;
    std::wstring commandLine;
};

Result<std::wstring> systemCommandInterpreter() {
    const UINT n = GetSystemDirectoryW(nullptr, 0);
    std::wstring dir(n, L'\0');
    const UINT got = n == 0 ? 0 : GetSystemDirectoryW(dir.data(), n);
    // got excludes the terminating NUL, so a got of n or more means the buffer was too small for
    // the directory.
    if (got == 0 || got >= n) return fail("GetSystemDirectoryW: " + systemMessage(lastError()));
    dir.resize(got);
    return dir + L"\\cmd.exe";
}

Result<Invocation> invocation(const std::string& name, const std::string& program,
                              const std::vector<std::string>& args) {
    if (!isBatchFile(program)) {
        // The command line's first argument is the name as given, not the resolved path, which
        // goes separately as the file to run.
        std::vector<std::string> argv{name};
        argv.insert(argv.end(), args.begin(), args.end());
        return Invocation{wide(program), wide(windowsCommandLine(argv))};
    }
    // For a batch file the command line comes from batchCommandLine, and cmd.exe is the file that
    // runs, not the batch file itself.
    const Result<std::string> line = batchCommandLine(program, args);
    if (!line) return std::unexpected(line.error());
    const Result<std::wstring> cmd = systemCommandInterpreter();
    if (!cmd) return std::unexpected(cmd.error());
    return Invocation{*cmd, wide(*line)};
}

// The child gets the parent's own standard handles; inheritance needs them inheritable.
HANDLE inheritable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    // A null or invalid handle is passed on unchanged.
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

ChildCommand::ChildCommand(std::string name, std::vector<std::string> args)
    : name_(std::move(name)), args_(std::move(args)), program_(lookUp(name_)) {}

ChildCommand::~ChildCommand() {
    // When release has already closed the handle, the released flag keeps it from being closed
    // again; a command that was never started has no state.
    if (state_ && !state_->released && state_->handle != nullptr) CloseHandle(state_->handle);
}

Result<> ChildCommand::start() {
    if (!program_) return std::unexpected(program_.error());
    if (state_) return fail("exec: already started");
    Result<Invocation> run = invocation(name_, *program_, args_);
    if (!run) return fail("fork/exec " + *program_ + ": " + run.error().text);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // NUL is opened inheritable so that, with inheritance on in CreateProcessW, the child gets it
    // as standard input; the parent's copy is closed once the call returns.
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) return fail("open NUL: " + systemMessage(lastError()));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null;
    si.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    si.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // The command line goes as a writable buffer because CreateProcessW may modify it. A null
    // environment hands the child this process's environment, and the caller's creation flags are
    // added to the Unicode flag.
    const BOOL created = CreateProcessW(run->file.c_str(), run->commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | static_cast<DWORD>(creationFlags_), nullptr,
                                        nullptr, &si, &pi);
    // The error is taken before CloseHandle, which may overwrite it.
    const unsigned long error = lastError();
    CloseHandle(null);
    if (!created) return fail("fork/exec " + *program_ + ": " + systemMessage(error));
    // The thread handle is not used; only the process handle is kept in State.
    CloseHandle(pi.hThread);
    state_ = std::make_unique<State>();
    state_->handle = pi.hProcess;
    state_->pid = static_cast<long>(pi.dwProcessId);
    return {};
}

Result<ExitStatus> awaitEnd(ChildCommand::State& state) {
    // Any result other than signalled, a failed wait included, fails with the system's message.
    if (WaitForSingleObject(state.handle, INFINITE) != WAIT_OBJECT_0)
        return fail("WaitForSingleObject: " + systemMessage(lastError()));
    DWORD code = 0;
    if (!GetExitCodeProcess(state.handle, &code)) return fail("GetExitCodeProcess: " + systemMessage(lastError()));
    // There are no signals here, so the second field is always 0; a killed child shows exit code
    // 1.
    return ExitStatus{static_cast<int>(code), 0};
}

void release(ChildCommand::State& state) { CloseHandle(state.handle); }

// A zero timeout polls: signalled means the process has ended.
bool processEnded(const ChildCommand::State& state) { return WaitForSingleObject(state.handle, 0) == WAIT_OBJECT_0; }

Result<> terminate(ChildCommand::State& state) {
    // A separate handle with only terminate rights is opened from the pid and closed here; the
    // State's handle is left untouched.
    const HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(state.pid));
    if (h == nullptr) return fail("OpenProcess: " + systemMessage(lastError()));
    // Exit code 1 matches killedExitCode.
    const BOOL terminated = TerminateProcess(h, 1);
    const unsigned long error = lastError();
    CloseHandle(h);
    if (!terminated) return fail("TerminateProcess: " + systemMessage(error));
    return {};
}

}  // namespace twk::platform
