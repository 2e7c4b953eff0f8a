/*
 * Drives the player movement code through scripted steps and checks where the player ends up and
 * which events are reported. A test usually builds a voxel map and a PlayerMovementState, then
 * calls step_player at 60 steps a second. The state is changed in place and carries over between
 * calls. Crouch and parachute requests are separate calls made before the step, and
 * settle_parachute_after_move follows it. The z axis grows downwards: a jump lowers z, falling
 * gives a positive z velocity, and the sea floor is at z 240.
 */
#include "world/motion/player_movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {
namespace player_movement_test {

// Sixty steps make one second, so the loop counts below can be read as times.
constexpr double tick = 1.0 / 60.0;
constexpr VxlColor stone{100, 100, 100, 255};
constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();

// A floor of stone at row `floor_z` over columns [x0, x1) x [y0, y1).
void add_floor(VxlMap& map, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
               std::uint32_t floor_z) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            map.set_voxel(x, y, floor_z, stone);
}

// Solid rows z0..z1 over columns [x0, x1) x [y0, y1).
void add_block(VxlMap& map, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
               std::uint32_t z0, std::uint32_t z1) {
    for (std::uint32_t z = z0; z <= z1; ++z)
        add_floor(map, x0, x1, y0, y1, z);
}

// A player standing on row `floor_z` at (x, y), looking along +x.
PlayerMovementState standing_at(double x, double y, std::uint32_t floor_z) {
    PlayerMovementState s;
    // A standing player's position is 2.25 above the feet, so on row 100 it is at z 97.75, the
    // value many tests compare with.
    s.position = {x, y, floor_z - 2.25};
    s.orientation = {1, 0, 0};
    return s;
}

// Class 0 with a speed scale of 1 and class abilities on is the baseline for most tests, and its
// speeds are the expected values in several of them.
const MovementClassConfig soldier = movement_config_for_class(0, 1.0, true);

MovementStepResult step(PlayerMovementState& s, const PlayerInputState& in, const VxlMap* map,
                        std::span<const PlayerCollisionBody> bodies = {},
                        const PlayerMovementBounds* bounds = nullptr) {
    // Passes a factor of 1.0, so tests of other factors call step_player directly. Null bounds
    // mean that no box limits the player.
    return step_player(s, in, map, tick, soldier, bodies, 1.0, bounds);
}

PlayerInputState forward_input() {
    PlayerInputState in;
    in.forward = 1;
    return in;
}

class PlayerMovement : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so blocks added to this map do not leak into
    // another test.
    void SetUp() override { add_floor(map, 0, 96, 0, 96, 100); }
    VxlMap map;
};

TEST(PlayerMovementGeometry, ContactOffsetAndBodyHeight) {
    struct Case {
        bool crouched, second;
        double offset, height;
    };
    // Crouching takes 0.9 off both the offset and the height, and the second flag cancels it, so
    // crouched with that flag set gives the standing values again.
    const Case cases[] = {
        {false, false, 2.25, 2.7},
        {true, false, 1.35, 1.8},
        {true, true, 2.25, 2.7},  // wading / low players stand
        {false, true, 2.25, 2.7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_contact_offset(c.crouched, c.second), c.offset);
        EXPECT_EQ(player_body_height(c.crouched, c.second), c.height);
    }
}

TEST(PlayerMovementGeometry, ClipAt) {
    VxlMap map;
    map.set_voxel(5, 6, 7, stone);
    map.set_voxel(8, 8, 238, stone);
    struct Case {
        double x, y, z;
        bool clip;
    };
    const Case cases[] = {
        {5.5, 6.5, 7.9, true},    {5.5, 6.5, 8.0, false},
        {-0.1, 6.0, 7.0, true},  // negative x, even though it truncates to 0
        {6.0, -0.5, 7.0, true},   {512.0, 6.0, 7.0, true},
        {511.9, 6.0, 7.0, false}, {5.5, 6.5, 240.0, true},  // below the map
        {5.5, 6.5, -0.5, false},                            // truncates to 0: tested as a cell
        {5.5, 6.5, -1.5, false},                            // above the map
        {8.5, 8.5, 239.5, true},                            // row 239 is tested as row 238
        {9.5, 8.5, 239.5, false}, {nan_d, 1.0, 1.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clip_at(&map, c.x, c.y, c.z), c.clip) << c.x << ',' << c.y << ',' << c.z;
    // Without a map no voxel can block, but the sides of the world still do.
    EXPECT_FALSE(clip_at(nullptr, 5.5, 6.5, 7.5));
    EXPECT_TRUE(clip_at(nullptr, -1.0, 6.5, 7.5));
}

TEST(PlayerMovementGeometry, Grounded) {
    VxlMap map;
    map.set_voxel(10, 10, 100, stone);
    struct Case {
        double x, y, z;
        bool crouched;
        bool grounded;
    };
    // The feet are probed at the corners of a box reaching 0.45 to each side. At x 11.4 the near
    // corner is at 10.95, still over column 10, while at 11.5 it is at 11.05 and past it. A gap of
    // 0.005 under the feet still counts as standing and one of 0.05 does not. At x 0.2 a corner
    // falls at -0.25, off the map.
    const Case cases[] = {
        {10.5, 10.5, 97.75, false, true},
        {10.5, 10.5, 97.745, false, true},  // within the footing tolerance
        {10.5, 10.5, 97.70, false, false},
        {10.5, 10.5, 98.65, true, true},   // crouched feet 1.35 below
        {11.4, 10.5, 97.75, false, true},  // a corner still on the block
        {11.5, 10.5, 97.75, false, false},
        {0.2, 40.0, 50.0, false, true},     // a corner off the map counts as footing
        {40.0, 40.0, 237.75, false, true},  // the sea floor
    };
    for (const Case& c : cases) {
        PlayerMovementState s;
        s.position = {c.x, c.y, c.z};
        s.crouched = c.crouched;
        EXPECT_EQ(grounded(&map, s), c.grounded) << c.x << ',' << c.y << ',' << c.z;
    }
}

TEST_F(PlayerMovement, StandingOnGroundStaysPut) {
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 120; ++i) {
        const MovementStepResult r = step(s, {}, &map);
        EXPECT_EQ(r.fall_damage, 0);
        EXPECT_EQ(r.events, (std::array<std::uint8_t, 4>{}));
    }
    // The comparison is exact: two seconds of gravity against the floor must not add even a
    // rounding error to the position.
    EXPECT_EQ(s.position, (Vec3{20.5, 20.5, 97.75}));
    EXPECT_EQ(s.airborne, 0);
    EXPECT_TRUE(grounded(&map, s));
}

TEST_F(PlayerMovement, WalkSpeedIsAFewCellsASecond) {
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 60; ++i)
        step(s, forward_input(), &map);
    EXPECT_GT(s.position.x - 20.5, 3.0);
    EXPECT_LT(s.position.x - 20.5, 5.0);
    EXPECT_NEAR(s.position.y, 20.5, 1e-12);
    EXPECT_EQ(s.position.z, 97.75);
    // After one second the speed has settled at the configured walk speed. The distance is only
    // checked loosely because the player starts from rest.
    EXPECT_NEAR(s.velocity.x, soldier.walk_speed, 1e-3);
}

TEST_F(PlayerMovement, KeysSteerByTheLookDirection) {
    struct Case {
        PlayerInputState input;
        Vec3 look;
        double dx_sign, dy_sign;
    };
    PlayerInputState back, left, right;
    back.backward = 1;
    left.left = 1;
    right.right = 1;
    // The look vector need not have unit length, as the row with -3 shows. Its vertical part does
    // not steer, so a purely vertical look leaves no direction to walk in.
    const Case cases[] = {
        {forward_input(), {1, 0, 0}, 1, 0}, {back, {1, 0, 0}, -1, 0},
        {right, {1, 0, 0}, 0, 1},  // right of +x is +y (z grows downwards)
        {left, {1, 0, 0}, 0, -1},           {forward_input(), {0, -3, 0.5}, 0, -1},
        {forward_input(), {0, 0, 1}, 0, 0},  // looking straight down: no steering
    };
    for (const Case& c : cases) {
        PlayerMovementState s = standing_at(40.5, 40.5, 100);
        s.orientation = c.look;
        for (int i = 0; i < 20; ++i)
            step(s, c.input, &map);
        const double dx = s.position.x - 40.5, dy = s.position.y - 40.5;
        // Turns the distance into -1, 0 or 1, treating anything within 0.1 of the start as no
        // movement, so that only the direction is compared.
        EXPECT_EQ(dx > 0.1 ? 1 : dx < -0.1 ? -1 : 0, c.dx_sign);
        EXPECT_EQ(dy > 0.1 ? 1 : dy < -0.1 ? -1 : 0, c.dy_sign);
    }
}

TEST_F(PlayerMovement, WalkingIntoAWallStops) {
    add_block(map, 30, 31, 0, 96, 97, 99);  // three cells high: too high to step
    PlayerMovementState s = standing_at(25.5, 20.5, 100);
    for (int i = 0; i < 180; ++i)
        step(s, forward_input(), &map);
    // The body reaches 0.45 ahead of its position, so it has to stop at 29.55 or before, with its
    // front at the wall's face.
    EXPECT_LE(s.position.x, 30.0 - 0.45);
    EXPECT_GT(s.position.x, 29.0);
    // The blocked part of the velocity is cleared, so it cannot build up while the key is held.
    EXPECT_EQ(s.velocity.x, 0.0);
    EXPECT_EQ(s.position.z, 97.75);
}

TEST_F(PlayerMovement, StepsUpOneCellButNotTwo) {
    struct Case {
        std::uint32_t top_row;
        bool climbs;
    };
    // The raised ground starts at the given row: 99 makes a ledge one cell high and 98 one of two
    // cells.
    const Case cases[] = {{99, true}, {98, false}};
    for (const Case& c : cases) {
        // Works on a copy, or the ledge of the first case would still be there in the second.
        VxlMap m = map;
        add_block(m, 30, 96, 0, 96, c.top_row, 99);
        PlayerMovementState s = standing_at(27.5, 20.5, 100);
        for (int i = 0; i < 120; ++i)
            step(s, forward_input(), &m);
        if (c.climbs) {
            EXPECT_GT(s.position.x, 31.0);
            // The feet now stand on row 99, and 99 - 2.25 = 96.75.
            EXPECT_EQ(s.position.z, 96.75);
            EXPECT_TRUE(grounded(&m, s));
        } else {
            EXPECT_LT(s.position.x, 30.0);
            EXPECT_EQ(s.position.z, 97.75);
        }
    }
}

TEST_F(PlayerMovement, JumpRisesAboutOneCellAndLands) {
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    PlayerInputState jump;
    jump.jump = 1;
    // Jump is pressed for this step only, so the jumped event must not show up in the steps that
    // follow.
    MovementStepResult first = step(s, jump, &map);
    EXPECT_EQ(first.events[movement_event::jumped], 1);
    EXPECT_EQ(s.airborne, 1);
    double apex = s.position.z;
    bool landed = false;
    for (int i = 0; i < 120 && !landed; ++i) {
        const MovementStepResult r = step(s, {}, &map);
        // Up is towards smaller z, so the highest point is the minimum.
        apex = std::min(apex, s.position.z);
        EXPECT_EQ(r.events[movement_event::jumped], 0);
        if (r.events[movement_event::landed]) {
            landed = true;
            // An ordinary jump still reports an impact on landing, so an impact does not imply
            // damage.
            EXPECT_EQ(r.events[movement_event::impact], 1);
            EXPECT_EQ(r.fall_damage, 0);
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_GT(97.75 - apex, 1.0);
    EXPECT_LT(97.75 - apex, 1.6);
    EXPECT_EQ(s.position.z, 97.75);
    EXPECT_EQ(s.airborne, 0);
}

TEST_F(PlayerMovement, JumpBoostOnlyWithClassAbilities) {
    // Both configurations are for class 15 and differ only in the ability flag, so a difference in
    // height can only come from the boost.
    const MovementClassConfig with = movement_config_for_class(15, 1.0, true);
    const MovementClassConfig without = movement_config_for_class(15, 1.0, false);
    double apex[2] = {};
    const MovementClassConfig* configs[2] = {&with, &without};
    for (int k = 0; k < 2; ++k) {
        PlayerMovementState s = standing_at(20.5, 20.5, 100);
        PlayerInputState jump;
        jump.jump = 1;
        step_player(s, jump, &map, tick, *configs[k], {}, 1.0, nullptr);
        apex[k] = s.position.z;
        for (int i = 0; i < 60; ++i) {
            step_player(s, {}, &map, tick, *configs[k], {}, 1.0, nullptr);
            apex[k] = std::min(apex[k], s.position.z);
        }
    }
    // A smaller z is higher, so the boosted jump must rise at least half a cell further.
    EXPECT_LT(apex[0], apex[1] - 0.5);
}

TEST_F(PlayerMovement, CrouchPassesUnderALowCeiling) {
    // A tunnel two cells high from x 30: rows 98 and 99 open, row 97 and up solid.
    add_block(map, 30, 40, 0, 96, 90, 97);
    // Standing on row 100, a body 2.7 high reaches up to 97.3 and hits the solid row 97. Crouched
    // it is 1.8 high and reaches only 98.2, which fits.
    PlayerMovementState standing = standing_at(27.5, 20.5, 100);
    for (int i = 0; i < 120; ++i)
        step(standing, forward_input(), &map);
    EXPECT_LT(standing.position.x, 30.0);

    PlayerMovementState s = standing_at(27.5, 20.5, 100);
    // The arguments after the state are the wish to crouch, the map, the other bodies and whether
    // the player is hovering.
    apply_crouch_request(s, true, &map, {}, false);
    EXPECT_EQ(s.crouched, 1);
    EXPECT_EQ(s.position.z, 98.65);  // the head comes down, the feet stay
    for (int i = 0; i < 150; ++i)
        step(s, forward_input(), &map);
    EXPECT_GT(s.position.x, 31.0);
    EXPECT_LT(s.position.x, 40.0);
    apply_crouch_request(s, false, &map, {}, false);
    // A request to stand up is refused while there is no headroom, and the player stays crouched
    // until a later request succeeds.
    EXPECT_EQ(s.crouched, 1) << "no room to stand under the ceiling";
    // Walks on past x 40, where the ceiling ends. The same request then succeeds and puts the
    // position back at the standing height.
    for (int i = 0; i < 360; ++i)
        step(s, forward_input(), &map);
    EXPECT_GT(s.position.x, 41.0);
    apply_crouch_request(s, false, &map, {}, false);
    EXPECT_EQ(s.crouched, 0);
    EXPECT_EQ(s.position.z, 97.75);
}

TEST_F(PlayerMovement, CrouchRules) {
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    apply_crouch_request(s, true, &map, {}, true);  // hovering: crouch steers, no crouch
    EXPECT_EQ(s.crouched, 0);
    PlayerMovementState air = standing_at(20.5, 20.5, 100);
    // Well above the floor, so crouching and standing up must both leave z alone, unlike on the
    // ground where the feet stay in place.
    air.position.z = 80.0;
    air.airborne = 1;
    apply_crouch_request(air, true, &map, {}, false);
    EXPECT_EQ(air.crouched, 1);
    EXPECT_EQ(air.position.z, 80.0);  // in the air the legs pull up
    apply_crouch_request(air, false, &map, {}, false);
    EXPECT_EQ(air.crouched, 0);
    EXPECT_EQ(air.position.z, 80.0);
    PlayerMovementState wading;
    // This spot lies outside the fixture's floor, with the feet at 237.75 + 2.25 = 240 on the sea
    // floor, where a crouch is refused.
    wading.position = {200.5, 200.5, 237.75};
    apply_crouch_request(wading, true, &map, {}, false);
    EXPECT_EQ(wading.crouched, 0);
}

TEST(PlayerMovementFalls, DamageOnlyFromWellAboveAStorey) {
    struct Case {
        double height;
        bool hurt;
    };
    // The heights must be in rising order, because each damage is also checked to be no less than
    // the one before.
    const Case cases[] = {{1.0, false}, {3.0, false}, {5.0, false}, {9.0, true}, {30.0, true}};
    VxlMap map;
    add_floor(map, 0, 32, 0, 32, 200);
    std::int32_t previous = 0;
    for (const Case& c : cases) {
        PlayerMovementState s = standing_at(10.5, 10.5, 200);
        s.position.z -= c.height;
        s.airborne = 1;
        std::int32_t damage = 0;
        bool landed = false;
        for (int i = 0; i < 600 && !landed; ++i) {
            const MovementStepResult r = step(s, {}, &map);
            // Keeps the largest damage of the whole fall, so it does not matter which step reports
            // it.
            damage = std::max(damage, r.fall_damage);
            landed = r.events[movement_event::landed] != 0;
        }
        EXPECT_TRUE(landed) << c.height;
        EXPECT_EQ(damage > 0, c.hurt) << c.height << " gave " << damage;
        EXPECT_GE(damage, previous);
        previous = damage;
        EXPECT_EQ(s.position.z, 200 - 2.25);
    }
    // The builder class is never hurt.
    PlayerMovementState s = standing_at(10.5, 10.5, 200);
    s.position.z -= 30;
    s.airborne = 1;
    const MovementClassConfig builder = movement_config_for_class(13, 1.0, true);
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(step_player(s, {}, &map, tick, builder, {}, 1.0, nullptr).fall_damage, 0);
}

TEST(PlayerMovementFalls, FallingIntoWaterWades) {
    VxlMap map;  // no floor at all: the sea everywhere
    PlayerMovementState s;
    // The feet start almost 88 cells above the sea floor, far beyond the heights that hurt on
    // land, yet the water must take all the damage away.
    s.position = {100.5, 100.5, 150.0};
    s.orientation = {1, 0, 0};
    s.airborne = 1;
    std::int32_t damage = 0;
    bool landed = false, impact = false;
    for (int i = 0; i < 600; ++i) {
        const MovementStepResult r = step(s, {}, &map);
        damage = std::max(damage, r.fall_damage);
        landed = landed || r.events[movement_event::landed];
        impact = impact || r.events[movement_event::impact];
    }
    EXPECT_EQ(damage, 0);
    EXPECT_TRUE(landed);
    EXPECT_TRUE(impact);
    EXPECT_EQ(s.in_water, 1);
    EXPECT_EQ(s.airborne, 0);
    EXPECT_EQ(s.position.z, 240 - 2.25);
    // Wading is slower than walking.
    const double x0 = s.position.x;
    // One second of wading must cover less than 70 percent of the walking distance, but more than
    // one cell, so water slows the player without stopping him.
    for (int i = 0; i < 60; ++i)
        step(s, forward_input(), &map);
    EXPECT_LT(s.position.x - x0, soldier.walk_speed * 0.7);
    EXPECT_GT(s.position.x - x0, 1.0);
}

TEST(PlayerMovementFlight, JetpackThrustClimbsAndGravityReturns) {
    VxlMap map;
    add_floor(map, 0, 32, 0, 32, 200);
    PlayerMovementState s = standing_at(10.5, 10.5, 200);
    s.jetpack_kind = 1;
    s.jetpack_thrust = 1;
    for (int i = 0; i < 120; ++i)
        step(s, {}, &map);
    EXPECT_LT(s.position.z, 197.75 - 5.0);
    // Climbing is a negative z velocity, so this limits the upward speed to column 4 of the row
    // for jetpack kind 1. The small margin allows for rounding.
    EXPECT_GE(s.velocity.z, -retail_jetpack_properties()[1][4] - 1e-9);
    EXPECT_EQ(s.airborne, 1);
    s.jetpack_thrust = 0;
    bool landed = false;
    for (int i = 0; i < 600 && !landed; ++i)
        landed = step(s, {}, &map).events[movement_event::landed] != 0;
    EXPECT_TRUE(landed);
    // The thrust byte means nothing without a jetpack.
    PlayerMovementState none = standing_at(10.5, 10.5, 200);
    none.jetpack_thrust = 1;
    for (int i = 0; i < 30; ++i)
        step(none, {}, &map);
    EXPECT_EQ(none.position.z, 197.75);
}

// With its thrust on and no keys pressed, kind 4 holds its height to within half a cell for two
// seconds, where kind 1 would climb. The jump key then makes it rise.
TEST(PlayerMovementFlight, BuilderJetpackHovers) {
    VxlMap map;
    PlayerMovementState s;
    s.position = {50.5, 50.5, 100.0};
    s.orientation = {1, 0, 0};
    s.airborne = 1;
    s.jetpack_kind = 4;
    s.jetpack_thrust = 1;
    for (int i = 0; i < 120; ++i)
        step(s, {}, &map);
    EXPECT_NEAR(s.position.z, 100.0, 0.5);
    PlayerInputState up;
    up.jump = 1;
    for (int i = 0; i < 60; ++i)
        step(s, up, &map);
    EXPECT_LT(s.position.z, 98.0);
}

TEST(PlayerMovementFlight, FlightProfileFillsTheRates) {
    FlightProfile profile;
    profile.lead_value = 1;
    profile.resource_rates_1 = {2, 3, 4};
    profile.middle_value_1 = 5;
    profile.middle_value_2 = 6;
    profile.resource_rates_2 = {7, 8, 9};
    profile.tail_value = 10;
    profile.refill_bit_0 = true;
    profile.refill_amount = 2.5;
    MovementClassConfig config = movement_config_for_class(0, 1.0, true);
    // Remembers the class's own value, so that the first apply can be shown to leave it alone.
    const double air = config.jetpack_air_control;
    apply_flight_profile(config, profile);
    // The burn rates are the lead value, the three rates of group one and the first middle value.
    // The refuel rates are the second middle value, the three rates of group two and the tail
    // value. The distinct numbers 1 to 10 would expose a swapped field.
    EXPECT_EQ(config.burn_rates, (std::array<double, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(config.refuel_rates, (std::array<double, 5>{6, 7, 8, 9, 10}));
    EXPECT_EQ(config.refuel_after_idle, 1);
    EXPECT_EQ(config.idle_time_required, 2.5);
    EXPECT_EQ(config.jetpack_air_control, air) << "mover tuning needs its flag";
    profile.refill_bit_2 = true;
    // Both floats are exact in binary, so they can be compared with doubles without a tolerance.
    profile.mover_tuning = {0.5f, 0.25f};
    apply_flight_profile(config, profile);
    EXPECT_EQ(config.jetpack_air_control, 0.5);
    EXPECT_EQ(config.parachute_air_control, 0.25);
    // Defaults: burn 0, 75, 17, 18, 0 and refuel 0, 10, 9, 3, 100.
    const MovementClassConfig fresh = movement_config_for_class(3, 1.0, true);
    EXPECT_EQ(fresh.burn_rates, (std::array<double, 5>{0, 75, 17, 18, 0}));
    EXPECT_EQ(fresh.refuel_rates, (std::array<double, 5>{0, 10, 9, 3, 100}));
}

TEST(PlayerMovementFlight, JetpackPropertiesTable) {
    // The table is indexed by jetpack kind. Row 0 stands for having none and must stay all zero.
    const auto& t = retail_jetpack_properties();
    for (double v : t[0])
        EXPECT_EQ(v, 0.0);
    struct Row {
        double delay, capacity, cost, cooldown;
    };
    const Row rows[] = {
        {0.25, 100, 10, 2.0}, {0.25, 100, 10, 2.0}, {0.25, 100, 10, 0.5}, {0.1, 100, 0, 0.1}};
    // Kinds start at 1 while the expected rows start at 0, hence k - 1. Columns 0, 1, 2 and 6 are
    // compared here, and column 4 is used as the climb limit in the thrust test.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(t[k][0], rows[k - 1].delay) << k;
        EXPECT_EQ(t[k][1], rows[k - 1].capacity) << k;
        EXPECT_EQ(t[k][2], rows[k - 1].cost) << k;
        EXPECT_EQ(t[k][6], rows[k - 1].cooldown) << k;
    }
}

TEST(PlayerMovementParachute, OpensInAFallSlowsAndFoldsOnLanding) {
    VxlMap map;
    add_floor(map, 0, 32, 0, 32, 200);
    PlayerMovementState s = standing_at(10.5, 10.5, 200);
    s.parachute_equipped = 1;
    s.position.z -= 60;
    s.airborne = 1;
    // No opening while rising, nor without the equipment's permission.
    s.velocity.z = -1;
    // The three flags are the request to open, the permission to do so, and crouch. This call has
    // the first two right and fails only because the player is still rising.
    advance_parachute_rules(s, true, true, false, &map, tick);
    EXPECT_EQ(s.parachute_open, 0);
    // Half a second of gravity turns the small upward speed into a fall, so the next refusal can
    // only come from the missing permission.
    for (int i = 0; i < 30; ++i)
        step(s, {}, &map);
    advance_parachute_rules(s, true, false, false, &map, tick);
    EXPECT_EQ(s.parachute_open, 0);
    advance_parachute_rules(s, true, true, false, &map, tick);
    ASSERT_EQ(s.parachute_open, 1);
    std::int32_t damage = 0;
    bool landed = false;
    for (int i = 0; i < 2000 && !landed; ++i) {
        // The request is only needed to open the canopy. These calls pass false and the canopy
        // must stay open until the landing.
        advance_parachute_rules(s, false, true, false, &map, tick);
        const MovementStepResult r = step(s, {}, &map);
        // Runs after the step because it reacts to what the move did, and folding on landing is
        // checked after it. The rules run before the step.
        settle_parachute_after_move(s);
        damage = std::max(damage, r.fall_damage);
        landed = r.events[movement_event::landed] != 0;
        if (s.parachute_deployed && !landed) {
            EXPECT_LE(s.velocity.z, 40.0);
        }
        // After more than 200 ticks the canopy has had time to brake, so the much tighter limit
        // applies in place of 40.
        if (s.parachute_ticks > 200 && !landed) {
            EXPECT_LE(s.velocity.z, 3.6);
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(damage, 0);
    EXPECT_EQ(s.parachute_open, 0);
    // Landing also clears the used flag and the tick count, which would otherwise carry over into
    // the next fall.
    EXPECT_EQ(s.parachute_used, 0);
    EXPECT_EQ(s.parachute_ticks, 0u);
}

TEST(PlayerMovementParachute, CrouchCutsItAwayAndItDoesNotReopen) {
    VxlMap map;
    PlayerMovementState s;
    s.position = {100.5, 100.5, 50.0};
    // Already falling, in the air and equipped, so the first request opens at once without any
    // steps before it.
    s.velocity.z = 10;
    s.airborne = 1;
    s.parachute_equipped = 1;
    advance_parachute_rules(s, true, true, false, &map, tick);
    ASSERT_EQ(s.parachute_open, 1);
    advance_parachute_rules(s, false, true, true, &map, tick);
    EXPECT_EQ(s.parachute_open, 0);
    advance_parachute_rules(s, true, true, false, &map, tick);
    EXPECT_EQ(s.parachute_open, 0) << "one canopy per fall";
}

TEST(PlayerMovementParachute, NeedsRoomBelow) {
    VxlMap map;
    add_floor(map, 0, 32, 0, 32, 200);
    PlayerMovementState s = standing_at(10.5, 10.5, 200);
    // The feet are only two cells above the floor. Speed, airborne flag and equipment would all
    // allow opening, so the refusal comes from the missing room.
    s.position.z -= 2.0;
    s.velocity.z = 5;
    s.airborne = 1;
    s.parachute_equipped = 1;
    advance_parachute_rules(s, true, true, false, &map, tick);
    EXPECT_EQ(s.parachute_open, 0);
}

TEST(PlayerMovementParachute, LandingDamage) {
    const MovementClassConfig c = soldier;
    EXPECT_EQ(parachute_landing_damage(3.0, true, tick, 1.0, c, 100.0), 0);
    EXPECT_GT(parachute_landing_damage(40.0, false, tick, 1.0, c, 100.0), 0);
    // At the same speed an open canopy must soften the landing. The flag is the only argument that
    // differs.
    EXPECT_LT(parachute_landing_damage(40.0, true, tick, 1.0, c, 100.0),
              parachute_landing_damage(40.0, false, tick, 1.0, c, 100.0));
    EXPECT_EQ(parachute_landing_damage(40.0, false, tick, 1.0, c, 237.5), 0);  // water
    // Every comparison with NaN is false, so a broken speed needs care to end up as no damage.
    EXPECT_EQ(parachute_landing_damage(nan_d, false, tick, 1.0, c, 100.0), 0);
    // A factor outside (0, 8] counts as 1.
    EXPECT_EQ(parachute_landing_damage(30.0, false, tick, 100.0, c, 100.0),
              parachute_landing_damage(30.0, false, tick, 1.0, c, 100.0));
}

TEST(PlayerMovementBoundsTest, ConstrainAcceptsOnlyFiniteOrderedBoxes) {
    struct Case {
        PlayerMovementBounds bounds;
        Vec3 position;
        bool accepted;
        Vec3 result;
    };
    // Bounds are inclusive and each axis is clamped by itself, so -5, 15, 5 becomes 0, 10, 5. A
    // box with a maximum below its minimum, or with any number that is not finite, is refused and
    // the position stays as it was.
    const Case cases[] = {
        {{{0, 0, 0}, {10, 10, 10}}, {5, 5, 5}, true, {5, 5, 5}},
        {{{0, 0, 0}, {10, 10, 10}}, {-5, 15, 5}, true, {0, 10, 5}},
        {{{4, 4, 4}, {4, 4, 4}}, {0, 9, 4}, true, {4, 4, 4}},  // a point box
        {{{0, 0, 0}, {10, -1, 10}}, {5, 5, 5}, false, {5, 5, 5}},
        {{{0, nan_d, 0}, {10, 10, 10}}, {5, 5, 5}, false, {5, 5, 5}},
        {{{0, 0, 0}, {inf_d, 10, 10}}, {5, 5, 5}, false, {5, 5, 5}},
        {{{0, 0, 0}, {10, 10, 10}}, {5, nan_d, 5}, false, {5, nan_d, 5}},
    };
    for (const Case& c : cases) {
        PlayerMovementState s;
        s.position = c.position;
        EXPECT_EQ(constrain_player_to_bounds(s, c.bounds), c.accepted);
        // Only x and z are compared. The last row keeps a NaN in y, and NaN never equals itself,
        // so a plain check of y would fail there.
        EXPECT_EQ(s.position.x, c.result.x);
        EXPECT_EQ(s.position.z, c.result.z);
    }
}

TEST_F(PlayerMovement, BoundsHoldThePlayerInsideDuringSteps) {
    const PlayerMovementBounds bounds{{0, 0, 0}, {22, 96, 240}};
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 120; ++i)
        step(s, forward_input(), &map, {}, &bounds);
    // The bounds limit the position itself and not the edge of the body, so the player stops at
    // exactly 22 and not at 22 - 0.45.
    EXPECT_EQ(s.position.x, 22.0);
    EXPECT_EQ(s.velocity.x, 0.0);
}

TEST_F(PlayerMovement, OtherPlayersBlock) {
    // A body is given by its position, its height and an id.
    const PlayerCollisionBody bodies[] = {{{24.5, 20.5, 97.75}, 2.7, 3}};
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 120; ++i)
        step(s, forward_input(), &map, bodies);
    // Two bodies of half width 0.45 touch when their centres are 0.9 apart, so the player must
    // stop at 23.6 or before.
    EXPECT_LE(s.position.x, 24.5 - 0.9);
    EXPECT_GT(s.position.x, 22.5);
    // A crouched body lower down is jumped over only when the player is above it;
    // bodies with a broken height are ignored.
    const PlayerCollisionBody broken[] = {{{24.5, 20.5, 97.75}, nan_d, 4}};
    PlayerMovementState t = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 120; ++i)
        step(t, forward_input(), &map, broken);
    // Getting past 26 means the player walked straight through the body at 24.5, so a NaN height
    // makes it no obstacle at all.
    EXPECT_GT(t.position.x, 26.0);
}

TEST_F(PlayerMovement, LandsOnAnotherPlayersHead) {
    const PlayerCollisionBody below[] = {{{20.5, 20.5, 97.75}, 2.7, 7}};
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    s.position.z -= 8.0;
    s.airborne = 1;
    bool landed = false;
    for (int i = 0; i < 240 && !landed; ++i)
        landed = step(s, {}, &map, below).events[movement_event::landed] != 0;
    EXPECT_TRUE(landed);
    EXPECT_EQ(s.airborne, 0);
    // Feet on the other body's top (0.45 above its head).
    EXPECT_NEAR(s.position.z + 2.25, 97.75 - 0.45, 1e-9);
}

TEST_F(PlayerMovement, BurdenAndBoost) {
    PlayerInputState jump;
    jump.jump = 1;
    double apex[2];
    for (int burdened = 0; burdened < 2; ++burdened) {
        PlayerMovementState s = standing_at(20.5, 20.5, 100);
        s.pickup_burden = static_cast<std::uint8_t>(burdened);
        step(s, jump, &map);
        apex[burdened] = s.position.z;
        for (int i = 0; i < 60; ++i) {
            step(s, {}, &map);
            apex[burdened] = std::min(apex[burdened], s.position.z);
        }
    }
    // A higher jump has a smaller z, so the burdened jump must peak at least 0.3 of a cell lower.
    EXPECT_GT(apex[1], apex[0] + 0.3) << "a burdened jump is lower";

    // The kind 2 jetpack's second thrust pushes along the look direction.
    PlayerMovementState a = standing_at(20.5, 20.5, 100), b = a;
    a.jetpack_kind = b.jetpack_kind = 2;
    a.jetpack_thrust = b.jetpack_thrust = 1;
    // The two states differ only in this byte, so the extra distance along x comes from the second
    // thrust alone.
    b.jetpack_thrust_secondary = 1;
    for (int i = 0; i < 30; ++i) {
        step(a, {}, &map);
        step(b, {}, &map);
    }
    EXPECT_GT(b.position.x, a.position.x + 0.5);
}

TEST_F(PlayerMovement, SprintSneakAndCrouchSpeeds) {
    struct Case {
        PlayerInputState input;
        bool crouched;
        double speed;
    };
    PlayerInputState sprint = forward_input(), sneak = forward_input();
    sprint.sprint = 1;
    sneak.sneak = 1;
    PlayerInputState sprint_back;
    sprint_back.backward = 1;
    sprint_back.sprint = 1;  // sprint needs forward
    // Crouching overrides sprint, and sprinting backwards gives only the walk speed.
    const Case cases[] = {
        {forward_input(), false, soldier.walk_speed}, {sprint, false, soldier.sprint_speed},
        {sneak, false, soldier.sneak_speed},          {sprint, true, soldier.crouch_speed},
        {sprint_back, false, soldier.walk_speed},
    };
    for (const Case& c : cases) {
        PlayerMovementState s = standing_at(20.5, 20.5, 100);
        // Crouches through the request and not by setting the flag, so that the position is
        // lowered along with it and the feet stay on the floor.
        if (c.crouched) apply_crouch_request(s, true, &map, {}, false);
        for (int i = 0; i < 60; ++i)
            step(s, c.input, &map);
        EXPECT_NEAR(std::hypot(s.velocity.x, s.velocity.y), c.speed, 1e-3);
    }
}

TEST(PlayerMovementConfig, ClassTable) {
    const MovementClassConfig row0 = movement_config_for_class(0, 1.0, true);
    struct Case {
        std::uint8_t class_id;
        double scale;
        double walk_factor;  // of row 0's walk
    };
    // A scale that is zero, negative or not finite counts as 1, while 0.5 and 2 are applied as
    // given.
    const Case cases[] = {
        {0, 2.0, 2.0}, {200, 1.0, 1.0},  // unknown ids use row 0
        {0, 0.0, 1.0}, {0, -3.0, 1.0},  {0, nan_d, 1.0}, {0, inf_d, 1.0}, {0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const MovementClassConfig m = movement_config_for_class(c.class_id, c.scale, true);
        EXPECT_DOUBLE_EQ(m.walk_speed, row0.walk_speed * c.walk_factor);
        EXPECT_DOUBLE_EQ(m.sprint_speed, row0.sprint_speed * c.walk_factor);
        EXPECT_DOUBLE_EQ(m.crouch_speed, row0.crouch_speed * c.walk_factor);
        EXPECT_EQ(m.sneak_speed, row0.sneak_speed);  // not scaled
    }
    // Sanity ranges for the classes 0 to 17: none sprints slower than it walks, and turning the
    // abilities off removes the jump boost from each of them.
    for (std::uint8_t id = 0; id < 18; ++id) {
        const MovementClassConfig m = movement_config_for_class(id, 1.0, true);
        EXPECT_GT(m.walk_speed, 3.0) << int(id);
        EXPECT_LT(m.walk_speed, 6.0) << int(id);
        EXPECT_GE(m.sprint_speed, m.walk_speed) << int(id);
        EXPECT_LT(m.crouch_speed, m.walk_speed) << int(id);
        EXPECT_EQ(movement_config_for_class(id, 1.0, false).class_jump_boost, 0.0);
    }
    EXPECT_GT(movement_config_for_class(15, 1.0, true).class_jump_boost, 0.0);
}

// Every field of the state, compared bit for bit.
bool same_bits(const PlayerMovementState& a, const PlayerMovementState& b) {
    // Comparing the raw bits tells 0.0 from -0.0 and lets identical NaNs match, which == on
    // doubles would not do.
    auto bits = [](double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    // Both arrays must list the same fields in the same order. A field added to the state has to
    // be added to this function too, or a replay that diverges there would go unnoticed.
    const double da[] = {a.position.x,    a.position.y,    a.position.z,       a.velocity.x,
                         a.velocity.y,    a.velocity.z,    a.orientation.x,    a.orientation.y,
                         a.orientation.z, a.fall_distance, a.landing_recovery, a.speed_multiplier};
    const double db[] = {b.position.x,    b.position.y,    b.position.z,       b.velocity.x,
                         b.velocity.y,    b.velocity.z,    b.orientation.x,    b.orientation.y,
                         b.orientation.z, b.fall_distance, b.landing_recovery, b.speed_multiplier};
    for (std::size_t i = 0; i < std::size(da); ++i)
        if (bits(da[i]) != bits(db[i])) return false;
    return a.airborne == b.airborne && a.in_water == b.in_water && a.crouched == b.crouched &&
           a.pickup_burden == b.pickup_burden && a.jetpack_kind == b.jetpack_kind &&
           a.jetpack_thrust == b.jetpack_thrust &&
           a.jetpack_thrust_secondary == b.jetpack_thrust_secondary &&
           a.parachute_equipped == b.parachute_equipped && a.parachute_open == b.parachute_open &&
           a.parachute_deployed == b.parachute_deployed && a.parachute_used == b.parachute_used &&
           a.parachute_ticks == b.parachute_ticks;
}

// One step of recorded input. The crouch request is kept apart because it goes to
// apply_crouch_request before the step and is not part of the player input.
struct Recorded {
    PlayerInputState input;
    bool crouch_request;
};

std::vector<Recorded> scripted_inputs(std::uint32_t seed, int count) {
    std::vector<Recorded> out;
    // A xorshift generator: the same seed gives the same script on every run and platform. The
    // seed must not be zero, because zero would stay zero for ever.
    std::uint32_t x = seed;
    for (int i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        Recorded r;
        // Each key reads its own bits of the number. Forward and sprint are held in about half of
        // the steps, left and right in a quarter, backward in an eighth, jump in a sixteenth and
        // crouch in one of 32.
        r.input.forward = (x >> 1) & 1;
        r.input.backward = ((x >> 2) & 7) == 0;
        r.input.left = ((x >> 5) & 3) == 0;
        r.input.right = ((x >> 7) & 3) == 0;
        r.input.jump = ((x >> 9) & 15) == 0;
        r.input.sprint = (x >> 13) & 1;
        r.crouch_request = ((x >> 14) & 31) == 0;
        out.push_back(r);
    }
    return out;
}

TEST_F(PlayerMovement, ReplayIsBitIdentical) {
    // A ledge one cell high to climb, a wall five cells high to run into and two bodies, one
    // standing and one crouched, take the replay through the collision code as well as open
    // ground.
    add_block(map, 30, 34, 10, 60, 99, 99);
    add_block(map, 50, 52, 0, 96, 95, 99);
    const PlayerCollisionBody bodies[] = {{{35.5, 30.5, 97.75}, 2.7, 1},
                                          {{38.0, 25.0, 98.65}, 1.8, 2}};
    const std::vector<Recorded> inputs = scripted_inputs(12345, 900);
    // The state is taken by value, so each run starts from its own copy. Entry i of the trace is
    // the state after step i.
    auto run = [&](PlayerMovementState s, std::vector<PlayerMovementState>& trace) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // The yaw depends only on the step number, so the partial replay below can rebuild it
            // for any step.
            const double yaw = static_cast<double>(i) * 0.01;
            s.orientation = {std::cos(yaw), std::sin(yaw), 0.1};
            apply_crouch_request(s, inputs[i].crouch_request, &map, bodies, false);
            step_player(s, inputs[i].input, &map, tick, soldier, bodies, 1.0, nullptr);
            trace.push_back(s);
        }
    };
    std::vector<PlayerMovementState> a, b;
    run(standing_at(20.5, 20.5, 100), a);
    run(standing_at(20.5, 20.5, 100), b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(same_bits(a[i], b[i])) << "diverged at step " << i;
    // Guards against a hollow pass, since two runs in which the player never moved would also be
    // identical.
    EXPECT_NE(a.back().position, a.front().position);

    // Replaying the second half from a recorded state gives the same end.
    std::vector<PlayerMovementState> tail;
    // Entry 449 is the state after step 449, so the replay goes on with step 450. It can only
    // match if everything that affects movement is in the state and nothing is remembered
    // elsewhere.
    PlayerMovementState s = a[449];
    for (std::size_t i = 450; i < inputs.size(); ++i) {
        const double yaw = static_cast<double>(i) * 0.01;
        s.orientation = {std::cos(yaw), std::sin(yaw), 0.1};
        apply_crouch_request(s, inputs[i].crouch_request, &map, bodies, false);
        step_player(s, inputs[i].input, &map, tick, soldier, bodies, 1.0, nullptr);
    }
    EXPECT_TRUE(same_bits(s, a.back()));
}

TEST_F(PlayerMovement, ZeroFilledAndDefaultStatesAreValidStarts) {
    PlayerMovementState zero;
    // The cast to void pointer avoids the compiler warning about clearing a class type with
    // memset.
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    zero.position = {20.5, 20.5, 97.75};
    zero.orientation = {1, 0, 0};
    PlayerMovementState fresh = standing_at(20.5, 20.5, 100);
    for (int i = 0; i < 60; ++i) {
        step(zero, forward_input(), &map);
        step(fresh, forward_input(), &map);
    }
    // A zero-filled state must walk exactly like a default one, down to the last bit, so the two
    // can be used interchangeably as a start.
    EXPECT_TRUE(same_bits(zero, fresh));
}

TEST_F(PlayerMovement, BadArgumentsChangeNothingOrAreSanitised) {
    PlayerMovementState s = standing_at(20.5, 20.5, 100);
    const PlayerMovementState before = s;
    // A time step that is zero, negative or not finite must leave the state untouched, not merely
    // keep the player in place.
    for (double dt : {0.0, -1.0, nan_d, inf_d})
        step_player(s, forward_input(), &map, dt, soldier, {}, 1.0, nullptr);
    EXPECT_TRUE(same_bits(s, before));
    // A factor outside (0, 8] counts as 1.
    PlayerMovementState a = before, b = before;
    for (int i = 0; i < 30; ++i) {
        step_player(a, forward_input(), &map, tick, soldier, {}, 1.0, nullptr);
        // NaN as the factor has to give the same bits as 1.0. The run with 2.0 below shows that a
        // valid factor does change the result.
        step_player(b, forward_input(), &map, tick, soldier, {}, nan_d, nullptr);
    }
    EXPECT_TRUE(same_bits(a, b));
    PlayerMovementState c = before;
    for (int i = 0; i < 30; ++i)
        step_player(c, forward_input(), &map, tick, soldier, {}, 2.0, nullptr);
    EXPECT_GT(c.position.x, a.position.x);
    // A broken position is left alone; a broken velocity is dropped.
    PlayerMovementState broken = before;
    broken.position.x = nan_d;
    step(broken, forward_input(), &map);
    // The position is not repaired: a NaN stays a NaN and is not replaced by a made-up place.
    EXPECT_TRUE(std::isnan(broken.position.x));
    PlayerMovementState fast = before;
    fast.velocity = {inf_d, 0, 0};
    step(fast, {}, &map);
    EXPECT_TRUE(std::isfinite(fast.position.x));
    // Without a map only the map's sides and bottom block.
    PlayerMovementState open;
    open.position = {5.0, 5.0, 100.0};
    open.airborne = 1;
    // With a null map the player still comes to rest on the bottom at z 240 and does not fall
    // without end.
    for (int i = 0; i < 600; ++i)
        step_player(open, {}, nullptr, tick, soldier, {}, 1.0, nullptr);
    EXPECT_EQ(open.position.z, 240 - 2.25);
}

TEST_F(PlayerMovement, AStartInsideTerrainIsLiftedOut) {
    struct Case {
        double feet;
        bool freed;
        double z;
    };
    // Feet rounded 0.3 into the floor, and a block placed on the feet row.
    const Case cases[] = {{100.3, true, 97.75}, {99.5, true, 96.75}, {101.0, false, 0.0}};
    for (const Case& c : cases) {
        VxlMap m = map;
        // Together with the fixture's floor this makes the column solid from row 98 to 101. The
        // cases then clear what they need open.
        m.set_voxel(20, 20, 99, stone);
        m.set_voxel(20, 20, 101, stone);
        m.set_voxel(20, 20, 98, stone);
        PlayerMovementState s;
        s.position = {20.5, 20.5, c.feet - 2.25};
        // Leaves 99 to 101 solid with the feet half a cell into row 99, so the player is lifted
        // onto its top: 99 - 2.25 = 96.75. Comparing the doubles with == works because the case
        // uses the same literal.
        if (c.feet == 99.5) m.clear_voxel(20, 20, 98);
        if (c.feet == 100.3) {
            // Leaves only rows 100 and 101 solid, so feet at 100.3 rise by 0.3 to the top of row
            // 100. The case with feet at 101 clears nothing and stays buried.
            m.clear_voxel(20, 20, 99);
            m.clear_voxel(20, 20, 98);
        }
        step(s, {}, &m);
        if (c.freed)
            EXPECT_EQ(s.position.z, c.z) << c.feet;
        else
            EXPECT_EQ(s.position.z, c.feet - 2.25) << "buried too deep: left alone";
    }
}

TEST_F(PlayerMovement, HostileMagnitudesStayDefined) {
    // Far-off positions and absurd velocities, as a broken server could send.
    const Vec3 positions[] = {{1e300, 5, 5},
                              {-1e300, -1e300, 1e300},
                              {5, 5, -1e18},
                              {3e38, 3e38, 3e38},
                              {20.5, 20.5, 97.75}};
    // Most of these positions are too large to convert to a cell index, and such a conversion is
    // undefined in C++, so ranges have to be checked before any cast.
    for (const Vec3& p : positions) {
        PlayerMovementState s;
        s.position = p;
        s.velocity = {1e300, -1e300, 1e300};
        s.orientation = {1e300, 1e300, 0};
        const MovementStepResult r = step(s, forward_input(), &map);
        EXPECT_TRUE(std::isfinite(s.velocity.x));
        EXPECT_GE(r.fall_damage, 0);
        // The crouch and parachute calls run on whatever the step left behind, because they look
        // at the map with the same position.
        apply_crouch_request(s, true, &map, {}, false);
        advance_parachute_rules(s, true, true, false, &map, tick);
        EXPECT_FALSE(std::isnan(s.position.x));
    }
}

TEST_F(PlayerMovement, FastFallsDoNotTunnelThroughThinFloors) {
    // A map of its own, because the fixture's floor at row 100 would catch the player before row
    // 200.
    VxlMap m;
    add_floor(m, 0, 32, 0, 32, 200);
    PlayerMovementState s = standing_at(10.5, 10.5, 200);
    s.position.z = 10.0;
    // At 60 cells a second the first step already covers a whole cell, the thickness of the floor,
    // and gravity adds to that. A check of the end position alone could skip the floor.
    s.velocity.z = 60.0;
    s.airborne = 1;
    for (int i = 0; i < 600; ++i)
        step(s, {}, &m);
    // Had the player passed through, he would have ended on the sea floor at 237.75.
    EXPECT_EQ(s.position.z, 197.75);
}

}  // namespace player_movement_test
}  // namespace
}  // namespace quarrion::world
