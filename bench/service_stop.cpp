// Stop latency under the service manager (not a test): registers the test
// build of the service program in the installation given, then times, over
// several rounds, ControlService's stop until the stopped state, and for
// comparison the forced end of a plain process.
//   service_stop.exe <program in the installation> <fake perl.exe> <rounds>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/args.h"
#include "platform/wide.windows.h"

namespace {

using Clock = std::chrono::steady_clock;
const wchar_t* const serviceName = L"TidewickQuelda4-perl";

DWORD state(SC_HANDLE service) {
    SERVICE_STATUS s{};
    return QueryServiceStatus(service, &s) ? s.dwCurrentState : 0;
}

bool waitFor(SC_HANDLE service, DWORD wanted) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (state(service) != wanted)
        if (Clock::now() > until) return false;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = twk::platform::argumentVector(argc, argv);
    if (args.size() != 4) return 2;
    const int rounds = std::stoi(args[3]);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return 1;
    if (SC_HANDLE old = OpenServiceW(manager, serviceName, SERVICE_ALL_ACCESS)) {
        DeleteService(old);
        CloseServiceHandle(old);
    }
    const std::wstring path = L"\"" + twk::platform::wide(args[1]) + L"\"";
    SC_HANDLE service = CreateServiceW(manager, serviceName, serviceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    if (service == nullptr) return 1;

    std::vector<double> stops, plain;
    for (int r = 0; r < rounds; ++r) {
        if (!StartServiceW(service, 0, nullptr) || !waitFor(service, SERVICE_RUNNING)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // perl runs by then
        SERVICE_STATUS s{};
        const auto asked = Clock::now();
        ControlService(service, SERVICE_CONTROL_STOP, &s);
        if (!waitFor(service, SERVICE_STOPPED)) break;
        stops.push_back(ms(Clock::now() - asked));

        // The platform's own: a process created, then ended and waited for.
        std::wstring cmd = L"perl";
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        const std::wstring perl = twk::platform::wide(args[2]);
        const auto started = Clock::now();
        if (CreateProcessW(perl.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, INFINITE);
            plain.push_back(ms(Clock::now() - started));
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (stops.empty() || plain.empty()) return 1;
    std::printf("Service under Wine's service manager, ControlService stop to stopped, median of %zu:\n", stops.size());
    std::printf("  twkservice4 %8.1f ms   a process created, ended and waited for %8.1f ms   difference %+.1f ms\n",
                median(stops), median(plain), median(stops) - median(plain));
    return 0;
}
