// The service body's system: this process, its files and its children.
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/tasks.h"
#include "runner.h"

namespace twk::svc {

namespace {

namespace path = platform::native;

// Adapts platform::ChildCommand to the Child interface by forwarding every call unchanged to the
// wrapped command, including its results and errors.
class ProcessChild : public Child {
public:
    ProcessChild(const std::string& name, const std::vector<std::string>& args) : cmd_(name, args) {}
    void setCreationFlags(unsigned long flags) override { cmd_.setCreationFlags(flags); }
    Result<> start() override { return cmd_.start(); }
    Result<platform::ExitStatus> wait() override { return cmd_.wait(); }
    Result<> kill() override { return cmd_.kill(); }

private:
    platform::ChildCommand cmd_;
};

// Real-process implementation of BodySystem: path, file, signal, child, task, sleep and exit
// requests go directly to the platform layer, and the argument list is the only state it holds.
class ProcessSystem : public BodySystem {
public:
    explicit ProcessSystem(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    // Returns an empty string when no arguments were given, rather than indexing past the end of
    // arguments_.
    std::string argumentZero() override { return arguments_.empty() ? std::string() : arguments_[0]; }
    std::string dir(std::string_view p) override { return path::dir(p); }
    std::string join(std::string_view a, std::string_view b) override { return path::join(a, b); }
    Result<std::string> absolute(std::string_view p) override { return path::absolute(p); }
    Result<> status(const std::string& p) override { return platform::pathStatus(p); }
    Config readConfig(const std::string& p) override { return svc::readConfig(p); }
    Result<> changeDirectory(const std::string& p) override { return path::changeDirectory(p); }
    // Registers only the interrupt signal for delivery into the caller's queue.
    void notifyInterrupt(OneSlot<int>& queue) override { platform::notify(queue, {platform::signalInterrupt}); }
    std::unique_ptr<Child> command(const std::string& name, const std::vector<std::string>& args) override {
        return std::make_unique<ProcessChild>(name, args);
    }
    // The tasks live until the process ends, which ends them wherever they are.
    void startTask(std::function<void()> task) override { platform::startTask(std::move(task)); }
    // Blocks the calling thread for the whole span.
    void sleep(std::chrono::seconds span) override { std::this_thread::sleep_for(span); }
    void exit(int code) override { platform::exitProcess(code); }

private:
    std::vector<std::string> arguments_;
};

}  // namespace

BodySystem& processSystem(std::vector<std::string> arguments) {
    // Built once, on the first call, with thread-safe initialisation; arguments passed on any
    // later call are ignored and the first list stays in use.
    static ProcessSystem system(std::move(arguments));  // alive until the process ends
    return system;
}

}  // namespace twk::svc
