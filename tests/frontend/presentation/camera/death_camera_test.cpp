/*
 * Drives the camera a player sees after dying or while spectating, and the search for players to
 * follow. A death starts either a timed view towards the killer or a chase of the body; mouse
 * input, time, targets and late killer data then move the controller between modes, and pose gives
 * the resulting eye and angles. The tests advance time in fixed ticks. Yaw 0 looks along -x and
 * smaller z is higher up, which the expected numbers rely on.
 */
#include "frontend/presentation/camera/death_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "network/protocol168/packets/roster.h"
#include "tests/frontend/presentation/model_fixture.h"
#include "world/gameplay/local_entity.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

constexpr double tick = 1.0 / 60.0;

void run(DeathCameraController& camera, double seconds) {
    // Rounds to whole ticks, so that 4.9 seconds is 294 ticks even if the division comes out just
    // below that.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / tick)); ++i)
        camera.tick(tick);
}

double distance(world::Vec3 a, world::Vec3 b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The killer is player 9 in every test. The parameters put the streak before the kill type, the
// reverse of the struct's order.
DeathKillerInfo killer_at(world::Vec3 position, std::uint32_t streak, std::uint8_t kill_type = 0) {
    return {9, position, kill_type, streak};
}

TEST(DeathCamera, OnlyAQualifyingKillerGetsTheDeathView) {
    struct Case {
        std::uint32_t streak;
        std::uint8_t kill_type;
        std::uint8_t mode;
    };
    // Mode 1 is the death view and 2 the chase of the body. A streak of 2 is enough; at a streak
    // of 3, kill types 0, 6, 21 and 24 keep the view while 7 and 25 lose it.
    const Case cases[] = {{1, 0, 2},  {2, 0, 1},  {3, 6, 1}, {3, 7, 2},
                          {3, 21, 1}, {3, 24, 1}, {3, 25, 2}};
    for (const Case& c : cases) {
        DeathCameraController camera;
        camera.begin_death({100, 100, 100}, killer_at({110, 100, 100}, c.streak, c.kill_type), true,
                           false);
        EXPECT_EQ(camera.mode(), c.mode) << "streak " << c.streak << " type " << +c.kill_type;
    }
    DeathCameraController hidden;
    // The same kind of killer with a streak of 5 gets no death view once the third argument is
    // false.
    hidden.begin_death({100, 100, 100}, killer_at({110, 100, 100}, 5), false, false);
    EXPECT_EQ(hidden.mode(), DeathCameraController::chase_body);
}

TEST(DeathCamera, GlidesToFifteenCellsFromTheBodyTowardsAFarKiller) {
    DeathCameraController camera;
    const world::Vec3 body{100, 100, 100};
    camera.begin_death(body, killer_at({120, 100, 100}, 3), true, false);
    // The view lasts 5 seconds: 4.9 is still inside it, and the 0.2 run below goes past its end.
    run(camera, 4.9);
    ASSERT_EQ(camera.mode(), DeathCameraController::death_view);
    const DeathCameraPose pose = camera.pose();
    // The killer is 20 cells away along x, so the glide ends at 100 + 15, still 5 short of the
    // killer.
    EXPECT_NEAR(pose.eye.x, 115.0, 1e-3);
    EXPECT_NEAR(pose.eye.y, 100.5, 1e-3);  // a tracked point is shown half a cell along y
    EXPECT_NEAR(pose.yaw, -180.0, 1e-3);   // looking along +x
    EXPECT_TRUE(camera.chase_available());
    run(camera, 0.2);
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_body);
}

TEST(DeathCamera, ANearKillerIsLookedAtButNotApproached) {
    DeathCameraController camera;
    // Starts the view facing -y, with the eye 5 cells behind the body. The killer is 6 cells away
    // on that side, and after two seconds the eye is still at the same distance.
    camera.set_view_angles(90, 0);
    const world::Vec3 body{100, 100, 100};
    camera.begin_death(body, killer_at({100, 94, 100}, 3), true, false);
    run(camera, 2.0);
    const DeathCameraPose pose = camera.pose();
    EXPECT_NEAR(pose.yaw, 90.0, 1e-3);  // towards -y: forward (0, -1, 0)
    EXPECT_NEAR(distance(pose.eye, body), 5.0, 1e-6);
}

TEST(DeathCamera, ChaseEyePullsInBeforeSolidCells) {
    world::VxlMap map;
    const world::Vec3 focus{100.5, 100.5, 100.5};
    // Yaw 0, pitch 0 looks along -x, so the chase eye sits towards +x.
    struct Case {
        std::uint32_t cell_x;
        double eye_x;
    };
    // A solid cell counts as a ball around its centre with radius 0.866, half the diagonal of a
    // unit cube, and the eye stops another 0.5 before it. Cell 102 is 2 away, giving 100.5 +
    // 0.634. Cell 101 is 1 away, which would be negative, so the eye stays at the focus. The ball
    // of cell 106 begins at 5.134, beyond the full distance of 5, and changes nothing.
    const Case cases[] = {
        {102, 100.5 + 2.0 - 0.8660254037844386 - 0.5}, {101, 100.5}, {106, 105.5}};
    for (const Case& c : cases) {
        world::VxlMap scene;
        ASSERT_TRUE(scene.set_voxel(c.cell_x, 100, 100, {200, 10, 10, 255}));
        const world::Vec3 eye = chase_camera_eye(&scene, focus, 0, 0);
        EXPECT_NEAR(eye.x, c.eye_x, 1e-5) << "cell " << c.cell_x;
        EXPECT_DOUBLE_EQ(eye.y, focus.y);
    }
    EXPECT_NEAR(chase_camera_eye(&map, focus, 0, 0).x, 105.5, 1e-9);
    // Without a map there is nothing to collide with, and the eye takes the full 5 cells.
    EXPECT_NEAR(chase_camera_eye(nullptr, focus, 0, 0).x, 105.5, 1e-9);
}

TEST(DeathCamera, ChaseEyeStaysInsideTheMapBox) {
    struct Case {
        world::Vec3 focus;
        double yaw, pitch;
    };
    // Each focus is near a side of the box with the camera looking away from it, so the plain 5
    // cells would end outside: x 511 at yaw 0 would give 516.
    const Case cases[] = {{{511, 256, 100}, 0, 0},   {{1, 256, 100}, 180, 0},
                          {{256, 2, 100}, 90, 0},    {{256, 510, 100}, -90, 0},
                          {{256, 256, 237}, 0, -80}, {{1, 1, 1}, -135, 80}};
    for (const Case& c : cases) {
        const world::Vec3 eye = chase_camera_eye(nullptr, c.focus, c.yaw, c.pitch);
        EXPECT_GE(eye.x, 0.0);
        EXPECT_LE(eye.x, 512.0);
        EXPECT_GE(eye.y, 0.0);
        EXPECT_LE(eye.y, 512.0);
        EXPECT_GE(eye.z, 0.0);
        EXPECT_LE(eye.z, 238.0);
    }
}

TEST(DeathCamera, ABodyOutsideTheMapBoxGivesAFiniteEye) {
    // Looking along x, the eye's y and z offsets are 0 while the body lies
    // past the map's sides and floor.
    const world::Vec3 eye = chase_camera_eye(nullptr, {700.0, -40.0, 400.0}, 0, 0);
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    EXPECT_DOUBLE_EQ(eye.y, -40.0);
    EXPECT_DOUBLE_EQ(eye.z, 400.0);
}

TEST(DeathCamera, SignedDragDoesNotLeaveTheDeathViewAndAPressDoesOnceAllowed) {
    DeathCameraController camera;
    camera.begin_death({100, 100, 100}, killer_at({120, 100, 100}, 3), true, false);
    camera.on_mouse_press();  // before 1.5 s: refused
    EXPECT_EQ(camera.mode(), DeathCameraController::death_view);
    run(camera, 1.6);
    // The drag adds up with its sign: 90, 0, 90, which stays below the limit of 100. Summing
    // absolute values would reach 270 and leave the view too early. The upward move then adds 20,
    // making 110.
    camera.on_mouse_move(90, 0, 0.1);
    camera.on_mouse_move(-90, 0, 0.1);
    camera.on_mouse_move(90, 0, 0.1);
    EXPECT_EQ(camera.mode(), DeathCameraController::death_view);
    camera.on_mouse_move(0, -20, 0.1);  // moving up raises the drag past 100
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_body);
}

TEST(DeathCamera, SpectatorFliesInsideTheMapAndAKeyLeavesTheChase) {
    DeathCameraController camera;
    camera.enter_spectator({500, 256, 100}, DeathCameraTarget{4, {300, 300, 100}, {}});
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_target);
    EXPECT_TRUE(camera.wants_chase_target());
    camera.set_view_angles(180, -60);  // forward points to +x and upwards
    // Pressing a fly key is enough to leave the chase; no tick is needed.
    camera.set_fly_key(FlyCameraKey::forward, true);
    EXPECT_EQ(camera.mode(), DeathCameraController::fly);
    EXPECT_FALSE(camera.chase_player_id());
    EXPECT_FALSE(camera.wants_chase_target());
    run(camera, 60.0);
    const world::Vec3 eye = camera.pose().eye;
    EXPECT_NEAR(eye.x, 512.0, 1e-6);
    EXPECT_NEAR(eye.z, 0.0, 1e-6);
    // The shown eye is half a cell further along y than the tracked point, so the half is taken
    // off before comparing with the map edge.
    EXPECT_LE(eye.y - 0.5, 512.0);
    // A new target takes over although the forward key is still held. Losing it returns a
    // spectator to flying, while a dead player falls back to the body.
    camera.set_chase_target(DeathCameraTarget{5, {10, 10, 10}, {}});
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_target);
    camera.set_chase_target(std::nullopt);
    EXPECT_EQ(camera.mode(), DeathCameraController::fly);
}

TEST(DeathCamera, TargetsAndLateKillerInformationFollowTheModes) {
    DeathCameraController camera;
    camera.begin_death({100, 100, 100}, std::nullopt, true, false);
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_body);
    EXPECT_FALSE(camera.can_cycle_targets());  // will respawn
    camera.set_never_respawn(true);
    EXPECT_TRUE(camera.can_cycle_targets());
    // Killer data that arrives after the death still starts the death view from the body chase.
    camera.set_killer_info(killer_at({130, 100, 100}, 4));
    EXPECT_EQ(camera.mode(), DeathCameraController::death_view);
    EXPECT_EQ(camera.killer_player_id(), 9);
    // A target set during the death view is remembered but does not interrupt it; the chase begins
    // when the 5 seconds are over.
    camera.set_chase_target(DeathCameraTarget{2, {50, 50, 50}, {}});
    EXPECT_EQ(camera.mode(), DeathCameraController::death_view);
    run(camera, 5.1);
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_target);
    camera.set_chase_target(std::nullopt);
    EXPECT_EQ(camera.mode(), DeathCameraController::chase_body);
    camera.bind_grave(77, {90, 90, 90});
    // Entity 78 is not the bound grave 77, so its position is ignored.
    camera.update_grave(78, {0, 0, 0});
    EXPECT_EQ(camera.own_body_focus(), (world::Vec3{90, 90, 90}));
    camera.end_life();
    EXPECT_FALSE(camera.active());
    EXPECT_FALSE(camera.grave_entity_id());
}

TEST(DeathCamera, IgnoresNonFiniteInput) {
    DeathCameraController camera;
    camera.set_view_angles(30, 10);
    // One bad angle rejects the whole call: the pitch stays 10 and does not become 0.
    camera.set_view_angles(NAN, 0);
    camera.enter_spectator({100, 100, 100}, std::nullopt);
    camera.on_mouse_move(INFINITY, 0, 0.1);
    camera.tick(NAN);
    camera.tick(-1);
    const DeathCameraPose pose = camera.pose();
    EXPECT_DOUBLE_EQ(pose.yaw, 30.0);
    EXPECT_DOUBLE_EQ(pose.pitch, 10.0);
    EXPECT_EQ(pose.eye, (world::Vec3{100, 100.5, 100}));
}

TEST(DeathCamera, GraveFocusIsTheTopOfTheModel) {
    world::LocalEntity grave;
    grave.kind = 11;
    grave.position = {10.5, 20.5, 30.25};
    const world::Vec3 focus = grave_camera_focus(grave);
    // The focus is half a cell lower in x and y than the grave's position, and more than half a
    // cell above it, since up is smaller z.
    EXPECT_DOUBLE_EQ(focus.x, 10.0);
    EXPECT_DOUBLE_EQ(focus.y, 20.0);
    EXPECT_LT(focus.z, 30.25 - 0.5);
}

}  // namespace
}  // namespace quarrion::frontend

namespace quarrion::frontend {
namespace {

TEST(ChaseTargets, SearchPrefersTheLocalTeamAndSkipsTheDead) {
    // Each entry starts with the id and team and ends with the dead flag. Player 2 is on the local
    // team but dead, so the first search passes on to 3.
    const auto roster =
        testing::roster_of({{1, 3, 0, false}, {2, 2, 0, true}, {3, 2, 0, false}, {4, 2, 0, false}});
    ChaseTargetSource source{&roster, 4, {}};
    EXPECT_EQ(search_chase_target(source)->player, 3);
    source.local_player = 1;  // team 3 has no other living player: anyone will do
    // The pose callback supplies the position of the target that was found.
    source.pose = [](const network::RemotePlayerReplica& r) {
        return DeathCameraTarget{r.player_id, {1, 2, 3}, {}};
    };
    const auto found = search_chase_target(source);
    EXPECT_EQ(found->player, 3);
    EXPECT_EQ(found->position, (world::Vec3{1, 2, 3}));
    const auto nobody = testing::roster_of({{7, 2, 0, false}});
    // The local player is not a candidate, so a roster with no one else gives no target.
    EXPECT_FALSE(search_chase_target({&nobody, 7, {}}));
}

TEST(ChaseTargets, CyclingWrapsAroundTheCandidates) {
    const auto roster = testing::roster_of(
        {{0, 0, 0, false}, {1, 2, 0, false}, {5, 3, 0, false}, {9, 2, 0, false}});
    const ChaseTargetSource source{&roster, 0, {}};
    // Spectating as player 0, the candidates are 1, 5 and 9. One step past 9 wraps to 1, one back
    // from 1 wraps to 9, and an unknown current id such as 77 starts at the first.
    EXPECT_EQ(cycle_chase_target(source, true, 9, 1)->player, 1);
    EXPECT_EQ(cycle_chase_target(source, true, 1, -1)->player, 9);
    EXPECT_EQ(cycle_chase_target(source, true, 77, 1)->player, 1);
    // Not spectating: only the local player's team (0 here) counts.
    EXPECT_FALSE(cycle_chase_target(source, false, std::nullopt, 1));
    // Player 1 is on team 2, whose one other member is 9, so stepping on from 9 comes back to 9.
    const ChaseTargetSource blue{&roster, 1, {}};
    EXPECT_EQ(cycle_chase_target(blue, false, 9, 1)->player, 9);  // one candidate keeps it
}

}  // namespace
}  // namespace quarrion::frontend
