/*
 * Drives a WeaponRuntime through simulated time and checks the actions it emits and the ammunition
 * it changes. A test selects a catalog row with a pointer to its own WeaponAmmo, sets triggers or
 * context, ticks, and then collects the queue with take_actions(), which empties it. The runtime
 * changes ammunition through that pointer, so the tests read results from their own object and can
 * edit it between ticks. Trigger changes take effect on a later tick, while request_reload()
 * answers at once. Expected counts depend on the 60 Hz step used throughout.
 */
#include "world/gameplay/weapon_runtime.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {
namespace weapon_runtime_test {

constexpr double tick = 1.0 / 60.0;

// Fills clip and reserve to the row's own limits, which for the pistol means 6 and 30. The id must
// have a catalog row, since the lookup is dereferenced directly.
WeaponAmmo full_ammo(std::uint8_t tool) {
    const WeaponDefinition& d = *find_weapon_definition(tool);
    return {d.clip_size, d.reserve, 0, d.clip_size, d.reserve};
}

// Reduces actions to their kinds so that one comparison checks both the number and the order.
std::vector<WeaponActionKind> kinds(const std::vector<WeaponAction>& actions) {
    std::vector<WeaponActionKind> out;
    for (const WeaponAction& a : actions)
        out.push_back(a.kind);
    return out;
}

// Runs ticks until `seconds` have passed, collecting every action.
std::vector<WeaponAction> run(WeaponRuntime& runtime, double seconds) {
    std::vector<WeaponAction> all;
    // The small allowance keeps rounding in the summed t from adding an extra tick, so 0.8 s comes
    // to 48 ticks. A duration that is not a whole number of ticks is rounded up.
    for (double t = 0.0; t < seconds - 1e-9; t += tick) {
        runtime.tick(tick);
        // The queue is drained after each tick, so anything still queued from before run() was
        // called is returned with the first batch.
        for (const WeaponAction& a : runtime.take_actions())
            all.push_back(a);
    }
    return all;
}

TEST(WeaponRuntime, FixedSeedGivesAFixedSeedSequence) {
    WeaponRuntime runtime(12345);
    WeaponAmmo ammo = full_ammo(7);  // SMG fires every 0.1 s while held
    runtime.select(find_weapon_definition(7), &ammo);
    runtime.set_primary(true);
    const auto actions = run(runtime, 0.8);
    std::vector<int> seeds;
    for (const WeaponAction& a : actions)
        seeds.push_back(a.seed);
    // Ties the seed sequence to runtime seed 12345. A change to the generator, or to how often it
    // is drawn from, changes this list even when firing itself is unaffected.
    const std::vector<int> expected = {156, 73, 185, 48, 129, 241, 109, 186};
    EXPECT_EQ(seeds, expected);
    for (const WeaponAction& a : actions) {
        EXPECT_EQ(a.kind, WeaponActionKind::shot);
        EXPECT_EQ(a.tool, 7);
        EXPECT_EQ(a.pellets, 1);
    }
    // The first shot comes on the first tick and another every 6 ticks, so 48 ticks give 8 shots
    // and leave 22 rounds.
    EXPECT_EQ(ammo.clip, 30 - 8);
}

TEST(WeaponRuntime, SeedsStayInOneTo255AndZeroSeedIsUsable) {
    WeaponRuntime runtime(0);
    // A clip of 60000 lasts the whole minute, so no reload interrupts the roughly 600 shots.
    WeaponAmmo ammo{60000, 0, 0, 60000, 0};
    runtime.select(find_weapon_definition(7), &ammo);
    runtime.set_primary(true);
    const auto actions = run(runtime, 60.0);
    ASSERT_GT(actions.size(), 500u);
    for (const WeaponAction& a : actions) {
        // Zero is not a valid shot seed. Starting the runtime from 0 also catches a generator that
        // would get stuck there.
        EXPECT_GE(a.seed, 1);
        EXPECT_LE(a.seed, 255);
    }
}

TEST(WeaponRuntime, PistolShotsReloadCodesAndReloadEnd) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(17);
    EXPECT_EQ(runtime.request_reload(), reload_result::no_tool);
    runtime.select(find_weapon_definition(17), &ammo);
    EXPECT_EQ(runtime.request_reload(), reload_result::nothing_to_reload);  // clip full

    runtime.set_primary(true);
    runtime.tick(tick);
    auto actions = runtime.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, WeaponActionKind::shot);
    // The spread field holds the raw bits of a double, not a converted number, so the accuracy is
    // bit-cast before comparing. The match must be exact.
    EXPECT_EQ(actions[0].spread, std::bit_cast<std::uint64_t>(runtime.current_accuracy()));
    EXPECT_EQ(ammo.clip, 5);
    // Semi-automatic: holding the trigger fires no second shot.
    EXPECT_TRUE(run(runtime, 1.0).empty());
    runtime.set_primary(false);

    EXPECT_EQ(runtime.request_reload(), reload_result::started);
    EXPECT_EQ(ammo.reloading, 1);
    // A second request is refused and must not restart the timer; the full 0.6 s is checked below,
    // before any tick has passed.
    EXPECT_EQ(runtime.request_reload(), reload_result::already_reloading);
    actions = runtime.take_actions();
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::reload_start}));
    EXPECT_DOUBLE_EQ(runtime.reload_remaining(), 0.6);

    // 33 ticks reach 0.55 s, just short of the 0.6 s reload, so the clip must not change yet. The
    // next 6 ticks pass the end.
    actions = run(runtime, 0.55);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(ammo.clip, 5);
    actions = run(runtime, 0.1);
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::reload_end}));
    EXPECT_EQ(ammo.clip, 6);
    // Only the missing round moves: the clip goes from 5 to 6 and the reserve from 30 to 29.
    EXPECT_EQ(ammo.reserve, 29);
    EXPECT_EQ(ammo.reloading, 0);
    EXPECT_EQ(runtime.reload_remaining(), 0.0);
}

TEST(WeaponRuntime, EmptyWeaponReloadsOrDryFiresOncePerPress) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo{0, 3, 0, 6, 30};
    runtime.select(find_weapon_definition(17), &ammo);
    runtime.set_primary(true);
    runtime.tick(tick);
    // Pulling the trigger on an empty clip starts a reload by itself as long as the reserve has
    // rounds.
    EXPECT_EQ(kinds(runtime.take_actions()), (std::vector{WeaponActionKind::reload_start}));
    run(runtime, 0.7);
    // Only 3 rounds were in reserve, so the clip is filled partly. The trigger is still held when
    // the reload ends, and the count of 3 shows that no shot follows from that old press.
    EXPECT_EQ(ammo.clip, 3);
    EXPECT_EQ(ammo.reserve, 0);

    ammo.clip = 0;
    runtime.set_primary(false);
    // This tick lets the runtime see the trigger up, so the next pull counts as a new press.
    runtime.tick(tick);
    runtime.set_primary(true);
    // With clip and reserve both empty, two seconds of holding must give a single dry fire, not
    // one per tick or per interval.
    auto actions = run(runtime, 2.0);
    EXPECT_EQ(kinds(actions), (std::vector{WeaponActionKind::dry_fire}));
    EXPECT_EQ(runtime.request_reload(), reload_result::nothing_to_reload);  // no reserve
}

TEST(WeaponRuntime, ASpinningMinigunReloadsAndWindsDown) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(8);
    // One round is removed because a full clip would refuse the reload.
    ammo.clip = static_cast<std::uint16_t>(ammo.clip - 1);
    runtime.select(find_weapon_definition(8), &ammo);
    runtime.set_primary(true);
    // A quarter of a second leaves the barrel partly spun up, before the first shot is due.
    run(runtime, 0.25);
    const double spinning = runtime.spin_fraction();
    ASSERT_GT(spinning, 0.0);
    EXPECT_EQ(runtime.request_reload(), reload_result::started);
    EXPECT_EQ(kinds(runtime.take_actions()), (std::vector{WeaponActionKind::reload_start}));
    // The trigger stays held throughout, so this shows that a reload overrides it: nothing fires
    // and the spin falls.
    const auto during = run(runtime, 1.0);
    for (const WeaponAction& a : during)
        EXPECT_NE(a.kind, WeaponActionKind::shot);
    EXPECT_LT(runtime.spin_fraction(), spinning);
}

TEST(WeaponRuntime, TapShorterThanATickStillFires) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(17);
    runtime.select(find_weapon_definition(17), &ammo);
    // Press and release both happen before the tick, so the runtime has to remember the press.
    // Reading only the trigger's current state on the tick would lose the shot.
    runtime.set_primary(true);
    runtime.set_primary(false);
    runtime.tick(tick);
    EXPECT_EQ(kinds(runtime.take_actions()), (std::vector{WeaponActionKind::shot}));
}

TEST(WeaponRuntime, ShotgunCarriesItsPelletCount) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(9);
    runtime.select(find_weapon_definition(9), &ammo);
    runtime.set_primary(true);
    runtime.tick(tick);
    const auto actions = runtime.take_actions();
    // A shotgun blast is one action with a pellet count of 10, not ten actions.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].pellets, 10);
}

TEST(WeaponRuntime, SprintBlocksFirearmsButNotMelee) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(17);
    runtime.select(find_weapon_definition(17), &ammo);
    // As the cases in these tests use them, the four context values are sprinting, deployed,
    // already disguised and valid placement target.
    runtime.set_context({1, 0, 0, 1});
    runtime.set_primary(true);
    EXPECT_TRUE(run(runtime, 0.5).empty());
    // The trigger is not pressed again, so the held state has to survive the switch. Swings then
    // come at the start and after 0.8 s, making two within the second.
    runtime.select(find_weapon_definition(2), nullptr);
    const auto swings = run(runtime, 1.0);  // spade: 0.8 s per swing while held
    EXPECT_EQ(kinds(swings), (std::vector{WeaponActionKind::melee, WeaponActionKind::melee}));
}

TEST(WeaponRuntime, GrenadeCookAndThrow) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(11);
    runtime.select(find_weapon_definition(11), &ammo);
    runtime.set_primary(true);
    runtime.tick(tick);
    auto actions = runtime.take_actions();
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::grenade_cook}));
    EXPECT_TRUE(runtime.switch_locked());
    run(runtime, 1.0);
    // Cooking time counts from the tick that started it, so the 60 ticks after that one give 1.0
    // s.
    EXPECT_NEAR(runtime.interaction_elapsed(), 1.0, 1e-9);
    runtime.set_primary(false);
    runtime.tick(tick);
    actions = runtime.take_actions();
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::launch}));
    // The releasing tick also burns fuse, so 3.0 s less 1.0 s less one tick leaves about 1.983 s.
    EXPECT_NEAR(actions[0].value, 3.0 - 1.0 - tick, 1e-9);  // fuse left
    EXPECT_EQ(ammo.clip, 2);
    // A negative elapsed time is how the runtime reports that no interaction is running.
    EXPECT_LT(runtime.interaction_elapsed(), 0.0);
    EXPECT_FALSE(runtime.switch_locked());

    // Held past the fuse, the grenade leaves the hand by itself with no fuse left.
    run(runtime, 1.0);
    runtime.set_primary(true);
    // Holding for 3.5 s outlasts the 3 s fuse, so the launch comes without a release and its
    // remaining fuse stops at 0 instead of going negative.
    actions = run(runtime, 3.5);
    ASSERT_EQ(kinds(actions),
              (std::vector{WeaponActionKind::grenade_cook, WeaponActionKind::launch}));
    EXPECT_DOUBLE_EQ(actions[1].value, 0.0);
}

TEST(WeaponRuntime, ThrownItemCarriesItsCharge) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(33);
    runtime.select(find_weapon_definition(33), &ammo);
    runtime.set_primary(true);
    run(runtime, 0.5);
    EXPECT_TRUE(runtime.take_actions().empty());
    runtime.set_primary(false);
    runtime.tick(tick);
    const auto actions = runtime.take_actions();
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::launch}));
    // For this tool the launch value is the time held, about half a second. The tolerance is
    // slightly more than one tick, so the exact tick on which counting starts does not matter.
    EXPECT_NEAR(actions[0].value, 0.5 - tick, 0.02);
}

TEST(WeaponRuntime, MinigunSpinsUpBeforeFiring) {
    WeaponRuntime runtime(7);
    WeaponAmmo ammo = full_ammo(8);
    runtime.select(find_weapon_definition(8), &ammo);
    runtime.set_primary(true);
    // 0.9 s must not be enough to fire. The next 0.2 s bring the spin to full and allow one shot,
    // as the 0.3 s use interval leaves no time for a second.
    auto actions = run(runtime, 0.9);
    EXPECT_TRUE(actions.empty());
    EXPECT_GT(runtime.spin_fraction(), 0.8);
    actions = run(runtime, 0.2);
    EXPECT_EQ(kinds(actions), (std::vector{WeaponActionKind::shot}));
    EXPECT_DOUBLE_EQ(runtime.spin_fraction(), 1.0);
    EXPECT_GE(runtime.spin_rotation_fraction().second, 0.0);
    EXPECT_LT(runtime.spin_rotation_fraction().second, 1.0);
    runtime.set_primary(false);
    run(runtime, 2.0);
    EXPECT_DOUBLE_EQ(runtime.spin_fraction(), 0.0);
}

TEST(WeaponRuntime, BlockSuckerChargesInStagesAndReleases) {
    WeaponRuntime runtime(7);
    runtime.select(find_weapon_definition(63), nullptr);
    runtime.set_primary(true);
    runtime.tick(tick);
    EXPECT_EQ(runtime.block_sucker_state(), 1);
    // The first tick's queue was not collected, so anything it emitted is returned here too.
    // Charge actions carry their stage as 0, 1 and 2.
    auto actions = run(runtime, 2.0);
    ASSERT_EQ(actions.size(), 3u);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].kind, WeaponActionKind::block_sucker_charge);
        EXPECT_DOUBLE_EQ(actions[i].value, static_cast<double>(i));
    }
    EXPECT_EQ(runtime.block_sucker_state(), 2);
    // The shake stays within 0.02 on x, with a tiny margin for rounding, and must be exactly zero
    // once released.
    EXPECT_LE(std::abs(runtime.block_sucker_shake().x), 0.02 + 1e-12);
    runtime.set_primary(false);
    runtime.tick(tick);
    actions = runtime.take_actions();
    ASSERT_EQ(kinds(actions), (std::vector{WeaponActionKind::block_sucker_release}));
    EXPECT_EQ(runtime.block_sucker_state(), 0);
    EXPECT_EQ(runtime.block_sucker_shake(), Vec3{});
}

// Each case gets a fresh runtime and a single tick, so no state leaks between tools. The order of
// kinds counts: with primary and custom both set, the prefab tool must rotate before it builds.
TEST(WeaponRuntime, ToolActionsByCategory) {
    struct Case {
        std::uint8_t tool;
        bool primary, secondary, custom;
        WeaponContext context;
        std::vector<WeaponActionKind> expected;
    };
    using K = WeaponActionKind;
    const Case cases[] = {
        {5, true, false, false, {}, {K::single_block}},
        {5, false, true, false, {}, {K::block_line_start}},
        {5, false, false, true, {}, {K::pick_color}},
        {22, true, false, false, {}, {K::flare_block}},
        {23, true, false, true, {}, {K::prefab_rotate, K::prefab_build}},
        {16, true, false, false, {0, 0, 0, 1}, {K::deploy}},
        {16, true, false, false, {0, 0, 0, 0}, {}},  // no valid placement target
        {59, false, true, false, {}, {K::detonate}},
        {25, true, false, false, {}, {K::drop_or_use}},
        {41, true, false, false, {}, {K::ugc_place}},
        {43, true, false, false, {}, {K::paint_block}},
        {43, false, true, false, {}, {K::paint_blocks}},
        {64, true, false, false, {}, {K::disguise}},
        {64, true, false, false, {0, 0, 1, 1}, {}},  // already disguised
        {12, true, false, false, {}, {K::launch}},
        {39, true, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        WeaponRuntime runtime(7);
        WeaponAmmo ammo = full_ammo(c.tool);
        // Tools with a clip size of zero are given no ammunition object at all, so the runtime
        // must accept a null pointer for them.
        runtime.select(find_weapon_definition(c.tool), ammo.clip_size ? &ammo : nullptr);
        runtime.set_context(c.context);
        runtime.set_primary(c.primary);
        runtime.set_secondary(c.secondary);
        runtime.set_custom(c.custom);
        runtime.tick(tick);
        EXPECT_EQ(kinds(runtime.take_actions()), c.expected) << int(c.tool);
    }
    // A block line ends when the secondary trigger is released.
    WeaponRuntime runtime(7);
    runtime.select(find_weapon_definition(5), nullptr);
    runtime.set_secondary(true);
    runtime.tick(tick);
    runtime.set_secondary(false);
    runtime.tick(tick);
    // Nothing was collected between the two ticks, so the start and the finished line arrive
    // together, in that order.
    EXPECT_EQ(kinds(runtime.take_actions()), (std::vector{K::block_line_start, K::block_line}));
    // The launcher's action carries its speed.
    WeaponAmmo rockets = full_ammo(12);
    runtime.select(find_weapon_definition(12), &rockets);
    runtime.set_primary(true);
    runtime.tick(tick);
    const auto launched = runtime.take_actions();
    ASSERT_EQ(launched.size(), 1u);
    // What value means depends on the tool: here it is projectile speed, while for the grenade it
    // is the fuse left and for the thrown item the charge.
    EXPECT_DOUBLE_EQ(launched[0].value, find_weapon_definition(12)->projectile_speed);
}

TEST(WeaponRuntime, SwitchingAndUnsettingDropRunningState) {
    WeaponRuntime runtime(7);
    WeaponAmmo pistol{2, 10, 0, 6, 30};
    runtime.select(find_weapon_definition(17), &pistol);
    ASSERT_EQ(runtime.request_reload(), reload_result::started);
    // Switching away must clear the reloading mark on the old tool's ammunition, so that object
    // still has to be alive at this call.
    runtime.select(find_weapon_definition(2), nullptr);
    EXPECT_EQ(pistol.reloading, 0);
    EXPECT_EQ(pistol.clip, 2);  // an interrupted reload refills nothing
    EXPECT_EQ(runtime.reload_remaining(), 0.0);
    // Discards what the reload queued, so the final comparison sees only the grenade's actions.
    runtime.take_actions();

    WeaponAmmo grenades = full_ammo(11);
    runtime.select(find_weapon_definition(11), &grenades);
    runtime.set_primary(true);
    runtime.tick(tick);
    // The trigger is still held here. Unsetting must cancel the cook without a launch, and the
    // next tick must not begin a new one, so all 3 grenades remain.
    runtime.on_unset();
    runtime.tick(tick);
    EXPECT_EQ(kinds(runtime.take_actions()), (std::vector{WeaponActionKind::grenade_cook}));
    EXPECT_LT(runtime.interaction_elapsed(), 0.0);
    EXPECT_EQ(grenades.clip, 3);
}

TEST(WeaponRuntime, AccuracyAndCrosshair) {
    WeaponRuntime runtime(7);
    EXPECT_EQ(runtime.current_accuracy(), 0.0);
    WeaponAmmo ammo{60000, 0, 0, 60000, 0};
    runtime.select(find_weapon_definition(60), &ammo);  // bloom model
    const double rest = runtime.current_accuracy();
    // At rest, accuracy is exactly the row's lower bloom limit. One second of firing must raise it
    // without passing the upper limit, and five idle seconds must bring it back.
    EXPECT_DOUBLE_EQ(rest, *find_weapon_definition(60)->spread_min_bloom);
    runtime.set_primary(true);
    run(runtime, 1.0);
    EXPECT_GT(runtime.current_accuracy(), rest);
    EXPECT_LE(runtime.current_accuracy(), *find_weapon_definition(60)->spread_max_bloom);
    runtime.set_primary(false);
    run(runtime, 5.0);
    EXPECT_DOUBLE_EQ(runtime.current_accuracy(), rest);

    const double radius = runtime.crosshair_radius_pixels(1080, 75, false);
    EXPECT_GT(radius, 1.0);
    // The radius is proportional to the first argument, so doubling 1080 doubles it, and passing
    // true as the last argument halves it.
    EXPECT_DOUBLE_EQ(runtime.crosshair_radius_pixels(2160, 75, false), 2 * radius);
    EXPECT_DOUBLE_EQ(runtime.crosshair_radius_pixels(1080, 75, true), radius / 2);
    // Zero or NaN gives a radius of 0, so neither a division problem nor a NaN reaches the caller.
    EXPECT_EQ(runtime.crosshair_radius_pixels(0, 75, false), 0.0);
    EXPECT_EQ(runtime.crosshair_radius_pixels(std::nan(""), 75, false), 0.0);

    // The machine gun is steadier once deployed, and fires faster.
    runtime.select(find_weapon_definition(15), &ammo);
    const double loose = runtime.current_accuracy();
    runtime.set_context({0, 1, 0, 1});
    EXPECT_LT(runtime.current_accuracy(), loose);
    runtime.set_primary(true);
    // Deployed, the gun fires every 0.1 s, giving 10 shots in a second; at its ordinary 0.5 s
    // interval there would be 2.
    EXPECT_EQ(run(runtime, 1.0).size(), 10u);
}

}  // namespace weapon_runtime_test
}  // namespace
}  // namespace quarrion::world
