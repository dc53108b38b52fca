// Without a service manager every run is a console run.
#include "service_host.h"

namespace twk::platform {

Result<bool> runsInteractively() { return true; }

}  // namespace twk::platform
