/*
 * Checks how movement input picks a footstep family and how that family's sounds are timed.
 * step_footsteps is called with rising times and keeps its due time in FootstepState, so the order
 * of calls matters.
 */
#include "world/gameplay/footsteps.h"

#include <gtest/gtest.h>

namespace quarrion::world {
namespace {

TEST(Footsteps, Family) {
    struct Case {
        FootstepInput input;
        std::uint8_t family;
    };
    // The first field must be set, and any one of the next three silences the step. The last two
    // together switch family 1 to family 2.
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, 1}, {{1, 0, 0, 0, 1, 1}, 2}, {{0, 0, 0, 0, 0, 0}, 0},
        {{1, 1, 0, 0, 0, 0}, 0}, {{1, 0, 1, 0, 0, 0}, 0}, {{1, 0, 0, 1, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footstep_family(c.input), c.family);
}

TEST(Footsteps, CadenceKeepsItsRhythm) {
    FootstepState state;
    const FootstepInput walk{1, 0, 0, 0, 0, 0};
    std::vector<double> steps;
    for (int i = 0; i <= 120; ++i) {
        const double now = 10.0 + i / 60.0;
        if (step_footsteps(state, walk, now) != MovementSound::none) steps.push_back(now);
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0], 10.0);  // the first step is due at once
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i] - steps[i - 1], 0.512 + 1.0 / 60.0);
    // The schedule is due + interval, not now + interval.
    EXPECT_NEAR(state.next_step, 10.0 + 0.512 * static_cast<double>(steps.size()), 1e-9);

    FootstepState sprint;
    const FootstepInput run{1, 0, 0, 0, 1, 1};
    EXPECT_EQ(step_footsteps(sprint, run, 0.0), MovementSound::wade);
    // The sprint interval is 0.386, so 0.38 is just too early.
    EXPECT_EQ(step_footsteps(sprint, run, 0.38), MovementSound::none);
    EXPECT_EQ(step_footsteps(sprint, run, 0.386), MovementSound::wade);
    // After a pause the rhythm restarts from now.
    EXPECT_EQ(step_footsteps(sprint, run, 5.0), MovementSound::wade);
    // At 5.0 the old due time is long past, so the next step becomes 5.0 + 0.386 instead of
    // catching up on missed steps.
    EXPECT_DOUBLE_EQ(sprint.next_step, 5.386);
    // A blocked input leaves the state alone.
    const double next = sprint.next_step;
    EXPECT_EQ(step_footsteps(sprint, {1, 1, 0, 0, 0, 0}, 9.0), MovementSound::none);
    EXPECT_EQ(sprint.next_step, next);
}

}  // namespace
}  // namespace quarrion::world
