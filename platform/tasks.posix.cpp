#include <unistd.h>

#include <thread>

#include "tasks.h"

namespace twk::platform {

// The process ends through _exit, which no ending thread can disturb.
void startTask(std::function<void()> task) { std::thread(std::move(task)).detach(); }

void awaitProcessEnd() {
    for (;;) pause();
}

}  // namespace twk::platform
