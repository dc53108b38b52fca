// Inside the control operation: the service manager, the registry, the
// program's path and the clock as the five operations meet them, kept apart
// from the system so that the operations can be run against a stand-in.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "registry.h"
#include "service.h"

namespace twk::platform {

// What install registers. Nothing else is given: no load order group, tag or
// dependencies, and no account, so the service runs as the local system.
struct ServiceSettings {
    std::string name;
    std::string displayName;
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::string binaryPath;
};

// A service opened with full access; closed with the object. Failures carry
// the system's message text.
class OpenedService {
public:
    virtual ~OpenedService() = default;
    virtual Result<> setDescription(const std::string& description) = 0;
    virtual Result<> remove() = 0;
    virtual Result<> start() = 0;  // with no arguments
    // Sends the stop control: the state in the status it returns.
    virtual Result<std::uint32_t> stop() = 0;
    virtual Result<std::uint32_t> queryState() = 0;
};

// The local service manager, connected with full access; closed with the object.
class ServiceManagerConnection {
public:
    virtual ~ServiceManagerConnection() = default;
    virtual Result<std::unique_ptr<OpenedService>> open(const std::string& name) = 0;
    virtual Result<std::unique_ptr<OpenedService>> create(const ServiceSettings& settings) = 0;
};

class ControlSystem {
public:
    virtual ~ControlSystem() = default;
    // The full path from which the system loaded the running program.
    virtual Result<std::string> programPath() = 0;
    virtual Result<std::unique_ptr<ServiceManagerConnection>> connect() = 0;
    // A key below HKEY_LOCAL_MACHINE.
    virtual Result<std::unique_ptr<RegistryKey>> openKey(const std::string& path, std::uint32_t access) = 0;
    // The stop wait's clock, from any fixed point; the system's steady clock unless replaced.
    virtual std::chrono::milliseconds now();
    virtual void sleepUntil(std::chrono::milliseconds time);
};

// The system's, or one whose every operation fails "not supported on this system".
std::unique_ptr<ControlSystem> systemControl();

Result<> control(ControlSystem& system, const Service& service, std::string_view action);

}  // namespace twk::platform
