// An interrupt while nothing is registered for it ends the program at once:
// on Windows with exit status 2, on Linux by the signal itself.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "target.h"

namespace twk::test {
namespace {

// Repeated: the end must never hang on another thread's state.
TEST(Interrupt, WithNothingRegisteredEndsTheProgramEveryTime) {
    const Target target = targetFromEnvironment();
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Process p(target.launchDirect({}));
        ASSERT_TRUE(p.waitForOut("ready\n"));
        p.signal(SIGINT);
        const Outcome o = p.wait(20s);
        if (target.windows) {
            ASSERT_EQ(o.exitCode, 2);
        } else {
            ASSERT_EQ(o.signal, SIGINT);
        }
    }
}

TEST(Interrupt, ARegisteredQueueReceivesIt) {
    const Target target = targetFromEnvironment();
    Process p(target.launchDirect({"register"}));
    ASSERT_TRUE(p.waitForOut("ready\n"));
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(20s).exitCode, 0);
}

}  // namespace
}  // namespace twk::test
