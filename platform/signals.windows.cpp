#include <windows.h>

#include <mutex>
#include <vector>

#include "signals.h"

namespace twk::platform {

namespace {

std::mutex registryMutex;
std::vector<OneSlot<int>*> interruptQueues;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    std::lock_guard lock(registryMutex);
    if (interruptQueues.empty()) ExitProcess(2);
    for (OneSlot<int>* q : interruptQueues) q->offer(signalInterrupt);
    return TRUE;
}

}  // namespace

void initSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void notify(OneSlot<int>& queue, std::initializer_list<int> signals) {
    std::lock_guard lock(registryMutex);
    for (const int s : signals)
        if (s == signalInterrupt) interruptQueues.push_back(&queue);
}

}  // namespace twk::platform
