// Test helpers (Windows): the service manager's view of a service, and the
// removal of a service with its event-log source.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace twk::test {

using namespace std::chrono_literals;

std::wstring widen(const std::string& s);
std::string narrow(const std::wstring& w);

// Polls until `done` holds; false at the deadline.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline);

struct ScHandle {
    SC_HANDLE h;
    explicit ScHandle(SC_HANDLE handle) : h(handle) {}
    ~ScHandle() {
        if (h != nullptr) CloseServiceHandle(h);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
};

ScHandle manager();
bool registered(const std::string& name);
SERVICE_STATUS_PROCESS status(SC_HANDLE service);
bool waitForState(SC_HANDLE service, DWORD state, std::chrono::milliseconds deadline = 20s);
void endProcess(DWORD pid);

extern const std::wstring applicationKey;  // where event-log sources are registered

// Stops the service (ending its process by its id when it does not stop),
// deletes it and its event-log source, and waits until it is gone. Also
// clears what a killed earlier run left behind.
void removeService(const std::string& name);

}  // namespace twk::test
