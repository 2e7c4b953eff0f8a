/*
 * Checks the control that moves, turns and carves with a prefab before it is placed. A placement
 * is primed first and then activated, after which held keys move it in steps as tick advances the
 * repeat timers. Deactivating drops the placement and starts a cool-down, while reset returns to
 * the defaults. Carve requests are raised by tick and wait until the caller takes them.
 */
#include "world/motion/ugc_prefab_control.h"

#include <gtest/gtest.h>

namespace quarrion::world {
namespace {
namespace ugc_prefab_control_test {

constexpr double tick = 1.0 / 60.0;
using Input = UgcPrefabControlInput;

UgcPrefabPlacement placement_at(std::int32_t x, std::int32_t y, std::int32_t z) {
    UgcPrefabPlacement p;
    p.anchor = {x, y, z};
    p.position = {x + 1.0, y + 1.0, double(z)};
    p.size = {3, 3, 2};
    return p;
}

TEST(UgcPrefabControl, PrimeActivateDeactivate) {
    UgcPrefabControl c;
    EXPECT_FALSE(c.activate()) << "not primed";
    c.prime(placement_at(10, 10, 100));
    EXPECT_TRUE(c.primed());
    c.set_input(Input::forward, true);
    EXPECT_TRUE(c.activate());
    EXPECT_TRUE(c.active());
    // Activation released the held key: nothing moves.
    c.tick(tick, {1, 0, 0});
    EXPECT_EQ(c.placement().anchor, (PrefabPlacementCell{10, 10, 100}));
    c.prime(placement_at(50, 50, 50));
    EXPECT_EQ(c.placement().anchor.x, 10) << "a prime is ignored while active";
    c.deactivate();
    EXPECT_FALSE(c.active());
    EXPECT_FALSE(c.primed());
    c.prime(placement_at(20, 20, 100));
    EXPECT_FALSE(c.activate()) << "cool-down after deactivation";
    // Thirty ticks are half a second, enough to outlast the cool-down. The prime made during it
    // still holds, so no second one is needed.
    for (int i = 0; i < 30; ++i)
        c.tick(tick, {1, 0, 0});
    EXPECT_TRUE(c.activate());
    c.reset();
    EXPECT_FALSE(c.active());
    EXPECT_FALSE(c.primed());
    EXPECT_EQ(c.zoom(), UgcPrefabControl::default_zoom);
}

TEST(UgcPrefabControl, HeldKeysMoveRelativeToTheView) {
    struct Case {
        Input input;
        Vec3 view;
        PrefabPlacementCell moved;
    };
    // The view snaps to its stronger horizontal axis: {1, 0.2} counts as +x and {-0.1, -1} as -y.
    // Facing +x, right is +y. Z grows downwards, so jump lowers it and crouch raises it.
    const Case cases[] = {
        {Input::forward, {1, 0.2, 0}, {11, 10, 100}}, {Input::forward, {-0.1, -1, 0}, {10, 9, 100}},
        {Input::backward, {1, 0, 0}, {9, 10, 100}},   {Input::right, {1, 0, 0}, {10, 11, 100}},
        {Input::left, {0, 1, 0}, {11, 10, 100}},      {Input::jump, {1, 0, 0}, {10, 10, 99}},
        {Input::crouch, {1, 0, 0}, {10, 10, 101}},
    };
    for (const Case& k : cases) {
        UgcPrefabControl c;
        c.prime(placement_at(10, 10, 100));
        ASSERT_TRUE(c.activate());
        c.set_input(k.input, true);
        c.tick(tick, k.view);  // the press moves at once
        EXPECT_EQ(c.placement().anchor, k.moved) << int(k.input);
        EXPECT_EQ(c.placement().position.x - c.placement().anchor.x, 1.0);
    }
    // Holding repeats every 0.15 s; sprint every 0.05 s.
    UgcPrefabControl c;
    c.prime(placement_at(10, 10, 100));
    ASSERT_TRUE(c.activate());
    c.set_input(Input::forward, true);
    // One second holds the immediate step plus about six repeats, some 7 cells; the bounds leave
    // room for timer rounding.
    for (int i = 0; i < 60; ++i)
        c.tick(tick, {1, 0, 0});
    EXPECT_GE(c.placement().anchor.x, 10 + 6);
    EXPECT_LE(c.placement().anchor.x, 10 + 8);
    c.set_input(Input::sprint, true);
    const std::int32_t before = c.placement().anchor.x;
    for (int i = 0; i < 60; ++i)
        c.tick(tick, {1, 0, 0});
    // One second at 0.05 s gives about 20 steps, with 18 as the lower limit.
    EXPECT_GE(c.placement().anchor.x - before, 18);
    // The anchor stays on the map.
    UgcPrefabControl edge;
    edge.prime(placement_at(0, 0, 1));
    ASSERT_TRUE(edge.activate());
    edge.set_input(Input::backward, true);
    edge.set_input(Input::jump, true);
    for (int i = 0; i < 60; ++i)
        edge.tick(tick, {1, 0, 0});
    // X and y stop at 0 and z stops at 1, although both keys keep pushing outwards.
    EXPECT_EQ(edge.placement().anchor, (PrefabPlacementCell{0, 0, 1}));
}

TEST(UgcPrefabControl, ExtremeAnchorsAreHeldOnTheMap) {
    UgcPrefabControl c;
    c.prime(placement_at(INT32_MAX, INT32_MIN, INT32_MAX));
    ASSERT_TRUE(c.activate());
    c.set_input(Input::forward, true);
    c.set_input(Input::crouch, true);
    c.tick(tick, {1, 0, 0});
    // Forward and crouch both push past the upper limits, so the extreme values must be clamped
    // without integer overflow.
    EXPECT_EQ(c.placement().anchor, (PrefabPlacementCell{511, 0, 238}));
}

TEST(UgcPrefabControl, PaletteKeysTurnOncePerPress) {
    UgcPrefabControl c;
    c.prime(placement_at(10, 10, 100));
    ASSERT_TRUE(c.activate());
    c.set_input(Input::palette_right, true);
    for (int i = 0; i < 30; ++i)
        c.tick(tick, {1, 0, 0});
    EXPECT_EQ(c.placement().yaw, 1);
    c.set_input(Input::palette_right, false);
    c.set_input(Input::palette_left, true);
    c.tick(tick, {1, 0, 0});
    // Release and press fall between two ticks and still count as a new press, so the edge is
    // noted when the input changes. Two left turns take yaw from 1 to 0 and then round to 3.
    c.set_input(Input::palette_left, false);
    c.set_input(Input::palette_left, true);
    c.tick(tick, {1, 0, 0});
    EXPECT_EQ(c.placement().yaw, 3);
    c.set_input(Input::palette_up, true);
    c.set_input(Input::palette_down, true);
    c.tick(tick, {1, 0, 0});
    EXPECT_EQ(c.placement().pitch, 1);
    EXPECT_EQ(c.placement().roll, 1);
    c.set_input(static_cast<Input>(12), true);  // ignored
    c.set_input(static_cast<Input>(255), true);
}

TEST(UgcPrefabControl, CarveRequestsRepeatWhilePrimed) {
    UgcPrefabControl c;
    c.set_input(Input::carve, true);
    c.tick(tick, {1, 0, 0});
    EXPECT_FALSE(c.take_carve_request()) << "nothing to carve before a prime";
    // The carve key was pressed before the prime and stays held through it. Activation is not
    // needed for carving.
    c.prime(placement_at(10, 10, 100));
    int requests = 0;
    for (int i = 0; i < 60; ++i) {
        c.tick(tick, {1, 0, 0});
        // Taking after each tick keeps requests from merging into one flag. About ten in a second
        // means one every 0.1 s.
        if (c.take_carve_request()) ++requests;
    }
    EXPECT_GE(requests, 9);
    EXPECT_LE(requests, 11);
    EXPECT_FALSE(c.take_carve_request()) << "taking clears it";
    c.clear_inputs();
    c.tick(tick, {1, 0, 0});
    EXPECT_FALSE(c.take_carve_request());
}

// A carve request still pending when the placement is dropped must not carve
// the next prefab: reset and deactivate forget it with everything else.
TEST(UgcPrefabControl, ResetAndDeactivateDropAPendingCarveRequest) {
    for (const bool deactivate : {false, true}) {
        UgcPrefabControl c;
        c.prime(placement_at(10, 10, 100));
        ASSERT_TRUE(c.activate());
        // Activation lets go of held keys, so the carve press comes after it.
        c.set_input(Input::carve, true);
        c.tick(tick, {1, 0, 0});  // raises a request that nobody takes yet
        if (deactivate)
            c.deactivate();
        else
            c.reset();
        EXPECT_FALSE(c.take_carve_request()) << (deactivate ? "deactivate" : "reset");
    }
}

TEST(UgcPrefabControl, ZoomAndPulse) {
    UgcPrefabControl c;
    c.adjust_zoom(2.0);
    EXPECT_DOUBLE_EQ(c.zoom(), 1.2);
    c.adjust_zoom(-100.0);
    EXPECT_EQ(c.zoom(), UgcPrefabControl::min_zoom);
    c.adjust_zoom(1000.0);
    EXPECT_EQ(c.zoom(), UgcPrefabControl::max_zoom);
    // NaN would slip through a plain clamp and stick, so it must leave the zoom as it was.
    c.adjust_zoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(c.zoom(), UgcPrefabControl::max_zoom);

    // 0.9 up to 2.0 at 0.5 per second takes 2.2 s, then back down.
    UgcPrefabControl p;
    EXPECT_EQ(p.pulse(), 0.9);
    p.tick(1.0, {1, 0, 0});
    EXPECT_DOUBLE_EQ(p.pulse(), 1.4);
    // 1.4 + 1.5 * 0.5 would be 2.15. The pulse stops at 2.0 and turns round there; the excess is
    // not carried into the way down.
    p.tick(1.5, {1, 0, 0});
    EXPECT_EQ(p.pulse(), 2.0);
    EXPECT_LT(p.pulse_rate_now(), 0.0);
    p.tick(1.0, {1, 0, 0});
    EXPECT_DOUBLE_EQ(p.pulse(), 1.5);
    // The same holds at the lower end: 1.5 - 2.5 stops at 0.9 and the rate turns positive.
    p.tick(5.0, {1, 0, 0});
    EXPECT_EQ(p.pulse(), 0.9);
    EXPECT_GT(p.pulse_rate_now(), 0.0);
    p.reset();
    EXPECT_EQ(p.pulse(), 0.9);
    EXPECT_EQ(p.pulse_rate_now(), 0.5);
}

}  // namespace ugc_prefab_control_test
}  // namespace
}  // namespace quarrion::world
