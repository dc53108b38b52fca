// Inside the service facility: the host's dealings with the service manager,
// kept apart from the system so that they can be run against a stand-in.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "service.h"

namespace twk::platform {

enum ServiceState : std::uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };
enum ServiceControl : std::uint32_t { ControlStop = 1, ControlInterrogate = 4, ControlShutdown = 5 };
inline constexpr std::uint32_t acceptStopAndShutdown = 5;
inline constexpr std::uint32_t serviceSpecificError = 1066;

struct ServiceStatus {
    std::uint32_t state = Stopped;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    bool operator==(const ServiceStatus&) const = default;
};

// The service manager as the host meets it.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Connects the process under the name and runs serve on a task of the
    // manager's; returns once the service has reported stopped.
    virtual Result<> dispatch(const std::string& name, const std::function<void()>& serve) = 0;
    virtual void report(const ServiceStatus& status) = 0;
    // Waits for the next control request.
    virtual std::uint32_t nextControl() = 0;
};

// The service run: status reports, Start, the control requests, Stop.
Result<> runServiceHost(ServiceManager& manager, Service& service);

// The console run: Start, the first console interrupt, Stop.
Result<> runConsoleHost(Service& service);

// The console form of the service logger, on standard error unless told otherwise.
class ConsoleLogger : public ServiceLogger {
public:
    using Clock = std::function<LocalTime()>;
    using Writer = std::function<void(std::string_view)>;
    ConsoleLogger();
    ConsoleLogger(Clock clock, Writer writer) : clock_(std::move(clock)), write_(std::move(writer)) {}
    Result<> info(std::string_view text) override;
    Result<> error(std::string_view text) override;
    using ServiceLogger::error;
    using ServiceLogger::info;

private:
    Clock clock_;
    Writer write_;
};

// The event-log form: each entry one event, information with id 1, error
// with id 3, the text unchanged as its one string.
enum EventType : std::uint16_t { EventError = 1, EventWarning = 2, EventInformation = 4 };
class EventLogLogger : public ServiceLogger {
public:
    using Report = std::function<Result<>(EventType type, std::uint32_t id, std::string_view text)>;
    explicit EventLogLogger(Report report) : report_(std::move(report)) {}
    Result<> info(std::string_view text) override { return report_(EventInformation, 1, text); }
    Result<> error(std::string_view text) override { return report_(EventError, 3, text); }
    using ServiceLogger::error;
    using ServiceLogger::info;

private:
    Report report_;
};

// What each system supplies.
std::unique_ptr<ServiceManager> systemServiceManager();  // null where there is none
Result<std::unique_ptr<ServiceLogger>> openEventLog(const std::string& source);
Result<bool> runsInteractively();  // the process's token

}  // namespace twk::platform
