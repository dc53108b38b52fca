// The service body: the runner that prepares and starts the Perl child, the
// watcher, the child task, and the stop that ends them.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "platform/process.h"
#include "platform/service.h"
#include "support/error.h"
#include "support/one_slot.h"

namespace twk::svc {

// The child as the body uses it; the platform's child command behind it.
class Child {
public:
    virtual ~Child() = default;
    virtual void setCreationFlags(unsigned long flags) = 0;
    virtual Result<> start() = 0;
    // Ends at once when the child was never started; records the end, then releases the process.
    virtual Result<platform::ExitStatus> wait() = 0;
    virtual Result<> kill() = 0;
};

// What the body asks of the system, and nothing more.
class BodySystem {
public:
    virtual ~BodySystem() = default;
    virtual std::string argumentZero() = 0;
    // The system's path rules.
    virtual std::string dir(std::string_view path) = 0;
    virtual std::string join(std::string_view a, std::string_view b) = 0;
    virtual Result<std::string> absolute(std::string_view path) = 0;
    virtual Result<> status(const std::string& path) = 0;
    virtual Config readConfig(const std::string& path) = 0;
    virtual Result<> changeDirectory(const std::string& path) = 0;
    // From now on each interrupt is offered to the queue.
    virtual void notifyInterrupt(OneSlot<int>& queue) = 0;
    // The lookup of the name happens here.
    virtual std::unique_ptr<Child> command(const std::string& name, const std::vector<std::string>& args) = 0;
    virtual void startTask(std::function<void()> task) = 0;
    virtual void sleep(std::chrono::seconds span) = 0;
    // Ends the process at once; returns only where there is no process to end (tests).
    virtual void exit(int code) = 0;
};

// The child shared by the runner, the child task and Stop. The guard is held
// across the store, the start and the kill, never across a wait on the child
// or on a queue.
struct ChildRecord {
    std::mutex guard;
    std::unique_ptr<Child> cmd;  // stored once, complete
    bool started = false;        // its start has succeeded: only then is it killed
    bool stopLooked = false;     // Stop has looked: a start not yet begun is skipped
};

// Everything the body's tasks share.
struct Body {
    BodySystem& system;
    platform::ServiceLogger& logger;
    OneSlot<int>& signalQueue;
    OneSlot<bool>& doneQueue;
    ChildRecord& myCmd;
};

inline constexpr int pauseSeconds = 10;

// The service's name with every white-space character removed.
std::string withoutWhiteSpace(std::string_view name);

// The callbacks' work: Start starts the runner and returns at once.
Result<> Start(Body& body, std::string_view serviceName);
Result<> Stop(Body& body);

void run(Body& body, std::string svcName);
void signalWatcher(Body& body);
void childRunner(Body& body, std::string svcName);

// The body's system: this process, its files and its children.
BodySystem& processSystem(std::vector<std::string> arguments);

}  // namespace twk::svc
