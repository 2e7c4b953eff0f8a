/*
 * Feeds a roster, world entities, zones and billboards to apply_minimap_hud_state() and checks the
 * markers, zones, view cone and tint it leaves in the HUD model. The fixture sets up a living
 * local player on team 2 in a running match. A test then changes the inputs and asks markers() for
 * one asset, which builds the state again each time. The inputs refer to the fixture's roster and
 * entities instead of owning them, so these must outlive each build.
 */
#include "frontend/hud/minimap_hud_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "tests/support/strings.h"
#include "world/gameplay/local_entity.h"

namespace quarrion::frontend {
namespace {

constexpr std::uint8_t local_id = 1;

class MinimapHudBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        add(local_id, 2, 1, {100, 100, 50});
        in.world_present = true;
        in.overview_present = true;
        in.live_match = true;
        in.position = {100, 100, 50};
        in.facing_x = 1.0;
        in.local_player_id = local_id;
        in.roster = &roster;
        in.entities = entities;
    }

    // Goes through a real join packet, so the roster holds the player just as it would after the
    // network handed one over.
    void add(std::uint8_t id, std::uint8_t team, std::uint8_t class_id, std::array<float, 3> at) {
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        packet.team = team;
        packet.class_id = class_id;
        packet.position = at;
        packet.orientation = {0.0f, 1.0f, 0.0f};
        packet.name = quarrion::testing::numbered("P", id);
        std::string error;
        ASSERT_TRUE(roster.apply(packet, &error)) << error;
    }

    world::LocalEntity& entity(std::uint8_t kind, std::uint8_t team, world::Vec3 at) {
        world::LocalEntity& e = entities.emplace_back();
        // Read after the insertion, so ids start at 1.
        e.id = entities.size();
        e.kind = kind;
        e.team = team;
        e.position = at;
        // The input is a view of the vector, and growing the vector may move its storage, so the
        // view is taken again after each insertion. The reference returned here goes stale for the
        // same reason with the next call.
        in.entities = entities;
        return e;
    }

    std::vector<const GameHudMinimapMarker*> markers(std::string_view asset) {
        // Builds first, so changes to the inputs take effect without a separate call. The pointers
        // returned point into the model and hold only until the next build.
        apply_minimap_hud_state(hud, in);
        std::vector<const GameHudMinimapMarker*> found;
        for (const GameHudMinimapMarker& m : hud.minimap.markers)
            if (m.asset == asset) found.push_back(&m);
        return found;
    }

    network::Protocol168Roster roster;
    std::vector<world::LocalEntity> entities;
    MinimapHudInputs in;
    GameHudModel hud;
};

TEST_F(MinimapHudBuilderTest, NoWorldHandsOverAHiddenStateAndClearsTheTint) {
    hud.set_inside_zone_tint(ui::ColorRgba8{1, 2, 3, 4});
    // The full map setting belongs to the model, not to the world, and must survive the hidden
    // state.
    hud.set_full_map_visible(true);
    in.world_present = false;
    apply_minimap_hud_state(hud, in);
    EXPECT_FALSE(hud.minimap.visible);
    EXPECT_FALSE(hud.inside_zone_tint);
    EXPECT_TRUE(hud.minimap.markers.empty());
    EXPECT_TRUE(hud.minimap.full_map_visible);
}

TEST_F(MinimapHudBuilderTest, LocalPlayerMarkerAndViewCone) {
    const auto own = markers("png/ui/map_player_16.png");
    ASSERT_EQ(own.size(), 1U);
    EXPECT_EQ(own[0]->color, (ui::ColorRgba8{66, 175, 255, 255}));
    // Facing along positive x is drawn as a turn of 90 degrees.
    EXPECT_NEAR(own[0]->rotation_degrees, 90.0, 1e-9);
    ASSERT_TRUE(hud.minimap.view_cone);
    EXPECT_EQ(hud.minimap.view_cone->color, (ui::ColorRgba8{44, 117, 179, 255}));
    // At zero health both the local marker and its cone go.
    hud.set_health(0);
    EXPECT_TRUE(markers("png/ui/map_player_16.png").empty());
    EXPECT_FALSE(hud.minimap.view_cone);
}

TEST_F(MinimapHudBuilderTest, RadarRevealsEnemiesStrictlyWithin250Cells) {
    // Belongs to the local player's team and stands on the player's own cell, so distances run
    // from x 100. The enemy at 350 is exactly 250 away and stays hidden; the one at 349.999 is
    // shown.
    entity(36, 2, {100, 100, 50});
    add(20, 3, 1, {350.0f, 100, 50});
    add(21, 3, 1, {349.999f, 100, 50});
    add(22, 2, 1, {400, 400, 50});  // a teammate, always shown
    const auto players = markers("png/ui/map_player_16.png");
    ASSERT_EQ(players.size(), 3U);  // the local player, the near enemy, the teammate
    EXPECT_NEAR(players[1]->x, 349.999, 1e-3);
    EXPECT_EQ(players[1]->color, (ui::ColorRgba8{92, 174, 74, 255}));
    EXPECT_FALSE(players[1]->pinned_to_edge);
}

TEST_F(MinimapHudBuilderTest, TurretsAndHeightMarkers) {
    entity(8, 3, {120, 100, 50});
    // The turret belongs to team 3 and the player to team 2, so it is hidden. With no local player
    // there is no team to compare, and it shows.
    EXPECT_TRUE(markers("png/ui/marker_turret_16.png").empty());
    in.local_player_id.reset();  // before the local player has a team
    EXPECT_EQ(markers("png/ui/marker_turret_16.png").size(), 1U);
    in.local_player_id = local_id;

    // These two differ only in z, 5 and 3 away from the player's 50. Only one indicator appears,
    // so the smaller gap is too small to mark.
    entity(16, 0, {110, 100, 45});
    entity(16, 0, {110, 100, 47});
    in.height_indicators = true;
    const auto height = markers("png/ui/minimap_height_indicator.png");
    ASSERT_EQ(height.size(), 1U);
    EXPECT_EQ(height[0]->rotation_degrees, 180.0);
    in.height_indicators = false;
    EXPECT_TRUE(markers("png/ui/minimap_height_indicator.png").empty());
}

TEST_F(MinimapHudBuilderTest, ZonesByTeamWithTheFirstTint) {
    const std::vector<MinimapZoneInput> zones = {
        {{90, 90, 40, 110, 110, 60, 10, 20, 30, 3}, 1, 1.0},  // team 3: hidden from team 2
        {{90, 90, 40, 110, 110, 60, 200, 0, 0, 2}, 7, 0.5},   // first shown: its tint
        {{95, 95, 45, 105, 105, 55, 0, 200, 0, 0}, 0, 1.0},   // also holds the player
    };
    in.zones = zones;
    apply_minimap_hud_state(hud, in);
    // The zone of team 3 is left out for a player on team 2, while the last zone, with team 0, is
    // shown.
    ASSERT_EQ(hud.minimap.zones.size(), 2U);
    EXPECT_EQ(hud.minimap.zones[0].icon, "png/ui/tc_minimap_a.png");
    EXPECT_EQ(hud.minimap.zones[0].icon_scale, 0.5);
    EXPECT_TRUE(hud.minimap.zones[1].icon.empty());
    // The player stands in both shown zones, and the first decides the tint. The alpha of 150 is
    // added by the builder, as the zone gives only red, green and blue.
    EXPECT_EQ(hud.inside_zone_tint, (ui::ColorRgba8{200, 0, 0, 150}));
}

TEST_F(MinimapHudBuilderTest, ZombieSeesAHeartbeatAndCarriedObjectivesArePinned) {
    // The fixture already added the local player with another class, so the roster is emptied
    // before adding it again as class 4.
    roster.clear();
    add(local_id, 2, 4, {100, 100, 50});  // a zombie
    add(30, 3, 1, {110, 100, 50});
    // Makes player 30 the carrier of an object of kind 16, which gives the intel marker checked
    // below.
    ASSERT_TRUE(roster.update_pickup(30, 16));
    in.all_players_shown = true;
    // The clock decides what is drawn for the enemy: the plain player marker at 500 ms, a heart at
    // 1050 ms.
    in.presentation_clock_ms = 500.0;
    auto enemy = markers("png/ui/map_player_16.png");
    ASSERT_EQ(enemy.size(), 2U);
    EXPECT_TRUE(enemy[1]->pinned_to_edge);
    in.presentation_clock_ms = 1050.0;
    const auto heart = markers("png/ui/heart_icon_256x256.png");
    ASSERT_EQ(heart.size(), 1U);
    EXPECT_NEAR(heart[0]->size, 28.16, 1e-9);
    const auto intel = markers("png/ui/minimap_intel.png");
    ASSERT_EQ(intel.size(), 1U);
    EXPECT_TRUE(intel[0]->pinned_to_edge);
}

TEST_F(MinimapHudBuilderTest, BillboardsFollowTheirEntityAndDropBadKeys) {
    world::LocalEntity& carrier = entity(30, 0, {222, 111, 50});
    std::vector<network::MinimapBillboardPacket> billboards(3);
    // Ties the billboard to the entity by id. While the entity is active its x of 222 is used, not
    // the billboard's own 5.
    billboards[0].billboard_id = static_cast<std::uint16_t>(carrier.id);
    billboards[0].label = "vip";
    billboards[0].flag = true;
    billboards[0].position = {5, 6, 7};
    billboards[1].label = "../etc";
    billboards[2].label = "flag_a";
    billboards[2].position = {40, 41, 0};
    in.billboards = billboards;
    const auto vip = markers("png/ui/vip_icon.png");
    ASSERT_EQ(vip.size(), 1U);
    EXPECT_EQ(vip[0]->x, 222.0);
    EXPECT_EQ(markers("png/ui/flag_a.png").size(), 1U);
    // Changed in place, so the view in the inputs sees it without being set again. With its entity
    // inactive the billboard falls back to its own position.
    entities.back().active = false;
    EXPECT_EQ(markers("png/ui/vip_icon.png")[0]->x, 5.0);
}

TEST_F(MinimapHudBuilderTest, AStateBuiltAgainWithFewerPlayersKeepsNoneOfTheOldMarkers) {
    // The same model is built into repeatedly here, so anything not overwritten or cut off would
    // show up as an extra marker.
    hud.set_health(100);
    for (std::uint8_t id = 2; id < 6; ++id)
        add(id, 2, 1, {110.0f + id, 100, 50});
    const std::size_t with_four = markers("png/ui/map_player_16.png").size();
    EXPECT_EQ(with_four, 5U);  // the local player and four team mates

    // Three leave: the state written over the last one has two markers.
    for (std::uint8_t id = 3; id < 6; ++id)
        roster.remove(id);
    EXPECT_EQ(markers("png/ui/map_player_16.png").size(), 2U);
    EXPECT_EQ(hud.minimap.markers.size(), 2U);
    ASSERT_TRUE(hud.minimap.view_cone);
    EXPECT_EQ(hud.minimap.view_cone->asset, "png/ui/map_view_cone.png");

    // Dead, the view cone goes.
    hud.set_health(0);
    apply_minimap_hud_state(hud, in);
    EXPECT_FALSE(hud.minimap.view_cone);
}

}  // namespace
}  // namespace quarrion::frontend
