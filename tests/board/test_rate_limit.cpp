// The rate limits' token buckets: their refill, their wait, their bound on memory and their
// sharing between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "board/rate_limit.h"

namespace {

constexpr int64_t kStart = 1799391600;

TEST(RateLimiter, BucketsFullAgainAreDropped) {
    board::RateLimiter limits(10, 60);
    // A flood of addresses, each seen once, minute after minute: the map keeps only the last
    // ones, not the whole flood.
    int64_t t = kStart;
    for (int minute = 0; minute < 20; ++minute, t += 60)
        for (int i = 0; i < 3000; ++i) EXPECT_EQ(limits.take(std::to_string(minute) + ":" + std::to_string(i), t), 0);
    EXPECT_LT(limits.size(), 3 * 3000u);

    // A drained bucket is still kept (it is not full), and refills at the rate asked.
    board::RateLimiter one(2, 60);
    EXPECT_EQ(one.take("a", t), 0);
    EXPECT_EQ(one.take("a", t), 0);
    EXPECT_EQ(one.take("a", t), 30);
    EXPECT_EQ(one.take("a", t + 29), 1);
    EXPECT_EQ(one.take("a", t + 30), 0);
    EXPECT_EQ(one.take("a", t - 100), 30);  // a clock stepping back refills nothing
    board::RateLimiter none(0, 60);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(none.take("a", t), 0);
    EXPECT_EQ(none.size(), 0u);
}

TEST(RateLimiter, ThreadsShareTheBucketsTokens) {
    board::RateLimiter limits(1000, 60);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 500; ++k)
                if (limits.take("shared", kStart) == 0) ++taken;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(taken.load(), 1000);
}

}  // namespace
