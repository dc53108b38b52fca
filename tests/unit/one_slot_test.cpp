#include "support/one_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace twk {
namespace {

TEST(OneSlot, OfferDropsWhenFull) {
    OneSlot<int> q;
    EXPECT_TRUE(q.offer(1));
    EXPECT_FALSE(q.offer(2));
    EXPECT_EQ(q.take(), 1);
    EXPECT_TRUE(q.offer(3));
    EXPECT_EQ(q.take(), 3);
}

TEST(OneSlot, PostWaitsForTheSlotToBeFreed) {
    OneSlot<int> q;
    q.post(1);
    std::atomic<bool> second{false};
    std::thread poster([&] {
        q.post(2);
        second = true;
    });
    EXPECT_EQ(q.take(), 1);
    EXPECT_EQ(q.take(), 2);  // arrives only once the first was taken
    poster.join();
    EXPECT_TRUE(second);
}

TEST(OneSlot, TakeWaitsForAValue) {
    OneSlot<bool> q;
    std::thread poster([&] { q.post(true); });
    EXPECT_TRUE(q.take());
    poster.join();
}

TEST(OneSlot, ManyPostersAndTakersLoseNothing) {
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
            for (int i = 0; i < perThread; ++i) sum += q.take();
        });
    }
    for (auto& t : posters) t.join();
    for (auto& t : takers) t.join();
    EXPECT_EQ(sum, long{threads} * perThread * (perThread + 1) / 2);
}

TEST(OneSlot, OffersFromManyThreadsLandOnce) {
    OneSlot<int> q;
    std::atomic<int> landed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            if (q.offer(t)) ++landed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(landed, 1);
}

}  // namespace
}  // namespace twk
