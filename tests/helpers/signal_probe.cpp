// Test helper: installs the program-wide signal handling as the programs do,
// says "ready", and waits. With the argument "register" it registers a queue
// for the interrupt first and ends with exit code 0 when one arrives, the way
// the programs end.
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    twk::platform::initSignals();
    twk::OneSlot<int> queue;
    const bool registered = argc > 1 && std::string_view(argv[1]) == "register";
    if (registered) twk::platform::notify(queue, {twk::platform::signalInterrupt});
    twk::platform::writeOut("ready\n");
    if (registered) {
        queue.take();
        twk::platform::exitProcess(0);
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 3;
}
