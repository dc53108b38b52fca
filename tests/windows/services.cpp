/*
 * Test helpers that reach services through the Windows service manager. Each helper opens its own
 * manager and service handles as ScHandle objects, which close them on scope exit. status and
 * waitForState poll the state the manager reports. removeService stops a service, ends its process
 * when it will not stop, deletes it and its event-log source key, then polls until the name is no
 * longer registered.
 */
#include "services.h"

#include <gtest/gtest.h>

#include <thread>

namespace twk::test {

const std::wstring applicationKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

std::wstring widen(const std::string& s) {
    // UTF-8 yields at most one wide character per byte, so this size always suffices; the string
    // is then cut to the count converted, or to empty when conversion fails and returns 0.
    std::wstring w(s.size(), L'\0');
    w.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()))));
    return w;
}

std::string narrow(const std::wstring& w) {
    // Three bytes per UTF-16 unit covers every character, a surrogate pair taking four bytes for
    // two units; the result is trimmed to the bytes written.
    std::string s(w.size() * 3, '\0');
    s.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(),
                                                          static_cast<int>(s.size()), nullptr, nullptr)));
    return s;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

ScHandle manager() { return ScHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

bool registered(const std::string& name) {
    const ScHandle m = manager();
    const ScHandle s(OpenServiceW(m.h, widen(name).c_str(), SERVICE_QUERY_STATUS));
    return s.h != nullptr;
}

SERVICE_STATUS_PROCESS status(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    // Failure is not checked: the zeroed struct then reports state 0 and process id 0.
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed);
    return s;
}

bool waitForState(SC_HANDLE service, DWORD state, std::chrono::milliseconds deadline) {
    return waitFor([&] { return status(service).dwCurrentState == state; }, deadline);
}

void endProcess(DWORD pid) {
    // Id 0 comes from a stopped service or a failed query, so there is no process to end.
    if (pid == 0) return;
    const HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (p == nullptr) return;
    TerminateProcess(p, 1);
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
}

void removeService(const std::string& name) {
    {
        const ScHandle m = manager();
        const ScHandle s(OpenServiceW(m.h, widen(name).c_str(), SERVICE_ALL_ACCESS));
        if (s.h != nullptr) {
            // Wine keeps a service whose process was ended in the state it last reported.
            SERVICE_STATUS ignored;
            const bool accepted = ControlService(s.h, SERVICE_CONTROL_STOP, &ignored);
            if (!accepted || !waitForState(s.h, SERVICE_STOPPED, 5s)) endProcess(status(s.h).dwProcessId);
            DeleteService(s.h);
        }
    }
    // The event-log source key is deleted even when no service was found, which clears what an
    // earlier run left.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (applicationKey + L"\\" + widen(name)).c_str());
    EXPECT_TRUE(waitFor([&] { return !registered(name); }, 10s)) << name << " still registered";
}

}  // namespace twk::test
