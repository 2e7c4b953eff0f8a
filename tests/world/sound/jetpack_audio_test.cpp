/*
 * Checks which jetpack loop should play and which one-shot cues go with a change of thrust.
 * retail_jetpack_loop answers from a single input, while step_jetpack_audio also keeps a state,
 * from which it finds the edges and holds the low loop for a time after thrust ends. Frames must
 * reach that state in order.
 */
#include "world/sound/jetpack_audio.h"

#include <gtest/gtest.h>

namespace quarrion::world {
namespace {

JetpackAudioInput worn(bool thrusting, bool airborne) {
    JetpackAudioInput input;
    input.equipped = 1;
    input.alive = 1;
    input.thrusting = thrusting;
    input.airborne = airborne;
    input.class_id = 1;
    return input;
}

TEST(JetpackAudio, LoopByItself) {
    JetpackAudioInput input = worn(false, true);
    EXPECT_EQ(retail_jetpack_loop(input), JetpackLoop::none);
    input.low_thrust = 1;
    EXPECT_EQ(retail_jetpack_loop(input), JetpackLoop::low_thrust);
    // Class 13 has no low-thrust loop, yet it still gets the flight loop once it thrusts.
    input.class_id = 13;
    EXPECT_EQ(retail_jetpack_loop(input), JetpackLoop::none);
    input.thrusting = 1;
    EXPECT_EQ(retail_jetpack_loop(input), JetpackLoop::flight);
    input.alive = 0;
    EXPECT_EQ(retail_jetpack_loop(input), JetpackLoop::none);
}

TEST(JetpackAudio, TheLatchHoldsTheLowLoopWhileAirborneAndForAFifthOfASecond) {
    JetpackAudioState state;
    JetpackAudioCues first = step_jetpack_audio(state, worn(true, true), 0.1);
    EXPECT_EQ(first.loop, JetpackLoop::flight);
    EXPECT_FALSE(first.ignition);  // a fresh state reports no edges

    JetpackAudioCues release = step_jetpack_audio(state, worn(false, true), 1.0);
    EXPECT_TRUE(release.release);
    EXPECT_EQ(release.loop, JetpackLoop::low_thrust);
    // A 1 s frame counts as 0.25 s of latch time; airborne keeps the latch.
    EXPECT_DOUBLE_EQ(state.latch_time, 0.25);
    EXPECT_EQ(step_jetpack_audio(state, worn(false, true), 5.0).loop, JetpackLoop::low_thrust);
    // Landing with 0.2 s accumulated ends it, with the low-thrust release.
    const JetpackAudioCues landed = step_jetpack_audio(state, worn(false, false), 0.0);
    EXPECT_EQ(landed.loop, JetpackLoop::none);
    EXPECT_TRUE(landed.low_thrust_release);

    // On the ground the latch lasts 0.2 s.
    JetpackAudioState ground;
    step_jetpack_audio(ground, worn(true, false), 0.0);
    // The release frame itself counts towards the latch: 0.1 s keeps the loop, and the next 0.1 s
    // reaches 0.2 s and ends it.
    EXPECT_EQ(step_jetpack_audio(ground, worn(false, false), 0.1).loop, JetpackLoop::low_thrust);
    EXPECT_EQ(step_jetpack_audio(ground, worn(false, false), 0.1).loop, JetpackLoop::none);
    // Ignition is the edge from a frame without thrust to one with it, so the idle frames before
    // this call are needed.
    EXPECT_TRUE(step_jetpack_audio(ground, worn(true, false), 0.1).ignition);
}

}  // namespace
}  // namespace quarrion::world
