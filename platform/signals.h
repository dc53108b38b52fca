// Signal registration: signal 2 (interrupt; on Windows Ctrl+C and Ctrl+Break)
// and, on Linux, 15 (termination).
#pragma once
#include <initializer_list>

#include "support/one_slot.h"

namespace twk::platform {

inline constexpr int signalInterrupt = 2;
inline constexpr int signalTerminate = 15;

// Installs the process-wide handling; the first thing a program does. On
// Windows: the console control handler, never removed. While nothing is
// registered for signal 2, a Ctrl+C or Ctrl+Break ends the process at once
// with exit status 2; every other console event is left to the system. On
// Linux: a broken pipe no longer ends the process (the write fails), and
// children are waited for even when SIGCHLD was inherited as ignored.
void initSignals();

// From now on each arrival of one of the signals is offered to the queue
// without waiting (dropped when the slot is full), and no longer ends the
// process. Any number of queues may be registered. On Windows only the first
// Ctrl+C or Ctrl+Break arrives; every receiver of ours takes only the first.
void notify(OneSlot<int>& queue, std::initializer_list<int> signals);

}  // namespace twk::platform
