#pragma once
// The rules the minimap builder applies: entity and zone icon styles, marker
// rotation, the zombie heartbeat pulse, edge pinning and the local marker's
// brightened colour.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

struct MinimapEntityStyle {
    std::string_view asset;
    bool own_team_only = false;
    bool height_indicator = false;
};

struct MinimapZoneIconStyle {
    std::string_view asset;
    double size = 0.0;
};

struct PlayerMarkerEdgePinInputs {
    bool vip = false;
    bool carries_objective = false;
    bool zombie_rule_suppressed = false;
    bool local_player_is_zombie = false;
    bool all_players_visible = false;
    bool revealed_to_opposing_team = false;
};

std::optional<MinimapEntityStyle> minimap_entity_style(std::uint8_t kind);
std::optional<MinimapZoneIconStyle> minimap_zone_icon_style(std::uint8_t kind);
// Clockwise degrees of a horizontal facing; 0 points to smaller y.
double minimap_marker_rotation_degrees(double dx, double dy);
// The heart's size at a time of the presentation clock; 0 outside the pulse.
double zombie_heartbeat_marker_size(double seconds);
bool player_marker_pins_to_minimap_edge(PlayerMarkerEdgePinInputs inputs);
// Each channel below 170 grows by half (rounded down), the others become 255.
ui::ColorRgba8 brightened_marker_color(ui::ColorRgba8 color);

}  // namespace quarrion::frontend
