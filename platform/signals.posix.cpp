#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "signals.h"

namespace twk::platform {

namespace {

int pipeFds[2] = {-1, -1};
std::mutex registryMutex;
std::map<int, std::vector<OneSlot<int>*>> queues;
sigset_t registered;  // under registryMutex

// Not a signal number: tells the delivery thread that the registered set grew.
constexpr unsigned char refreshMask = 0;

// A signal blocked in every thread would never arrive, whatever its handler:
// the registering thread and the delivery thread, which lives as long as the
// process, let the registered ones through.
void unblockRegistered() {
    std::lock_guard lock(registryMutex);
    pthread_sigmask(SIG_UNBLOCK, &registered, nullptr);
}

// Only async-signal-safe work here: the number goes through the pipe.
void onSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void deliver() {
    for (;;) {
        unsigned char byte;
        const ssize_t n = ::read(pipeFds[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (byte == refreshMask) {
            unblockRegistered();
            continue;
        }
        std::lock_guard lock(registryMutex);
        for (OneSlot<int>* q : queues[byte]) q->offer(byte);
    }
}

}  // namespace

// A write to a closed pipe fails like any other write instead of ending the
// program; children are waited for, whatever was inherited.
void initSignals() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
    sa.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &sa, nullptr);
}

void notify(OneSlot<int>& queue, std::initializer_list<int> signals) {
    static std::once_flag started;
    static bool delivering = false;
    std::call_once(started, [] {
        sigemptyset(&registered);
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
        std::thread(deliver).detach();
        delivering = true;
    });
    // Without the pipe a handler could deliver nothing: the signals keep their handling.
    if (!delivering) return;
    {
        std::lock_guard lock(registryMutex);
        for (const int s : signals) {
            queues[s].push_back(&queue);
            sigaddset(&registered, s);
            struct sigaction sa{};
            sa.sa_handler = onSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            sigaction(s, &sa, nullptr);
        }
    }
    unblockRegistered();
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &refreshMask, 1);
}

}  // namespace twk::platform
