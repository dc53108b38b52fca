// The system-service facility: the service object made from a service record
// and the program's callbacks, the service logger, and the service host that
// runs the program as a service (or, run interactively, in the console).
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/format.h"

namespace twk::platform {

struct ServiceRecord {
    std::string Name;
    std::string DisplayName;
    std::string Description;
    std::vector<std::string> Arguments;
    // Empty settings take the facility's defaults at install.
    std::string Executable;
    std::string UserName;
    std::string Password;
    std::vector<std::string> Dependencies;
    std::string WorkingDirectory;
    std::string ChRoot;
};

class Service;

// The program's side of the host's callbacks: Start, then at most once Stop.
class ServiceProgram {
public:
    virtual ~ServiceProgram() = default;
    virtual Result<> Start(Service& service) = 0;
    virtual Result<> Stop(Service& service) = 0;
};

// Information and error entries, plain or formatted. Each entry is written whole.
class ServiceLogger {
public:
    virtual ~ServiceLogger() = default;
    virtual Result<> info(std::string_view text) = 0;
    virtual Result<> error(std::string_view text) = 0;

    Result<> info(const twk::Error& failure) { return info(failure.text); }
    Result<> error(const twk::Error& failure) { return error(failure.text); }
    Result<> infof(std::string_view fmt, std::initializer_list<FormatArg> args) { return info(format(fmt, args)); }
    Result<> errorf(std::string_view fmt, std::initializer_list<FormatArg> args) { return error(format(fmt, args)); }
};

class Service {
public:
    // Fails only when the record has no name.
    static Result<std::unique_ptr<Service>> create(const ServiceRecord& record, ServiceProgram& program);

    // The display name when it is not empty, else the name.
    std::string String() const;
    const ServiceRecord& record() const { return record_; }
    ServiceProgram& program() { return program_; }

    // The console logger when the process runs interactively, else the event
    // log under the service's name. Obtained once; the same logger afterwards.
    Result<ServiceLogger*> Logger();

    // A service run connected to the service manager when the process does
    // not run interactively, else a console run until the first interrupt.
    Result<> Run();

private:
    Service(const ServiceRecord& record, ServiceProgram& program) : record_(record), program_(program) {}

    ServiceRecord record_;
    ServiceProgram& program_;
    std::unique_ptr<ServiceLogger> logger_;
};

// The interactive test, run once during start-up: on a failure the system's
// message text goes to standard error and the process ends with exit code 2.
void initService();
bool interactive();

}  // namespace twk::platform
