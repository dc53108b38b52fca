// An interrupt while nothing is registered for it ends the program at once:
// on Windows with exit status 2, on Linux by the signal itself.
#include <signal.h>

#include <gtest/gtest.h>

#include "target.h"

namespace twk::test {
namespace {

TEST(Interrupt, WithNothingRegisteredEndsTheProgram) {
    const Target target = targetFromEnvironment();
    Process p(target.launchDirect({}));
    ASSERT_TRUE(p.waitForOut("ready\n"));
    p.signal(SIGINT);
    const Outcome o = p.wait(20s);
    if (target.windows) {
        EXPECT_EQ(o.exitCode, 2);
    } else {
        EXPECT_EQ(o.signal, SIGINT);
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
