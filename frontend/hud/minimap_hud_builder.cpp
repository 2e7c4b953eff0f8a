/*
 * Rebuilds the HUD's minimap for one frame by overwriting the state of the frame before. The state
 * is moved out of the model, a pair of counters walks over its old markers and zones while the
 * append functions write into them, and the result is trimmed and handed back. Markers end up in
 * call order: local player, entities, billboards, remote players. Server zones also decide the
 * inside-zone tint, which must be cleared before they are walked.
 */
#include "frontend/hud/minimap_hud_builder.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/minimap_hud_rules.h"
#include "frontend/hud/retail_input_rules.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

constexpr ui::ColorRgba8 untinted_marker{255, 255, 255, 255};

// Teams 2 and 3 map to indices 0 and 1; another value, such as the 0 used when no local player is
// known, gets the teamless colour.
ui::ColorRgba8 team_color_of(const MinimapHudInputs& in, std::uint8_t team) {
    if (team == 2) return in.team_colors[0];
    if (team == 3) return in.team_colors[1];
    return teamless_player_color;
}

ui::ColorRgba8 opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
}

// The state being built over the one the last frame left: its markers and
// zones are written over the kept ones, whose strings keep their storage, so
// that a frame like the one before allocates nothing.
struct KeptMinimapState {
    GameHudMinimapState& state;
    // Both counters hold the number of entries written this frame, which is also the index of the
    // next entry to overwrite. They start at zero while the vectors still hold last frame's
    // entries.
    std::size_t markers = 0;
    std::size_t zones = 0;

    void marker(std::string_view asset, double x, double y, double size, double rotation,
                ui::ColorRgba8 color, bool pinned) {
        // The vector grows just when the kept entries are used up; otherwise the old entry is
        // overwritten in place.
        if (markers == state.markers.size()) state.markers.emplace_back();
        set_marker(state.markers[markers++], asset, x, y, size, rotation, color, pinned);
    }
    // The target may still describe another marker from last frame, so size, rotation and pinning
    // are written even when they are zero or false. It is static because the view cone, which is
    // not in the marker list, is filled through it too.
    static void set_marker(GameHudMinimapMarker& m, std::string_view asset, double x, double y,
                           double size, double rotation, ui::ColorRgba8 color, bool pinned) {
        m.asset.assign(asset);
        m.x = x;
        m.y = y;
        m.size = size;
        m.rotation_degrees = rotation;
        m.color = color;
        m.pinned_to_edge = pinned;
    }
    // Drops what this frame did not write.
    void finish() {
        // If last frame left 8 markers and this one wrote 5, the last 3 are cut off here. Without
        // this call they would stay on the map, so it has to run on each path before the state
        // goes back to the model.
        state.markers.resize(markers);
        state.zones.resize(zones);
    }
};

void append_zone(KeptMinimapState& kept, double x0, double y0, double x1, double y1,
                 ui::ColorRgba8 color, std::optional<MinimapZoneIconStyle> icon, double scale) {
    if (kept.zones == kept.state.zones.size()) kept.state.zones.emplace_back();
    GameHudMinimapZone& zone = kept.state.zones[kept.zones++];
    zone.min_x = x0;
    zone.min_y = y0;
    zone.max_x = x1;
    zone.max_y = y1;
    zone.color = color;
    // With no icon the name is emptied and the size zeroed, since the reused entry may carry the
    // icon of last frame's zone.
    zone.icon.assign(icon ? icon->asset : std::string_view{});
    zone.icon_size = icon ? icon->size : 0.0;
    zone.icon_scale = scale;
}

void append_server_zones(GameHudModel& hud, KeptMinimapState& state, const MinimapHudInputs& in,
                         std::uint8_t local_team) {
    for (const MinimapZoneInput& zone : in.zones) {
        const ObjectiveZoneVolume& v = zone.volume;
        if (!objective_visible_to_team(v.team, local_team)) continue;
        // The first visible zone that yields a tint wins, and later ones are no longer tested.
        // This relies on the caller having cleared the tint for the frame.
        if (!hud.inside_zone_tint)
            hud.set_inside_zone_tint(
                objective_zone_player_tint(v, in.position, in.crouched, local_team));
        append_zone(state, v.first_x, v.first_y, v.second_x, v.second_y,
                    opaque(v.red, v.green, v.blue), minimap_zone_icon_style(zone.icon_kind),
                    zone.icon_scale);
    }
}

void append_ugc_items(KeptMinimapState& state, const MinimapHudInputs& in) {
    if (!in.live_match || !in.ugc_editor) return;
    for (const network::InitialUgcItem& item : in.ugc_items) {
        // The bounds also keep the size index below from going negative. Ids 4 to 18 form five
        // groups of three sizes: 4, 5 and 6 give half widths of 5, 12 and 20, and 7 starts again
        // at 5.
        if (item.item < 4 || item.item > 18) continue;
        // An item with mode 0 belongs to every mode; others show just in their own.
        if (item.mode != 0 && item.mode != in.ugc_mode) continue;
        static constexpr double halves[3] = {5.0, 12.0, 20.0};
        const double half = halves[(item.item - 4) % 3];
        const std::uint8_t team = world::ugc_entity_team(item.item);
        const ui::ColorRgba8 color = team == 3   ? opaque(137, 179, 44)
                                     : team == 2 ? opaque(44, 117, 179)
                                                 : opaque(128, 128, 128);
        const double x = item.position[0];
        const double y = item.position[1];
        // Ids 4 to 9 take the spawn icon (kind 17), ids 10 to 18 the base icon (kind 1).
        append_zone(state, x - half, y - half, x + half, y + half, color,
                    minimap_zone_icon_style(item.item < 10 ? 17 : 1), 1.0);
    }
}

void append_entities(KeptMinimapState& state, const MinimapHudInputs& in, std::uint8_t local_team) {
    for (const world::LocalEntity& entity : in.entities) {
        if (!entity.active) continue;
        const auto style = minimap_entity_style(entity.kind);
        if (!style) continue;
        // A viewer without a team (0) sees even the markers that are limited to their own team.
        if (style->own_team_only && local_team != 0 && entity.team != local_team) continue;
        ui::ColorRgba8 color = untinted_marker;
        // A team colour takes precedence over the entity's own colour; with neither, the white
        // tint leaves the image as it is.
        if (entity.team == 2 || entity.team == 3) {
            color = team_color_of(in, entity.team);
        } else if (entity.has_color) {
            color = opaque(entity.color_r, entity.color_g, entity.color_b);
        }
        const double x = entity.position.x;
        const double y = entity.position.y;
        state.marker(style->asset, x, y, 16, 0, color, false);
        // A height difference of up to 4 units, inclusive, counts as level. Beyond it a second,
        // half-size marker goes on the same spot, turned by 180 degrees when the entity's z is the
        // smaller one.
        if (style->height_indicator && in.height_indicators &&
            std::fabs(entity.position.z - in.position.z) > 4.0)
            state.marker("png/ui/minimap_height_indicator.png", x, y, 8,
                         entity.position.z < in.position.z ? 180.0 : 0.0, color, false);
    }
}

void append_billboards(KeptMinimapState& state, const MinimapHudInputs& in) {
    for (const network::MinimapBillboardPacket& billboard : in.billboards) {
        const auto asset = objective_packet_billboard_asset(billboard.label);
        if (!asset) continue;
        double x = billboard.position[0];
        double y = billboard.position[1];
        // A flagged billboard follows the entity with its id. If that entity is inactive or not in
        // the list, the position from the packet stays in use.
        if (billboard.flag) {
            for (const world::LocalEntity& entity : in.entities) {
                if (entity.id != billboard.billboard_id) continue;
                if (entity.active) {
                    x = entity.position.x;
                    y = entity.position.y;
                }
                break;
            }
        }
        const network::Rgb8& c = billboard.color;
        state.marker(*asset, x, y, 16, 0, opaque(c[0], c[1], c[2]), false);
    }
}

// Either the pickup or the held tool is enough to count as carrying. The bomb is tested first,
// then the diamond, then the intel, so one icon results at most; an empty view means nothing is
// carried.
std::string_view carried_icon(const network::RemotePlayerReplica& player) {
    if (player.pickup == world::entity_kind::bomb_pickup || player.tool_id == world::tool_id::bomb)
        return "png/ui/minimap_bomb.png";
    if (player.tool_id == world::tool_id::diamond ||
        player.pickup == world::entity_kind::diamond_pickup)
        return "png/ui/minimap_diamond.png";
    if (player.pickup == world::entity_kind::intel_pickup ||
        player.tool_id == world::tool_id::intel)
        return "png/ui/minimap_intel.png";
    return {};
}

void append_remote_players(KeptMinimapState& state, const MinimapHudInputs& in,
                           std::uint8_t local_team, const network::RemotePlayerReplica* local) {
    if (!in.live_match || !in.local_player_id || in.roster == nullptr) return;
    const bool local_zombie = local != nullptr && world::is_zombie_class(local->class_id);
    // Computed once before the loop, so that the hearts of one frame share the same size.
    const double heartbeat = zombie_heartbeat_marker_size(in.presentation_clock_ms / 1000.0);
    // The local team's active radar stations are gathered once, rather than searching the entities
    // again for each of the 128 ids. The list stays empty for a viewer outside teams 2 and 3.
    std::vector<world::Vec3> radars;
    if (local_team == 2 || local_team == 3)
        for (const world::LocalEntity& entity : in.entities)
            if (entity.active && entity.kind == world::entity_kind::radar_station &&
                entity.team == local_team)
                radars.push_back(entity.position);
    // Here a team's flag is read from the viewer's side: team2_map_visible shows a team 2 viewer
    // the living players of both teams.
    const bool local_team_revealed = local_team == 2   ? in.team2_map_visible
                                     : local_team == 3 ? in.team3_map_visible
                                                       : false;
    for (unsigned id = 0; id < 128; ++id) {
        // The caller draws the local player from the frame's own position, so a roster entry for
        // the same id would double the marker.
        if (id == *in.local_player_id) continue;
        const network::RemotePlayerReplica* player =
            in.roster->player(static_cast<std::uint8_t>(id));
        if (player == nullptr || player->dead) continue;
        const world::Vec3& p = player->position;
        const bool vip = player->mode_visibility_first;
        bool shown =
            player->team == local_team || in.all_players_shown || local_team_revealed || vip;
        // Radars are consulted only if no other rule shows the player, and the search stops at the
        // first station that detects them.
        for (std::size_t i = 0; !shown && i < radars.size(); ++i)
            shown = retail_radar_detects(radars[i].x, radars[i].y, radars[i].z, p.x, p.y, p.z);
        if (!shown) continue;
        const ui::ColorRgba8 color = team_color_of(in, player->team);
        const double rotation =
            minimap_marker_rotation_degrees(player->orientation.x, player->orientation.y);
        // A VIP gets no carried icon, so the pin rule below sees no objective either; being a VIP
        // already pins the marker.
        const std::string_view carried = vip ? std::string_view{} : carried_icon(*player);
        // The heart is what a zombie viewer sees for living players of another team who are not
        // zombies. In the resting part of the pulse the size is 0 and the plain player marker is
        // drawn instead.
        const bool beating = !vip && local_zombie && player->team != local_team &&
                             !world::is_zombie_class(player->class_id) && heartbeat > 0.0;
        // The same flags read from the other side: a team 2 player counts as revealed when team 3
        // has the map, and the reverse.
        const bool revealed_to_opponents = player->team == 2   ? in.team3_map_visible
                                           : player->team == 3 ? in.team2_map_visible
                                                               : false;
        const bool pinned =
            player_marker_pins_to_minimap_edge({vip, !carried.empty(), false, local_zombie,
                                                in.all_players_shown, revealed_to_opponents});
        if (vip) {
            state.marker("png/ui/map_vip_player_16.png", p.x, p.y, 16, rotation, color, pinned);
        } else if (beating) {
            state.marker("png/ui/heart_icon_256x256.png", p.x, p.y, heartbeat, 0, color, pinned);
        } else {
            state.marker("png/ui/map_player_16.png", p.x, p.y, 16, rotation, color, pinned);
        }
        // Always pinned, which matches the player's marker: carrying an objective pins that one
        // too, so the pair stays together at the edge.
        if (!carried.empty()) state.marker(carried, p.x, p.y, 16, 0, color, true);
    }
}

}  // namespace

MinimapZoneInput minimap_zone_input(const network::MinimapZonePacket& zone) {
    MinimapZoneInput input;
    // The values are matched to the volume's members by position, so their order has to follow the
    // struct: first corner, second corner, colour, team.
    input.volume = {double(zone.minimum[0]), double(zone.minimum[1]), double(zone.minimum[2]),
                    double(zone.maximum[0]), double(zone.maximum[1]), double(zone.maximum[2]),
                    zone.color[0],           zone.color[1],           zone.color[2],
                    zone.zone_byte_a};
    input.icon_kind = zone.zone_byte_b;
    input.icon_scale = zone.value;
    return input;
}

void apply_minimap_hud_state(GameHudModel& hud, const MinimapHudInputs& in) {
    // Both values are saved before the move, after which the model's minimap is unspecified until
    // set_minimap is called. Each way out of this function therefore has to hand the state back.
    const bool full_map_visible = hud.minimap.full_map_visible;
    const double zone_pulse_phase = hud.minimap.zone_pulse_phase;
    GameHudMinimapState state = std::move(hud.minimap);
    KeptMinimapState kept{state};
    state.texture.assign(in.texture);
    state.centre_x = 0.0;
    state.centre_y = 0.0;
    state.visible = false;
    state.full_map_visible = full_map_visible;
    state.zone_pulse_phase = zone_pulse_phase;
    const bool alive = hud.health > 0 && in.session_alive;
    // The cone is dropped when the player is dead or there is no map; otherwise the old one is
    // kept and overwritten below.
    if (!in.world_present || !in.overview_present || !alive) state.view_cone.reset();
    if (!in.world_present || !in.overview_present) {
        // Nothing has been written yet, so this empties both lists and the hidden map carries no
        // leftovers.
        kept.finish();
        hud.set_inside_zone_tint(std::nullopt);
        hud.set_minimap(std::move(state));
        return;
    }
    state.visible = in.live_match ? in.server_minimap_shown : true;
    state.centre_x = in.position.x;
    state.centre_y = in.position.y;
    const network::RemotePlayerReplica* local = nullptr;
    if (in.live_match && in.local_player_id && in.roster != nullptr)
        local = in.roster->player(*in.local_player_id);
    // Team 0 stands for no known local player: outside a live match, or when the roster has no
    // entry for the id. The team filters then let everything through.
    const std::uint8_t local_team = local != nullptr ? local->team : 0;
    // Has to come before the server zones, which set a tint only while there is none; last frame's
    // tint would otherwise stick.
    hud.set_inside_zone_tint(std::nullopt);
    append_server_zones(hud, kept, in, local_team);
    append_ugc_items(kept, in);
    if (alive) {
        const double rotation = minimap_marker_rotation_degrees(in.facing_x, in.facing_y);
        if (!state.view_cone) state.view_cone.emplace();
        KeptMinimapState::set_marker(*state.view_cone, "png/ui/map_view_cone.png", in.position.x,
                                     in.position.y, 51.2, rotation, in.local_team_color, false);
        const bool vip = local != nullptr && local->mode_visibility_first;
        // The own marker is brighter than the team's: the default (44, 117, 179) becomes (66, 175,
        // 255). It pins to the edge only for a VIP.
        kept.marker(vip ? "png/ui/map_vip_player_16.png" : "png/ui/map_player_16.png",
                    in.position.x, in.position.y, 16, rotation,
                    brightened_marker_color(in.local_team_color), vip);
    }
    append_entities(kept, in, local_team);
    append_billboards(kept, in);
    append_remote_players(kept, in, local_team, local);
    kept.finish();
    hud.set_minimap(std::move(state));
}

}  // namespace quarrion::frontend
