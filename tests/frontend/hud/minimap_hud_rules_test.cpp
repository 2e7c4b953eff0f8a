/*
 * Checks the minimap's drawing rules as plain functions of their input: which icon a kind gets,
 * and how a marker turns, pulses, brightens or sticks to the edge. The style lookups return an
 * optional, so an unknown kind gives an empty result and not a default icon. The tests share no
 * state.
 */
#include "frontend/hud/minimap_hud_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrion::frontend {
namespace {

TEST(MinimapHudRules, StylesByKind) {
    ASSERT_TRUE(minimap_entity_style(8));
    EXPECT_TRUE(minimap_entity_style(8)->own_team_only);
    EXPECT_TRUE(minimap_entity_style(16)->height_indicator);
    EXPECT_EQ(minimap_entity_style(38)->asset, "png/ui/marker_c4_16.png");
    EXPECT_FALSE(minimap_entity_style(12));
    EXPECT_EQ(minimap_zone_icon_style(9)->asset, "png/ui/tc_minimap_c.png");
    EXPECT_EQ(minimap_zone_icon_style(5)->size, 256.0);
    EXPECT_EQ(minimap_zone_icon_style(15)->asset, "png/ui/tc_minimap_g.png");
    EXPECT_FALSE(minimap_zone_icon_style(0));
    EXPECT_FALSE(minimap_zone_icon_style(18));
}

TEST(MinimapHudRules, RotationHeartbeatAndPinning) {
    // Angles run clockwise from up, and up is negative y, so (1, 0) gives 90. A zero or NaN
    // direction has no angle and falls back to 0.
    EXPECT_NEAR(minimap_marker_rotation_degrees(0, -1), 0.0, 1e-12);
    EXPECT_NEAR(minimap_marker_rotation_degrees(1, 0), 90.0, 1e-12);
    EXPECT_NEAR(minimap_marker_rotation_degrees(0, 1), 180.0, 1e-12);
    EXPECT_EQ(minimap_marker_rotation_degrees(0, 0), 0.0);
    EXPECT_EQ(minimap_marker_rotation_degrees(std::nan(""), 1), 0.0);

    EXPECT_EQ(zombie_heartbeat_marker_size(0.5), 0.0);
    EXPECT_NEAR(zombie_heartbeat_marker_size(1.0), 25.6, 1e-9);
    EXPECT_NEAR(zombie_heartbeat_marker_size(1.1 + 1e-12), 30.72, 1e-6);
    EXPECT_NEAR(zombie_heartbeat_marker_size(2.1 + 0.5), 0.0, 1e-9);
    EXPECT_NEAR(zombie_heartbeat_marker_size(2.0999999), 25.6, 1e-4);
    EXPECT_EQ(zombie_heartbeat_marker_size(-1.0), 0.0);

    EXPECT_TRUE(player_marker_pins_to_minimap_edge({.vip = true}));
    EXPECT_TRUE(player_marker_pins_to_minimap_edge({.carries_objective = true}));
    EXPECT_TRUE(player_marker_pins_to_minimap_edge({.local_player_is_zombie = true}));
    // Suppression beats the zombie rule. Being revealed pins a marker when all players are
    // visible, but not by itself.
    EXPECT_FALSE(player_marker_pins_to_minimap_edge(
        {.zombie_rule_suppressed = true, .local_player_is_zombie = true}));
    EXPECT_TRUE(player_marker_pins_to_minimap_edge(
        {.all_players_visible = true, .revealed_to_opposing_team = true}));
    EXPECT_FALSE(player_marker_pins_to_minimap_edge({.revealed_to_opposing_team = true}));
}

TEST(MinimapHudRules, LocalMarkerIsBrightened) {
    // Colour channels grow by half, lose the fraction and stop at 255, while alpha stays: 117
    // gives 175.5 and so 175, 179 gives 268.5 and so 255.
    EXPECT_EQ(brightened_marker_color({44, 117, 179, 200}), (ui::ColorRgba8{66, 175, 255, 200}));
    EXPECT_EQ(brightened_marker_color({169, 170, 0, 255}), (ui::ColorRgba8{253, 255, 0, 255}));
}

}  // namespace
}  // namespace quarrion::frontend
