#include "core/precise_sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace quarrion::core {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(PreciseSleep, NeverReturnsBeforeTheTarget) {
    // Offsets around the margin (100 µs to 2 ms): the pure yield path, the
    // sleep-then-yield path, and targets that have already passed.
    const std::int64_t offsets_us[] = {-1'000, 0,     1,     50,    99,    150,   500,
                                       999,    1'000, 1'500, 2'000, 2'500, 5'000, 10'000};
    for (int round = 0; round < 3; ++round) {
        for (const std::int64_t offset : offsets_us) {
            const Clock::time_point target = Clock::now() + microseconds(offset);
            precise_sleep_until(target);
            EXPECT_GE(Clock::now(), target) << offset << " us";
            EXPECT_GE(current_sleep_margin(), SleepBudget::minimum_margin);
            EXPECT_LE(current_sleep_margin(), SleepBudget::maximum_margin);
        }
    }
}

TEST(PreciseSleep, PassedTargetReturnsAtOnce) {
    const Clock::time_point begin = Clock::now();
    precise_sleep_until(begin - std::chrono::seconds(1));
    precise_sleep_until(Clock::time_point{});
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(50));
}

TEST(PreciseSleep, EachThreadStartsWithItsOwnMargin) {
    // Sleeps on this thread move its margin; a new thread starts at 1 ms.
    for (int i = 0; i < 5; ++i)
        precise_sleep_until(Clock::now() + std::chrono::milliseconds(3));
    std::int64_t fresh_margin = 0;
    std::thread other([&] { fresh_margin = current_sleep_margin(); });
    other.join();
    EXPECT_EQ(fresh_margin, 1'000'000);
}

TEST(SleepBudget, MarginFollowsTheSchedulerLateness) {
    struct Case {
        std::int64_t margin;
        std::int64_t late;
        std::int64_t after;
    };
    const Case cases[] = {
        {1'000'000, 0, 943'750},  // on time: decays toward 100 µs by 1/16
        {100'000, 0, 100'000},
        {100'015, 0, 100'015},  // a gap under 16 ns does not move it
        {50'000, 0, 100'000},   // below the minimum: raised to it
        {99'999, -10, 100'000},
        {2'000'000, 0, 1'881'250},
        {1'000'000, 1'000'000, 1'600'000},  // late by 1 ms: 1.5 ms + 100 µs
        {1'000'000, 2'000'000, 2'000'000},  // capped at 2 ms
        {1'000'000, 100'000, 953'125},      // candidate 250 µs is lower: decay by 1/16
        {2'000'000, 10, 1'881'251},
        {100'000, 1, 100'001},  // candidate 100,001 is higher
    };
    for (const Case& c : cases) {
        SleepBudget budget;
        budget.margin = c.margin;
        adapt_sleep_budget(budget, c.late);
        EXPECT_EQ(budget.margin, c.after) << c.margin << " late " << c.late;
    }
    EXPECT_EQ(SleepBudget{}.margin, 1'000'000);
    EXPECT_EQ(SleepBudget::minimum_margin, 100'000);
    EXPECT_EQ(SleepBudget::maximum_margin, 2'000'000);
}

}  // namespace
}  // namespace quarrion::core
