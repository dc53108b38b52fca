// twk: runs the Perl application's twk.pl, which lies beside the launcher,
// from the installation root with the caller's arguments; after the first
// interrupt or termination it gives the application a grace period, then
// kills it.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/args.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/tasks.h"
#include "support/error.h"
#include "support/one_slot.h"

namespace twk::launcher {

namespace path = twk::platform::native;

constexpr int gracePeriodSeconds = 10;

// Exit codes when perl cannot be started, as a shell reports them.
constexpr int exitNotFound = 127;
constexpr int exitNotStarted = 126;

void printLine(const std::string& text) { platform::writeOut(text + "\n"); }

void signalWatcher(OneSlot<int>& signals, OneSlot<bool>& done) {
    signals.take();
    printLine("Waiting up to " + std::to_string(gracePeriodSeconds) +
              " seconds to give Tidewick a chance to shut down.");
    std::this_thread::sleep_for(std::chrono::seconds(gracePeriodSeconds));
    done.post(true);
}

// `started` carries the outcome of the start to main, so that its kill never
// meets a half-started child; `exited` how the child ended, as a shell reports it.
void childRunner(platform::ChildCommand& cmd, OneSlot<bool>& done, OneSlot<Result<>>& started,
                 OneSlot<int>& exited) {
    started.post(cmd.start());
    const Result<platform::ExitStatus> status = cmd.wait();
    exited.post(status ? status->shellCode() : 1);
    done.post(true);
}

[[noreturn]] void run(const std::vector<std::string>& args) {
    OneSlot<int> signals;
    OneSlot<bool> done;
    platform::notify(signals, {platform::signalInterrupt, platform::signalTerminate});

    const Result<std::string> launcherDir = path::absolute(path::dir(args.empty() ? std::string() : args[0]));
    if (!launcherDir) {
        printLine("Could not find path to twk.exe. Exiting.");
        platform::exitProcess(1);
    }
    const std::string root = path::dir(*launcherDir);
    const std::string script = path::join(*launcherDir, "twk.pl");

    (void)path::changeDirectory(root);  // on failure the child runs where we were started

    // "-I" and the root as two arguments: perl would take "-I <root>" in one
    // as a directory beginning with the blank.
    std::vector<std::string> perlArgs{"-I", root, script};
    if (!args.empty()) perlArgs.insert(perlArgs.end(), args.begin() + 1, args.end());

    platform::ChildCommand cmd("perl", perlArgs);

    platform::startTask([&] { signalWatcher(signals, done); });

    // The child's standard output and error are ours: the command hands them over as they are.
    OneSlot<Result<>> started;
    OneSlot<int> exited;
    platform::startTask([&] { childRunner(cmd, done, started, exited); });

    done.take();

    const Result<> start = started.take();
    int code;
    if (!start) {
        platform::writeErr("Error starting perl: " + start.error().text + "\n");
        code = cmd.program() ? exitNotStarted : exitNotFound;
    } else if (const Result<> killed = cmd.kill(); killed || cmd.hasEnded()) {
        // Ended by the kill or by itself, maybe just before it: its wait is
        // over or ends at once, and tells which.
        code = exited.take();
    } else {
        code = 1;  // the system refused to end the running child: nothing more to wait for
    }

    printLine("Exiting");
    platform::exitProcess(code);
}

}  // namespace twk::launcher

int main(int argc, char** argv) {
    twk::platform::initSignals();
    twk::launcher::run(twk::platform::argumentVector(argc, argv));
}
