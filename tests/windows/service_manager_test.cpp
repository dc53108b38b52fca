// The service program under Wine's real service manager: registered, started,
// interrogated and stopped, then removed again. The program under test is the
// test build whose interactive test answers "service".
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const wchar_t* const serviceName = L"TidewickQuelda4-perl";

std::wstring windowsPath(const char* unixPath) {
    std::wstring out = L"Z:";
    for (const char* c = unixPath; *c != '\0'; ++c) out += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return out;
}

struct Handle {
    SC_HANDLE h = nullptr;
    ~Handle() {
        if (h != nullptr) CloseServiceHandle(h);
    }
};

// Removes the service whatever the test's outcome.
struct Registration {
    SC_HANDLE service;
    ~Registration() {
        SERVICE_STATUS s;
        ControlService(service, SERVICE_CONTROL_STOP, &s);
        DeleteService(service);
    }
};

SERVICE_STATUS_PROCESS query(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed));
    return s;
}

// Waits for the state the service manager reports, with a deadline.
bool waitForState(SC_HANDLE service, DWORD state, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (query(service).dwCurrentState != state) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ServiceManager, StartInterrogateStop) {
    const char* program = std::getenv("TWK_PROGRAM_AS_SERVICE");
    ASSERT_NE(program, nullptr);
    Handle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    ASSERT_NE(manager.h, nullptr);
    if (Handle old{OpenServiceW(manager.h, serviceName, SERVICE_ALL_ACCESS)}; old.h != nullptr) DeleteService(old.h);

    const std::wstring path = L"\"" + windowsPath(program) + L"\"";
    Handle service{CreateServiceW(manager.h, serviceName, serviceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr)};
    ASSERT_NE(service.h, nullptr) << GetLastError();
    Registration registration{service.h};

    ASSERT_TRUE(StartServiceW(service.h, 0, nullptr)) << GetLastError();
    ASSERT_TRUE(waitForState(service.h, SERVICE_RUNNING, std::chrono::seconds(20)));
    const SERVICE_STATUS_PROCESS running = query(service.h);
    EXPECT_EQ(running.dwServiceType, DWORD{SERVICE_WIN32_OWN_PROCESS});
    EXPECT_EQ(running.dwControlsAccepted, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});
    EXPECT_EQ(running.dwWin32ExitCode, 0u);

    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.dwProcessId);
    ASSERT_NE(process, nullptr);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.h, SERVICE_CONTROL_INTERROGATE, &status)) << GetLastError();
    EXPECT_EQ(query(service.h).dwCurrentState, DWORD{SERVICE_RUNNING});

    ASSERT_TRUE(ControlService(service.h, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(waitForState(service.h, SERVICE_STOPPED, std::chrono::seconds(20)));
    const SERVICE_STATUS_PROCESS stopped = query(service.h);
    EXPECT_EQ(stopped.dwWin32ExitCode, 0u);
    EXPECT_EQ(stopped.dwServiceSpecificExitCode, 0u);

    // The process ends once it has reported stopped.
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    DWORD code = 259;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
}

}  // namespace
