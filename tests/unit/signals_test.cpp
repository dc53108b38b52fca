// Signal delivery on Linux: real signals through the handlers, the pipe and
// the delivery thread (also run under the thread sanitizer).
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace twk::platform {
namespace {

using namespace std::chrono_literals;

// take() with a deadline: a lost signal fails the test instead of hanging it.
int takeWithin(OneSlot<int>& q, std::chrono::seconds deadline = 10s) {
    auto taken = std::async(std::launch::async, [&] { return q.take(); });
    if (taken.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "no signal delivered";
        q.offer(-1);
    }
    return taken.get();
}

// Registered queues live as long as the process.
OneSlot<int> both;
OneSlot<int> interruptOnly;
OneSlot<int> full;

TEST(Signals, EachArrivalIsOfferedToEveryQueueRegisteredForIt) {
    notify(both, {signalInterrupt, signalTerminate});
    notify(interruptOnly, {signalInterrupt});

    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);  // caught: the test process goes on
    EXPECT_EQ(takeWithin(both), signalInterrupt);
    EXPECT_EQ(takeWithin(interruptOnly), signalInterrupt);

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_EQ(takeWithin(both), signalTerminate);
    EXPECT_TRUE(interruptOnly.offer(0)) << "SIGTERM reached a queue registered only for SIGINT";
    EXPECT_EQ(interruptOnly.take(), 0);
}

TEST(Signals, AFullQueueDropsTheArrivalWithoutHoldingUpTheOthers) {
    notify(full, {SIGUSR1});
    notify(both, {SIGUSR1});
    ASSERT_TRUE(full.offer(0));
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    EXPECT_EQ(takeWithin(both), SIGUSR1);  // one pass offers to every queue
    EXPECT_EQ(full.take(), 0);
    EXPECT_TRUE(full.offer(1)) << "the dropped arrival landed later";
}

}  // namespace
}  // namespace twk::platform
