// Test builds only: the token's answer is "started as a service", so that
// the service run can be exercised under Wine, whose tokens always hold the
// interactive group. Never linked into a shipped program.
#include "service_host.h"

namespace twk::platform {

Result<bool> runsInteractively() { return false; }

}  // namespace twk::platform
