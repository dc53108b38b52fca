// Test helper (Windows): a service named TidewickQuelda4-perl that accepts
// the stop control but never reports stopped, so that a stop waits out its
// limit. It ends by itself after two minutes, should a test leave it behind.
#include <windows.h>

namespace {

wchar_t name[] = L"TidewickQuelda4-perl";
SERVICE_STATUS_HANDLE handle = nullptr;
HANDLE never = nullptr;

void report(DWORD state, DWORD accepted) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = accepted;
    SetServiceStatus(handle, &s);
}

DWORD WINAPI onControl(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP) report(SERVICE_STOP_PENDING, 0);
    return NO_ERROR;
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    handle = RegisterServiceCtrlHandlerExW(name, onControl, nullptr);
    if (handle == nullptr) return;
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
    WaitForSingleObject(never, 120000);
    report(SERVICE_STOPPED, 0);
}

}  // namespace

int main() {
    never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
