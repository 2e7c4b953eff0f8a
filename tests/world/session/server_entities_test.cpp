/*
 * Feeds a live session the entity messages a match server would send and checks which ones it
 * applies. Creations, snapshots, aims, mutations, removals, thrown items and drill contacts each
 * return whether they were applied, and the tests compare that answer with the entity list, the
 * flare records, the map revision and the queues. Flares are of kind 13 and live apart from other
 * entities: they fill a map cell and are listed in server_flares. Limits on parts, projectiles and
 * flares are filled up to the last place and then exceeded by one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/session/session_fixtures.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world {
namespace {

using namespace session_test;

std::unique_ptr<TutorialWorldSession> live_session() {
    TutorialSessionConfig config = tutorial_config({130.5, 130.5, standing_z(floor_z)});
    config.network_authoritative = true;
    config.initial_airborne = 0;
    config.tool_ids = {6};
    return std::make_unique<TutorialWorldSession>(floor_map(90, 160, 90, 160, floor_z), config);
}

// The first spawnable kind drawn with a single model part.
std::uint8_t one_part_kind() {
    // A single part makes parts and entities count alike, which the budget test needs. Kind 13 is
    // left out because flares do not enter the entity list. If nothing fits, the failure is
    // recorded and 0 is returned so that the caller can go on.
    for (const EntityDefinition& definition : entity_catalog())
        if (definition.parts.size() == 1 && definition.category != EntityCategory::not_spawnable &&
            definition.kind != entity_kind::ugc_entity && definition.kind != 13)
            return definition.kind;
    ADD_FAILURE() << "no one-part entity kind";
    return 0;
}

LocalEntity entity_of(std::uint64_t id, std::uint8_t kind, Vec3 position) {
    LocalEntity entity;
    entity.id = id;
    entity.kind = kind;
    entity.position = position;
    return entity;
}

TEST(ServerEntities, CreationAppliesOrRefusesWithoutChange) {
    const std::uint8_t kind = one_part_kind();
    struct Case {
        std::string name;
        std::function<LocalEntity()> entity;
        bool applied;
        std::size_t entities, flares;
    };
    auto with = [&](std::uint64_t id, std::uint8_t k, Vec3 p, std::function<void(LocalEntity&)> f) {
        // The inner lambda copies its captures, so each case can build its entity long after this
        // call has returned.
        return [=] {
            LocalEntity e = entity_of(id, k, p);
            f(e);
            return e;
        };
    };
    auto none = [](LocalEntity&) {};
    // Both duplicates count as applied but change nothing. Id 10 arrives again as a flare, yet
    // there is still one entity and one flare; replacing it would have given none and two. The
    // last flare is refused because its cell already has the same stone colour, so placing it
    // would change nothing.
    const std::vector<Case> cases{
        {"duplicate entity id", with(10, 13, {120.5, 120.5, 150.5}, none), true, 1, 1},
        {"duplicate flare id", with(20, kind, {120.5, 120.5, 150.5}, none), true, 1, 1},
        {"new entity", with(11, kind, {120.5, 120.5, 150.5}, none), true, 2, 1},
        {"new flare", with(21, 13, {120.5, 121.5, 150.5}, none), true, 1, 2},
        {"unknown kind", with(12, 40, {120.5, 120.5, 150.5}, none), false, 1, 1},
        {"face above 5", with(12, kind, {120.5, 120.5, 150.5}, [](LocalEntity& e) { e.face = 6; }),
         false, 1, 1},
        {"non-finite position", with(12, kind, {NAN, 120.5, 150.5}, none), false, 1, 1},
        {"non-finite velocity",
         with(12, kind, {120.5, 120.5, 150.5}, [](LocalEntity& e) { e.velocity.z = INFINITY; }),
         false, 1, 1},
        {"flare at z 239", with(22, 13, {120.5, 120.5, 239.5}, none), false, 1, 1},
        {"flare below 0", with(22, 13, {-0.5, 120.5, 150.5}, none), false, 1, 1},
        {"flare on an unchanged cell",
         with(22, 13, {120.5, 120.5, floor_z + 0.5},
              [](LocalEntity& e) {
                  e.has_color = 1;
                  e.color_r = stone.r, e.color_g = stone.g, e.color_b = stone.b;
              }),
         false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = live_session();
        // Each case gets a fresh session that already holds entity 10 and flare 20, so the
        // expected counts start from one of each.
        ASSERT_TRUE(session->apply_server_entity(entity_of(10, kind, {100.5, 100.5, 150.0})));
        ASSERT_TRUE(session->apply_server_entity(entity_of(20, 13, {100.5, 100.5, 150.5})));
        session->take_entity_events();
        // The revision is taken after the setup, since placing the first flare has already changed
        // the map.
        const std::uint64_t revision = session->map()->revision();
        EXPECT_EQ(session->apply_server_entity(c.entity()), c.applied);
        EXPECT_EQ(session->entities().size(), c.entities);
        EXPECT_EQ(session->server_flares().size(), c.flares);
        // A refusal must leave no trace: neither a changed map nor a queued event.
        if (!c.applied) {
            EXPECT_EQ(session->map()->revision(), revision);
            EXPECT_TRUE(session->take_entity_events().empty());
        }
    }
}

TEST(ServerEntities, PartBudgetStopsThe257thOnePartEntity) {
    const std::uint8_t kind = one_part_kind();
    auto session = live_session();
    ASSERT_EQ(session->entity_part_budget(), 256u);
    for (std::uint64_t id = 1; id <= 256; ++id)
        ASSERT_TRUE(session->apply_server_entity(entity_of(id, kind, {100.5, 100.5, 150.0})));
    EXPECT_EQ(session->entity_parts_in_use(), 256u);
    EXPECT_FALSE(session->apply_server_entity(entity_of(257, kind, {100.5, 100.5, 150.0})));
    EXPECT_EQ(session->entities().size(), 256u);
    // The session's own ids continue above the server's.
    EXPECT_TRUE(session->take_server_entity(256));
    EXPECT_EQ(session->spawn_entity(kind, {100.5, 100.5, 150.0}, 0, 4), 257u);
}

TEST(ServerEntities, StampsRefuseStaleRows) {
    auto session = live_session();
    LocalEntity turret = entity_of(5, entity_kind::rocket_turret, {100.5, 100.5, 150.0});
    ASSERT_TRUE(session->apply_server_entity(turret));
    LocalEntity row = turret;
    row.target_yaw = 30.0;
    struct Step {
        std::function<bool()> act;
        bool applied;
        double yaw_after;
    };
    // The steps build on each other and must stay in order. A snapshot needs a stamp above the
    // last snapshot's, so 10 is refused the second time. The aim with stamp 9 is older than that
    // snapshot and is refused too. The NAN aim does not use up stamp 12, which is why the valid
    // aim after it can still apply.
    const std::vector<Step> steps{
        {[&] { return session->apply_server_entity_snapshot(row, 10); }, true, 30.0},
        {[&] { return session->apply_server_entity_snapshot(row, 10); }, false, 30.0},
        {[&] { return session->apply_server_entity_snapshot(row, -1); }, false, 30.0},
        {[&] { return session->apply_server_turret_aim(5, 40.0, 1.0, 9); }, false, 30.0},
        {[&] { return session->apply_server_turret_aim(5, 40.0, 1.0, -2); }, false, 30.0},
        {[&] { return session->apply_server_turret_aim(5, NAN, 1.0, 12); }, false, 30.0},
        {[&] { return session->apply_server_turret_aim(5, 40.0, 1.0, 12); }, true, 40.0},
        // A newer snapshot applies, but the aim of stamp 12 keeps its yaw.
        {[&] { return session->apply_server_entity_snapshot(row, 11); }, true, 40.0},
        {[&] { return session->apply_server_entity_snapshot(row, std::nullopt); }, true, 30.0},
        {[&] { return session->apply_server_turret_aim(99, 40.0, 1.0, 20); }, false, 30.0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // act runs first because the yaw check reads what it left behind.
        EXPECT_EQ(steps[i].act(), steps[i].applied);
        EXPECT_EQ(session->entities()[0].aim_yaw, steps[i].yaw_after);
    }
    LocalEntity other_kind = row;
    other_kind.kind = entity_kind::ammo_crate;
    // Stamp 30 is newer than every earlier one, so the changed kind alone causes the refusal.
    EXPECT_FALSE(session->apply_server_entity_snapshot(other_kind, 30));
}

TEST(ServerEntities, MutationsCheckTheirValuesAndTargetsQueueChanges) {
    auto session = live_session();
    ASSERT_TRUE(session->apply_server_entity(
        entity_of(7, entity_kind::attached_sticky_grenade, {100.5, 100.5, 150.0})));
    session->take_entity_events();
    auto mutate = [&](std::uint8_t kind, std::int32_t integer, double value = 0.0,
                      Vec3 vector = {}) {
        // The fields are the entity id, the mutation's kind, a vector, a real value and an
        // integer; the kind decides which of the last three is read.
        return session->apply_server_entity_update({7, kind, vector, value, integer});
    };
    // Target changes: (integer, applied, queued event value or none).
    struct Target {
        std::int32_t integer;
        bool applied;
        std::optional<double> event;
    };
    // An event is queued only when the target changes, with value 1 for a new target and 0 for
    // none. Repeating 3 or -1 still counts as applied but stays silent. -1 clears the target,
    // while 128 and -2 fall outside the accepted range.
    const std::vector<Target> targets{
        {3, true, 1.0}, {3, true, std::nullopt},    {5, true, 1.0},  {-1, true, 0.0},
        {-1, true, {}}, {128, false, std::nullopt}, {-2, false, {}},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.integer);
        EXPECT_EQ(mutate(5, t.integer), t.applied);
        const std::vector<EntityEvent> events = session->take_entity_events();
        ASSERT_EQ(events.size(), t.event ? 1u : 0u);
        if (t.event) {
            EXPECT_EQ(events[0].kind, 7);
            EXPECT_EQ(events[0].value, *t.event);
        }
    }
    // Each of these breaks one rule: an unknown mutation kind, an integer too large for a byte, a
    // vector that is not finite, a direction of zero length, an ammunition value that 16 bits
    // can't hold, one that is not a number, and an id that does not exist.
    EXPECT_FALSE(mutate(8, 0));
    EXPECT_FALSE(mutate(0, 256));
    EXPECT_FALSE(mutate(1, 0, 0.0, {NAN, 0, 0}));
    EXPECT_FALSE(mutate(4, 0, 0.0, {0, 0, 0}));
    EXPECT_FALSE(mutate(7, 0, 70000.0));
    EXPECT_FALSE(mutate(7, 0, NAN));
    EXPECT_FALSE(session->apply_server_entity_update({99, 0, {}, 0.0, 1}));
    EXPECT_TRUE(mutate(6, 0, 2.5));
    EXPECT_TRUE(session->entities()[0].server_fuse);
    EXPECT_TRUE(mutate(4, 0, 0.0, {0.0, -1.0, 0.0}));
    // A direction along -y is a yaw of 90 degrees.
    EXPECT_NEAR(session->entities()[0].aim_yaw, 90.0, 1e-9);
    EXPECT_TRUE(mutate(7, 0, 11.6));
    // The value is rounded to the nearest whole number, so 11.6 becomes 12.
    EXPECT_EQ(session->entities()[0].ammunition, 12);
}

TEST(ServerEntities, DestroyingPlaysTheBlastOfItsKind) {
    auto session = live_session();
    ASSERT_TRUE(
        session->apply_server_entity(entity_of(1, entity_kind::grave, {100.5, 100.5, 199.0})));
    ASSERT_TRUE(session->apply_server_entity(entity_of(2, 21, {110.5, 110.5, 199.5})));
    ASSERT_TRUE(session->apply_server_entity(entity_of(3, 13, {120.5, 120.5, 150.5})));
    session->take_entity_events();
    // Taken after the flare is placed, so that the later comparison covers the two blasts alone.
    const std::uint64_t revision = session->map()->revision();

    ASSERT_TRUE(session->destroy_server_entity(1, std::nullopt));
    std::vector<TerrainImpactEvent> impacts = session->take_terrain_impacts();
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].kind, terrain_impact_kind::grave_explosion);
    // The grave's impact is marked as destroyed although the revision check further down shows
    // that the map was not touched.
    EXPECT_TRUE(impacts[0].destroyed);
    EXPECT_EQ(session->take_entity_events().size(), 1u);

    // A live rocket blast changes no terrain and reports the cell under it.
    ASSERT_TRUE(session->destroy_server_entity(2, std::uint8_t{16}));
    impacts = session->take_terrain_impacts();
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].kind, terrain_impact_kind::explosion);
    // The second argument of destroy_server_entity is passed on as the tool of the impact.
    EXPECT_EQ(impacts[0].tool, 16);
    EXPECT_EQ(impacts[0].color, stone);
    EXPECT_FALSE(impacts[0].destroyed);
    EXPECT_EQ(session->map()->revision(), revision);

    ASSERT_TRUE(session->destroy_server_entity(3, std::nullopt));
    // Destroying a flare clears the cell it filled as well as its record, so a second attempt
    // finds nothing.
    EXPECT_FALSE(session->map()->solid(120, 120, 150));
    EXPECT_TRUE(session->server_flares().empty());
    EXPECT_FALSE(session->destroy_server_entity(3, std::nullopt));
    EXPECT_TRUE(session->entities().empty());
}

TEST(ServerEntities, ThrownItemsAreBoundedAndDrillContactsFindTheNearest) {
    auto session = live_session();
    const Vec3 at{100.5, 100.5, 150.0};
    EXPECT_FALSE(session->apply_server_oriented_item(3, 6, 0.0, at, {}));  // a rifle throws nothing
    EXPECT_FALSE(session->apply_server_oriented_item(3, 11, NAN, at, {}));
    EXPECT_FALSE(session->apply_server_oriented_item(3, 200, 0.0, at, {}));
    ASSERT_TRUE(session->apply_server_oriented_item(3, 11, 1e9, at, {}));
    const WeaponDefinition* grenade = find_weapon_definition(11);
    ASSERT_NE(grenade, nullptr);
    // A fuse of 1e9 is cut down to the longest that the grenade can have.
    EXPECT_EQ(session->projectiles()[0].fuse, grenade->fuse_override.value_or(grenade->fuse));
    EXPECT_EQ(session->projectiles()[0].owner_player, std::optional<std::uint8_t>(3));

    ASSERT_TRUE(session->apply_server_oriented_item(4, 14, 0.0, {100.5, 100.5, 150.0}, {}));
    ASSERT_TRUE(session->apply_server_oriented_item(4, 14, 0.0, {140.5, 100.5, 150.0}, {}));
    EXPECT_FALSE(session->apply_server_drill_contact(-1, 5, at));  // no drill of player 5
    // Player 4 owns two drills, at x = 100.5 and 140.5. The contact at x = 139 is 38.5 away from
    // the first and 1.5 from the second, so only the second, at index 2, starts its bite timer.
    EXPECT_TRUE(session->apply_server_drill_contact(-1, 4, {139.0, 100.0, 150.0}));
    EXPECT_EQ(session->projectiles()[1].bite_timer, 0.0);
    EXPECT_EQ(session->projectiles()[2].bite_timer, 0.5);
    EXPECT_FALSE(session->apply_server_drill_contact(-1, 4, {NAN, 0.0, 0.0}));

    while (session->projectiles().size() < 1024)
        ASSERT_TRUE(session->apply_server_oriented_item(3, 12, 30.0, at, {1.0, 0.0, 0.0}));
    EXPECT_FALSE(session->apply_server_oriented_item(3, 12, 30.0, at, {1.0, 0.0, 0.0}));
}

TEST(ServerEntities, ServerFlareRecordsStopAt4096) {
    auto session = live_session();
    std::uint64_t id = 1000;
    // 64 rows of 64 flares take 4096 different cells, with ids 1000 to 5095; id is then 5096,
    // still unused.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_TRUE(
                session->apply_server_entity(entity_of(id++, 13, {100.5 + x, 100.5 + y, 150.5})));
    EXPECT_EQ(session->server_flares().size(), 4096u);
    // The cell one layer down is empty, so the full record list is the only reason for the
    // refusal.
    EXPECT_FALSE(session->apply_server_entity(entity_of(id, 13, {100.5, 100.5, 151.5})));
    EXPECT_FALSE(session->map()->solid(100, 100, 151));
    // Destroying one makes room again.
    EXPECT_TRUE(session->destroy_server_entity(1000, std::nullopt));
    // The same id and cell now succeed, so the earlier refusal had recorded neither.
    EXPECT_TRUE(session->apply_server_entity(entity_of(id, 13, {100.5, 100.5, 151.5})));
}

}  // namespace
}  // namespace quarrion::world
