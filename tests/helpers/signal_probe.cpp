// Test helper: the signal facility in a process of its own.
//   signal_probe bare        installs the handling and waits: a signal ends it
//   signal_probe registered  registers for 2 and 15, prints the first signal, ends with 0
// It prints "ready" once the handling is in place.
#include <chrono>
#include <string>
#include <thread>

#include "platform/args.h"
#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    twk::platform::initSignals();
    const std::vector<std::string> args = twk::platform::argumentVector(argc, argv);
    const bool registered = args.size() > 1 && args[1] == "registered";
    static twk::OneSlot<int> signals;
    if (registered) twk::platform::notify(signals, {twk::platform::signalInterrupt, twk::platform::signalTerminate});
    twk::platform::writeOut("ready\n");
    if (!registered) {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return 1;
    }
    twk::platform::writeOut("signal " + std::to_string(signals.take()) + "\n");
    return 0;
}
