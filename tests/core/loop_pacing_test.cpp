/*
 * Checks the arithmetic of loop pacing with fixed nanosecond values, so no test sleeps or depends
 * on the machine's speed. plan_frames splits a tick period into equal frame intervals from a
 * wanted interval and the cost of a frame, follow_cost keeps that kind of cost as a running
 * estimate, and interpolation_factor tells how far a moment lies between two ticks.
 */
#include "core/loop_pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace quarrion::core::pacing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// A second divided by 60, rounded down. The expected intervals are rounded down from it too, so
// three frames give 5,555,555.
constexpr std::int64_t period_60hz = 16'666'666;

TEST(LoopPacing, FramesPerTickFromTheWantedRate) {
    struct Case {
        std::int64_t period;
        std::int64_t wanted;
        // An interval of 2,083,333 less its eighth, 260,416 rounded down, leaves 1,822,917. That
        // cost still gets 8 frames, and one nanosecond more drops the plan to 7.
        std::int64_t cost;
        FramePlan plan;
    };
    // The ratio in the rows below is period * 20 / wanted, rounded down. For 144 Hz it is
    // 333,333,320 / 6,944,444 = 48, and (48 + 18) / 20 gives 3 frames.
    const Case cases[] = {
        {period_60hz, 1'000'000'000 / 75, 0, {2, 8'333'333}},
        {period_60hz, 1'000'000'000 / 90, 0, {2, 8'333'333}},
        {period_60hz, 1'000'000'000 / 120, 0, {2, 8'333'333}},
        {period_60hz, 1'000'000'000 / 144, 0, {3, 5'555'555}},
        {period_60hz, 1'000'000'000 / 165, 0, {3, 5'555'555}},
        {period_60hz, 1'000'000'000 / 240, 0, {4, 4'166'666}},
        {period_60hz, 1'000'000'000 / 1000, 0, {8, 2'083'333}},
        {period_60hz, 1, 0, {8, 2'083'333}},              // capped at 8
        {period_60hz, period_60hz, 0, {1, period_60hz}},  // not shorter than the period
        {period_60hz, period_60hz + 1, 0, {1, period_60hz}},
        {period_60hz, 15'500'000, 0, {1, period_60hz}},  // ratio 21 < 22
        {period_60hz, 15'151'514, 0, {2, 8'333'333}},    // ratio 22: (22 + 18) / 20 = 2
        {period_60hz, 0, 0, {1, period_60hz}},
        {period_60hz, -1, 0, {1, period_60hz}},
        // The cost must leave an eighth of the interval.
        {period_60hz, 1'000'000, 1'822'917, {8, 2'083'333}},
        {period_60hz, 1'000'000, 1'822'918, {7, 2'380'952}},
        {period_60hz, 1'000'000'000 / 120, 7'291'667, {2, 8'333'333}},
        {period_60hz, 1'000'000'000 / 120, 7'291'668, {1, period_60hz}},
        {1'000'000, 100'000, 0, {8, 125'000}},
    };
    for (const Case& c : cases) {
        const FramePlan plan = plan_frames(c.period, c.wanted, c.cost);
        EXPECT_EQ(plan.frames, c.plan.frames) << c.wanted << " cost " << c.cost;
        EXPECT_EQ(plan.interval, c.plan.interval) << c.wanted << " cost " << c.cost;
    }
}

TEST(LoopPacing, CostRisesAtOnceAndFallsByAnEighth) {
    struct Case {
        std::int64_t estimate;
        std::int64_t sample;
        std::int64_t after;
    };
    // From 800 with a sample of 0, the gap is 800 and an eighth of it is 100, which leaves 700. A
    // higher sample replaces the estimate at once, after clamping.
    const Case cases[] = {
        {0, 5'000'000, 5'000'000},
        {800, 0, 700},
        {7, 0, 7},  // a gap under 8 ns does not move it
        {1'000, 1'000, 1'000},
        {0, -50, 0},                    // samples are clamped at 0
        {0, 250'000'000, 100'000'000},  // and at 100 ms
        {100'000'000, 250'000'000, 100'000'000},
    };
    for (const Case& c : cases) {
        std::int64_t estimate = c.estimate;
        follow_cost(estimate, nanoseconds(c.sample));
        EXPECT_EQ(estimate, c.after) << c.estimate << " <- " << c.sample;
    }
}

TEST(LoopPacing, InterpolationFactorIsCappedBelowOne) {
    const Clock::time_point start = Clock::time_point{} + std::chrono::seconds(10);
    struct Case {
        std::int64_t offset;
        std::int64_t period;
        double factor;
    };
    // A moment before the start gives 0 rather than a negative factor, and a period of zero or
    // less gives 0 as well, where a division would have no meaning.
    const Case cases[] = {
        {0, period_60hz, 0.0},
        {-1'000, period_60hz, 0.0},
        {period_60hz / 2, period_60hz, 0.5},
        {period_60hz / 4, period_60hz, 0.25},
        {period_60hz * 998 / 1000, period_60hz, 0.998},
        {period_60hz, period_60hz, 0.999},
        {period_60hz * 5, period_60hz, 0.999},
        {1'000, 0, 0.0},
        {1'000, -5, 0.0},
    };
    for (const Case& c : cases) {
        const double factor = interpolation_factor(start + nanoseconds(c.offset), start, c.period);
        // The tolerance covers whole-nanosecond rounding: a quarter of the period is 4,166,666,
        // which gives slightly less than 0.25.
        EXPECT_NEAR(factor, c.factor, 1e-6) << c.offset << " / " << c.period;
        // The tolerance above would let a factor slightly over the cap pass, so the cap has its
        // own exact check.
        EXPECT_LE(factor, 0.999);
    }
}

}  // namespace
}  // namespace quarrion::core::pacing
