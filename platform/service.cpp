#include "service.h"

#include "console.h"
#include "log.h"
#include "service_host.h"
#include "signals.h"
#include "support/one_slot.h"
#include "sysmsg.h"

namespace twk::platform {

namespace {

bool interactiveFlag = false;

}  // namespace

void initService() {
    const Result<bool> answer = runsInteractively();
    if (!answer) {
        writeErr(answer.error().text + "\n");
        exitProcess(2);
    }
    interactiveFlag = *answer;
}

bool interactive() { return interactiveFlag; }

Result<std::unique_ptr<Service>> Service::create(const ServiceRecord& record, ServiceProgram& program) {
    if (record.Name.empty()) return fail("config name must be set");
    return std::unique_ptr<Service>(new Service(record, program));
}

std::string Service::String() const { return record_.DisplayName.empty() ? record_.Name : record_.DisplayName; }

Result<ServiceLogger*> Service::Logger() {
    if (!logger_) {
        if (interactive()) {
            logger_ = std::make_unique<ConsoleLogger>();
        } else {
            Result<std::unique_ptr<ServiceLogger>> opened = openEventLog(record_.Name);
            if (!opened) return std::unexpected(opened.error());
            logger_ = std::move(*opened);
        }
    }
    return logger_.get();
}

Result<> Service::Run() {
    if (interactive()) return runConsoleHost(*this);
    // One per process, and alive until it ends: the dispatcher's tasks use it.
    static const std::unique_ptr<ServiceManager> manager = systemServiceManager();
    if (!manager) return fail("not supported on this system");
    return runServiceHost(*manager, *this);
}

namespace {

// Once stopped is reported the dispatcher returns and the process may end
// while this task is still finishing: the callbacks' result is stored first,
// and nothing follows the last report.
void serve(ServiceManager& manager, Service& service, Result<>& callbacks) {
    manager.report({StartPending, 0, 0, 0});
    if (Result<> started = service.program().Start(service); !started) {
        callbacks = started;
        manager.report({Stopped, 0, serviceSpecificError, 1});
        return;
    }
    const ServiceStatus running{Running, acceptStopAndShutdown, 0, 0};
    manager.report(running);
    for (;;) {
        const std::uint32_t control = manager.nextControl();
        if (control == ControlInterrogate) {
            manager.report(running);
        } else if (control == ControlStop || control == ControlShutdown) {
            break;
        }
    }
    manager.report({StopPending, 0, 0, 0});
    callbacks = service.program().Stop(service);
    manager.report(callbacks ? ServiceStatus{Stopped, 0, 0, 0} : ServiceStatus{Stopped, 0, serviceSpecificError, 2});
}

}  // namespace

Result<> runServiceHost(ServiceManager& manager, Service& service) {
    // Kept for the life of the process: the host's task may outlast this call.
    static Result<> callbacks;
    callbacks = {};
    const Result<> connection =
        manager.dispatch(service.record().Name, [&manager, &service] { serve(manager, service, callbacks); });
    if (!callbacks) return callbacks;
    return connection;
}

Result<> runConsoleHost(Service& service) {
    // Registered before Start, so that no interrupt can reach only the queues
    // that Start's tasks register; stays registered until the process ends.
    static OneSlot<int> interrupt;
    notify(interrupt, {signalInterrupt});
    if (Result<> started = service.program().Start(service); !started) return started;
    interrupt.take();
    return service.program().Stop(service);
}

ConsoleLogger::ConsoleLogger() : clock_(localNow), write_(writeErr) {}

Result<> ConsoleLogger::info(std::string_view text) {
    write_(consoleLogLine("I: ", clock_(), text));
    return {};
}

Result<> ConsoleLogger::error(std::string_view text) {
    write_(consoleLogLine("E: ", clock_(), text));
    return {};
}

}  // namespace twk::platform
