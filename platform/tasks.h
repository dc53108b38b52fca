// Tasks: functions that run on threads of their own; and a wait for the end
// of the process, for a thread that must not end by itself.
#pragma once
#include <functional>

namespace twk::platform {

// Runs the task on a thread of its own and returns at once. On Windows the
// thread does not end when the task returns: it waits for the end of the
// process (see awaitProcessEnd).
void startTask(std::function<void()> task);

// Waits for the end of the process; the calling thread never ends by itself.
// On Windows under Wine a process that ends while one of its threads is
// itself ending can crash, so every thread of ours ends with the process.
[[noreturn]] void awaitProcessEnd();

}  // namespace twk::platform
