/*
 * Connects the service host to the Windows service control manager. dispatch stores the name and
 * the host's serve function, then blocks in the control dispatcher, which runs serviceMain on its
 * own thread; serviceMain registers onControl and runs serve. Controls reach serve through a
 * queue: onControl appends under the mutex and nextControl waits for the next one. openEventLog
 * gives a logger that writes each entry to a registered event source.
 */
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "service_host.h"
#include "sysmsg.h"
#include "tasks.h"
#include "wide.windows.h"

namespace twk::platform {

namespace {

// The dispatcher calls back without context: one service per process.
class WindowsServiceManager;
WindowsServiceManager* current = nullptr;

class WindowsServiceManager : public ServiceManager {
public:
    Result<> dispatch(const std::string& name, const std::function<void()>& serve) override {
        name_ = wide(name);
        // Only the address is kept: dispatch blocks until the dispatcher returns, so the caller's
        // function outlives its use.
        serve_ = &serve;
        current = this;
        SERVICE_TABLE_ENTRYW table[] = {{name_.data(), serviceMain}, {nullptr, nullptr}};
        const BOOL connected = StartServiceCtrlDispatcherW(table);
        if (!connected) return lastFailure();
        // A failed handler registration in serviceMain is returned from here; otherwise
        // registration_ keeps its default success.
        return registration_;
    }

    void report(const ServiceStatus& status) override {
        SERVICE_STATUS s{};
        s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        s.dwCurrentState = status.state;
        s.dwControlsAccepted = status.controlsAccepted;
        s.dwWin32ExitCode = status.win32ExitCode;
        s.dwServiceSpecificExitCode = status.serviceSpecificExitCode;
        // No progress checkpoint or wait hint is ever reported.
        s.dwCheckPoint = 0;
        s.dwWaitHint = 0;
        SetServiceStatus(handle_, &s);
    }

    std::uint32_t nextControl() override {
        std::unique_lock lock(mutex_);
        // Blocks until onControl has queued a control; controls are taken in arrival order.
        arrived_.wait(lock, [this] { return !controls_.empty(); });
        const std::uint32_t control = controls_.front();
        controls_.pop_front();
        return control;
    }

private:
    static void WINAPI serviceMain(DWORD, LPWSTR*) {
        WindowsServiceManager& self = *current;
        // report uses this handle, so it is set before serve runs.
        self.handle_ = RegisterServiceCtrlHandlerW(self.name_.c_str(), onControl);
        if (self.handle_ == nullptr) {
            self.registration_ = lastFailure();
            return;
        }
        (*self.serve_)();
        awaitProcessEnd();  // stopped is reported: the dispatcher returns, and the process ends
    }

    // Runs on the dispatcher's thread: hands the request over and returns at once.
    static void WINAPI onControl(DWORD control) {
        WindowsServiceManager& self = *current;
        std::lock_guard lock(self.mutex_);
        self.controls_.push_back(control);
        self.arrived_.notify_one();
    }

    std::wstring name_;
    const std::function<void()>* serve_ = nullptr;
    SERVICE_STATUS_HANDLE handle_ = nullptr;
    Result<> registration_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::uint32_t> controls_;
};

}  // namespace

std::unique_ptr<ServiceManager> systemServiceManager() { return std::make_unique<WindowsServiceManager>(); }

Result<std::unique_ptr<ServiceLogger>> openEventLog(const std::string& source) {
    const HANDLE h = RegisterEventSourceW(nullptr, wide(source).c_str());
    if (h == nullptr) return lastFailure();
    // The source stays open until the process ends.
    return std::make_unique<EventLogLogger>([h](EventType type, std::uint32_t id, std::string_view text) -> Result<> {
        const std::wstring s = wide(text);
        LPCWSTR strings[] = {s.c_str()};
        // Each entry goes out as one insertion string with the caller's type and id.
        if (!ReportEventW(h, type, 0, id, nullptr, 1, 0, strings, nullptr)) return lastFailure();
        return {};
    });
}

}  // namespace twk::platform
