/*
 * Checks how a weapon's fire is voiced: not at all, as single shots or as a loop. fire_sound_shape
 * picks the form, fire_loop_held tells whether a loop should go on, and fire_loop_quantum gives
 * the beat length that FireLoopCadence is opened with. The cadence is then advanced once per frame
 * and says when the loop has to stop.
 */
#include "world/sound/weapon_fire_sound.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarrion::world {
namespace {

TEST(FireSoundShape, Table) {
    struct Case {
        FireSoundInput input;
        FireSoundShape shape;
    };
    // Tool 7 loops as soon as its first flag is set. Tool 8 also needs the last value to reach
    // 0.999999, that limit included, and tool 15 needs the third flag.
    const Case cases[] = {
        {{7, true, true, false, 0.0}, FireSoundShape::None},
        {{7, false, false, false, 0.0}, FireSoundShape::Single},
        {{7, true, false, false, 0.0}, FireSoundShape::Loop},
        {{8, true, false, false, 0.9999989}, FireSoundShape::Single},
        {{8, true, false, false, 0.999999}, FireSoundShape::Loop},
        {{15, true, false, false, 0.0}, FireSoundShape::Single},
        {{15, true, false, true, 0.0}, FireSoundShape::Loop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fire_sound_shape(c.input), c.shape) << int(c.input.tool_id);
}

TEST(FireLoopHeld, ByALiveTriggerOrASustainedShot) {
    struct Case {
        bool trigger_live;
        std::uint8_t sustain;
        bool held;
    };
    const Case cases[] = {{false, 0, false}, {true, 0, true}, {false, 1, true}, {true, 2, true}};
    for (const Case& c : cases) {
        FireSoundInput input{7, true, false, false, 0.0};
        input.trigger_live = c.trigger_live;
        input.sustain = c.sustain;
        EXPECT_EQ(fire_loop_held(input), c.held) << c.trigger_live << " " << int(c.sustain);
        EXPECT_EQ(fire_sound_shape(input), FireSoundShape::Loop) << "the shape reads neither";
    }
}

TEST(FireLoopQuantum, FromTheCatalogue) {
    // Tool 99 gives 0, the quantum with which a cadence stops on its first released step.
    EXPECT_EQ(fire_loop_quantum(99, false), 0.0);
    EXPECT_DOUBLE_EQ(fire_loop_quantum(8, false), 0.1);
    EXPECT_DOUBLE_EQ(fire_loop_quantum(15, true), 0.1);
    EXPECT_DOUBLE_EQ(fire_loop_quantum(15, false), 0.5);
}

TEST(FireLoopCadence, ReleaseEndsOnTheNextBoundary) {
    FireLoopCadence cadence;
    cadence.open(0.1);
    int stop_tick = -1;
    for (int tick = 1; tick <= 60 && stop_tick < 0; ++tick) {
        // Ticks 1 to 14 fire and tick 15, at 0.25 s, is the first released one. The loop still
        // plays on to the boundary at 0.3 s.
        const bool firing = tick / 60.0 < 0.25;
        if (cadence.advance(1.0 / 60.0, firing)) stop_tick = tick;
    }
    ASSERT_GT(stop_tick, 0);
    EXPECT_EQ(stop_tick, 18);  // 0.3 s, the third boundary
    EXPECT_FALSE(cadence.active);

    FireLoopCadence zero;
    zero.open(0.0);
    EXPECT_FALSE(zero.advance(1.0 / 60.0, true));
    EXPECT_TRUE(zero.advance(1.0 / 60.0, false));

    FireLoopCadence idle;
    idle.open(0.1);
    // A zero, negative or non-finite step must change nothing. A NaN added to elapsed would stay
    // there and make every later comparison false.
    for (double dt : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(idle.advance(dt, false));
    EXPECT_EQ(idle.elapsed, 0.0);
    EXPECT_TRUE(idle.active);
}

}  // namespace
}  // namespace quarrion::world
