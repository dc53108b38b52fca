/*
 * Windows implementation of the control system: it connects to the local service control manager
 * with full access, and wraps the manager and each opened or created service in objects that own
 * their handle and close it when destroyed. A failed system call becomes a failure carrying the
 * message for GetLastError, through lastFailure. programPath asks the loader for the running
 * program's file name.
 */
#include <windows.h>

#include <vector>

#include "service_control_system.h"
#include "sysmsg.h"
#include "wide.windows.h"

namespace twk::platform {

namespace {

class WindowsService : public OpenedService {
public:
    explicit WindowsService(SC_HANDLE handle) : handle_(handle) {}
    ~WindowsService() override { CloseServiceHandle(handle_); }
    // Copying is deleted so that the handle is closed exactly once, by its one owner.
    WindowsService(const WindowsService&) = delete;
    WindowsService& operator=(const WindowsService&) = delete;

    Result<> setDescription(const std::string& description) override {
        std::wstring text = wide(description);
        // The description structure points into text, which has to stay alive until
        // ChangeServiceConfig2W returns.
        SERVICE_DESCRIPTIONW info{text.data()};
        if (!ChangeServiceConfig2W(handle_, SERVICE_CONFIG_DESCRIPTION, &info)) return lastFailure();
        return {};
    }

    Result<> remove() override {
        if (!DeleteService(handle_)) return lastFailure();
        return {};
    }

    Result<> start() override {
        if (!StartServiceW(handle_, 0, nullptr)) return lastFailure();
        return {};
    }

    Result<std::uint32_t> stop() override {
        SERVICE_STATUS status{};
        if (!ControlService(handle_, SERVICE_CONTROL_STOP, &status)) return lastFailure();
        // This is the state the manager reported when it took the control, for example StopPending
        // (3) when the service has not finished stopping yet.
        return status.dwCurrentState;
    }

    Result<std::uint32_t> queryState() override {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(handle_, &status)) return lastFailure();
        return status.dwCurrentState;
    }

private:
    SC_HANDLE handle_;
};

Result<std::unique_ptr<OpenedService>> opened(SC_HANDLE handle) {
    // This must run straight after OpenServiceW or CreateServiceW, before any other system call
    // can overwrite the last error it reports.
    if (handle == nullptr) return lastFailure();
    return std::unique_ptr<OpenedService>(std::make_unique<WindowsService>(handle));
}

class WindowsManager : public ServiceManagerConnection {
public:
    explicit WindowsManager(SC_HANDLE handle) : handle_(handle) {}
    ~WindowsManager() override { CloseServiceHandle(handle_); }
    WindowsManager(const WindowsManager&) = delete;
    WindowsManager& operator=(const WindowsManager&) = delete;

    Result<std::unique_ptr<OpenedService>> open(const std::string& name) override {
        // The temporary from wide(name) lives until the end of the full expression, so c_str stays
        // valid through the call.
        return opened(OpenServiceW(handle_, wide(name).c_str(), SERVICE_ALL_ACCESS));
    }

    Result<std::unique_ptr<OpenedService>> create(const ServiceSettings& s) override {
        return opened(CreateServiceW(handle_, wide(s.name).c_str(), wide(s.displayName).c_str(), SERVICE_ALL_ACCESS,
                                     s.serviceType, s.startType, s.errorControl, wide(s.binaryPath).c_str(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr));
    }

private:
    SC_HANDLE handle_;
};

class WindowsControl : public ControlSystem {
public:
    Result<std::string> programPath() override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            // A null module means the program's own file. When the buffer is too small the name is
            // cut short and n equals the buffer size. For example, a 300-character path in a
            // 260-slot buffer returns 260; the buffer grows to 520, and the next call returns 300.
            const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) return lastFailure();
            if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
            buffer.resize(buffer.size() * 2);  // cut short: try again with room
        }
    }

    Result<std::unique_ptr<ServiceManagerConnection>> connect() override {
        // Null machine and database names mean the active service database of the local computer.
        const SC_HANDLE handle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (handle == nullptr) return lastFailure();
        return std::unique_ptr<ServiceManagerConnection>(std::make_unique<WindowsManager>(handle));
    }

    Result<std::unique_ptr<RegistryKey>> openKey(const std::string& path, std::uint32_t access) override {
        return openLocalMachineKey(path, access);
    }
};

}  // namespace

std::unique_ptr<ControlSystem> systemControl() { return std::make_unique<WindowsControl>(); }

}  // namespace twk::platform
