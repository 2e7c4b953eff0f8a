/*
 * Checks what a player's session does with projectiles, recoil, weapon actions, placed entities
 * and the block wallet when it is stepped by hand. The helpers build a session on a flat floor,
 * turn the player, and either put a projectile straight into the world or pass an action through
 * process_weapon_action. Tests then call tick, 60 to the second, and read the state or drain the
 * event, impact, bounce and action queues. Order matters, because a take_ call empties its queue:
 * a test drains it before the step it wants to observe. z grows downwards, so a larger z is lower.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/world/session/session_fixtures.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world {
namespace {

using namespace session_test;

// A sandbox (or live) session standing at (x, 130.5) on a floor over
// [x0, x1) x [100, 160).
std::unique_ptr<TutorialWorldSession> sandbox_at(double x, std::uint32_t x0, std::uint32_t x1,
                                                 bool live = false) {
    TutorialSessionConfig config = tutorial_config({x, 130.5, standing_z(floor_z)});
    // When live is true the session only predicts for a match that the server decides, which
    // changes results below: a rocket launch, for instance, then makes no projectile.
    config.network_authoritative = live;
    config.initial_airborne = 0;
    auto session =
        std::make_unique<TutorialWorldSession>(floor_map(x0, x1, 100, 160, floor_z), config);
    // The grant is part of the helper, so a session built by hand, as at the end of the last test,
    // goes without it.
    session->debug_grant_full_loadout();
    return session;
}

// The floor reaches about 30 cells from the player on each side in x and y, enough for the short
// flights below to come down on it.
std::unique_ptr<TutorialWorldSession> sandbox() {
    return sandbox_at(130.5, 100, 160);
}

// Looks along yaw and pitch (degrees; positive pitch down) from the next tick on.
void look(TutorialWorldSession& session, double yaw, double pitch) {
    session.set_look_angles(yaw, pitch);
    // The tick makes the new angles take effect, but it also moves the session clock on by one
    // step, which counts wherever a result depends on ticks_simulated.
    session.tick();
}

WeaponAction action_of(WeaponActionKind kind, std::uint8_t tool, double value = 0.0) {
    WeaponAction action;
    action.kind = kind;
    action.tool = tool;
    // A constant seed keeps anything the session derives from it the same in every run.
    action.seed = 1;
    action.value = value;
    return action;
}

// Calls spawn_projectile directly and so skips the rules of process_weapon_action. The ASSERT_NE
// leaves only this helper when it fails, not the calling test, so callers that index projectiles()
// rely on the tool number being in the catalogue.
void launch(TutorialWorldSession& session, std::uint8_t tool, double value) {
    const WeaponDefinition* definition = find_weapon_definition(tool);
    ASSERT_NE(definition, nullptr);
    session.spawn_projectile(action_of(WeaponActionKind::launch, tool, value), *definition);
}

double speed_of(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Drains the session's entity events and keeps just their kinds, so a second call returns only
// what was queued in between.
std::vector<std::uint8_t> event_kinds(TutorialWorldSession& session) {
    std::vector<std::uint8_t> kinds;
    for (const EntityEvent& event : session.take_entity_events())
        kinds.push_back(event.kind);
    return kinds;
}

TEST(SandboxProjectiles, GrenadeSpeedAndFuseFollowTheCook) {
    const WeaponDefinition* grenade = find_weapon_definition(11);
    ASSERT_NE(grenade, nullptr);
    // The override wins over the plain fuse when the catalogue has one; the session must be given
    // the same value for the uncooked case to hold.
    const double fuse = grenade->fuse_override.value_or(grenade->fuse);
    struct Case {
        double value, speed, fuse;
    };
    // The action's value is the fuse time left. A full fuse means no cooking and the slowest
    // throw, 25; nothing left gives the fastest, 75, and the fuse is raised to 0.05 so that the
    // grenade still exists for a moment after the throw.
    for (const Case& c : {Case{fuse, 25.0, fuse}, Case{0.0, 75.0, 0.05}}) {
        SCOPED_TRACE(c.value);
        auto session = sandbox();
        launch(*session, 11, c.value);
        ASSERT_EQ(session->projectiles().size(), 1u);
        EXPECT_NEAR(speed_of(session->projectiles()[0].velocity), c.speed, 1e-9);
        EXPECT_EQ(session->projectiles()[0].fuse, c.fuse);
        EXPECT_EQ(session->projectiles()[0].motion_kind, 0);
    }
}

TEST(SandboxProjectiles, FlightEndsByContactBoundsOrFuse) {
    // Straight up, a snowball falls back and bursts on the floor.
    {
        auto session = sandbox();
        look(*session, 0.0, -89.9);
        launch(*session, 29, 10.0);
        // The loop is capped at 600 ticks, ten seconds, so a snowball that never lands fails the
        // check below instead of hanging the test.
        for (int i = 0; i < 600 && !session->projectiles().empty(); ++i)
            session->tick();
        EXPECT_TRUE(session->projectiles().empty());
        const std::vector<TerrainImpactEvent> impacts = session->take_terrain_impacts();
        ASSERT_EQ(impacts.size(), 1u);
        EXPECT_EQ(impacts[0].kind, terrain_impact_kind::snow);
    }
    // Sideways out of the map, a rocket vanishes without a blast.
    {
        // The player stands 3.5 cells from the floor's edge at x = 512, so the rocket is outside
        // well within the 60 ticks allowed.
        auto session = sandbox_at(508.5, 480, 512);
        look(*session, 180.0, 0.0);  // towards +x
        launch(*session, 12, 30.0);
        for (int i = 0; i < 60 && !session->projectiles().empty(); ++i)
            session->tick();
        EXPECT_TRUE(session->projectiles().empty());
        // The empty impact list is what tells leaving the map from a burst, since the projectile
        // is gone in both cases.
        EXPECT_TRUE(session->take_terrain_impacts().empty());
    }
    // A launched mine that meets the floor disappears.
    {
        auto session = sandbox();
        look(*session, 0.0, 89.9);
        launch(*session, 58, 20.0);
        for (int i = 0; i < 60 && !session->projectiles().empty(); ++i)
            session->tick();
        EXPECT_TRUE(session->projectiles().empty());
        EXPECT_TRUE(session->take_terrain_impacts().empty());
    }
}

TEST(SandboxProjectiles, GrenadeBouncesWithAThirdOfItsSpeed) {
    auto session = sandbox();
    look(*session, 0.0, 60.0);
    const WeaponDefinition* grenade = find_weapon_definition(11);
    launch(*session, 11, grenade->fuse_override.value_or(grenade->fuse));
    std::vector<ProjectileBounceEvent> bounces;
    Vec3 before;
    for (int i = 0; i < 60 && bounces.empty(); ++i) {
        // The velocity must be read before each tick, because the bounce overwrites it within the
        // tick; after the loop it holds the value from just before the bouncing tick.
        before = session->projectiles()[0].velocity;
        session->tick();
        bounces = session->take_projectile_bounces();
    }
    ASSERT_EQ(bounces.size(), 1u);
    const TutorialProjectile& p = session->projectiles()[0];
    // Gravity is 30 per second squared, so one tick adds 30 / 60 = 0.5 to the downward speed
    // before the contact is resolved.
    const double vz = before.z + 30.0 / 60.0;  // this tick's gravity came first
    // The floor turns z round and both axes keep 0.36 of their speed: falling at 10 would become
    // rising at 3.6.
    EXPECT_NEAR(p.velocity.z, -0.36 * vz, 1e-9);
    EXPECT_NEAR(p.velocity.x, 0.36 * before.x, 1e-9);
    EXPECT_NEAR(bounces[0].largest_velocity, vz, 1e-9);
    // Smaller z is higher, so the grenade must have been left above the floor's surface and not
    // inside it.
    EXPECT_LT(p.position.z, static_cast<double>(floor_z));
}

TEST(SandboxProjectiles, StickyGrenadeExplodesFiveSecondsAfterSticking) {
    auto session = sandbox();
    look(*session, 0.0, 89.9);
    launch(*session, 57, 1.0);
    int ticks = 0;
    // Reading element 0 is valid only while the grenade exists, so this relies on it sticking, not
    // bursting, on contact.
    while (!session->projectiles()[0].stuck && ticks < 60)
        session->tick(), ++ticks;
    ASSERT_TRUE(session->projectiles()[0].stuck);
    int after = 0;
    while (!session->projectiles().empty() && after < 400)
        session->tick(), ++after;
    // Five seconds are 300 ticks. One more is accepted because repeatedly subtracting a sixtieth
    // of a second may leave a tiny rest.
    EXPECT_GE(after, 300);
    EXPECT_LE(after, 301);
    EXPECT_EQ(session->take_terrain_impacts().size(), 1u);
}

TEST(SandboxProjectiles, BlastOfRadiusOneTakesTheCentreAndItsSixNeighbours) {
    auto map = std::make_shared<VxlMap>();
    // The solid block reaches at least five cells beyond the blast centre on every side, so each
    // open cell counted later was opened by the blast.
    for (std::uint32_t x = 95; x <= 105; ++x)
        for (std::uint32_t y = 95; y <= 105; ++y)
            for (std::uint32_t z = 95; z <= 239; ++z)
                map->set_voxel(x, y, z, stone);
    TutorialWorldSession session(map, tutorial_config({100.5, 100.5, 90.0}));
    TutorialProjectile blast;
    blast.tool_id = 12;
    blast.block_damage = 1000.0;
    blast.blast_cell_radius = 1;
    // The map is shared with the session, so the test can read the damage from its own pointer
    // without a tick.
    session.explode_projectile(blast, VoxelCell{100, 100, 100});
    int cleared = 0;
    for (std::uint32_t x = 98; x <= 102; ++x)
        for (std::uint32_t y = 98; y <= 102; ++y)
            for (std::uint32_t z = 98; z <= 102; ++z)
                cleared += !map->solid(x, y, z);
    // The centre and its six face neighbours make 7; a full cube of radius one would clear 27.
    EXPECT_EQ(cleared, 7);
    const std::vector<TerrainImpactEvent> impacts = session.take_terrain_impacts();
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_TRUE(impacts[0].destroyed);
    EXPECT_EQ(impacts[0].radius, 1.0f);
}

// The sideways saw wave of the recoil at the session's clock, in degrees.
double saw_kick(const TutorialWorldSession& session, double side) {
    // Integer division gives whole milliseconds: tick 1 is 16 ms and tick 31 is 516 ms.
    const std::uint64_t t = session.ticks_simulated() * 1000 / 60;
    // The low nine bits form a ramp from -255.5 to 255.5, and bit 512 flips its sign every other
    // ramp. At 16 ms that is (16 - 255.5) * -side = 239.5 * side; at 516 ms it is (4 - 255.5) *
    // side = -251.5 * side.
    return (static_cast<double>(t & 511) - 255.5) * ((t & 512) != 0 ? side : -side);
}

TEST(SandboxWeapons, RecoilKicksByTheCataloguesDegrees) {
    // One standing shot of every weapon, in the sandbox and as a live match's
    // prediction, before and after the saw wave turns at 512 ms (tick 31).
    for (const bool live : {false, true}) {
        auto session = sandbox_at(130.5, 100, 160, live);
        for (const std::uint64_t ticks : {1u, 31u}) {
            while (session->ticks_simulated() < ticks)
                session->tick();
            for (const WeaponDefinition& weapon : weapon_catalog()) {
                SCOPED_TRACE(::testing::Message()
                             << weapon.name << " live " << live << " tick " << ticks);
                const double up = weapon.recoil_up.value_or(0.0);
                const double side = weapon.recoil_side.value_or(0.0);
                // Each shot starts from zero angles, so the angles read afterwards are that
                // weapon's kick alone and not the sum of those before it.
                session->set_look_angles(0.0, 0.0);
                session->process_weapon_action(action_of(WeaponActionKind::shot, weapon.id));
                // Positive pitch looks down, so a kick upwards is a negative number in the
                // catalogue.
                EXPECT_DOUBLE_EQ(session->pitch(), up);
                EXPECT_DOUBLE_EQ(session->yaw(), saw_kick(*session, side));
                // No value of the ramp exceeds 255.5, so this bounds the kick; it would also fail
                // for a negative side value.
                EXPECT_LE(std::abs(session->yaw()), 255.5 * side);
            }
        }
    }
    // The rifle: 1.5 degrees up, about half a degree sideways at most.
    const WeaponDefinition* rifle = find_weapon_definition(6);
    ASSERT_NE(rifle, nullptr);
    auto session = sandbox();
    session->set_look_angles(10.0, 20.0);
    session->process_weapon_action(action_of(WeaponActionKind::shot, rifle->id));
    // The kick adds to the current angles: 20 - 1.5 = 18.5.
    EXPECT_DOUBLE_EQ(session->pitch(), 18.5);
    EXPECT_LE(std::abs(session->yaw() - 10.0), 0.52);
}

TEST(SandboxWeapons, LiveModePredictsOnlyGrenades) {
    auto session = sandbox_at(130.5, 100, 160, true);
    session->process_weapon_action(action_of(WeaponActionKind::launch, 11, 1.0));
    session->process_weapon_action(action_of(WeaponActionKind::launch, 12, 30.0));
    session->process_weapon_action(action_of(WeaponActionKind::reload_start, 17));
    session->process_weapon_action(action_of(WeaponActionKind::shot, 200));  // unknown tool
    // The unknown tool is dropped before it is queued, while the rocket launch is queued although
    // it spawns nothing here.
    EXPECT_EQ(session->take_weapon_actions().size(), 3u);
    EXPECT_EQ(session->projectiles().size(), 1u);
    // Three actions were queued but the sequence stands at 2, so the two counts can't be used for
    // each other.
    EXPECT_EQ(session->weapon_action_sequence(), 2u);
}

TEST(SandboxWeapons, DeployablesFlaresAndC4FollowTheirRules) {
    auto session = sandbox();
    look(*session, 0.0, 60.0);
    session->process_weapon_action(action_of(WeaponActionKind::deploy, 15));  // the machine gun
    // Refusing to deploy leaves no entity, yet the action still reaches the queue, as the count of
    // two further down shows.
    EXPECT_TRUE(session->entities().empty());

    session->restock_blocks();
    const std::uint32_t blocks = session->blocks_remaining();
    ASSERT_GE(blocks, 10u);
    session->process_weapon_action(action_of(WeaponActionKind::flare_block, 22));
    EXPECT_EQ(session->blocks_remaining(), blocks - 10);
    const std::vector<WeaponAction> queued = session->take_weapon_actions();
    ASSERT_EQ(queued.size(), 2u);  // the deploy and the flare, no rejection
    EXPECT_EQ(queued[1].kind, WeaponActionKind::flare_block);
    session->take_dirty_chunks();

    // spawn_entity returns the new id, and zero would mean that nothing was spawned.
    ASSERT_NE(session->spawn_entity(38, {110.5, 110.5, 199.0}, 0, 4), 0u);
    ASSERT_NE(session->spawn_entity(38, {112.5, 110.5, 199.0}, 0, 4), 0u);
    session->process_weapon_action(action_of(WeaponActionKind::deploy, 59));
    // With two charges already placed, deploying tool 59 adds no third entity.
    EXPECT_EQ(session->entities().size(), 2u);
    EXPECT_EQ(session->detonate_all_c4(), 2u);
    session->tick();
    const std::vector<std::uint8_t> kinds = event_kinds(*session);
    // Kind 3 is the detonation event, one for each charge. The other kinds drained here, from
    // spawning for example, don't matter, so they are not counted.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 3), 2);
    EXPECT_TRUE(session->entities().empty());
}

TEST(SandboxEntities, TimersArmDetonateAndRespawn) {
    // Dynamite burns down on its own, armed from the start.
    {
        auto session = sandbox();
        ASSERT_NE(session->spawn_entity(10, {110.5, 110.5, 199.0}, 0, 4), 0u);
        session->take_entity_events();
        std::vector<std::uint8_t> kinds;
        // Eight seconds are 480 ticks. Events are collected on each tick so that the totals cover
        // the whole burn.
        for (int i = 0; i < 8 * 60; ++i) {
            session->tick();
            for (std::uint8_t k : event_kinds(*session))
                kinds.push_back(k);
        }
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 3), 1);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 0);
    }
    // An ammunition crate under the player is taken, then comes back.
    {
        auto session = sandbox();
        ASSERT_NE(session->spawn_entity(3, session->player().position, 0, 4), 0u);
        session->take_entity_events();
        session->tick();
        EXPECT_EQ(event_kinds(*session), std::vector<std::uint8_t>{1});
        // A taken crate stays in the list as inactive, which lets the same entity come back.
        EXPECT_FALSE(session->entities()[0].active);
        int respawned_at = 0;
        for (int i = 1; i <= 60 * 60 && respawned_at == 0; ++i) {
            session->tick();
            const std::vector<std::uint8_t> kinds = event_kinds(*session);
            // The kind is searched for rather than compared with the whole list, since other
            // events may share the tick: the player is still standing on the crate. Zero means
            // that it has not come back yet.
            if (std::find(kinds.begin(), kinds.end(), 5) != kinds.end()) respawned_at = i;
        }
        const EntityDefinition* crate = find_entity_definition(3);
        EXPECT_NEAR(respawned_at, crate->respawn_delay * 60.0, 1.0);
    }
    // A med pack is left alone at full health.
    {
        auto session = sandbox();
        ASSERT_NE(session->spawn_entity(30, session->player().position, 0, 4), 0u);
        EXPECT_EQ(session->entities()[0].uses, 3);
        for (int i = 0; i < 10; ++i)
            session->tick();
        ASSERT_EQ(session->entities().size(), 1u);
        EXPECT_EQ(session->entities()[0].uses, 3);
        session->apply_damage(30.0, 0);
        session->tick();
        EXPECT_EQ(session->entities()[0].uses, 2);
        // If full health is 100, the damage leaves 70 and one use adds 25, which makes 95.
        EXPECT_EQ(session->health(), 95.0);
    }
}

TEST(SandboxEntities, DyingWithTheIntelDropsItThenLeavesAGrave) {
    auto session = sandbox();
    ASSERT_NE(session->spawn_entity(16, session->player().position, 0, 4), 0u);
    session->tick();
    ASSERT_EQ(session->carried_objective(), 16);
    // The objective leaves the list when it is picked up, unlike the crate above;
    // carried_objective then holds its kind.
    EXPECT_TRUE(session->entities().empty());
    EXPECT_EQ(session->player().pickup_burden, 1);
    session->apply_damage(200.0, 0);
    session->take_entity_events();
    session->tick();
    ASSERT_EQ(session->entities().size(), 2u);
    // The dropped objective comes first and the grave second; carried_objective falls back to 0,
    // which stands for carrying nothing.
    EXPECT_EQ(session->entities()[0].kind, 16);
    EXPECT_EQ(session->entities()[1].kind, 11);
    EXPECT_EQ(session->carried_objective(), 0);
    EXPECT_EQ(session->pickup_cooldown(), 2.5);
}

TEST(SandboxInventory, ServerConfirmedBlocksSpendWhatTheWalletHolds) {
    auto session = sandbox_at(130.5, 100, 160, true);
    const std::uint16_t wallet = static_cast<std::uint16_t>(session->blocks_remaining());
    // The wallet must hold more than 4, or the subtraction below would spend nothing or wrap
    // round.
    ASSERT_GT(wallet, 4);
    EXPECT_EQ(session->spend_server_confirmed_blocks(static_cast<std::uint16_t>(wallet - 4)),
              wallet - 4);
    struct Case {
        bool unlimited;
        std::uint16_t count, spent;
    };
    // The cases share one wallet and must run in this order. Unlimited blocks spend 0 and leave
    // the 4 in place, the next request for 10 gets just those 4, and the last finds nothing.
    for (const Case& c : {Case{true, 10, 0}, Case{false, 10, 4}, Case{false, 10, 0}}) {
        session->unlimited_blocks = c.unlimited;
        EXPECT_EQ(session->spend_server_confirmed_blocks(c.count), c.spent);
    }
    EXPECT_EQ(session->blocks_remaining(), 0u);

    auto local = sandbox();
    // A session that is not live has no server to confirm blocks, so it reports none spent.
    EXPECT_EQ(local->spend_server_confirmed_blocks(1), 0);
}

TEST(SandboxInventory, SecondaryZoomSkinOverrideAndFlags) {
    auto session = sandbox_at(130.5, 100, 160, true);
    ASSERT_TRUE(session->selected_tool_id().has_value());
    const std::uint8_t tool = *session->selected_tool_id();
    const WeaponDefinition* definition = find_weapon_definition(tool);
    ASSERT_NE(definition, nullptr);
    const std::uint8_t behaviour = weapon_secondary_behavior(*definition);
    EXPECT_EQ(session->action_flags(), 0x10);
    session->set_secondary_held(true);
    EXPECT_EQ(session->zoomed(), behaviour == 1 || behaviour == 2);
    EXPECT_EQ(session->action_flags() & 0x02, 0x02);
    // Only tools with secondary behaviour 1 or 2 zoom; for others the zoom checks are skipped.
    if (session->zoomed()) {
        struct Case {
            std::optional<double> multiplier;
            double target;
        };
        // The override is kept between 0 and 1.6: 2.0 comes down to 1.6, -1.0 goes up to 0, and
        // 0.8 passes unchanged.
        for (const Case& c : {Case{2.0, 1.6}, Case{-1.0, 0.0}, Case{0.8, 0.8}}) {
            session->set_skin_zoom(tool, c.multiplier);
            EXPECT_EQ(session->zoom_target(), c.target);
        }
        session->set_skin_zoom(tool, NAN);  // removes the override
        EXPECT_EQ(session->zoom_target(), zoom_target_multiplier(tool, true));
        EXPECT_EQ(session->action_flags() & 0x04, 0x04);
    }
    session->set_action_held(TutorialAction::forward, true);
    EXPECT_EQ(session->movement_flags(), 0x01);

    TutorialWorldSession tutorial(floor_map(100, 160, 100, 160, floor_z),
                                  tutorial_config({130.5, 130.5, standing_z(floor_z)}));
    // Without the loadout grant a reload request is still accepted although the weapon trigger is
    // not live.
    EXPECT_TRUE(tutorial.request_reload());
    EXPECT_FALSE(tutorial.weapon_trigger_live());
}

}  // namespace
}  // namespace quarrion::world
