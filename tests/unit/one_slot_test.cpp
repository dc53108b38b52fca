/*
 * Tests OneSlot, a single-value slot: offer puts a value in without waiting and is refused when
 * the slot is full, post waits for the slot to be free, and take waits for a value. Threads stand
 * in for producers and consumers, and an atomic flag polled by becomesTrue shows whether a
 * blocking call has returned. Each test first makes a Deadline, whose watcher thread ends the
 * whole program if the test has not finished in time, so a hang becomes a reported failure.
 */
#include "support/one_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace twk {
namespace {

using namespace std::chrono_literals;

// Ends the test program with a message when the test is still running at the
// deadline: a value lost by post or take would leave take waiting for ever.
class Deadline {
public:
    explicit Deadline(std::chrono::seconds limit = 10s)
        : watcher_([this, limit] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
              const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
              std::fprintf(stderr, "%s.%s: still waiting after %lld s: a value lost or a wait never woken\n",
                           test->test_suite_name(), test->name(), static_cast<long long>(limit.count()));
              std::fflush(stderr);
              // _Exit skips destructors and atexit handlers, which would otherwise block on the
              // stuck threads.
              std::_Exit(1);
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        // Joining keeps the watcher from using the mutex or the condition variable after they are
        // destroyed.
        watcher_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Declared last because members are built in declaration order: the mutex, the condition
    // variable and done_ must exist before the thread starts.
    std::thread watcher_;
};

// Waits until the flag is set; false at the deadline.
bool becomesTrue(const std::atomic<bool>& flag, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!flag) {
        // Polls every millisecond, so it can return up to about a millisecond past the deadline.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(OneSlot, OfferDropsWhenFull) {
    const Deadline deadline;
    OneSlot<int> q;
    EXPECT_TRUE(q.offer(1));
    EXPECT_FALSE(q.offer(2));
    EXPECT_EQ(q.take(), 1);
    EXPECT_TRUE(q.offer(3));
    EXPECT_EQ(q.take(), 3);
}

TEST(OneSlot, PostWaitsForTheSlotToBeFreed) {
    const Deadline deadline;
    OneSlot<int> q;
    q.post(1);
    std::atomic<bool> second{false};
    std::thread poster([&] {
        q.post(2);
        // Set only after the second post returns, which it can do only once the main thread has
        // taken the first value.
        second = true;
    });
    // A post that did not wait would be over well within this time.
    EXPECT_FALSE(becomesTrue(second, 200ms)) << "post returned while the slot was full";
    EXPECT_EQ(q.take(), 1);
    EXPECT_TRUE(becomesTrue(second, 5s)) << "post still waits after the slot was freed";
    EXPECT_EQ(q.take(), 2);
    poster.join();
}

TEST(OneSlot, TakeWaitsForAValue) {
    const Deadline deadline;
    OneSlot<int> q;
    std::atomic<bool> taken{false};
    int value = 0;
    std::thread taker([&] {
        value = q.take();
        taken = true;
    });
    EXPECT_FALSE(becomesTrue(taken, 200ms)) << "take returned from the empty slot";
    q.post(7);
    EXPECT_TRUE(becomesTrue(taken, 5s)) << "take still waits after a post";
    taker.join();
    EXPECT_EQ(value, 7);
}

TEST(OneSlot, ManyPostersAndTakersLoseNothing) {
    const Deadline deadline;
    OneSlot<int> q;
    constexpr int perThread = 2000;
    constexpr int threads = 4;
    std::vector<std::thread> posters;
    std::vector<std::thread> takers;
    std::atomic<long> sum{0};
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&] {
            for (int i = 1; i <= perThread; ++i) q.post(i);
        });
        takers.emplace_back([&] {
            // Takers take exactly as many values as posters post in total, so every join returns.
            for (int i = 0; i < perThread; ++i) sum += q.take();
        });
    }
    for (auto& t : posters) t.join();
    for (auto& t : takers) t.join();
    // Each poster posts 1 to 2000, which sums to 2000·2001/2 = 2001000; four posters give 8004000,
    // so any lost or doubled value changes the sum.
    EXPECT_EQ(sum, long{threads} * perThread * (perThread + 1) / 2);
}

TEST(OneSlot, OffersFromManyThreadsLandOnce) {
    const Deadline deadline;
    OneSlot<int> q;
    std::atomic<int> landed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // No thread takes, so only the first offer to reach the empty slot can succeed.
            if (q.offer(t)) ++landed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(landed, 1);
}

}  // namespace
}  // namespace twk
