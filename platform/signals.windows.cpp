// One console control handler for the whole process, installed first and
// never removed. It runs on a thread the system makes for each event.
#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

#include "signals.h"

namespace twk::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, OneSlot<int>*>> entries;  // signal, queue; never removed
};

Registry& registry() {
    static Registry r;
    return r;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the system's default: end at once
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    bool registered = false;
    for (const auto& [sig, queue] : r.entries) {
        if (sig != signalInterrupt) continue;
        registered = true;
        queue->offer(sig);
    }
    if (!registered) ExitProcess(2);
    return TRUE;
}

}  // namespace

void initSignals() {
    registry();
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void notify(OneSlot<int>& queue, std::initializer_list<int> signals) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const int sig : signals) r.entries.emplace_back(sig, &queue);
}

}  // namespace twk::platform
