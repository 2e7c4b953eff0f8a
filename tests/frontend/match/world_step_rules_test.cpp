/*
 * Checks two small rules of the world step: which projectile bounces are loud enough to hear, and
 * when the next clock sync is due. The second adds tick lengths to an accumulator owned by the
 * caller, which must be kept between calls.
 */
#include "frontend/match/world_step_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/session/world_session_events.h"

namespace quarrion::frontend {
namespace {

TEST(WorldStepRules, OnlyABounceFasterThanThreePointTwoIsHeard) {
    struct Case {
        double speed;
        bool heard;
    };
    const Case cases[] = {
        {3.2, false},  // exactly the limit is silent
        {std::nextafter(3.2, 4.0), true},
        {0.0, false},
        {-5.0, false},
        {40.0, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), true},
    };
    for (const Case& c : cases) {
        world::ProjectileBounceEvent bounce;
        bounce.largest_velocity = c.speed;
        EXPECT_EQ(projectile_bounce_audible(bounce), c.heard) << c.speed;
    }
}

TEST(WorldStepRules, AClockSyncIsDueOnceASecondAndNeverForNoTime) {
    struct Case {
        double period;
        int ticks;
        int due;
    };
    const Case cases[] = {
        {1.0 / 60.0, 59, 0},   {1.0 / 60.0, 60, 1},
        {1.0 / 60.0, 600, 10}, {0.0, 10'000, 0},
        {-1.0, 100, 0},        {std::numeric_limits<double>::quiet_NaN(), 100, 0},
        {2.5, 1, 1},  // a long tick sends once and keeps the half second
    };
    for (const Case& c : cases) {
        double accumulator = 0.0;
        int due = 0;
        for (int i = 0; i < c.ticks; ++i)
            due += advance_clock_sync(accumulator, c.period) ? 1 : 0;
        EXPECT_EQ(due, c.due) << c.period << " x " << c.ticks;
        // The remainder has to stay within one second after any input; a NaN period added to it
        // would break both checks.
        EXPECT_GE(accumulator, 0.0);
        EXPECT_LT(accumulator, 1.0);
    }
}

}  // namespace
}  // namespace quarrion::frontend
