/*
 * Checks the visible laser beam of a shooter as one viewer sees it. The evaluation takes a map, an
 * input and a list of targets, and returns the beam's start, unit direction, length, strength and
 * team code. Terrain and targets both shorten the beam, while the hit flag reports a struck target
 * alone.
 */
#include "world/motion/sniper_laser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Baseline input that gives a valid beam along +x; the tests change one field at a time. The
// facing has length 2, so a result of 1 proves that the direction is normalised.
SniperLaserInput laser(std::array<float, 3> viewer = {100, 101, 100}) {
    SniperLaserInput in;
    in.enabled = 1;
    in.shooter_id = 1;
    in.tool_id = 18;
    in.shooter_team = 2;
    in.laser_allowed = 1;
    in.shooter_position = {100, 100, 100};
    in.shooter_facing = {2, 0, 0};
    in.viewer_position = viewer;
    in.range = 300;
    return in;
}

TEST(SniperLaser, EnablingRules) {
    VxlMap map;
    struct Case {
        const char* name;
        SniperLaserInput input;
        bool valid;
    };
    Case cases[] = {
        {"plain", laser(), true},
        {"disabled", laser(), false},
        {"second flag off", laser(), false},
        {"other tool", laser(), false},
        {"tool 19", laser(), true},
        {"short range", laser(), false},
        {"zero facing", laser(), false},
        {"nan position", laser(), false},
        {"viewer far away", laser({100, 120, 100}), false},
    };
    // The rows are altered by index, so a row inserted in the table above shifts these numbers
    // too.
    cases[1].input.enabled = 0;
    cases[2].input.laser_allowed = 0;
    cases[3].input.tool_id = 17;
    cases[4].input.tool_id = 19;
    cases[5].input.range = 2.5f;
    cases[6].input.shooter_facing = {0, 0, 0};
    cases[7].input.shooter_position[1] = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases)
        EXPECT_EQ(evaluate_sniper_laser(map, c.input, {}).valid != 0, c.valid) << c.name;
}

TEST(SniperLaser, BeamGeometryAndTeamCode) {
    VxlMap map;
    SniperLaserInput in = laser();
    const SniperLaserEvaluation e = evaluate_sniper_laser(map, in, {});
    EXPECT_EQ(e.team_code, 1);
    EXPECT_EQ(e.start, in.shooter_position);
    EXPECT_FLOAT_EQ(e.direction[0], 1.0f);
    EXPECT_FLOAT_EQ(e.length, 300.0f);
    EXPECT_EQ(e.hit, 0);
    // Viewer one cell from the beam: d^2 = 1.
    EXPECT_NEAR(e.strength, 1.0 - (1.0 - 0.2025) / 143.7975, 1e-6);
    in.shooter_team = 3;
    EXPECT_EQ(evaluate_sniper_laser(map, in, {}).team_code, 2);
    in.shooter_team = 0;
    EXPECT_EQ(evaluate_sniper_laser(map, in, {}).team_code, 0);
    // The range is capped at 1024 cells.
    in.range = 5000;
    EXPECT_FLOAT_EQ(evaluate_sniper_laser(map, in, {}).length, 1024.0f);
    // A viewer on the beam gets full strength (clamped at 0.45 cells).
    EXPECT_FLOAT_EQ(evaluate_sniper_laser(map, laser({150, 100, 100}), {}).strength, 1.0f);
}

TEST(SniperLaser, CutByTerrainAndTheNearestTarget) {
    VxlMap map;
    map.set_voxel(140, 100, 100, {1, 1, 1, 1});
    const SniperLaserEvaluation wall = evaluate_sniper_laser(map, laser(), {});
    EXPECT_NEAR(wall.length, 40.0f, 1e-3);
    EXPECT_EQ(wall.hit, 0);

    // Body boxes: x, y within 0.45; z from 0.45 above the head to 2.25 below.
    const SniperLaserTarget targets[] = {
        {1, {105, 100, 100}, 0, 0},    // the shooter itself: ignored
        {2, {130, 100, 99}, 0, 0},     // struck
        {3, {120, 100, 99}, 0, 1},     // dead: ignored
        {4, {125, 100, 98.0f}, 1, 0},  // crouched: feet at 99.35, misses
        {5, {135, 100, 98.0f}, 0, 0},  // farther than target 2
    };
    // Target 2 has its head at z 99, so its box spans 98.55 to 101.25 and the beam at z 100 enters
    // its near face at x 129.55. Target 5 is struck too, but farther on.
    const SniperLaserEvaluation e = evaluate_sniper_laser(map, laser(), targets);
    EXPECT_EQ(e.hit, 1);
    EXPECT_NEAR(e.length, 30.0f - 0.45f, 1e-3);
    EXPECT_EQ(e.valid, 1);
    // A target right at the muzzle leaves too short a beam.
    const SniperLaserTarget close[] = {{2, {101.5f, 100, 99}, 0, 0}};
    // The beam ends after 101.5 - 0.45 - 100 = 1.05 cells. The hit is still reported although the
    // beam is not valid.
    const SniperLaserEvaluation blocked = evaluate_sniper_laser(map, laser(), close);
    EXPECT_EQ(blocked.valid, 0);
    EXPECT_EQ(blocked.hit, 1);
}

}  // namespace
}  // namespace quarrion::world
