#include <windows.h>

#include <thread>

#include "tasks.h"

namespace twk::platform {

void startTask(std::function<void()> task) {
    std::thread([task = std::move(task)] {
        task();
        awaitProcessEnd();
    }).detach();
}

// Wine ends a process by signalling each of its threads that it still counts
// as running; a thread that is by then in the last steps of its own end takes
// that signal without what its handling needs, and the whole process dies of a
// segmentation fault. A thread that waits in the system is ended cleanly.
void awaitProcessEnd() {
    for (;;) Sleep(INFINITE);
}

}  // namespace twk::platform
