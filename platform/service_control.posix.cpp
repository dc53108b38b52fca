// The development build has no service manager: every operation fails.
#include "service_control_system.h"

namespace twk::platform {

namespace {

const char* const unsupported = "not supported on this system";

class NoControlSystem : public ControlSystem {
public:
    Result<std::string> programPath() override { return fail(unsupported); }
    Result<std::unique_ptr<ServiceManagerConnection>> connect() override { return fail(unsupported); }
    // Registry access is not refused here: it goes to openLocalMachineKey as on Windows. Only the
    // program path and the service manager connection fail.
    Result<std::unique_ptr<RegistryKey>> openKey(const std::string& path, std::uint32_t access) override {
        return openLocalMachineKey(path, access);
    }
};

}  // namespace

// The control operation gets this object, so any step that needs programPath or connect fails with
// the unsupported text.
std::unique_ptr<ControlSystem> systemControl() { return std::make_unique<NoControlSystem>(); }

}  // namespace twk::platform
