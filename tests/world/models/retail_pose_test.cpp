/*
 * Checks the functions that turn a character's or a held tool's state into angles, offsets and
 * scales for drawing, in third and in first person. The clock, velocity, pitch and time since the
 * last shot all go in as arguments, so a test reaches a later moment by passing another number.
 * The minigun spin differs: the caller holds the state and feeds each result into the next call.
 * Exact comparisons mark values that must be copied, clamped or negated without rounding, and
 * tolerances cover the computed ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/models/retail_character_pose.h"
#include "world/models/retail_presentation.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/weapon_view_model.h"

namespace quarrion::world {
namespace {

TEST(RetailPose, DisplayVectorAndRootYaw) {
    // The second and third components swap and the old third is negated, so (1, 2, 3) becomes (1,
    // -3, 2).
    EXPECT_EQ(retail_display_vector({1.0, 2.0, 3.0}), (ViewModelVector{1.0, -3.0, 2.0}));
    struct Case {
        Vec3 facing;
        double yaw;
    };
    const double nan = std::nan("");
    // Yaw is counted from +y as atan2(-x, y) in degrees: (-1, 1, 0) gives atan2(1, 1), which is
    // 45. Height plays no part, and a NaN or infinite component yields 0 instead of spreading into
    // the pose.
    const Case cases[] = {
        {{0, 1, 0}, 0.0},
        {{-1, 0, 0}, 90.0},
        {{1, 0, 0}, -90.0},
        {{-0.0, -1, 5}, 180.0},  // atan2(+0, -1); +0 -x would give -180 {{1e-13, 0, 1}, 0.0},  //
                                 // no horizontal length
        {{nan, 1, 0}, 0.0},
        {{1, INFINITY, 0}, 0.0},
        {{-1, 1, 0}, 45.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(retail_character_root_yaw_degrees(c.facing), c.yaw, 1e-9)
            << c.facing.x << ',' << c.facing.y;
}

TEST(RetailPose, WalkPoseSwingsWithClockAndSpeed) {
    // The velocity is purely vertical, so there is no horizontal speed to swing the legs, whatever
    // the clock says.
    const auto still = evaluate_retail_walk_pose(1234, {0, 0, 3}, {0, 1, 0}, false);
    EXPECT_EQ(still[0].first, 0.0);
    EXPECT_EQ(still[1].second, 0.0);
    // Starting from zero makes the first pass also prove that the slowest speed swings at all.
    double previous = 0.0;
    for (double speed : {0.05, 0.2, 0.4}) {
        // 130 ms is near the peak of the swing.
        const auto legs = evaluate_retail_walk_pose(130, {0, speed, 0}, {0, 1, 0}, false);
        // The second leg is the exact negation of the first, hence equality without a tolerance.
        EXPECT_EQ(legs[1].first, -legs[0].first);
        EXPECT_EQ(legs[1].second, -legs[0].second);
        EXPECT_GT(std::fabs(legs[0].first), previous);
        previous = std::fabs(legs[0].first);
    }
    const auto a = evaluate_retail_walk_pose(130, {0, 0.2, 0}, {0, 1, 0}, false);
    // 390 ms is 130 + 260, so a full swing takes 520 ms.
    const auto b = evaluate_retail_walk_pose(390, {0, 0.2, 0}, {0, 1, 0}, false);
    EXPECT_LT(a[0].first * b[0].first, 0.0);  // half a period later it swings the other way
    const auto crouched = evaluate_retail_walk_pose(130, {0, 0.2, 0}, {0, 1, 0}, true);
    EXPECT_NEAR(crouched[0].first, a[0].first * 0.5, 1e-12);
    // The sign follows the velocity along the facing: moving at -0.2 while facing +y mirrors the
    // forward swing and keeps its size.
    const auto backwards = evaluate_retail_walk_pose(130, {0, -0.2, 0}, {0, 1, 0}, false);
    EXPECT_NEAR(backwards[0].first, -a[0].first, 1e-12);
}

TEST(RetailPose, ThirdPersonPoseClampsAndCountsParts) {
    struct Case {
        std::uint8_t tool;
        std::uint64_t parts;
        double pitch;
        // Decides whether a held tool is posed at all; without it the result has no held tool and
        // a part count of 0, but the arm pitch is still clamped.
        bool use_tool_pitch;
        double arm_pitch;
        std::uint64_t part_count;
    };
    const Case cases[] = {
        {tool_id::pistol, 2, 30.0, true, 30.0, 2},
        {tool_id::pistol, 9, 120.0, true, 80.0, 3},     // clamped to the range, at most 3 parts
        {tool_id::pistol, 2, -120.0, false, -80.0, 0},  // no parts without the flag
        {tool_id::spade, 1, 75.0, true, 60.0, 1},       // melee tools have a narrower range
        {tool_id::pistol, 1, std::nan(""), true, 0.0, 1},
    };
    for (const Case& c : cases) {
        // The third argument is the time since the shot; five seconds is long enough for the
        // recoil to have died away, leaving the clamped pitch alone.
        const auto pose = evaluate_retail_third_person_pose(c.tool, c.parts, 5.0, 0, c.pitch,
                                                            c.use_tool_pitch, 0.0);
        EXPECT_EQ(pose.arm_pitch, c.arm_pitch) << int(c.tool) << ' ' << c.pitch;
        EXPECT_EQ(pose.tool_part_count, c.part_count);
        EXPECT_EQ(pose.arm_scale, 0.05);
        EXPECT_EQ(pose.arms[0].pitch, c.arm_pitch);  // no recoil five seconds later
        EXPECT_EQ(pose.held_tool.has_value(), c.use_tool_pitch);
        // The held tool is optional, so it may be read only in the cases that asked for it.
        if (pose.held_tool) {
            EXPECT_EQ(pose.held_tool->tool_scale, 0.065);
            EXPECT_EQ(pose.held_tool->grip_offset, (ViewModelVector{0, 0, 0.5}));
        }
    }
    // The same call at time zero catches the recoil at work. It shows in the tool's angles and in
    // the second arm's bend, which is compared with the settled pose five seconds later.
    const auto kicked =
        evaluate_retail_third_person_pose(tool_id::pistol, 1, 0.0, 0, 0.0, true, 0.0);
    EXPECT_EQ(kicked.arms[0].pitch, 0.0);  // the first angle is always the clamped pitch
    EXPECT_GT(kicked.held_tool->tool_angles[0], 0.0);
    EXPECT_GT(
        kicked.arms[1].bend,
        evaluate_retail_third_person_pose(tool_id::pistol, 1, 5.0, 0, 0.0, true, 0.0).arms[1].bend);
}

TEST(RetailPose, MinigunSpinRisesAndFalls) {
    RetailRemoteMinigunSpin spin;
    // The function returns the new state, so dropping the result would lose the step. Half a
    // second of a one second spin-up gives 0.5.
    spin = advance_retail_remote_minigun_spin(spin, 0.5, true);
    EXPECT_NEAR(spin.spin, 0.5, 1e-12);  // spin-up 1 s
    // Another full second would reach 1.5, so this shows the cap at 1. The angle meanwhile has to
    // wrap into 0 up to but excluding 360.
    spin = advance_retail_remote_minigun_spin(spin, 1.0, true);
    EXPECT_EQ(spin.spin, 1.0);
    EXPECT_GE(spin.angle, 0.0);
    EXPECT_LT(spin.angle, 360.0);
    // 0.75 s of a 1.5 s spin-down takes away half: 1 - 0.5 = 0.5.
    spin = advance_retail_remote_minigun_spin(spin, 0.75, false);
    EXPECT_NEAR(spin.spin, 0.5, 1e-12);  // spin-down 1.5 s
    // A negative time step leaves the spin as it was, even with the trigger flag set.
    const auto same = advance_retail_remote_minigun_spin(spin, -1.0, true);
    EXPECT_EQ(same.spin, spin.spin);
    EXPECT_EQ(advance_retail_remote_minigun_spin(spin, 10.0, false).spin, 0.0);
}

TEST(WeaponViewModel, DefaultsAndTools) {
    const auto pose = evaluate_weapon_view_model({});
    EXPECT_EQ(pose.model_scale, 0.05);
    EXPECT_EQ(pose.arm_scale, 0.05);
    EXPECT_EQ(pose.hold_offset, (ViewModelVector{-0.4, -0.55, 0.9}));
    EXPECT_EQ(pose.model_yaw, 180.0);
    EXPECT_TRUE(pose.arms_visible);
    // These two tools are drawn without arms, unlike the default input above.
    for (std::uint8_t tool : {std::uint8_t{24}, std::uint8_t{28}}) {
        WeaponViewModelInput input;
        input.tool = tool;
        EXPECT_FALSE(evaluate_weapon_view_model(input).arms_visible) << int(tool);
    }
    // Composing changes x from 1 to 0.5 and y from 2 to 1.5 but hands z through untouched.
    const auto composed =
        compose_weapon_view_model_input(tool_id::pistol, 0.0, 3, {1, 2, 3}, 0.1, 0.25);
    EXPECT_NEAR(composed.offset.x, 0.5, 1e-12);
    EXPECT_NEAR(composed.offset.y, 1.5, 1e-12);
    EXPECT_EQ(composed.offset.z, 3.0);
    const auto fired = evaluate_weapon_view_model(composed);
    EXPECT_EQ(fired.motion_offset, composed.offset);
    EXPECT_LT(fired.base_part.pitch, 0.0);
    // The base part's pitch is the arm pitch times its factor, so the two cannot drift apart.
    EXPECT_EQ(fired.arm_pitch * fired.arm_pitch_factor, fired.base_part.pitch);
    EXPECT_LE(fired.part_count, 3);

    // The last three numbers are the motion offset, and the zero before them is the same moment of
    // firing as above, which is why the recoil pitch must match exactly.
    const auto retail = evaluate_retail_view_model({2, 0.0, 0.1, 0.2, 0.3});
    EXPECT_EQ(retail.motion_offset, (ViewModelVector{0.1, 0.2, 0.3}));
    EXPECT_EQ(retail.base_part.pitch, fired.base_part.pitch);  // kind 2 is the pistol
}

TEST(WeaponViewModel, SightAndFlashes) {
    const RetailSightPose sight = evaluate_weapon_sight(tool_id::sniper);
    EXPECT_EQ(sight.scale, 0.05f);
    EXPECT_EQ(sight.yaw, 180.0f);
    EXPECT_TRUE(sight.has_pin);
    EXPECT_FALSE(evaluate_weapon_sight(tool_id::pistol).has_pin);

    // Tools that get no muzzle flash in either view. The lookups come back empty and the evaluated
    // flash is invisible, also for a number such as 200.
    for (std::uint8_t tool :
         {tool_id::pickaxe, tool_id::block, tool_id::grenade, std::uint8_t{200}}) {
        EXPECT_FALSE(retail_view_muzzle_flash(tool)) << int(tool);
        EXPECT_FALSE(retail_third_person_muzzle_attachment(tool)) << int(tool);
        EXPECT_FALSE(evaluate_retail_view_muzzle_flash(tool, false, {}, 0.0).visible);
    }
    for (std::uint8_t tool : {tool_id::pistol, tool_id::minigun, tool_id::sniper}) {
        EXPECT_TRUE(retail_view_muzzle_flash(tool)) << int(tool);
        EXPECT_TRUE(retail_third_person_muzzle_attachment(tool)) << int(tool);
        const auto open = evaluate_retail_view_muzzle_flash(tool, false, {0.1, 0, 0}, 30.0);
        // Zooming shrinks the flash and puts its x at 0, although the same offset of 0.1 goes in.
        const auto zoomed = evaluate_retail_view_muzzle_flash(tool, true, {0.1, 0, 0}, 30.0);
        EXPECT_TRUE(open.visible);
        EXPECT_EQ(open.roll, 30.0);
        EXPECT_LT(zoomed.scale, open.scale);
        EXPECT_EQ(zoomed.position.x, 0.0);
    }
    // Only the second component moves, from 2 to 1.5.
    EXPECT_EQ(anchored_view_muzzle_flash_centre({1, 2, 3}, 1.0),
              (std::array<float, 3>{1.0f, 1.5f, 3.0f}));
}

TEST(RetailPose, DisguiseOffsetIsLowerWhenCrouched) {
    EXPECT_GT(disguise_ground_offset(false), disguise_ground_offset(true));
}

}  // namespace
}  // namespace quarrion::world
