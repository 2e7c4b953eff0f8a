/*
 * Checks how remote players are moved between network updates. A replica is turned into a sample,
 * reset or push loads the sample into the physics state, and tick then advances that state and
 * mirrors it back into the sample. The tests follow this order and look at both copies, since
 * later ticks build on the state while readers take the sample. They also pin down which inputs
 * are dropped and which carried values outlive a push.
 */
#include "network/protocol168/replicas/remote_motion_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "network/protocol168/packets/roster.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
// Sixty of these ticks make one second, which the silent-second test counts on.
constexpr double tick_seconds = 1.0 / 60.0;

// Builds a solid slab with its first layer at z 230. The walking tests start at z 227, three units
// short of that layer.
world::VxlMap floor_map() {
    world::VxlMap map;
    for (std::uint32_t x = 0; x < 128; ++x)
        for (std::uint32_t y = 0; y < 128; ++y)
            for (std::uint32_t z = 230; z < 240; ++z)
                map.set_voxel(x, y, z, {90, 90, 90, 255});
    return map;
}

// The sample faces +x, so a held forward flag (0x01) shows up as growing x with y unchanged.
// Fields not set here keep their defaults.
RemoteMotionSample standing(world::Vec3 position, std::uint8_t movement_flags = 0) {
    RemoteMotionSample sample;
    sample.position = position;
    sample.orientation = {1.0, 0.0, 0.0};
    sample.movement_flags = movement_flags;
    return sample;
}

TEST(RemoteMotionSample, BuiltFromTheReplica) {
    RemotePlayerReplica replica;
    replica.position = {1, 2, 3};
    replica.orientation = {0, 1, 0};
    replica.velocity = {4, 5, 6};
    replica.movement_flags = 0x21;
    // 0x84 is 1000 0100 in binary, so just bits 7 and 2 are set, matching the two action flags
    // expected below.
    replica.action_flags = 0x84;
    replica.state_flags = 0x01;
    replica.dead = true;
    replica.class_id = 5;
    replica.loadout = {3, 72};
    const RemoteMotionSample sample = remote_motion_sample(replica, 1.5);
    EXPECT_EQ(sample.position, (world::Vec3{1, 2, 3}));
    EXPECT_EQ(sample.velocity, (world::Vec3{4, 5, 6}));
    EXPECT_EQ(sample.movement_flags, 0x21);
    EXPECT_TRUE(sample.action_flag_7);
    EXPECT_TRUE(sample.action_flag_2);
    EXPECT_TRUE(sample.state_flag_0);
    EXPECT_TRUE(sample.has_tool_72);
    EXPECT_FALSE(sample.spare_flag);
    EXPECT_TRUE(sample.dead);
    EXPECT_EQ(sample.class_id, 5);
    EXPECT_EQ(sample.movement_scale, 1.5);
    // Neither 3 nor 72 is one of the ids 66 to 69 that select a jetpack, so the kind stays 0.
    EXPECT_EQ(sample.jetpack_kind, 0);

    struct Case {
        std::vector<std::uint8_t> loadout;
        std::vector<std::uint8_t> items;
        double scale;
        std::uint8_t jetpack_kind;
        bool has_72;
        double movement_scale;
    };
    // Ids 66, 67, 68 and 69 give kinds 1, 2, 3 and 4, found in the loadout or in the items. With
    // 68 in the loadout and 66 in the items the answer is 3. A scale that is zero, negative, NaN
    // or infinite falls back to 1.0, while 2.0 is kept.
    const Case cases[] = {
        {{66}, {}, 0.0, 1, false, 1.0},
        {{69}, {}, -2.0, 4, false, 1.0},
        {{1, 2}, {67}, nan_value, 2, false, 1.0},
        {{68}, {66}, 2.0, 3, false, 2.0},
        {{}, {72}, std::numeric_limits<double>::infinity(), 0, false, 1.0},  // items are not
                                                                             // searched for 72
    };
    for (const Case& c : cases) {
        RemotePlayerReplica r;
        r.loadout = c.loadout;
        r.items = c.items;
        const RemoteMotionSample s = remote_motion_sample(r, c.scale);
        EXPECT_EQ(s.jetpack_kind, c.jetpack_kind);
        EXPECT_EQ(s.has_tool_72, c.has_72);
        EXPECT_EQ(s.movement_scale, c.movement_scale);
    }
}

TEST(RemoteMotionInterpolator, ResetNormalisesAndSeedsTheState) {
    struct Case {
        world::Vec3 orientation;
        world::Vec3 expected;
    };
    // A zero vector has no direction and becomes +x. Squaring 1e300 would overflow a double, so
    // the length has to be found without squaring the raw components; {3, 4, 0} has length 5 and
    // gives {0.6, 0.8, 0}.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        {{1e-300, 0, 0}, {1, 0, 0}},  // too short to name a direction
        {{1e300, 0, -1e300}, {std::sqrt(0.5), 0, -std::sqrt(0.5)}},  // no overflow
        {{3, 4, 0}, {0.6, 0.8, 0}},
    };
    for (const Case& c : cases) {
        RemoteMotionInterpolator motion;
        RemoteMotionSample sample = standing({5, 5, 5});
        sample.orientation = c.orientation;
        motion.reset(sample);
        EXPECT_NEAR(motion.sample().orientation.x, c.expected.x, 1e-12);
        EXPECT_NEAR(motion.sample().orientation.y, c.expected.y, 1e-12);
        EXPECT_NEAR(motion.sample().orientation.z, c.expected.z, 1e-12);
        EXPECT_EQ(motion.state.orientation, motion.sample().orientation);
    }

    RemoteMotionInterpolator motion;
    // Flag 0x20 is the crouch bit, read back below as crouched == 1.
    RemoteMotionSample sample = standing({5, 6, 7}, 0x20);
    sample.velocity = {1, 2, 3};
    sample.jetpack_kind = 2;
    sample.action_flag_2 = true;
    sample.has_tool_72 = true;
    sample.state_flag_0 = true;
    motion.reset(sample);
    EXPECT_TRUE(motion.initialized);
    EXPECT_EQ(motion.state.position, (world::Vec3{5, 6, 7}));
    EXPECT_EQ(motion.state.velocity, (world::Vec3{1, 2, 3}));
    EXPECT_EQ(motion.state.crouched, 1);
    EXPECT_EQ(motion.state.pickup_burden, 0);
    EXPECT_EQ(motion.state.jetpack_kind, 2);
    EXPECT_EQ(motion.state.jetpack_thrust, 1);
    EXPECT_EQ(motion.state.jetpack_thrust_secondary, 1);
    EXPECT_EQ(motion.state.parachute_equipped, 1);
    EXPECT_EQ(motion.state.parachute_open, 1);
    EXPECT_EQ(motion.state.speed_multiplier, 1.0);
    sample.jetpack_kind = 3;
    // A second reset overwrites the earlier state: with the kind as the sole change, the secondary
    // thrust drops from 1 to 0.
    motion.reset(sample);
    EXPECT_EQ(motion.state.jetpack_thrust_secondary, 0);  // the forward boost is kind 2's only
}

TEST(RemoteMotionInterpolator, PushTakesSamplesAndKeepsTheCarriedState) {
    RemoteMotionInterpolator motion;
    RemoteMotionSample bad = standing({nan_value, 0, 0});
    // A broken first sample must not initialise anything, or later ticks would start from NaN.
    motion.push(bad, 0.1);
    EXPECT_FALSE(motion.initialized);

    motion.push(standing({5, 5, 5}), 0.1);  // the first push resets
    EXPECT_TRUE(motion.initialized);
    EXPECT_EQ(motion.sample().position, (world::Vec3{5, 5, 5}));

    // These values are written straight into the state because a sample has no fields for them.
    // Push must leave them alone, or each network update would cut short a fall or a landing
    // recovery.
    motion.state.airborne = 1;
    motion.state.in_water = 1;
    motion.state.fall_distance = 3.0;
    motion.state.landing_recovery = 0.25;
    motion.state.speed_multiplier = 0.5;
    motion.state.parachute_ticks = 9;
    motion.push(standing({6, 6, 6}), 123.0);
    EXPECT_EQ(motion.sample().position, (world::Vec3{6, 6, 6}));
    EXPECT_EQ(motion.state.airborne, 1);
    EXPECT_EQ(motion.state.in_water, 1);
    EXPECT_EQ(motion.state.fall_distance, 3.0);
    EXPECT_EQ(motion.state.landing_recovery, 0.25);
    EXPECT_EQ(motion.state.speed_multiplier, 0.5);
    // Unlike the values above, the parachute counter does not survive this push: 9 goes back to 0.
    EXPECT_EQ(motion.state.parachute_ticks, 0u);

    for (const world::Vec3& broken : {world::Vec3{nan_value, 1, 1},
                                      world::Vec3{1, std::numeric_limits<double>::infinity(), 1}}) {
        RemoteMotionSample s = standing({7, 7, 7});
        s.velocity = broken;
        motion.push(s, 0.1);
        // The sample's own position {7, 7, 7} is finite, yet it is not taken: one bad velocity
        // component rejects the whole sample.
        EXPECT_EQ(motion.sample().position, (world::Vec3{6, 6, 6}));
        s = standing(broken);
        motion.push(s, 0.1);
        EXPECT_EQ(motion.sample().position, (world::Vec3{6, 6, 6}));
    }

    // The interval is not used: two pushes with different intervals agree.
    RemoteMotionInterpolator a;
    RemoteMotionInterpolator b;
    a.push(standing({5, 5, 5}), 0.0);
    b.push(standing({5, 5, 5}), 10.0);
    a.push(standing({8, 5, 5}, 1), 0.05);
    b.push(standing({8, 5, 5}, 1), 99.0);
    EXPECT_EQ(a.sample().position, b.sample().position);
    EXPECT_EQ(a.state.position, b.state.position);
}

TEST(RemoteMotionInterpolator, TickDeadReckonsByTheMovementRules) {
    const world::VxlMap map = floor_map();
    RemoteMotionInterpolator motion;
    motion.tick(tick_seconds, &map, 1.0);  // before the first sample: nothing
    EXPECT_FALSE(motion.initialized);

    motion.reset(standing({50, 50, 227.0}, 0x01));  // forward held
    const world::Vec3 start = motion.sample().position;
    // Zero, negative and non-finite steps must leave the position exactly as it was, hence the
    // comparison without a tolerance.
    for (double dt : {0.0, -1.0, nan_value, std::numeric_limits<double>::infinity()}) {
        motion.tick(dt, &map, 1.0);
        EXPECT_EQ(motion.sample().position, start) << dt;
    }
    // Thirty ticks are half a second of walking.
    for (int i = 0; i < 30; ++i)
        motion.tick(tick_seconds, &map, 1.0);
    EXPECT_GT(motion.sample().position.x, start.x + 0.5);  // walked along +x
    EXPECT_NEAR(motion.sample().position.y, start.y, 1e-9);
    EXPECT_EQ(motion.sample().position, motion.state.position);
    EXPECT_EQ(motion.sample().velocity, motion.state.velocity);

    // Forward is still held here, so it is the dead flag that keeps the player in place.
    RemoteMotionSample dead = standing({50, 50, 227.0}, 0x01);
    dead.dead = true;
    motion.reset(dead);
    motion.tick(tick_seconds, &map, 1.0);
    EXPECT_EQ(motion.sample().position, dead.position);
}

TEST(RemoteMotionInterpolator, HoldsTheLastPositionAfterASilentSecond) {
    const world::VxlMap map = floor_map();
    RemoteMotionInterpolator motion;
    motion.push(standing({20, 50, 227.0}, 0x01), 0.0);
    // Uses up the one second for which a sample is extrapolated.
    for (int i = 0; i < 60; ++i)
        motion.tick(tick_seconds, &map, 1.0);
    const world::Vec3 after_one_second = motion.sample().position;
    EXPECT_GT(after_one_second.x, 21.0);
    for (int i = 0; i < 120; ++i)
        motion.tick(tick_seconds, &map, 1.0);
    EXPECT_EQ(motion.sample().position, after_one_second);  // held, not drifting on

    // A new sample starts the reckoning again.
    motion.push(standing({30, 50, 227.0}, 0x01), 3.0);
    // A single tick is enough to show movement, since the push has restarted the one-second
    // allowance from x 30.
    motion.tick(tick_seconds, &map, 1.0);
    EXPECT_GT(motion.sample().position.x, 30.0);
}

TEST(RemoteMotionInterpolator, NeverReportsANonFinitePosition) {
    // Motion at the edge of the double range: whatever the physics makes of
    // it, the sample stays finite (a broken step restarts from the sample).
    RemoteMotionInterpolator motion;
    // One second at this velocity would give 2e308, beyond the largest double of about 1.8e308, so
    // a plain step would reach infinity.
    RemoteMotionSample fast = standing({1e308, 50, 100});
    fast.velocity = {1e308, 0, 0};
    motion.reset(fast);
    for (int i = 0; i < 3; ++i) {
        // The null map runs the step without terrain.
        motion.tick(1.0, nullptr, 1.0);
        EXPECT_TRUE(std::isfinite(motion.sample().position.x));
        EXPECT_TRUE(std::isfinite(motion.sample().position.y));
        EXPECT_TRUE(std::isfinite(motion.sample().position.z));
        EXPECT_TRUE(std::isfinite(motion.sample().velocity.x));
    }
}

}  // namespace
}  // namespace quarrion::network
