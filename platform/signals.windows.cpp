#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "console.h"
#include "signals.h"
#include "tasks.h"

namespace twk::platform {

namespace {

std::mutex registryMutex;
std::vector<OneSlot<int>*> interruptQueues;
std::atomic<bool> anyRegistered{false};
HANDLE interrupts = nullptr;  // a semaphore: one count per Ctrl+C or Ctrl+Break

// Runs on a thread that the system creates for each event. It touches no lock
// or condition variable of the thread library: it only counts the interrupt
// for the delivery thread, or ends the process. The thread then waits for the
// end of the process rather than end by itself (see awaitProcessEnd); the
// system's later events wait behind it.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (!anyRegistered.load()) exitProcess(2);
    ReleaseSemaphore(interrupts, 1, nullptr);
    awaitProcessEnd();
}

// Our own thread: offers each counted interrupt to every registered queue.
void deliver() {
    for (;;) {
        if (WaitForSingleObject(interrupts, INFINITE) != WAIT_OBJECT_0) return;
        std::lock_guard lock(registryMutex);
        for (OneSlot<int>* q : interruptQueues) q->offer(signalInterrupt);
    }
}

}  // namespace

void initSignals() {
    interrupts = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void notify(OneSlot<int>& queue, std::initializer_list<int> signals) {
    bool interrupt = false;
    for (const int s : signals) interrupt = interrupt || s == signalInterrupt;
    // Without the semaphore nothing could be delivered: the interrupt keeps ending the process.
    if (!interrupt || interrupts == nullptr) return;
    static std::once_flag started;
    std::call_once(started, [] { startTask(deliver); });
    std::lock_guard lock(registryMutex);
    interruptQueues.push_back(&queue);
    anyRegistered.store(true);
}

}  // namespace twk::platform
