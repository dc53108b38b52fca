// The development build's service facility offers only the console run.
#include "service_host.h"

namespace twk::platform {

std::unique_ptr<ServiceManager> systemServiceManager() { return nullptr; }

Result<std::unique_ptr<ServiceLogger>> openEventLog(const std::string&) {
    return std::unexpected(Error{"not supported on this system"});
}

}  // namespace twk::platform
