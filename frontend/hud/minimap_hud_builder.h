#pragma once
// Builds one frame's minimap from the world and the live session and hands it
// to the HUD model, with the inside-zone tint as a side effect. The frontend
// gathers the inputs; everything here is pure over them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/hud/objective_indicator.h"
#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::network {
struct MinimapZonePacket;
class Protocol168Roster;
struct InitialUgcItem;
struct MinimapBillboardPacket;
}  // namespace quarrion::network

namespace quarrion::world {
struct LocalEntity;
}

namespace quarrion::frontend {

class GameHudModel;

// One server zone, in the order of the live session's zone set.
struct MinimapZoneInput {
    ObjectiveZoneVolume volume;
    std::uint8_t icon_kind = 0;
    double icon_scale = 0.0;
};

// A MinimapZone packet's box (its first byte the team), icon kind and scale.
MinimapZoneInput minimap_zone_input(const network::MinimapZonePacket& zone);

struct MinimapHudInputs {
    std::string_view texture = "runtime/minimap";
    bool world_present = false;     // a world session exists
    bool overview_present = false;  // the overview image is not empty
    bool live_match = false;
    // InitialInfo flags of the server.
    bool server_minimap_shown = true;
    bool all_players_shown = false;
    bool height_indicators = false;
    // The local player.
    world::Vec3 position;
    double facing_x = 0.0;
    double facing_y = 0.0;
    bool crouched = false;
    bool session_alive = true;
    ui::ColorRgba8 local_team_color{44, 117, 179, 255};
    std::optional<std::uint8_t> local_player_id;
    const network::Protocol168Roster* roster = nullptr;
    // The colours of teams 2 and 3; other teams are grey.
    std::array<ui::ColorRgba8, 2> team_colors{{{44, 117, 179, 255}, {92, 174, 74, 255}}};
    std::span<const MinimapZoneInput> zones;
    bool ugc_editor = false;
    std::uint8_t ugc_mode = 0;
    std::span<const network::InitialUgcItem> ugc_items;
    std::span<const world::LocalEntity> entities;
    std::span<const network::MinimapBillboardPacket> billboards;  // ascending id
    bool team2_map_visible = false;
    bool team3_map_visible = false;
    double presentation_clock_ms = 0.0;
};

// Rebuilds the minimap state, sets the inside-zone tint and calls set_minimap
// once; the model's full-map flag and pulse phase carry over.
void apply_minimap_hud_state(GameHudModel& hud, const MinimapHudInputs& in);

}  // namespace quarrion::frontend
