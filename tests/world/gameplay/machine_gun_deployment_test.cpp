/*
 * Checks the hold-to-deploy state machine of the machine gun and the test for free space in front
 * of the player. A MachineGunDeployment is fed one input per tick: holding the request deploys the
 * gun, a release arms it again, and a second hold folds it. Leaving the captured position folds it
 * too. While it is deployed, the captured yaw limits how far the view may turn.
 */
#include "world/gameplay/machine_gun_deployment.h"

#include <gtest/gtest.h>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr double tick = 1.0 / 60.0;

MachineGunDeployInput holding(Vec3 position = {100, 100, 200}) {
    MachineGunDeployInput input;
    input.request = 1;
    input.space = 1;
    input.yaw = 30.0;
    input.position = position;
    // One thirty-second of a unit, exact in binary. The moves of 0.03 and 0.04 further down fall
    // on either side of it.
    input.tolerance = 0.03125;
    return input;
}

// Ticks with the input until a result other than 0 comes, or the time runs out.
std::pair<std::uint8_t, double> hold_until_result(MachineGunDeployment& gun,
                                                  const MachineGunDeployInput& input,
                                                  double limit) {
    double elapsed = 0.0;
    while (elapsed < limit) {
        elapsed += tick;
        const std::uint8_t result = gun.tick(input, tick);
        // Returns on the first event, with the time counted up to and including that tick. The
        // limit keeps a hold that never completes from looping for ever.
        if (result != machine_gun_result::nothing) return {result, elapsed};
    }
    return {machine_gun_result::nothing, elapsed};
}

TEST(MachineGunDeployment, DeploysAfterThreeSecondsAndFoldsAfterThreeQuarters) {
    MachineGunDeployment gun;
    const auto input = holding();
    gun.tick(input, tick);
    EXPECT_EQ(gun.hold_in_progress, 1);
    EXPECT_EQ(gun.yaw_captured, 1);
    EXPECT_EQ(gun.deployed, 0);
    EXPECT_GT(gun.progress(), 0.0);
    auto [result, elapsed] = hold_until_result(gun, input, 5.0);
    EXPECT_EQ(result, machine_gun_result::deployed);
    // The separate tick before the helper belongs to the same hold, so it is added to reach three
    // seconds.
    EXPECT_NEAR(elapsed + tick, 3.0, 1e-9);
    EXPECT_EQ(gun.deployed, 1);
    EXPECT_EQ(gun.waiting_for_release, 1);
    EXPECT_DOUBLE_EQ(gun.yaw, 30.0);
    // Still held: nothing happens until the request is released.
    EXPECT_EQ(hold_until_result(gun, input, 2.0).first, machine_gun_result::nothing);
    // One tick without the request clears waiting_for_release. Without it the same long press
    // would deploy the gun and then fold it again.
    MachineGunDeployInput released = input;
    released.request = 0;
    gun.tick(released, tick);
    EXPECT_EQ(gun.waiting_for_release, 0);
    std::tie(result, elapsed) = hold_until_result(gun, input, 2.0);
    EXPECT_EQ(result, machine_gun_result::folded);
    EXPECT_NEAR(elapsed, 0.75, 1e-9);
    EXPECT_EQ(gun.deployed, 0);
    EXPECT_EQ(gun.yaw_captured, 0);
}

TEST(MachineGunDeployment, HoldNeedsSpaceStandingAndAnUnbrokenRequest) {
    struct Case {
        std::uint8_t crouched, space;
    };
    // One condition fails at a time: crouching with space, then standing without it. Four seconds
    // would be ample for a valid hold.
    for (const Case& c : {Case{1, 1}, Case{0, 0}}) {
        MachineGunDeployment gun;
        auto input = holding();
        input.crouched = c.crouched;
        input.space = c.space;
        EXPECT_EQ(hold_until_result(gun, input, 4.0).first, machine_gun_result::nothing);
        EXPECT_EQ(gun.hold_in_progress, 0);
    }
    MachineGunDeployment gun;
    auto input = holding();
    // Two seconds before the release and two after make four, more than the three needed, so a
    // hold that kept its progress would deploy here.
    hold_until_result(gun, input, 2.0);
    input.request = 0;
    gun.tick(input, tick);  // letting go restarts the hold
    EXPECT_EQ(gun.progress(), 0.0);
    EXPECT_EQ(gun.yaw_captured, 0);
    input.request = 1;
    EXPECT_EQ(hold_until_result(gun, input, 2.0).first, machine_gun_result::nothing);
}

TEST(MachineGunDeployment, MovingOffFoldsTheGun) {
    MachineGunDeployment gun;
    const auto input = holding();
    ASSERT_EQ(hold_until_result(gun, input, 5.0).first, machine_gun_result::deployed);
    auto nudged = holding({100.03, 100, 200});  // within the tolerance
    // With the request released no fold hold can run, so a result can come only from the movement.
    nudged.request = 0;
    EXPECT_EQ(gun.tick(nudged, tick), machine_gun_result::nothing);
    auto moved = holding({100, 100.04, 200});
    moved.request = 0;
    EXPECT_EQ(gun.tick(moved, tick), machine_gun_result::moved_off);
    EXPECT_EQ(gun.deployed, 0);
}

TEST(MachineGunDeployment, ConstrainedView) {
    MachineGunDeployment gun;
    EXPECT_DOUBLE_EQ(gun.constrained_yaw(170.0), 170.0);  // free while folded
    ASSERT_EQ(hold_until_result(gun, holding(), 5.0).first, machine_gun_result::deployed);
    EXPECT_DOUBLE_EQ(gun.constrained_yaw(40.0), 40.0);
    // The gun was deployed at yaw 30 and allows 60 to each side: 170 stops at 90 and -60 stops at
    // -30. Pitch stops at 30.
    EXPECT_DOUBLE_EQ(gun.constrained_yaw(170.0), 90.0);
    EXPECT_DOUBLE_EQ(gun.constrained_yaw(-60.0), -30.0);
    EXPECT_DOUBLE_EQ(gun.constrained_pitch(45.0), 30.0);
    EXPECT_DOUBLE_EQ(gun.constrained_pitch(-10.0), -10.0);
    // True when there was a deployment to undo, so a second reset reports false.
    EXPECT_TRUE(gun.reset());
    EXPECT_FALSE(gun.reset());
}

TEST(MachineGunDeployment, SpaceInFrontOfThePlayer) {
    VxlMap map;
    EXPECT_TRUE(machine_gun_deployment_space(map, 0.0, {100.5, 100.5, 200.5}));
    // Yaw 0 looks along positive x, so a voxel one cell further in x blocks it. Turned by 180
    // degrees, the same spot is free again.
    ASSERT_TRUE(map.set_voxel(101, 100, 201, {10, 10, 10, 255}));
    EXPECT_FALSE(machine_gun_deployment_space(map, 0.0, {100.5, 100.5, 200.5}));
    EXPECT_TRUE(machine_gun_deployment_space(map, 180.0, {100.5, 100.5, 200.5}));
    EXPECT_FALSE(machine_gun_deployment_space(map, 0.0, {511.5, 100.5, 200.5}));  // off the map
    EXPECT_FALSE(machine_gun_deployment_space(map, std::nan(""), {100.5, 100.5, 200.5}));
}

}  // namespace
}  // namespace quarrion::world
