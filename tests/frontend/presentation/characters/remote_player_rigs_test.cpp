/*
 * Drives RemotePlayerRigs with fake model builders and a fake renderer, then checks which rigs
 * exist, which mesh slots were written and what was reported. A test makes a roster, syncs it
 * whole with sync_roster or one player at a time with sync, and reads the fake's counters and
 * upload list. Where ticks matter, begin_tick comes before each sync. The fake's records pile up
 * across syncs, so tests clear the uploads just before the step they measure. The last two tests
 * call the tool tint and disguise colour functions directly, without any rigs.
 */
#include "frontend/presentation/characters/remote_player_rigs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/frontend/presentation/model_fixture.h"
#include "world/map/vxl_map.h"
#include "world/models/retail_presentation.h"

namespace quarrion::frontend {
namespace {

// Model builders and a renderer that record what the rigs ask of them.
class FakeServices : public RemotePlayerRigServices {
public:
    // Class ids whose body load fails; other ids get a full set of triangle meshes.
    std::set<std::uint8_t> missing_classes;
    // Size of each faked weapon set. The first test expects it back as the rig's held_mesh_count.
    std::size_t weapon_parts = 2;
    int class_loads = 0;
    int weapon_loads = 0;
    int runtime_loads = 0;
    // Makes each runtime_model call fail. The calls are still counted, which is how a test tells a
    // remembered failure from a retry.
    bool missing_runtime_models = false;
    // Slot numbers in upload order, repeats included. The meshes are not kept, so clearing a slot
    // and filling it look alike here.
    std::vector<std::uint32_t> uploads;
    std::vector<std::string> reports;

    world::ClassModelLoadResult class_models(const network::RemotePlayerReplica& replica,
                                             world::VxlColor, const std::string&) override {
        // Counted before the failure check, so a failed attempt counts as a load too.
        ++class_loads;
        world::ClassModelLoadResult result;
        if (missing_classes.count(replica.class_id)) {
            result.error = "unable to open KV6 file: kv6/characters/missing/head.kv6";
            return result;
        }
        world::ClassModelSet set;
        // Standing and crouched parts all get a non-empty mesh, so no body part is skipped for
        // want of geometry.
        set.torso = set.torso_crouched = set.head = set.leg_left = set.leg_right =
            set.leg_left_crouched = set.leg_right_crouched = testing::triangle_mesh();
        // Two separate arm meshes; the first test expects split_arms to be 1 for a set like this.
        set.arms = {testing::triangle_mesh(), testing::triangle_mesh()};
        result.success = true;
        result.set = std::move(set);
        return result;
    }
    world::DisguiseModelLoadResult disguise_models(world::VxlColor) override {
        return {world::DisguiseModelSet{testing::triangle_mesh(), testing::triangle_mesh()}, {}};
    }
    world::WeaponModelLoadResult weapon_models(const RemoteWeaponModelKey& key, world::VxlColor,
                                               bool) override {
        ++weapon_loads;
        world::WeaponModelLoadResult result;
        result.success = true;
        result.set.tool = key.tool;
        result.set.third_person = true;
        result.set.parts.resize(weapon_parts);
        for (auto& part : result.set.parts)
            part.mesh = testing::triangle_mesh();
        return result;
    }
    std::optional<world::Kv6Model> runtime_model(const std::string& name,
                                                 std::string* error) override {
        ++runtime_loads;
        if (missing_runtime_models) {
            // A caller may pass a null error when it does not want the reason.
            if (error) *error = "unable to open KV6 file: " + name;
            return std::nullopt;
        }
        return testing::cube_model(2);
    }
    bool upload(std::uint32_t slot, const world::ChunkMesh&) override {
        uploads.push_back(slot);
        return true;
    }
    std::string renderer_error() const override { return "device lost"; }
    void report(std::string text) override { reports.push_back(std::move(text)); }
};

// Handed to sync_roster as a callback and also called directly by the single-player tests. Team 3
// gets its own base colour and all other teams share the second one. Disguise and jetpack keep
// their defaults, so a test that needs them sets them afterwards.
RemoteRigInputs inputs_for(const network::RemotePlayerReplica& replica) {
    RemoteRigInputs in;
    in.character_color = world::retail_character_color(
        replica.team == 3 ? world::VxlColor{92, 174, 74, 255} : world::VxlColor{44, 117, 179, 255});
    return in;
}

// Both players start without a rig, but one tick builds a single rig, in id order. Player 2 has to
// wait for the next begin_tick, and the sync that leaves it waiting still returns true.
TEST(RemotePlayerRigs, BuildsOneRigPerLiveTick) {
    const auto roster = testing::roster_of({{1, 2, 0}, {2, 2, 0}});
    RemotePlayerRigs rigs;
    FakeServices services;
    rigs.begin_tick();
    EXPECT_TRUE(rigs.sync_roster(roster, inputs_for, true, std::nullopt, services));
    EXPECT_TRUE(rigs.rig(1));
    EXPECT_FALSE(rigs.rig(2));
    EXPECT_TRUE(rigs.rig_built_this_tick());
    rigs.begin_tick();
    EXPECT_TRUE(rigs.sync_roster(roster, inputs_for, true, std::nullopt, services));
    ASSERT_TRUE(rigs.rig(2));
    // Each player id has a block of 12 slots counted from 96, so player 2 starts at 96 + 24 = 120.
    EXPECT_EQ(rigs.rig(2)->slots[0], 96u + 12u * 2u);
    EXPECT_EQ(rigs.rig(2)->held_mesh_count, 2u);
    EXPECT_EQ(rigs.rig(2)->split_arms, 1);
}

TEST(RemotePlayerRigs, AMissingClassModelIsTriedOnceAndHoldsNobodyUp) {
    // Player 3's class has no model; player 4 comes after it in id order.
    const auto roster = testing::roster_of({{3, 2, 5}, {4, 2, 0}});
    RemotePlayerRigs rigs;
    FakeServices services;
    services.missing_classes = {5};
    rigs.begin_tick();
    // Only the sync that meets the failure returns false. Later syncs return true although player
    // 3 still has no rig.
    EXPECT_FALSE(rigs.sync_roster(roster, inputs_for, true, std::nullopt, services));
    ASSERT_EQ(services.reports.size(), 1u);
    EXPECT_EQ(services.reports[0],
              "remote class model failed: unable to open KV6 file: "
              "kv6/characters/missing/head.kv6");
    rigs.begin_tick();
    EXPECT_TRUE(rigs.sync_roster(roster, inputs_for, true, std::nullopt, services));
    EXPECT_FALSE(rigs.rig(3));
    EXPECT_TRUE(rigs.rig(4));
    // A third tick gives the failed class another chance to be loaded. The load count staying at 2
    // shows that the failure was remembered.
    rigs.begin_tick();
    EXPECT_TRUE(rigs.sync_roster(roster, inputs_for, true, std::nullopt, services));
    EXPECT_EQ(services.class_loads, 2);  // class 5 once, class 0 once
    EXPECT_EQ(services.reports.size(), 1u);
}

// A new tool id must be seen by two syncs in a row before the held meshes are replaced, and then
// the body slots are left alone.
TEST(RemotePlayerRigs, AToolChangeLandsOnTheSecondSyncAndKeepsTheBody) {
    const auto roster = testing::roster_of({{7, 2, 0}});
    // A copy, so the tool can be changed without touching the roster.
    network::RemotePlayerReplica replica = *roster.player(7);
    RemotePlayerRigs rigs;
    FakeServices services;
    rigs.begin_tick();
    ASSERT_TRUE(rigs.sync(replica, inputs_for(replica), true, std::nullopt, services));
    services.uploads.clear();
    replica.tool_id = 6;
    rigs.begin_tick();
    ASSERT_TRUE(rigs.sync(replica, inputs_for(replica), true, std::nullopt, services));
    // The first sync with tool 6 leaves the old tool on the rig and uploads nothing.
    EXPECT_NE(rigs.rig(7)->tool, 6);
    EXPECT_TRUE(services.uploads.empty());
    rigs.begin_tick();
    ASSERT_TRUE(rigs.sync(replica, inputs_for(replica), true, std::nullopt, services));
    EXPECT_EQ(rigs.rig(7)->tool, 6);
    // Player 7's block starts at 96 + 84 = 180, so the held tool may write slots 187 to 189 and
    // nothing below them.
    for (std::uint32_t slot : services.uploads) {
        EXPECT_GE(slot, 96u + 84u + 7u);  // only the held-tool slots
        EXPECT_LE(slot, 96u + 84u + 9u);
    }
    // A one-sync blip never reaches the meshes.
    services.uploads.clear();
    // Tool 17 lasts for one sync, then the id returns to 6, which the rig already holds. Neither
    // sync has anything to upload.
    replica.tool_id = 17;
    rigs.begin_tick();
    rigs.sync(replica, inputs_for(replica), true, std::nullopt, services);
    replica.tool_id = 6;
    rigs.begin_tick();
    rigs.sync(replica, inputs_for(replica), true, std::nullopt, services);
    EXPECT_TRUE(services.uploads.empty());
}

TEST(RemotePlayerRigs, The97thWeaponKeyEvictsTheOldest) {
    RemotePlayerRigs rigs;
    FakeServices services;
    // The keys differ in colour alone, which is enough to make each one a separate cache entry.
    const auto key = [](std::uint32_t colour) { return RemoteWeaponModelKey{6, 2, colour, 0, ""}; };
    // The builder passed in runs on a miss, so weapon_loads counts misses rather than lookups.
    const auto load = [&](std::uint32_t colour) {
        return rigs.cached_weapon_models(
            key(colour), [&] { return services.weapon_models(key(colour), {}, true); }, nullptr);
    };
    for (std::uint32_t c = 0; c < 96; ++c)
        ASSERT_TRUE(load(c));
    // A hit renews the key's age without building. Without this call key 0 would be the one
    // evicted below.
    ASSERT_TRUE(load(0));  // 1 is now the oldest
    ASSERT_TRUE(load(96));
    EXPECT_EQ(rigs.weapon_cache_size(), 96u);
    EXPECT_TRUE(rigs.weapon_cached(key(0)));
    EXPECT_FALSE(rigs.weapon_cached(key(1)));
    // 96 first loads plus colour 96; the second request for colour 0 added none.
    EXPECT_EQ(services.weapon_loads, 97);
}

// A disguised rig has no held meshes, so a new tool id is taken over on the first sync with no
// upload. The disguise colour is part of the meshes, so changing it forces a rebuild.
TEST(RemotePlayerRigs, DisguisedPlayersChangeToolsQuietlyAndRebuildOnANewColour) {
    const auto roster = testing::roster_of({{9, 2, 0}});
    network::RemotePlayerReplica replica = *roster.player(9);
    RemoteRigInputs in = inputs_for(replica);
    in.disguised = true;
    in.disguise_color = {10, 20, 30, 255};
    RemotePlayerRigs rigs;
    FakeServices services;
    ASSERT_TRUE(rigs.sync(replica, in, false, std::nullopt, services));
    EXPECT_EQ(rigs.rig(9)->held_mesh_count, 0u);
    services.uploads.clear();
    replica.tool_id = 12;
    ASSERT_TRUE(rigs.sync(replica, in, false, std::nullopt, services));
    EXPECT_EQ(rigs.rig(9)->tool, 12);
    EXPECT_TRUE(services.uploads.empty());
    // Only red changes, from 10 to 200, and that is enough to rebuild.
    in.disguise_color = {200, 20, 30, 255};
    ASSERT_TRUE(rigs.sync(replica, in, false, std::nullopt, services));
    EXPECT_EQ(services.uploads.size(), 12u + 2u);  // cleared, then the two blocks
}

// Jetpack art is loaded apart from the body. When it is missing, sync still succeeds and the rig
// stays, with jetpack_shown at 0 and one report.
TEST(RemotePlayerRigs, ADeadPlayerShowsItsJetpackAndMissingArtIsReported) {
    const auto roster = testing::roster_of({{5, 2, 0}});
    network::RemotePlayerReplica replica = *roster.player(5);
    RemoteRigInputs in = inputs_for(replica);
    in.jetpack = 66;
    RemotePlayerRigs rigs;
    FakeServices services;
    ASSERT_TRUE(rigs.sync(replica, in, false, std::nullopt, services));
    EXPECT_EQ(rigs.rig(5)->jetpack_shown, 1);
    EXPECT_EQ(rigs.rig(5)->held_mesh_count, 0u);

    // A second set of rigs with its own fake, so models cached by the first cannot hide the
    // failure.
    FakeServices missing;
    missing.missing_runtime_models = true;
    RemotePlayerRigs other;
    ASSERT_TRUE(other.sync(replica, in, false, std::nullopt, missing));
    EXPECT_EQ(other.rig(5)->jetpack_shown, 0);
    ASSERT_EQ(missing.reports.size(), 1u);
    // Finding the text at position 0 makes this a prefix check; the reason after it is not
    // compared.
    EXPECT_EQ(missing.reports[0].rfind("remote jetpack art unavailable; body retained: ", 0), 0u);
    EXPECT_EQ(other.attachment_mesh("hat", 3, {1, 2, 3, 255}, missing), nullptr);
    // The second request must be answered from the remembered failure, or runtime_loads would
    // reach 3.
    EXPECT_EQ(other.attachment_mesh("hat", 3, {1, 2, 3, 255}, missing), nullptr);
    EXPECT_EQ(missing.runtime_loads, 2);  // the jetpack once, the hat once
}

TEST(RemotePlayerRigs, TheLocalPlayerHasNoRigAndLeaversFreeTheirSlots) {
    auto roster = testing::roster_of({{1, 2, 0}, {2, 2, 0}});
    RemotePlayerRigs rigs;
    FakeServices services;
    ASSERT_TRUE(rigs.sync_roster(roster, inputs_for, false, std::nullopt, services));
    ASSERT_TRUE(rigs.rig(1));
    rigs.begin_tick();
    // Naming player 1 as the local player drops the rig it had and queues its 12 slots, which
    // start at 96 + 12 = 108, for release.
    ASSERT_TRUE(rigs.sync_roster(roster, inputs_for, true, 1, services));
    EXPECT_FALSE(rigs.rig(1));
    EXPECT_EQ(rigs.released_slots().size(), 12u);
    EXPECT_EQ(*rigs.released_slots().begin(), 108u);
    services.uploads.clear();
    // One call writes to one queued slot, the lowest, and takes it off the list, so 12 becomes 11.
    // Freeing a whole rig is thus spread over several calls.
    rigs.release_one_slot(true, services);
    EXPECT_EQ(services.uploads, (std::vector<std::uint32_t>{108}));
    EXPECT_EQ(rigs.released_slots().size(), 11u);
    rigs.clear();
    EXPECT_TRUE(rigs.rigs().empty());
}

// The first argument picks the colour source: 0 leaves the tool untinted, 1 takes the build colour
// and 3 the opposing team's colour.
TEST(RemotePlayerRigs, HeldToolTintFollowsTheColourRule) {
    const world::VxlColor character{22, 59, 90, 255}, opposing{46, 87, 37, 255};
    // A build colour is passed here too, but rule 0 ignores it.
    const HeldToolTint none = held_tool_tint(0, world::VxlColor{1, 2, 3, 255}, opposing, character);
    EXPECT_EQ(none.tint_key, 0u);
    EXPECT_EQ(none.weapon_color, character);
    const HeldToolTint build =
        held_tool_tint(1, world::VxlColor{255, 0, 51, 255}, opposing, character);
    // The key holds the tint kind in its top byte and RGB below it: 255, 0, 51 gives FF0033. The
    // factors are the same channels over 255, so blue is 51 / 255 = 0.2.
    EXPECT_EQ(build.tint_key, 0x01FF0033u);
    EXPECT_FLOAT_EQ(build.factors[2], 0.2f);
    // Without a build colour, rule 1 falls back to white.
    EXPECT_EQ(held_tool_tint(1, std::nullopt, opposing, character).tint_color, 0xFFFFFFu);
    const HeldToolTint team = held_tool_tint(3, std::nullopt, opposing, character);
    // Rule 3 has 02 as its top byte, not 03; 46, 87, 37 follow as 2E5725.
    EXPECT_EQ(team.tint_key, 0x022E5725u);
    EXPECT_TRUE(team.team_tint);
    EXPECT_EQ(team.weapon_color, opposing);
}

TEST(RemotePlayerRigs, DisguiseTakesTheFirstSolidCellOfSixBelow) {
    world::VxlMap map;
    ASSERT_TRUE(map.set_voxel(10, 10, 105, {9, 8, 7, 255}));
    // Height grows downwards, so the search from 100.2 covers cells 100 to 105 and finds the voxel
    // in the last one. From 99.0 it ends at 104, one cell short.
    EXPECT_EQ(disguise_ground_color(map, {10.5, 10.5, 100.2}), (world::VxlColor{9, 8, 7, 255}));
    EXPECT_FALSE(disguise_ground_color(map, {10.5, 10.5, 99.0}));  // six empty cells
    // A negative x lies outside the map and gives no colour.
    EXPECT_FALSE(disguise_ground_color(map, {-0.5, 10.5, 104.0}));
}

}  // namespace
}  // namespace quarrion::frontend
