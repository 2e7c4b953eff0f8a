// The generated training map against the tutorial's own rules: a body walks
// the course with the client's movement step and moves the lessons on, the
// pistol's ray from the range reaches every target's red, and the tower's
// ramp reaches the top the climb lesson checks once its breaks are bridged
// and its plug dug.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "tests/support/temp_dir.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/motion/player_movement.h"
#include "world/session/tutorial_lessons.h"

namespace quarrion {
namespace {

using world::TutorialLessonStage;
using world::Vec3;

constexpr Vec3 spawn{140.5, 76.5, 230.75};  // the tutorial's spawn
constexpr std::array<std::array<int, 3>, 5> target_centers = {
    {{39, 62, 221}, {39, 91, 221}, {43, 60, 229}, {43, 93, 229}, {53, 78, 229}}};
constexpr world::VxlColor target_red{228, 51, 52, 255};

const world::VxlMap& training_map() {
    static const world::VxlMap map = [] {
        testing::TempDir dir;
        fixture_assets::TreeWriter tree(dir.path());
        EXPECT_TRUE(fixture_assets::write_training_map(tree)) << tree.error();
        world::VxlLoadResult loaded = world::VxlMap::load_file(dir / "maps/Training.vxl");
        EXPECT_TRUE(loaded.map) << loaded.error;
        return loaded.map ? std::move(*loaded.map) : world::VxlMap{};
    }();
    return map;
}

bool is_red(const world::VxlMap& map, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const auto c = map.color(x, y, z);
    return c && c->r == target_red.r && c->g == target_red.g && c->b == target_red.b;
}

std::optional<std::size_t> target_of(const std::array<std::uint32_t, 3>& cell) {
    for (std::size_t i = 0; i < target_centers.size(); ++i) {
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis)
            inside =
                inside && std::abs(static_cast<int>(cell[axis]) - target_centers[i][axis]) <= 5;
        if (inside) return i;
    }
    return std::nullopt;
}

// A player of the tutorial's class walking to waypoints with the client's
// movement step, jumping and crouching where the callbacks say.
struct Walker {
    explicit Walker(const world::VxlMap& map, Vec3 start) : map(map) {
        state.position = start;
        state.orientation = {-1.0, 0.0, 0.0};
    }

    // Steps until the body is within 0.35 cells of the point (horizontally)
    // or the steps run out; false then.
    bool walk_to(double x, double y, int max_steps = 1200) {
        for (int i = 0; i < max_steps; ++i) {
            const double dx = x - state.position.x, dy = y - state.position.y;
            const double d = std::hypot(dx, dy);
            if (d < 0.35) return true;
            world::PlayerInputState input;
            input.forward = 1;
            state.orientation = {dx / d, dy / d, 0.0};
            input.look = state.orientation;
            input.jump = jump_here && jump_here(state.position) ? 1 : 0;
            input.crouch = crouch_here && crouch_here(state.position) ? 1 : 0;
            world::apply_crouch_request(state, input.crouch != 0, &map, {}, false);
            const auto result =
                world::step_player(state, input, &map, 1.0 / 60.0, config, {}, 1.0, nullptr);
            jumped = jumped || result.events[world::movement_event::jumped] != 0;
            lessons.tick(1.0 / 60.0, state.position.x, jumped, state.crouched != 0);
        }
        return false;
    }

    const world::VxlMap& map;
    world::PlayerMovementState state;
    world::MovementClassConfig config = world::movement_config_for_class(1, 1.0, true);
    std::function<bool(Vec3)> jump_here;
    std::function<bool(Vec3)> crouch_here;
    world::TutorialLessons lessons;
    bool jumped = false;
};

TEST(FixtureTrainingMap, TheSpawnStandsOnTheStartPlateau) {
    const world::VxlMap& map = training_map();
    EXPECT_EQ(map.surface_z(140, 76), 233);
    for (std::uint32_t z = 228; z <= 232; ++z)
        EXPECT_FALSE(map.solid(140, 76, z)) << z;
    // The map has relief: hills well above the plateau and a valley below it.
    std::uint16_t highest = 239, lowest = 0;
    for (std::uint32_t y = 0; y < 512; y += 8)
        for (std::uint32_t x = 0; x < 512; x += 8) {
            highest = std::min(highest, map.surface_z(x, y));
            lowest = std::max(lowest, map.surface_z(x, y));
        }
    EXPECT_LT(highest, 205);
    EXPECT_GE(lowest, 238);
}

TEST(FixtureTrainingMap, WalkingTheCourseMovesTheLessonsToTheShootingRange) {
    Walker walker(training_map(), spawn);
    // Jump at the trench's edge, crouch through the bunker's tunnel.
    walker.jump_here = [](Vec3 p) { return p.x < 128.7 && p.x > 128.2; };
    walker.crouch_here = [](Vec3 p) { return p.x < 115.0 && p.x > 99.0; };
    ASSERT_TRUE(walker.walk_to(131.0, 76.5)) << walker.state.position.x;
    ASSERT_TRUE(walker.walk_to(118.0, 76.5)) << walker.state.position.x << " crossing the trench";
    EXPECT_TRUE(walker.jumped);
    ASSERT_TRUE(walker.walk_to(96.0, 76.5)) << walker.state.position.x << " in the tunnel";
    ASSERT_TRUE(walker.walk_to(80.0, 76.5)) << walker.state.position.x << " down to the range";
    EXPECT_NEAR(walker.state.position.z, 236 - 2.25, 0.05) << "on the range's floor";
    EXPECT_EQ(walker.lessons.stage(), TutorialLessonStage::shooting);
    EXPECT_TRUE(walker.lessons.crouch_seen());
}

// A newcomer who misses the jump lands in the trench: holding W alone, or W
// with Space held all the while, takes them out on its far side.
TEST(FixtureTrainingMap, AWalkerInTheTrenchClimbsOutAhead) {
    struct Case {
        const char* keys;
        std::function<bool(Vec3)> jump_here;
    };
    const Case cases[] = {
        {"W", {}},
        {"W and Space", [](Vec3 p) { return p.x < 128.0; }},
    };
    for (const Case& c : cases) {
        Walker walker(training_map(), {131.0, 76.5, 230.75});
        walker.jump_here = c.jump_here;
        ASSERT_TRUE(walker.walk_to(129.0, 76.5)) << c.keys;
        EXPECT_TRUE(walker.walk_to(122.0, 76.5, 600))
            << c.keys << ": stuck at x " << walker.state.position.x;
        EXPECT_NEAR(walker.state.position.z, 230.75, 0.05) << c.keys << ": on the ground ahead";
    }
}

TEST(FixtureTrainingMap, AStandingPlayerCannotPassTheTunnel) {
    Walker walker(training_map(), {118.5, 76.5, 230.75});
    EXPECT_FALSE(walker.walk_to(96.0, 76.5, 900));
    EXPECT_GT(walker.state.position.x, 108.0);
}

TEST(FixtureTrainingMap, FromTheRangeThePistolsRayReachesEveryTargetsRed) {
    const world::VxlMap& map = training_map();
    for (std::size_t t = 0; t < target_centers.size(); ++t) {
        const auto [cx, cy, cz] = target_centers[t];
        ASSERT_TRUE(is_red(map, cx, cy, cz)) << "the bullseye of target " << t;
        for (const Vec3 eye : {Vec3{80.5, 76.5, 233.75}, Vec3{92.5, 70.5, 233.75}}) {
            const Vec3 aim{cx + 0.5 - eye.x, cy + 0.5 - eye.y, cz + 0.5 - eye.z};
            const auto hit = world::raycast_voxels(map, eye, aim, 128.0);
            ASSERT_TRUE(hit) << "target " << t;
            const std::array<std::uint32_t, 3> cell{hit->cell[0], hit->cell[1], hit->cell[2]};
            EXPECT_TRUE(is_red(map, cell[0], cell[1], cell[2]))
                << "target " << t << " hit at " << cell[0] << "," << cell[1] << "," << cell[2];
            EXPECT_EQ(target_of(cell), t) << "a hit counts for the target it lands on";
        }
    }
}

// The ramp's bridges and plug as a player makes them with blocks and the spade.
void bridge_and_dig(world::VxlMap& map) {
    const world::VxlColor block{200, 200, 200, 255};
    for (std::uint32_t y = 57; y <= 58; ++y) {
        map.set_voxel(116, y, 223, block);
        map.set_voxel(115, y, 222, block);
    }
    for (std::uint32_t x = 112; x <= 113; ++x) {
        map.set_voxel(x, 51, 213, block);
        for (std::uint32_t z = 204; z <= 206; ++z)
            map.clear_voxel(x, 45, z);
    }
}

void climb(Walker& walker) {
    // Up the ramp around the tower from its foot by the lane's gate.
    for (const auto& [x, y] : {std::pair{118.0, 62.0},
                               {126.0, 62.0},
                               {125.5, 57.9},
                               {112.6, 57.9},
                               {112.6, 45.6},
                               {117.5, 45.6},
                               {117.5, 49.5}})
        if (!walker.walk_to(x, y, 900)) return;
}

TEST(FixtureTrainingMap, TheTowersRampReachesTheTopOnceBridgedAndDug) {
    world::VxlMap map = training_map();
    ASSERT_TRUE(map.solid(116, 49, 202));
    EXPECT_TRUE(world::TutorialLessons::on_tower_top(116.5, 49.5, 202 - 2.25));

    {
        Walker walker(map, {118.5, 70.5, 230.75});
        climb(walker);
        EXPECT_FALSE(world::TutorialLessons::on_tower_top(
            walker.state.position.x, walker.state.position.y, walker.state.position.z))
            << "the breaks stop a player without blocks";
    }
    bridge_and_dig(map);
    Walker walker(map, {118.5, 70.5, 230.75});
    climb(walker);
    EXPECT_TRUE(world::TutorialLessons::on_tower_top(
        walker.state.position.x, walker.state.position.y, walker.state.position.z))
        << walker.state.position.x << "," << walker.state.position.y << ","
        << walker.state.position.z;
}

}  // namespace
}  // namespace quarrion
