/*
 * Plays the tutorial course from spawn to completion through the session's own calls, then checks
 * the super spade's damage pattern and the cube it digs. course_map builds the terrain, while
 * aim_at and walk_to turn positions into look angles and held actions. Results pile up in the
 * session during ticks and are read by draining take_ calls, so old events must be drained before
 * an action whose events are counted. The course test is one long chain in which each part starts
 * from the stage, position and tools left by the part before.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/world/session/session_fixtures.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world {
namespace {

using namespace session_test;

// z grows downwards: this floor at 235 lies 35 cells below the tower height of 200.
constexpr std::uint32_t course_floor = 235;
// Centres as x, y, z of cubes five cells wide. The first spans x 37..41, y 60..64 and z 219..223.
// The lowest cubes end at z 231, so they touch neither the floor at 235 nor each other.
constexpr std::array<std::array<std::uint32_t, 3>, 5> target_centers{{
    {39, 62, 221},
    {39, 91, 221},
    {43, 60, 229},
    {43, 93, 229},
    {53, 78, 229},
}};
constexpr VxlColor red{228, 51, 52, 255};
constexpr VxlColor white{232, 233, 233, 255};

// The course: a floor, five targets (red towards the path, a white back), a
// pillar beside the path and a staircase of one-cell steps along y 44..46 whose
// top step (x 112, surface z 200) lies within reach of the tower top.
std::shared_ptr<VxlMap> course_map() {
    // The floor must reach under the spawn at x 150, the targets at x 39 and the staircase between
    // them.
    auto map = floor_map(20, 200, 20, 110, course_floor);
    for (const auto& c : target_centers)
        for (std::uint32_t x = c[0] - 2; x <= c[0] + 2; ++x)
            for (std::uint32_t y = c[1] - 2; y <= c[1] + 2; ++y)
                for (std::uint32_t z = c[2] - 2; z <= c[2] + 2; ++z) {
                    // Only the layer with the lowest x is white. The player comes from higher x,
                    // so a shot meets red first, which the impact colour check relies on.
                    map->set_voxel(x, y, z, x + 2 == c[0] ? white : red);
                }
    for (std::uint32_t z = 201; z < course_floor; ++z)
        map->set_voxel(118, 40, z, stone);
    // Step k fills column 78 + k from the floor up to z 234 - k. With k = 0 that is one cell at z
    // 234; the last, k = 34, puts the top of column 112 at z 200.
    for (std::uint32_t k = 0; k <= course_floor - 1 - 200; ++k)
        for (std::uint32_t y = 44; y <= 46; ++y)
            for (std::uint32_t z = course_floor - 1 - k; z < course_floor; ++z)
                map->set_voxel(78 + k, y, z, stone);
    return map;
}

// Points the view from the player's position at the middle of a cell. Yaw 0 looks along -x and yaw
// 90 along -y, hence the negated dx and dy; pitch is positive downwards because z is.
void aim_at(TutorialWorldSession& session, const std::array<std::uint32_t, 3>& cell) {
    const Vec3 p = session.player().position;
    const double dx = cell[0] + 0.5 - p.x, dy = cell[1] + 0.5 - p.y, dz = cell[2] + 0.5 - p.z;
    constexpr double degrees = 57.29577951308232;
    session.set_look_angles(std::atan2(-dy, -dx) * degrees,
                            std::atan2(dz, std::hypot(dx, dy)) * degrees);
}

// Walks towards (x, y), turning every tick; false when not there in time.
bool walk_to(TutorialWorldSession& session, double x, double y, int limit) {
    constexpr double degrees = 57.29577951308232;
    session.set_action_held(TutorialAction::forward, true);
    for (int i = 0; i < limit; ++i) {
        // Taking a new bearing from the current position corrects sideways drift. Pitch stays 0 as
        // only the horizontal direction matters.
        const Vec3 p = session.player().position;
        if (std::hypot(x - p.x, y - p.y) < 0.4) break;
        session.set_look_angles(std::atan2(-(y - p.y), -(x - p.x)) * degrees, 0.0);
        session.tick();
    }
    // Released on both ways out of the loop, or later ticks would keep walking.
    session.set_action_held(TutorialAction::forward, false);
    // Measured again because the last allowed tick may be the one that arrives.
    const Vec3 p = session.player().position;
    return std::hypot(x - p.x, y - p.y) < 0.4;
}

void ticks(TutorialWorldSession& session, int count) {
    for (int i = 0; i < count; ++i)
        session.tick();
}

TEST(TutorialCourse, WalkShootAndBuild) {
    TutorialWorldSession session(course_map(),
                                 tutorial_config({150.5, 51.5, standing_z(course_floor)}));
    EXPECT_TRUE(session.unlocked_tools().empty());
    ticks(session, 181);  // 180 steps of 1/60 add up to a hair under 3 s
    EXPECT_EQ(session.lessons().stage(), TutorialLessonStage::basic_controls);
    session.set_action_held(TutorialAction::forward, true);
    // At most 30 s of walking at 60 ticks a second. Without a jump or a crouch the shooting stage
    // begins at x 99, so the player stops just past that, facing the targets.
    for (int i = 0; i < 60 * 30 && session.lessons().stage() != TutorialLessonStage::shooting; ++i)
        session.tick();
    session.set_action_held(TutorialAction::forward, false);
    ASSERT_EQ(session.lessons().stage(), TutorialLessonStage::shooting);
    ASSERT_EQ(session.equipped_tool(), TutorialTool::pistol);
    // Half a second without input, then a drain, so that the first shot's counts start from
    // nothing.
    ticks(session, 30);
    session.take_attack_events();
    session.take_terrain_impacts();

    const std::uint16_t clip = session.pistol_clip();
    for (std::size_t t = 0; t < target_centers.size(); ++t) {
        SCOPED_TRACE(t);
        aim_at(session, target_centers[t]);
        // Held for a single tick, so that one pass of the loop fires one shot.
        session.set_primary_held(true);
        session.tick();
        session.set_primary_held(false);
        const TutorialAttackEvents events = session.take_attack_events();
        EXPECT_TRUE(events.pistol_fired);
        EXPECT_EQ(events.targets_destroyed, 1u);
        // 5 x 5 x 5 = 125: the struck cell is counted with the rest.
        EXPECT_EQ(events.voxels_set_falling, 125u);  // the whole target falls
        EXPECT_EQ(session.targets_destroyed(), t + 1);
        const auto impacts = session.take_terrain_impacts();
        ASSERT_EQ(impacts.size(), 1u);
        EXPECT_EQ(impacts[0].kind, 0);
        EXPECT_TRUE(impacts[0].destroyed);
        EXPECT_EQ(impacts[0].color.r, red.r);
        // The centre lies two cells behind the struck face, so finding it empty shows that the
        // cube left the map and not just the cell that was hit.
        EXPECT_EQ(
            session.map()->solid(target_centers[t][0], target_centers[t][1], target_centers[t][2]),
            false);
        ticks(session, 30);
    }
    EXPECT_EQ(session.pistol_clip(), clip - 5);
    // Not drained inside the loop, so one component per target has gathered here.
    EXPECT_EQ(session.take_falling_components().size(), 5u);
    EXPECT_EQ(session.lessons().stage(), TutorialLessonStage::climb);
    // Several stages were entered since the start with no drain between them; one call reports
    // just the latest, 5, with the flag set.
    EXPECT_EQ(session.take_entered_stage(), (std::pair<std::uint16_t, std::uint16_t>{5, 1}));
    EXPECT_EQ(session.blocks_remaining(), 50u);
    EXPECT_EQ(session.equipped_tool(), TutorialTool::spade);
    EXPECT_EQ(session.unlocked_tools(),
              (std::vector<TutorialTool>{TutorialTool::pistol, TutorialTool::block,
                                         TutorialTool::spade}));

    // A block on the floor in front of the feet costs one of the fifty.
    session.equip_tool(TutorialTool::block, InventorySelectionOrigin::player);
    // Looking 60 degrees down from 2.25 above the floor meets it about 2.25 / tan 60 = 1.3 cells
    // ahead.
    session.set_look_angles(0.0, 60.0);
    ticks(session, 60);
    session.take_attack_events();
    session.set_primary_held(true);
    session.tick();
    session.set_primary_held(false);
    EXPECT_TRUE(session.take_attack_events().block_placed);
    EXPECT_EQ(session.blocks_remaining(), 49u);
    EXPECT_FALSE(session.take_dirty_chunks().empty());

    // Up the staircase to the tower's height: the course is complete.
    ASSERT_TRUE(walk_to(session, 75.5, 45.5, 60 * 30));
    // x 75.5 is still short of the first step at x 78, so reaching the stairs alone must not
    // finish the course.
    EXPECT_EQ(session.lessons().stage(), TutorialLessonStage::climb);
    // The result is not needed, since height and stage are checked below. The goal is 6 cells from
    // the tower's centre (118.5, 51.5) on each axis, and standing on the top step gives z 197.75,
    // above the required 200.
    walk_to(session, 112.5, 45.5, 60 * 30);
    ticks(session, 2);
    EXPECT_LE(session.player().position.z, 200.0);
    EXPECT_EQ(session.lessons().stage(), TutorialLessonStage::complete);
    EXPECT_EQ(session.take_entered_stage(), (std::pair<std::uint16_t, std::uint16_t>{6, 1}));
    EXPECT_EQ(session.unlocked_tools().size(), 3u);
}

// Whole arrays are compared, so the order of the 27 draws counts as well as their values. The
// listed numbers are multiples of a quarter, which a double holds exactly, so no tolerance is
// needed.
TEST(TutorialCourse, SuperSpadePatternMatchesTheReferenceGenerator) {
    const WeaponDefinition* super_spade = find_weapon_definition(3);
    ASSERT_NE(super_spade, nullptr);
    ASSERT_EQ(super_spade->block_damage, 7.5);
    // Python's random.seed(n) keys MT19937 by the array {n}; random() is the
    // same 53-bit real.
    struct Case {
        std::uint8_t seed;
        std::array<double, 27> damage;
    };
    const std::vector<Case> cases{
        {1,
         {8.25, 11.75, 11.5, 9.0,   10.0,  9.75, 11.0, 11.5,  8.0,   7.75, 11.75, 9.75, 11.5, 7.75,
          9.75, 11.25, 8.75, 12.25, 12.25, 7.75, 7.75, 10.25, 12.25, 9.5,  8.75,  9.75, 7.75}},
        {77,
         {11.5, 9.25,  8.75,  11.75, 8.25, 10.0, 10.5, 10.75, 8.25,  10.75, 10.25, 12.0, 7.75, 12.5,
          8.5,  11.75, 10.25, 11.75, 8.5,  9.25, 8.0,  11.5,  10.25, 8.75,  8.5,   8.0,  8.75}},
        {255,
         {8.0,  10.75, 11.5,  7.75, 12.5,  10.75, 8.25, 11.0,  10.5, 9.5,   9.0,  9.75, 8.5, 10.75,
          9.25, 12.0,  10.25, 9.5,  11.75, 12.0,  8.75, 10.25, 9.25, 11.25, 8.25, 8.75, 10.5}},
    };
    // The seed is printed as an int because a uint8_t would stream as a character.
    for (const Case& c : cases)
        EXPECT_EQ(melee_damage_pattern(c.seed, super_spade->block_damage, 5.0), c.damage)
            << int(c.seed);
}

TEST(TutorialCourse, SuperSpadeDigsItsCubeWithThePattern) {
    auto map = floor_map(90, 110, 90, 110, 239);  // resting on the bottom row
    for (std::uint32_t z = 233; z < 239; ++z)
        for (std::uint32_t x = 90; x < 110; ++x)
            for (std::uint32_t y = 90; y < 110; ++y)
                map->set_voxel(x, y, z, stone);
    // The session shares this map, so the dig shows through the test's own pointer. No tick is
    // run; the terrain call is made directly.
    TutorialWorldSession session(map, tutorial_config({100.5, 100.5, 200.0}));
    const WeaponDefinition* super_spade = find_weapon_definition(3);
    ASSERT_NE(super_spade, nullptr);
    WeaponAction action;
    action.tool = 3;
    // One of the seeds listed in the pattern test, so the damage dealt to the cube is known.
    action.seed = 77;
    TerrainImpactEvent event;
    event.kind = 1;
    event.cell = {100, 100, 235};
    session.apply_melee_terrain(action, *super_spade, {100, 100, 235}, event);
    // Standard health is 5: every cell takes at least 7.75 and breaks.
    for (std::uint32_t x = 99; x <= 101; ++x)
        for (std::uint32_t y = 99; y <= 101; ++y)
            for (std::uint32_t z = 234; z <= 236; ++z)
                EXPECT_FALSE(map->solid(x, y, z));
    // Two cells from the centre, one past the cube's side; the next check does the same below it.
    EXPECT_TRUE(map->solid(102, 100, 235));
    EXPECT_TRUE(map->solid(100, 100, 237));
    EXPECT_FALSE(session.take_dirty_chunks().empty());
    const auto impacts = session.take_terrain_impacts();
    // The 27 broken cells are reported as a single impact.
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_TRUE(impacts[0].destroyed);
}

}  // namespace
}  // namespace quarrion::world
