/*
 * Covers the small rules behind how players are shown: team tints, the spawn blink, jetpack
 * choice, where the carried intel hangs, and facing yaw. Most are plain lookups checked through
 * tables of cases. Two classes keep state between calls. JetpackDeathPresentation runs one effect
 * per player and guards it with a generation number, from begin through tick to finish, while
 * LauncherMuzzleTracker remembers a launch until a matching entity claims it or it grows too old.
 */
#include "world/models/retail_presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrion::world {
namespace {
namespace retail_presentation_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RetailPresentation, TeamTints) {
    struct Case {
        VxlColor in, character, flash;
    };
    // The character tint halves the first three channels and rounds halves up, so 255 gives 128
    // and 1 gives 1. The flash doubles them and stops at 255, so 127 gives 254 but 128 gives 255.
    // The fourth channel is left alone in both.
    const Case cases[] = {
        {{0, 1, 2, 7}, {0, 1, 1, 7}, {0, 2, 4, 7}},
        {{255, 128, 127, 255}, {128, 64, 64, 255}, {255, 255, 254, 255}},
        {{100, 200, 50, 0}, {50, 100, 25, 0}, {200, 255, 100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retail_character_color(c.in), c.character);
        EXPECT_EQ(retail_spawn_flash_color(c.in), c.flash);
    }
    EXPECT_TRUE(retail_tool_flashes_with_spawn_protection(24));
    EXPECT_FALSE(retail_tool_flashes_with_spawn_protection(17));
}

TEST(RetailPresentation, SpawnBlink) {
    RetailSpawnBlink blink;
    retail_spawn_blink_reset(blink);
    EXPECT_DOUBLE_EQ(blink.blink, 1.0);
    EXPECT_TRUE(retail_spawn_blink_draw(blink, 0.9));
    // Each update subtracts its time step: 1 - 0.6 leaves 0.4. The NaN and the negative step after
    // it must change nothing, or the timer would be spoiled or run backwards.
    retail_spawn_blink_update(blink, 0.6);
    retail_spawn_blink_update(blink, nan);
    retail_spawn_blink_update(blink, -1.0);
    EXPECT_NEAR(blink.blink, 0.4, 1e-12);
    retail_spawn_blink_update(blink, 0.5);
    // 0.4 - 0.5 is -0.1; the timer may end below zero and then stays there until a draw re-arms
    // it.
    EXPECT_LE(blink.blink, 0.0);
    retail_spawn_blink_update(blink, 0.5);  // no further change once spent
    EXPECT_NEAR(blink.blink, -0.1, 1e-12);
    EXPECT_FALSE(retail_spawn_blink_draw(blink, 0.9));  // re-arms to value / 3
    EXPECT_NEAR(blink.blink, 0.3, 1e-12);
    // The timer is back at 0.3 here, so the refusal comes from the zero argument and not from a
    // spent blink. NaN is refused in the same way.
    EXPECT_FALSE(retail_spawn_blink_draw(blink, 0.0));
    EXPECT_FALSE(retail_spawn_blink_draw(blink, nan));
}

TEST(RetailPresentation, Jetpacks) {
    struct Case {
        std::vector<std::uint8_t> tools, items;
        std::optional<std::uint8_t> id;
    };
    // Tools are searched before items, so 67 wins over 66 in the first case, and within a list the
    // earliest match wins. Only 66 to 69 count: 65 and 70 give no jetpack.
    const Case cases[] = {
        {{6, 67}, {66}, 67}, {{6}, {68, 66}, 68}, {{65, 70}, {}, {}}, {{}, {}, {}}, {{69}, {}, 69}};
    for (const Case& c : cases) {
        EXPECT_EQ(retail_jetpack_id(c.tools, c.items), c.id);
        EXPECT_EQ(has_retail_jetpack(c.tools, c.items), c.id.has_value());
    }
    EXPECT_EQ(retail_jetpack_model(66), "jetpack");
    EXPECT_EQ(retail_jetpack_model(67), "Jetpack2");
    EXPECT_EQ(retail_jetpack_model(68), "JetpackEngineer");
    EXPECT_EQ(retail_jetpack_model(69), "JetpackUGCBuilder");
    // A number outside the range yields an empty name, not some default model.
    EXPECT_TRUE(retail_jetpack_model(65).empty());
    EXPECT_EQ(retail_back_intel_model(), "intel");
    EXPECT_EQ(retail_classic_corpse_model(), "ClassicCorpse");
}

TEST(RetailPresentation, BackIntelAttachment) {
    struct Case {
        bool crouched;
        std::optional<std::uint8_t> jetpack;
        double a, b;
    };
    // The number 70 is no jetpack and so gets the same offsets as none. Standing, 66 sits at -1.1
    // while 67 and 69 sit at -1.0; crouching with 66 or 68 gives -1.15 and 1.0.
    const Case cases[] = {{false, {}, -0.38, 0.9}, {true, {}, -0.65, 0.5}, {false, 70, -0.38, 0.9},
                          {false, 66, -1.1, 0.9},  {false, 67, -1.0, 0.9}, {false, 69, -1.0, 0.9},
                          {true, 66, -1.15, 1.0},  {true, 68, -1.15, 1.0}};
    for (const Case& c : cases) {
        const auto attachment = retail_back_intel_attachment(c.crouched, c.jetpack);
        EXPECT_EQ(attachment.part, 6);
        EXPECT_DOUBLE_EQ(attachment.scale, 0.1);
        EXPECT_DOUBLE_EQ(attachment.a, c.a);
        EXPECT_DOUBLE_EQ(attachment.b, c.b);
    }
}

TEST(RetailPresentation, Yaw) {
    EXPECT_NEAR(retail_yaw_degrees({0, 1, 0}), 0.0, 1e-12);
    EXPECT_NEAR(retail_yaw_degrees({-1, 0, 0}), 90.0, 1e-12);
    EXPECT_NEAR(retail_yaw_degrees({1, 0, 5}), -90.0, 1e-12);
    // Looking straight up has no horizontal direction, so the yaw falls back to 0, as it does for
    // NaN below.
    EXPECT_EQ(retail_yaw_degrees({0, 0, 1}), 0.0);
    EXPECT_EQ(retail_yaw_degrees({nan, 1, 0}), 0.0);
}

TEST(JetpackDeathPresentation, LifeCycle) {
    JetpackDeathPresentation deaths;
    // The third argument may be a tool number or a kind. Both are reduced to the tool number,
    // which is what the state stores.
    EXPECT_FALSE(deaths.begin(3, 9, 17, {1, 2, 3}));  // not a jetpack
    EXPECT_TRUE(deaths.begin(3, 9, 2, {1, 2, 3}));    // kind 2 is tool 67
    EXPECT_FALSE(deaths.begin(3, 9, 67, {1, 2, 3}));  // already running for this life
    // A fatal check, because the following lines dereference the pointer.
    ASSERT_NE(deaths.state(3), nullptr);
    EXPECT_EQ(deaths.state(3)->generation, 9u);
    EXPECT_EQ(deaths.state(3)->jetpack, 67);
    EXPECT_TRUE(deaths.active(3, 9));
    EXPECT_FALSE(deaths.active(3, 10));
    // The generation tells one life of a player from the next. An update for generation 10 must
    // not move the effect that belongs to 9.
    EXPECT_FALSE(deaths.update_authority(3, 10, {5, 5, 5}));
    EXPECT_TRUE(deaths.update_authority(3, 9, {5, 5, 5}));
    EXPECT_EQ(deaths.state(3)->position, (Vec3{5, 5, 5}));
    deaths.tick(1.0);
    EXPECT_DOUBLE_EQ(deaths.state(3)->yaw_offset, 180.0);
    EXPECT_DOUBLE_EQ(deaths.state(3)->size, 1.0);
    // Three seconds in total bring the size to 0, yet the entry remains until finish hands it over
    // and removes it.
    deaths.tick(2.0);
    EXPECT_DOUBLE_EQ(deaths.state(3)->size, 0.0);
    const auto finished = deaths.finish(3);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->player, 3);
    EXPECT_EQ(deaths.state(3), nullptr);
    EXPECT_FALSE(deaths.finish(3));
    EXPECT_TRUE(deaths.begin(4, 1, 66, {}));
    deaths.clear();
    EXPECT_EQ(deaths.state(4), nullptr);
}

TEST(LauncherMuzzleTracker, HandsALaunchToTheMatchingEntityOnce) {
    LauncherMuzzleTracker tracker;
    // The arguments are tool, muzzle position, launch velocity and time.
    tracker.remember(12, {10, 10, 50}, {0, 60, 0}, 1.0);  // RPG -> ROCKET (21)
    tracker.remember(17, {10, 10, 50}, {}, 1.0);          // a pistol launches nothing
    LocalEntity rocket;
    rocket.kind = 21;
    rocket.position = {10, 12, 50};
    LocalEntity drill = rocket;
    drill.kind = 23;
    // A refused entity leaves the remembered launch in place, so the drill and the rocket 20 units
    // away do not use it up before the right rocket arrives.
    EXPECT_FALSE(tracker.consume(drill, 1.1));
    EXPECT_EQ(drill.own_launch, 0);
    LocalEntity far = rocket;
    far.position = {10, 30, 50};
    EXPECT_FALSE(tracker.consume(far, 1.1));
    // Two units away and 0.1 s later is a match. The entity is then marked as the player's own and
    // takes over the remembered position and velocity.
    EXPECT_TRUE(tracker.consume(rocket, 1.1));
    EXPECT_EQ(rocket.own_launch, 1);
    EXPECT_EQ(rocket.position, (Vec3{10, 10, 50}));
    EXPECT_EQ(rocket.velocity, (Vec3{0, 60, 0}));
    // Copied from the refused entity because the accepted rocket has already been rewritten.
    LocalEntity second = far;
    second.position = {10, 12, 50};
    EXPECT_FALSE(tracker.consume(second, 1.2));  // forgotten after use
    // Remembered afresh, so that only the age of one second can cause the refusal.
    tracker.remember(12, {10, 10, 50}, {}, 1.0);
    EXPECT_FALSE(tracker.consume(second, 2.0));  // too old
}

TEST(RetailPresentation, CharacterRootYaw) {
    struct Case {
        Vec3 facing;
        double yaw;
    };
    // Facing (0, -1, 0) has a positive zero x; negated it becomes -0, and atan2(-0, -1) is -180.
    // An x of 1e-13 counts as no horizontal direction, since otherwise it would give -90.
    const Case cases[] = {{{0, 1, 0}, 0.0},     {{-1, 0, 0}, 90.0}, {{1, 0, 0}, -90.0},
                          {{0, -1, 0}, -180.0}, {{0, 0, -1}, 0.0},  {{1e-13, 0, 1}, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(retail_character_root_yaw_degrees(c.facing), c.yaw, 1e-12);
}

}  // namespace retail_presentation_test
}  // namespace
}  // namespace quarrion::world
