/*
 * Stateless rules that map kinds to icon styles and work out marker rotation, pulse size, pinning
 * and colour. The minimap builder calls them afresh for each frame. An unknown kind gives no
 * style, which makes the builder skip an entity but still draw a zone, without its icon.
 */
#include "frontend/hud/minimap_hud_rules.h"

#include <array>
#include <cmath>

namespace quarrion::frontend {

// The first flag limits a marker to the viewer's team, which applies to kind 8 alone; the second
// asks for the height arrow, used by kinds 16 and 25.
std::optional<MinimapEntityStyle> minimap_entity_style(std::uint8_t kind) {
    switch (kind) {
        case 8:
            return MinimapEntityStyle{"png/ui/marker_turret_16.png", true, false};
        case 9:
            return MinimapEntityStyle{"png/ui/marker_land_mine_16.png"};
        case 10:
            return MinimapEntityStyle{"png/ui/marker_dynamite_16.png"};
        case 11:
            return MinimapEntityStyle{"png/ui/map_grave_16.png"};
        case 14:
            return MinimapEntityStyle{"png/ui/minimap_bomb.png"};
        case 15:
            return MinimapEntityStyle{"png/ui/minimap_diamond.png"};
        case 16:
            return MinimapEntityStyle{"png/ui/minimap_intel.png", false, true};
        case 25:
            return MinimapEntityStyle{"png/ui/map_base_16.png", false, true};
        case 30:
            return MinimapEntityStyle{"png/ui/marker_medpack_16.png"};
        case 36:
            return MinimapEntityStyle{"png/ui/marker_radar_station_16.png"};
        case 38:
            return MinimapEntityStyle{"png/ui/marker_c4_16.png"};
        default:
            return std::nullopt;
    }
}

std::optional<MinimapZoneIconStyle> minimap_zone_icon_style(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 6> territory{
        "png/ui/tc_minimap_a.png", "png/ui/tc_minimap_b.png", "png/ui/tc_minimap_c.png",
        "png/ui/tc_minimap_d.png", "png/ui/tc_minimap_e.png", "png/ui/tc_minimap_f.png"};
    switch (kind) {
        case 1:
        case 6:
            return MinimapZoneIconStyle{"png/ui/minimap_base.png", 16.0};
        case 2:
            return MinimapZoneIconStyle{"png/ui/minimap_multihill.png", 128.0};
        case 3:
            return MinimapZoneIconStyle{"png/ui/minimap_occupation_target.png", 128.0};
        case 4:
            return MinimapZoneIconStyle{"png/ui/minimap_diamond_dropoff.png", 128.0};
        case 5:
            return MinimapZoneIconStyle{"png/ui/vip_icon_256x256.png", 256.0};
        case 17:
            return MinimapZoneIconStyle{"png/ui/minimap_spawn.png", 16.0};
        default:
            break;
    }
    // Kinds 7 to 12 pick letters a to f, so 9 gives index 2 and c; kinds 13 to 16 share g.
    if (kind >= 7 && kind <= 12) return MinimapZoneIconStyle{territory[kind - 7], 64.0};
    if (kind >= 13 && kind <= 16) return MinimapZoneIconStyle{"png/ui/tc_minimap_g.png", 64.0};
    return std::nullopt;
}

double minimap_marker_rotation_degrees(double dx, double dy) {
    // A vector this short has no usable direction, so the marker stays unrotated.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::hypot(dx, dy) <= 1e-12) return 0.0;
    // Facing (0, -1) gives 0 degrees, (1, 0) gives 90 and (0, 1) gives 180.
    return std::atan2(dx, -dy) * 180.0 / 3.141592653589793;
}

double zombie_heartbeat_marker_size(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return 0.0;
    // One cycle lasts 2.1 seconds: 1 second of rest at size 0, a rise from 25.6 to 30.72 within
    // 0.1 seconds, then a fall back to 25.6 over the last second.
    const double p = std::fmod(seconds, 2.1);
    constexpr double f = 0.020000000000000004;
    if (p < 1.0) return 0.0;
    if (p < 1.1) return ((p - 1.0) / 0.1 * f + 0.05 + 0.05) * 256.0;
    return (0.07 - (p - 1.1) * f + 0.05) * 256.0;
}

bool player_marker_pins_to_minimap_edge(PlayerMarkerEdgePinInputs inputs) {
    if (inputs.vip) return true;
    if (inputs.carries_objective) return true;
    // Tested before the visibility rule, so a zombie viewer gets pinned markers whether or not
    // players are revealed.
    if (inputs.local_player_is_zombie && !inputs.zombie_rule_suppressed) return true;
    if (inputs.all_players_visible) return inputs.revealed_to_opposing_team;
    return false;
}

ui::ColorRgba8 brightened_marker_color(ui::ColorRgba8 color) {
    const auto channel = [](std::uint8_t c) -> std::uint8_t {
        // The limit keeps the product within a byte: 169 becomes 253 and 170 would be exactly 255,
        // while 171 would already overflow.
        return c < 170 ? static_cast<std::uint8_t>(3 * c / 2) : 255;
    };
    return {channel(color.r), channel(color.g), channel(color.b), color.a};
}

}  // namespace quarrion::frontend
