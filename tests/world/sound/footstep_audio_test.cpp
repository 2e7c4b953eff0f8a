/*
 * Checks which movement sound is due for a character and what its sample is called. Input flags
 * choose a footstep family, the family sets the sound and the interval, and FootstepState holds
 * the time of the next step. Landing and jumping use a separate state with a cooldown. The last
 * test turns a class, a sound and a variant number into a file stem.
 */
#include "world/sound/footstep_audio.h"

#include <gtest/gtest.h>

namespace quarrion::world {
namespace {

TEST(Footsteps, Family) {
    struct Case {
        FootstepInput input;
        std::uint8_t family;
    };
    // The first flag must be set, and each of the next three is enough to force family 0, which is
    // silence. The last two flags set together give family 2, heard as wade in the sprint case
    // below.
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
    // A step sounds on the first evaluation at or after its due time, so a gap may exceed the
    // 0.512 s interval by up to one frame.
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i] - steps[i - 1], 0.512 + 1.0 / 60.0);
    // The schedule is due + interval, not now + interval.
    EXPECT_NEAR(state.next_step_time, 10.0 + 0.512 * static_cast<double>(steps.size()), 1e-9);

    FootstepState sprint;
    const FootstepInput run{1, 0, 0, 0, 1, 1};
    EXPECT_EQ(step_footsteps(sprint, run, 0.0), MovementSound::wade);
    // Family 2 repeats every 0.386 s: 0.38 is still early, while a time equal to the due time
    // counts as due.
    EXPECT_EQ(step_footsteps(sprint, run, 0.38), MovementSound::none);
    EXPECT_EQ(step_footsteps(sprint, run, 0.386), MovementSound::wade);
    // After a pause the rhythm restarts from now.
    EXPECT_EQ(step_footsteps(sprint, run, 5.0), MovementSound::wade);
    // The step due at 0.772 was missed by far. Adding one interval to it would give 1.158, already
    // past at 5.0, so the next step is 5.0 + 0.386.
    EXPECT_DOUBLE_EQ(sprint.next_step_time, 5.386);
    // A blocked input leaves the state alone.
    const double next = sprint.next_step_time;
    EXPECT_EQ(step_footsteps(sprint, {1, 1, 0, 0, 0, 0}, 9.0), MovementSound::none);
    EXPECT_EQ(sprint.next_step_time, next);
}

TEST(Footsteps, WalkFromZeroStepsOnTheEvaluationsAfterEachBeat) {
    FootstepState state;
    const FootstepInput walk{1, 0, 0, 0, 0, 0};
    std::vector<int> ticks;
    for (int i = 0; i <= 70; ++i)
        if (step_footsteps(state, walk, i / 60.0) != MovementSound::none) ticks.push_back(i);
    // 0, 0.512 and 1.024 s fall between ticks 30/31 and 61/62.
    EXPECT_EQ(ticks, (std::vector<int>{0, 31, 62}));
}

TEST(LandJump, CooldownSilencesButStillReportsTheHurtFall) {
    LandJumpState state;
    // The flags stand in order for landed, with impact, jumped, in water and hurt by the fall.
    const LandJumpInput land{1, 1, 0, 0, 0};
    const LandJumpInput hurt_jump{0, 0, 1, 0, 1};
    EXPECT_EQ(step_land_jump(state, land, 0.0).sound, MovementSound::land);
    // The landing started a cooldown of 0.1 s and only 0.05 s has passed, so the jump is silent.
    // The hurt fall has a field of its own and is not lost with it.
    const LandJumpSounds blocked = step_land_jump(state, hurt_jump, 0.05);
    EXPECT_EQ(blocked.sound, MovementSound::none);
    EXPECT_TRUE(blocked.fall_hurt);
    // Exactly used up goes on.
    EXPECT_EQ(step_land_jump(state, {0, 0, 1, 1, 0}, 0.05).sound, MovementSound::water_jump);
    // Landed without impact makes no sound.
    LandJumpState soft;
    EXPECT_EQ(step_land_jump(soft, {1, 0, 0, 0, 0}, 0.0).sound, MovementSound::none);
    // No time passes between these two calls, so this sound also shows that a silent landing
    // starts no cooldown.
    EXPECT_EQ(step_land_jump(soft, {1, 1, 0, 1, 0}, 0.0).sound, MovementSound::water_land);
}

TEST(MovementSoundStems, PlainZombieAndMissing) {
    struct Case {
        std::uint8_t class_id;
        MovementSound sound;
        std::uint32_t variant;
        const char* stem;
    };
    // The variant wraps and is counted from 1 in the name: 6 mod 4 is 2, which gives footstep_003.
    // Class 4 takes zombie stems for wading but the common one for the jetpack release. An empty
    // stem means there is nothing to play.
    const Case cases[] = {
        {0, MovementSound::footstep, 6, "footstep_003"},
        {14, MovementSound::jump, 0, "zombie_jump"},
        {4, MovementSound::wade, 3, "zombie_wade_004"},
        {15, MovementSound::water_land, 0, "zombie_land_water"},
        {13, MovementSound::low_thrust_release, 0, ""},
        {4, MovementSound::low_thrust_release, 0, "JP_lowthrust_rel"},
        {2, MovementSound::fall_hurt, 0, "fallhurt"},
        {2, static_cast<MovementSound>(9), 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(class_movement_sound_stem(c.class_id, c.sound, c.variant), c.stem)
            << int(c.class_id) << " " << int(c.sound);
    EXPECT_EQ(movement_sound_stem(MovementSound::footstep, 6), "footstep_003");
    EXPECT_EQ(movement_sound_variants(MovementSound::wade), 4u);
    EXPECT_EQ(movement_sound_variants(MovementSound::fall_hurt), 1u);
    EXPECT_EQ(movement_sound_variants(static_cast<MovementSound>(9)), 0u);
}

}  // namespace
}  // namespace quarrion::world
