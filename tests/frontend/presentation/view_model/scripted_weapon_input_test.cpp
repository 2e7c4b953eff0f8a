/*
 * Checks how the game's state becomes the input of a weapon's script. One function splits a frame
 * into updates according to its shots. A state object turns frames into input values and carries
 * the aim blend from call to call, so the order of calls within a test matters.
 */
#include "frontend/presentation/view_model/scripted_weapon_input.h"

#include <gtest/gtest.h>

namespace quarrion::frontend {
namespace {

TEST(ScriptedWeaponInput, ThreeShotsRunThreeUpdatesOnlyTheFirstAdvancingTime) {
    world::SkinInput input;
    input.dt = 0.016f;
    // Time and the started and finished flags go to the first update alone; otherwise three shots
    // in one frame would advance the script by 0.048 s.
    const auto updates = skin_frame_updates(input, 3, true, true);
    ASSERT_EQ(updates.size(), 3u);
    for (const auto& u : updates)
        EXPECT_TRUE(u.fired);
    EXPECT_FLOAT_EQ(updates[0].dt, 0.016f);
    EXPECT_TRUE(updates[0].started && updates[0].finished);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(updates[i].dt, 0.0f);
        EXPECT_FALSE(updates[i].started || updates[i].finished);
    }
    // A frame without shots still gives one update, which carries its time.
    const auto quiet = skin_frame_updates(input, 0, false, false);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_FALSE(quiet[0].fired);
}

TEST(ScriptedWeaponInput, AimBlendEasesAndRestartsAfterAReload) {
    ScriptedWeaponInputState state;
    ScriptedWeaponFrame frame;
    frame.seconds_since_update = 0.05;
    frame.zoomed = true;
    // The blend rises by 8 a second, so 0.05 s adds 0.4.
    EXPECT_FLOAT_EQ(state.next_input(frame).aim, 0.4f);
    EXPECT_FLOAT_EQ(state.next_input(frame).aim, 0.8f);
    frame.seconds_since_update = 5.0;  // clamped to 0.1 s
    const world::SkinInput stalled = state.next_input(frame);
    EXPECT_FLOAT_EQ(stalled.dt, 0.1f);
    EXPECT_FLOAT_EQ(stalled.aim, 1.0f);
    // The blend falls by 3 a second: the frame still says 5.0 s, held to 0.1 s, so 1.0 drops to
    // 0.7.
    frame.zoomed = false;
    EXPECT_FLOAT_EQ(state.next_input(frame).aim, 0.7f);
    frame.reloading = true;
    frame.reload_time = 2.0;
    frame.reload_left = 0.5;
    const world::SkinInput reloading = state.next_input(frame);
    EXPECT_EQ(reloading.aim, 0.0f);
    // (2.0 - 0.5) / 2.0 is 0.75, the share of the reload already done.
    EXPECT_FLOAT_EQ(reloading.reload, 0.75f);
    frame.reloading = false;
    frame.zoomed = true;
    frame.seconds_since_update = 0.05;
    EXPECT_FLOAT_EQ(state.next_input(frame).aim, 0.4f);  // from 0 again
}

TEST(ScriptedWeaponInput, SprintReadyAndTheViewValues) {
    ScriptedWeaponInputState state;
    ScriptedWeaponFrame frame;
    frame.sprint_held = true;
    frame.velocity = {0.01, 0.01, 0};
    frame.seconds_since_primary = 0.25;
    frame.use_interval = 0.5;
    frame.sway_x = 0.2;
    frame.sway_y = 0.1;
    frame.bob = 0.3;
    frame.team_color = {255, 0, 51, 255};
    frame.melee_tool = true;
    frame.melee_variant = 1;
    const world::SkinInput in = state.next_input(frame);
    EXPECT_EQ(in.sprint, 1.0f);
    EXPECT_FLOAT_EQ(in.ready, 0.5f);
    EXPECT_EQ(in.aim, 1.0f);
    EXPECT_TRUE(in.muted);
    // The two sway values arrive negated in sx and sz, the bob unchanged in sy; tz is the blue
    // part of the team colour, 51 / 255.
    EXPECT_FLOAT_EQ(in.sx, -0.2f);
    EXPECT_FLOAT_EQ(in.sy, 0.3f);
    EXPECT_FLOAT_EQ(in.sz, -0.1f);
    EXPECT_FLOAT_EQ(in.tz, 0.2f);
    frame.airborne = true;
    EXPECT_EQ(state.next_input(frame).sprint, 0.0f);
}

}  // namespace
}  // namespace quarrion::frontend
