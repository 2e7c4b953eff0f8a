/*
 * Checks the table of remote players that is built from CreatePlayer packets and then changed by
 * world rows and small updates. A player must be created before an update can reach its slot, so
 * updates to empty or out-of-range ids return false. The tests cover what a respawn keeps, how
 * stale rows are turned away and how kills change the relationship to the local player. The last
 * test derives collision bodies from the same table.
 */
#include "network/protocol168/packets/roster.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

namespace wire = testing::wire;

// A valid packet that tests vary one field at a time. The first loadout entry, 11, becomes the
// held tool, which the row tests rely on.
CreatePlayerPacket player(std::uint8_t id, std::uint8_t team, std::string name) {
    CreatePlayerPacket packet;
    packet.player_id = id;
    packet.class_id = 1;
    packet.team = team;
    packet.position = {10.0f, 20.0f, 30.0f};
    packet.orientation = {1.0f, 0.0f, 0.0f};
    packet.name = std::move(name);
    packet.loadout = {11, 2};
    return packet;
}

// Health is 50, so applying this row leaves the player alive unless a test changes it. The default
// tool 255 means the held tool is not replaced.
WorldPlayerWeaponRow row(std::uint8_t id, std::int32_t applied, std::uint8_t tool = 255) {
    WorldPlayerWeaponRow r;
    r.player_id = id;
    r.position = {1.0f, 2.0f, 3.0f};
    r.applied_loop_count = applied;
    r.health = 50;
    r.tool_id = tool;
    return r;
}

TEST(Protocol168Roster, ApplyBuildsAReplica) {
    Protocol168Roster roster;
    // The old text proves that a successful apply clears the error string.
    std::string error = "stale";
    ASSERT_TRUE(roster.apply(wire::create_player(5, 2, 1, "Ann", {9, 3}), &error)) << error;
    EXPECT_TRUE(error.empty());
    const RemotePlayerReplica* p = roster.player(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->generation, 1u);
    EXPECT_EQ(p->name, "Ann");
    EXPECT_EQ(p->team, 2);
    EXPECT_EQ(p->position, (world::Vec3{128.0, 129.0, 230.0}));
    EXPECT_EQ(p->orientation, (world::Vec3{1.0, 0.0, 0.0}));
    EXPECT_EQ(p->health, 100);
    // No row has been applied yet, which is shown by -1 here and by the empty last_server_loop
    // below.
    EXPECT_EQ(p->applied_loop_count, -1);
    EXPECT_EQ(p->action_flags, 16);
    // The held tool starts as the first loadout entry, 9 from {9, 3}.
    EXPECT_EQ(p->tool_id, 9);
    EXPECT_FALSE(p->last_server_loop);
    EXPECT_EQ(roster.player(6), nullptr);
    EXPECT_EQ(roster.player(200), nullptr);
    // The id byte 28 with one byte after it is too short for the header, so the error names the
    // header.
    EXPECT_FALSE(roster.apply(std::vector<std::uint8_t>{28, 1}, &error));
    EXPECT_EQ(error, "malformed CreatePlayer(28) header");
}

TEST(Protocol168Roster, RespawnCarriesRelationshipsOnlyForTheSamePlayer) {
    struct Case {
        const char* name;
        std::uint8_t team;
        bool carried;
    };
    // Name and team must both match for the old relationships to carry over. Changing either one
    // makes it a different player in the same slot.
    const Case cases[] = {{"Ann", 2, true}, {"Bob", 2, false}, {"Ann", 3, false}};
    for (const Case& c : cases) {
        Protocol168Roster roster;
        ASSERT_TRUE(roster.apply(player(5, 2, "Ann"), nullptr));
        ASSERT_TRUE(roster.apply(player(1, 3, "Me"), nullptr));
        const std::uint8_t items[] = {66};
        ASSERT_TRUE(roster.update_loadout(5, 1, std::vector<std::uint8_t>{2}, {}, items));
        // The arguments are killer, victim and local player, then the domination, revenge and
        // clear flags. Player 1 kills 5 with domination, giving a count of 1 and local_dominates.
        ASSERT_TRUE(roster.apply_kill_relationships(1, 5, 1, true, false, false));
        // Health 3 is set so that the 100 seen after the respawn must come from the new packet,
        // whether or not relationships carry over.
        ASSERT_TRUE(roster.update_health(5, 3));
        ASSERT_TRUE(roster.apply(player(5, c.team, c.name), nullptr));
        const RemotePlayerReplica* p = roster.player(5);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->generation, 2u) << c.name;
        EXPECT_EQ(p->health, 100);
        EXPECT_EQ(p->local_dominates, c.carried) << c.name;
        EXPECT_EQ(p->local_kill_count, c.carried ? 1 : 0) << c.name;
        EXPECT_EQ(p->items.empty(), !c.carried) << c.name;
    }
}

TEST(Protocol168Roster, GenerationsSurviveRemoveAndClearAndSkipZero) {
    Protocol168Roster roster;
    ASSERT_TRUE(roster.apply(player(7, 2, "A"), nullptr));
    roster.remove(7);
    EXPECT_EQ(roster.player(7), nullptr);
    ASSERT_TRUE(roster.apply(player(7, 2, "A"), nullptr));
    // The counter outlives the removed slot. Starting again at 1 would make a new player look like
    // the one who held the id before.
    EXPECT_EQ(roster.player(7)->generation, 2u);
    roster.clear();
    ASSERT_TRUE(roster.apply(player(7, 2, "A"), nullptr));
    EXPECT_EQ(roster.player(7)->generation, 3u);
    // Refused packets change nothing, not even the counter.
    CreatePlayerPacket bad = player(7, 4, "A");
    std::string error;
    // Team 4 is outside the accepted range. The packet must be checked before the slot or its
    // counter is touched, so the generation stays 3.
    EXPECT_FALSE(roster.apply(bad, &error));
    EXPECT_EQ(error, "CreatePlayer team is outside spectator/neutral/Blue/Green");
    EXPECT_EQ(roster.player(7)->generation, 3u);
    // A copy carries the counters with the slots.
    Protocol168Roster copy;
    copy = roster;
    // The copy moves on to generation 4 while the original stays at 3, so the two rosters share no
    // counters.
    ASSERT_TRUE(copy.apply(player(7, 2, "A"), nullptr));
    EXPECT_EQ(copy.player(7)->generation, 4u);
    EXPECT_EQ(roster.player(7)->generation, 3u);
}

TEST(Protocol168Roster, WorldStateOrdering) {
    // One row and its expected answer. The owner flag picks the ordering rule: other players' rows
    // go by server loop, while the owner's rows go by applied count first and by server loop on a
    // tie.
    struct Step {
        std::int32_t applied;
        std::optional<std::int32_t> server_loop;
        bool owner;
        bool accepted;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // For the owner, applied 6 at loop 3 beats applied 5 at loop 10, and applied 4 loses even at
    // loop 30. For others, applied 4 at loop 11 is taken after 5 at loop 10. A missing loop skips
    // the comparison, and a negative one is refused even as the first row.
    const Case cases[] = {
        {"first row always", {{5, 10, false, true}}},
        {"equal loop refused", {{5, 10, false, true}, {5, 10, false, false}}},
        {"older loop refused", {{5, 10, false, true}, {6, 9, false, false}}},
        {"newer loop taken", {{5, 10, false, true}, {4, 11, false, true}}},
        {"no loop always", {{5, 10, false, true}, {1, std::nullopt, false, true}}},
        {"negative loop refused", {{5, -1, false, false}}},
        {"owner higher applied wins", {{5, 10, true, true}, {6, 3, true, true}}},
        {"owner lower applied loses", {{5, 10, true, true}, {4, 30, true, false}}},
        {"owner equal applied uses loop",
         {{5, 10, true, true}, {5, 10, true, false}, {5, 11, true, true}}},
    };
    for (const Case& c : cases) {
        // Steps depend on the rows accepted before them, so each case needs its own roster.
        Protocol168Roster roster;
        ASSERT_TRUE(roster.apply(player(3, 2, "P"), nullptr));
        for (const Step& s : c.steps)
            EXPECT_EQ(roster.update_world_state(row(3, s.applied), s.server_loop, s.owner),
                      s.accepted)
                << c.what;
    }
    Protocol168Roster roster;
    EXPECT_FALSE(roster.update_world_state(row(3, 1), 1, false));  // empty slot
    EXPECT_FALSE(roster.update_world_state(row(130, 1), 1, false));
}

TEST(Protocol168Roster, WorldStateCopiesTheRow) {
    Protocol168Roster roster;
    ASSERT_TRUE(roster.apply(player(3, 2, "P"), nullptr));
    WorldPlayerWeaponRow r = row(3, 8, 255);
    // Zero health in a row also marks the player dead.
    r.health = 0;
    r.velocity = {0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(roster.update_world_state(r, 4, false));
    const RemotePlayerReplica* p = roster.player(3);
    EXPECT_EQ(p->tool_id, 11);  // 255 leaves the held tool
    EXPECT_TRUE(p->dead);
    EXPECT_EQ(p->velocity.x, 0.5);
    EXPECT_EQ(p->applied_loop_count, 8);
    EXPECT_EQ(p->last_server_loop, 4);
    // This row needs loop 5 to pass the stored loop 4. Its health of 50 brings the player back to
    // life.
    r = row(3, 9, 64);
    ASSERT_TRUE(roster.update_world_state(r, 5, false));
    EXPECT_EQ(roster.player(3)->tool_id, 64);
    EXPECT_FALSE(roster.player(3)->dead);
}

TEST(Protocol168Roster, SmallUpdates) {
    Protocol168Roster roster;
    ASSERT_TRUE(roster.apply(player(3, 2, "P"), nullptr));
    struct Case {
        std::int16_t health;
        bool dead;
    };
    // The dead flag follows the sign of the health: -5 and 0 are dead, 1 is alive.
    for (const Case& c : {Case{-5, true}, Case{0, true}, Case{1, false}}) {
        ASSERT_TRUE(roster.update_health(3, c.health));
        EXPECT_EQ(roster.player(3)->dead, c.dead) << c.health;
    }
    EXPECT_TRUE(roster.update_jetpack_fuel(3, 40.0f));
    // NaN fuel is refused and the earlier 40 stays.
    EXPECT_FALSE(roster.update_jetpack_fuel(3, std::nanf("")));
    EXPECT_EQ(roster.player(3)->jetpack_fuel, 40.0f);
    EXPECT_FALSE(roster.update_mode_visibility(128, true, true));
    EXPECT_FALSE(roster.update_mode_visibility(300, true, true));
    // An empty optional leaves its flag unchanged, and the call still succeeds because the player
    // exists.
    EXPECT_TRUE(roster.update_mode_visibility(3, std::nullopt, std::nullopt));
    EXPECT_FALSE(roster.player(3)->mode_visibility_first);
    EXPECT_TRUE(roster.update_mode_visibility(3, true, std::nullopt));
    EXPECT_TRUE(roster.player(3)->mode_visibility_first);
    EXPECT_FALSE(roster.player(3)->mode_visibility_second);
    // Here 255 is stored as it comes, unlike the tool id, where it keeps the old value.
    EXPECT_TRUE(roster.update_pickup(3, 255));
    EXPECT_EQ(roster.player(3)->pickup, 255);
    EXPECT_FALSE(roster.update_pickup(4, 1));
    EXPECT_TRUE(roster.update_transform(3, {1, 2, 3}, {0, 1, 0}));
    EXPECT_EQ(roster.player(3)->position, (world::Vec3{1, 2, 3}));
}

TEST(Protocol168Roster, KillRelationships) {
    const std::uint8_t local = 1;
    Protocol168Roster roster;
    ASSERT_TRUE(roster.apply(player(local, 2, "Me"), nullptr));
    ASSERT_TRUE(roster.apply(player(5, 3, "Foe"), nullptr));
    // The local player kills 5 twice, dominating on the second.
    EXPECT_TRUE(roster.apply_kill_relationships(local, 5, local, false, false, false));
    // The first kill only counts. The second also passes the domination flag, giving a count of 2.
    EXPECT_TRUE(roster.apply_kill_relationships(local, 5, local, true, false, false));
    EXPECT_EQ(roster.player(5)->local_kill_count, 2);
    EXPECT_TRUE(roster.player(5)->local_dominates);
    // 5 kills the local player with revenge and domination.
    EXPECT_TRUE(roster.apply_kill_relationships(5, local, local, true, true, false));
    // Revenge ends the local player's domination and the domination flag starts the opposite one.
    // Being killed by 5 also takes the count from 2 back to 0.
    EXPECT_FALSE(roster.player(5)->local_dominates);
    EXPECT_TRUE(roster.player(5)->dominates_local);
    EXPECT_EQ(roster.player(5)->local_kill_count, 0);
    // Revenge by the local player clears 5's domination.
    EXPECT_TRUE(roster.apply_kill_relationships(local, 5, local, false, true, false));
    EXPECT_FALSE(roster.player(5)->dominates_local);
    // Suicide with domination marks the local replica and counts nothing.
    EXPECT_TRUE(roster.apply_kill_relationships(local, local, local, true, false, false));
    EXPECT_TRUE(roster.player(local)->local_dominates);
    EXPECT_EQ(roster.player(local)->local_kill_count, 0);
    // Kills between others, and an absent killer of the local player.
    EXPECT_FALSE(roster.apply_kill_relationships(5, 9, local, true, true, false));
    // Player 9 is not in the roster, so there is no replica to hold the relationship.
    EXPECT_FALSE(roster.apply_kill_relationships(9, local, local, true, false, false));
    // Clear: both sides.
    EXPECT_TRUE(roster.apply_kill_relationships(local, 5, local, true, false, false));
    // With the clear flag, one present party is enough, as victim here and as killer below. With 9
    // and 10 both absent the call returns false.
    EXPECT_TRUE(roster.apply_kill_relationships(9, 5, local, false, false, true));
    EXPECT_FALSE(roster.player(5)->local_dominates);
    EXPECT_TRUE(roster.apply_kill_relationships(5, 9, local, false, false, true));
    EXPECT_FALSE(roster.apply_kill_relationships(9, 10, local, false, false, true));
}

TEST(Protocol168Roster, CollisionBodies) {
    Protocol168Roster roster;
    EXPECT_TRUE(roster.players().empty());
    // Without the local player in the roster there is no one to compute bodies for.
    EXPECT_TRUE(protocol168_collision_bodies(roster, 1, true).empty());
    ASSERT_TRUE(roster.apply(player(1, 2, "Me"), nullptr));
    ASSERT_TRUE(roster.apply(player(2, 2, "Mate"), nullptr));
    ASSERT_TRUE(roster.apply(player(3, 3, "Foe"), nullptr));
    ASSERT_TRUE(roster.apply(player(4, 3, "Dead"), nullptr));
    ASSERT_TRUE(roster.update_health(4, 0));
    // Flag 0x20 is the crouch bit. At z 100 it lowers the body to 1.8, whereas the crouched player
    // at z 237.5 keeps 2.7.
    WorldPlayerWeaponRow crouched = row(3, 1);
    crouched.movement_flags = 0x20;
    crouched.position = {5.0f, 5.0f, 100.0f};
    ASSERT_TRUE(roster.update_world_state(crouched, 1, false));
    WorldPlayerWeaponRow low = row(2, 1);
    low.movement_flags = 0x20;
    low.position = {5.0f, 5.0f, 237.5f};
    ASSERT_TRUE(roster.update_world_state(low, 1, false));

    const auto all = protocol168_collision_bodies(roster, 1, true);
    // The last argument true lets teammates in, so 2 and 3 remain, in id order. Player 1 is the
    // local player and 4 is dead.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].player_id, 2);
    EXPECT_EQ(all[0].height, 2.7);  // crouched but low
    EXPECT_EQ(all[1].player_id, 3);
    EXPECT_EQ(all[1].height, 1.8);
    const auto enemies = protocol168_collision_bodies(roster, 1, false);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0].player_id, 3);
    // A dead local player collides with nothing, and an id outside the table gets the same empty
    // answer.
    EXPECT_TRUE(protocol168_collision_bodies(roster, 4, true).empty());
    EXPECT_TRUE(protocol168_collision_bodies(roster, 200, true).empty());
    EXPECT_EQ(roster.players().size(), 4u);
}

}  // namespace
}  // namespace quarrion::network
