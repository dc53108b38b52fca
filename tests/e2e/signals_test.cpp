// The signal facility in a real process: natively, and for Windows a SIGINT
// to the Wine process, which Wine turns into a Ctrl+C.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "target.h"

namespace twk::test {
namespace {

class Signals : public testing::Test {
protected:
    Target target = targetFromEnvironment();
};

TEST_F(Signals, AnInterruptBeforeTheRegistrationEndsTheProcess) {
    Process p(target.launchDirect(std::getenv("TWK_PROGRAM"), {"bare"}));
    ASSERT_TRUE(p.waitForOut("ready\n"));
    p.signal(SIGINT);
    const Outcome o = p.wait(10s);
    if (target.windows) {
        EXPECT_EQ(o.exitCode, 2);  // Ctrl+C with nothing registered
    } else {
        EXPECT_EQ(o.signal, SIGINT);
    }
    EXPECT_EQ(o.out, "ready\n");
}

TEST_F(Signals, ARegisteredSignalReachesTheQueue) {
    const std::vector<int> sent = target.windows ? std::vector<int>{SIGINT} : std::vector<int>{SIGINT, SIGTERM};
    for (const int sig : sent) {
        SCOPED_TRACE(sig);
        Process p(target.launchDirect(std::getenv("TWK_PROGRAM"), {"registered"}));
        ASSERT_TRUE(p.waitForOut("ready\n"));
        p.signal(sig);
        const Outcome o = p.wait(10s);
        EXPECT_EQ(o.out, "ready\nsignal " + std::to_string(sig) + "\n");
        EXPECT_EQ(o.exitCode, 0);
    }
}

}  // namespace
}  // namespace twk::test
