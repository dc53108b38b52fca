// The development build has no registry.
#include "registry.h"

namespace twk::platform {

Result<std::unique_ptr<RegistryKey>> openLocalMachineKey(const std::string&, std::uint32_t) {
    return fail("not supported on this system");
}

}  // namespace twk::platform
