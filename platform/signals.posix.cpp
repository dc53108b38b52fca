// Handlers only write the signal number to a pipe; one thread reads it and
// offers the number to the registered queues. Nothing is blocked, so a child
// starts with nothing blocked, and exec resets caught signals to default.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "signals.h"

namespace twk::platform {

namespace {

int pipeEnds[2] = {-1, -1};

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, OneSlot<int>*>> entries;  // signal, queue; never removed
    std::vector<int> caught;
};

Registry& registry() {
    static Registry r;
    return r;
}

void onSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe drops the signal; the handler never waits.
    if (::write(pipeEnds[1], &byte, 1) < 0) {
    }
    errno = saved;
}

void deliver() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(pipeEnds[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [sig, queue] : r.entries)
            if (sig == byte) queue->offer(sig);
    }
}

bool startDelivery() {
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    ::fcntl(pipeEnds[1], F_SETFL, ::fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
    std::thread(deliver).detach();
    return true;
}

}  // namespace

void initSignals() {}

void notify(OneSlot<int>& queue, std::initializer_list<int> signals) {
    static const bool running = startDelivery();
    if (!running) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const int sig : signals) {
        r.entries.emplace_back(sig, &queue);
        bool caught = false;
        for (const int c : r.caught) caught = caught || c == sig;
        if (caught) continue;
        struct sigaction sa{};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // Also replaces an inherited "ignored".
        if (::sigaction(sig, &sa, nullptr) == 0) r.caught.push_back(sig);
    }
}

}  // namespace twk::platform
