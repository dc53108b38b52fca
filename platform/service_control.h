// The service facility's control operation: install, uninstall, start, stop
// or restart a service object's service in the system's service manager.
#pragma once
#include <string_view>

#include "service.h"

namespace twk::platform {

// The action is one of "install", "uninstall", "start", "stop" and "restart".
// It has ended when this returns; a failure reads "Failed to <action>
// <service>: <reason>".
Result<> Control(const Service& service, std::string_view action);

}  // namespace twk::platform
