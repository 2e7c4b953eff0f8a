/*
 * Checks small effect rules one by one: colour ramps over time, the search for a voxel near a hit,
 * screen tints and status changes, tracers, muzzle flashes and the crate drop. Most are plain
 * functions of their arguments. The tracer and the crate are stepped, and there the caller owns
 * the state and passes it back in for the next step. Coordinates have z growing downwards.
 */
#include "world/effects/retail_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

void expect_colour(std::array<float, 3> got, std::array<float, 3> expected, double t) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-3f) << t;
}

TEST(RetailEffects, BlockColourRamps) {
    struct Case {
        double t;
        std::array<float, 3> fire;
        std::array<float, 3> goo;
    };
    // NaN acts like a time below zero and gives the starting colour, and late times stay white.
    // Fire has red full in all rows, goo has green.
    const Case cases[] = {
        {1.0, {1, 0.5f, 0}, {0.0392f, 1, 0.098f}},
        {3.0, {1, 1, 0.5f}, {0.539f, 1, 0.598f}},
        {-1.0, {1, 0, 0}, {0, 1, 0}},
        {nan, {1, 0, 0}, {0, 1, 0}},
        {9.0, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        expect_colour(block_fire_colour(c.t), c.fire, c.t);
        expect_colour(block_goo_colour(c.t), c.goo, c.t);
    }
}

TEST(RetailEffects, SurfacePatchProbesAroundThePoint) {
    VxlMap map;
    // Two solid cells beside the empty cell (10, 20, 30), one across x and one across z. A point
    // in the empty cell finds the one it nearly touches: x 10.97 reaches 11, z 30.97 reaches 31.
    ASSERT_TRUE(map.set_voxel(11, 20, 30, {1, 1, 1, 1}));
    ASSERT_TRUE(map.set_voxel(10, 20, 31, {1, 1, 1, 1}));
    using Cell = std::array<std::int32_t, 3>;
    EXPECT_EQ(surface_patch_voxel(map, {10.97, 20.5, 30.5}), (Cell{11, 20, 30}));  // fourth probe
    EXPECT_EQ(surface_patch_voxel(map, {11.5, 20.5, 30.97}), (Cell{11, 20, 30}));  // own cell first
    EXPECT_EQ(surface_patch_voxel(map, {10.5, 20.5, 30.97}), (Cell{10, 20, 31}));  // second probe
    EXPECT_FALSE(surface_patch_voxel(map, {50.5, 50.5, 50.5}));
    EXPECT_FALSE(surface_patch_voxel(map, {nan, 20.5, 30.5}));
    // Numbers this large do not fit an integer, and converting them would be undefined, so they
    // must be refused first.
    EXPECT_FALSE(surface_patch_voxel(map, {-1e30, 1e30, 30.5}));
}

TEST(RetailEffects, FeedbackTintsEdgesAndWater) {
    // Kind 2 comes through only when the last argument is above the middle one, and turns into 0
    // otherwise. With both at zero, 7 becomes 0 while 4 is kept.
    EXPECT_EQ(set_hp_feedback(2, 50, 40), 0);
    EXPECT_EQ(set_hp_feedback(2, 40, 50), 2);
    EXPECT_EQ(set_hp_feedback(7, 0, 0), 0);
    EXPECT_EQ(set_hp_feedback(4, 0, 0), 4);

    struct Case {
        double seconds;
        std::optional<std::uint8_t> alpha;
    };
    // Alpha is full from 1.2 s up. At 0.6 s it is half of 255, 127.5, cut to 127. With no time
    // left, or NaN, there is no tint at all.
    const Case cases[] = {{1.2, 255}, {5.0, 255}, {0.6, 127}, {0.0, {}}, {-1.0, {}}, {nan, {}}};
    for (const Case& c : cases) {
        const StatusTints tints = status_tints(c.seconds, c.seconds, {1, 2, 3});
        EXPECT_EQ(tints.red.has_value(), c.alpha.has_value()) << c.seconds;
        if (!c.alpha) continue;
        EXPECT_EQ(*tints.red, (std::array<std::uint8_t, 4>{255, 0, 0, *c.alpha}));
        EXPECT_EQ(*tints.colored, (std::array<std::uint8_t, 4>{1, 2, 3, *c.alpha}));
    }

    // One status goes on and the other off in the same call, and neither may show up in the
    // other's flags.
    const StatusEdges edges = character_status_edges(false, true, true, false);
    EXPECT_TRUE(edges.first_started);
    EXPECT_FALSE(edges.first_ended);
    EXPECT_FALSE(edges.second_started);
    EXPECT_TRUE(edges.second_ended);

    // Exactly 237 is still dry; only a greater z, further down, is in the water.
    EXPECT_FALSE(character_in_water({0, 0, 237.0}));
    EXPECT_TRUE(character_in_water({0, 0, 237.01}));
}

TEST(RetailEffects, TracersFlyAtTwoHundredUnitsASecond) {
    EXPECT_FALSE(make_tracer({0, 0, 0}, {0.005f, 0, 0}, 1));
    EXPECT_FALSE(make_tracer({0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, 1));
    auto tracer = make_tracer({0, 0, 0}, {0, 10, 0}, 7);
    ASSERT_TRUE(tracer);
    EXPECT_EQ(tracer->id, 0u);
    // 0.02 s x 200 = 4 units, which leaves 6 of the 10.
    EXPECT_TRUE(advance_tracer(*tracer, 0.02f));
    EXPECT_NEAR(tracer->position[1], 4.0f, 1e-5f);
    EXPECT_NEAR(tracer->remaining, 6.0f, 1e-5f);
    // A NaN or negative step keeps the tracer alive and where it was.
    EXPECT_TRUE(advance_tracer(*tracer, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(advance_tracer(*tracer, -1.0f));
    EXPECT_NEAR(tracer->remaining, 6.0f, 1e-5f);
    // 0.03 s covers the last 6 units. The tracer ends on its target, and false tells the caller to
    // drop it.
    EXPECT_FALSE(advance_tracer(*tracer, 0.03f));
    EXPECT_FLOAT_EQ(tracer->position[1], 10.0f);

    // Without a muzzle the tracer starts 16 units ahead of the eye.
    EXPECT_FALSE(plan_tracer_launch(false, {0, 0, 0}, {1, 0, 0}, std::nullopt, {15, 0, 0}));
    // The direction is normalised first, so (2, 0, 0) still starts at 16 and not at 32.
    const auto far = plan_tracer_launch(false, {0, 0, 0}, {2, 0, 0}, std::nullopt, {20, 0, 0});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->start, (std::array<float, 3>{16, 0, 0}));
    // A muzzle point starts it there unless it lies beyond the end.
    const auto muzzle = plan_tracer_launch(false, {0, 0, 0}, {1, 0, 0}, {{1, 0.2f, 0}}, {5, 0, 0});
    ASSERT_TRUE(muzzle);
    EXPECT_EQ(muzzle->start, (std::array<float, 3>{1, 0.2f, 0}));
    // A muzzle only 0.04 short of the end leaves too little path, so it gives no tracer either.
    EXPECT_FALSE(plan_tracer_launch(false, {0, 0, 0}, {1, 0, 0}, {{4.96f, 0, 0}}, {5, 0, 0}));
    EXPECT_FALSE(plan_tracer_launch(true, {0, 0, 0}, {1, 0, 0}, {{1, 0, 0}}, {5, 0, 0}));
    EXPECT_FALSE(plan_tracer_launch(false, {0, 0, 0}, {0, 0, 0}, std::nullopt, {50, 0, 0}));
}

TEST(RetailEffects, MuzzleFlashes) {
    EXPECT_EQ(muzzle_flash_duration_for(15), 0.01f);
    EXPECT_EQ(muzzle_flash_duration_for(35), 0.01f);
    EXPECT_EQ(muzzle_flash_duration_for(38), 0.01f);
    EXPECT_EQ(muzzle_flash_duration_for(9), 0.05f);
    for (std::uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
        const float roll = muzzle_flash_roll_degrees(seed);
        EXPECT_EQ(roll, std::floor(roll));
        EXPECT_GE(roll, 0.0f);
        EXPECT_LT(roll, 360.0f);
    }
    // Along +y: right = f x (0, 0, -1) = (-1, 0, 0), up = r x f = (0, 0, -1).
    const auto m = muzzle_flash_world_transform({1, 2, 3}, {0, 5, 0}, 0.0f, 2.0f);
    // Column by column: right, up and forward, each times the scale of 2, then the position
    // without any half-unit shift.
    const std::array<float, 16> expected = {-2, 0, 0, 0, 0, 0, -2, 0, 0, 2, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
    // A zero direction also faces +y; straight down uses the x reference.
    EXPECT_EQ(muzzle_flash_world_transform({1, 2, 3}, {0, 0, 0}, 0.0f, 2.0f), m);
    // Looking straight down, a cross product with the z axis would have no length. The right
    // column must still be a unit vector.
    const auto down = muzzle_flash_world_transform({}, {0, 0, 1}, 0.0f, 1.0f);
    EXPECT_NEAR(down[8 + 2], 1.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(down[0], down[1], down[2]), 1.0f, 1e-6f);
}

TEST(RetailEffects, CrateDropBrakesOnceAndLands) {
    CrateDropState state;
    double z = 80.0;
    double speed = 0.0;
    EXPECT_FALSE(step_crate_drop(z, speed, 100.0, state).landed);  // not falling
    EXPECT_EQ(z, 80.0);
    state.falling = true;
    int braking = 0;
    int approach = 0;
    CrateDropStep last;
    for (int i = 0; i < 10000 && !last.landed; ++i) {
        const double previous_speed = speed;
        last = step_crate_drop(z, speed, 100.0, state);
        if (last.braking_started) {
            ++braking;
            EXPECT_LT(100.0 - z, 10.0);
        }
        if (last.final_approach_started) {
            ++approach;
            EXPECT_LT(100.0 - z, 2.0);
        }
        // The flags are read after the step, so the step that starts braking must already be
        // damped. Under braking the speed settles towards 1.5, since (1.5 + 0.5) x 0.75 = 1.5. The
        // final approach follows its own rule and is not checked here.
        if (!state.braking) {
            EXPECT_EQ(speed, previous_speed + 0.5);
        } else if (!state.final_approach && !last.landed) {
            EXPECT_DOUBLE_EQ(speed, (previous_speed + 0.5) * 0.75);
        }
    }
    // The state flags stay set, but each start is reported on one step only.
    EXPECT_EQ(braking, 1);
    EXPECT_EQ(approach, 1);
    ASSERT_TRUE(last.landed);
    EXPECT_EQ(z, 100.0);
    EXPECT_EQ(last.landing_speed, speed);
}

}  // namespace
}  // namespace quarrion::world
