#pragma once
// What the frontend keeps of the match it joins or plays: the request and the
// player name of the connection, the connection pump's loading and password
// memory, the watchdog counters, the map-change reconnect, the packet pump's
// server state and tables, the server's prefab builds and the senders'
// counters. One value, held by the frontend's implementation object; main thread only.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/hud/objective_indicator.h"
#include "frontend/match/live_match_limits.h"
#include "frontend/match/server_connect_request.h"
#include "network/cosmetic_appearances.h"
#include "network/protocol168/connection/session_progress.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/state_info.h"
#include "world/gameplay/class_selection.h"
#include "world/gameplay/local_entity.h"
#include "world/map/voxel_types.h"
#include "world/models/retail_presentation.h"
#include "world/motion/prefab_placement.h"

namespace quarrion::world {
class Kv6Model;
}

namespace quarrion::frontend {

// The team rule flag pairs of the state's team_flags: pair k holds bit k of
// teams 2 and 3.
namespace team_rule_flag {
inline constexpr std::size_t team_lock = 0;
inline constexpr std::size_t score_lock = 1;
inline constexpr std::size_t infinite_blocks = 2;
inline constexpr std::size_t map_visibility = 3;
inline constexpr std::size_t class_lock = 5;
}  // namespace team_rule_flag

// Texts the match says and tests compare.
namespace live_match_messages {
inline constexpr const char* catchup_overflow = "terrain catch-up exceeded its bounded queue";
inline constexpr const char* catchup_failed_key = "MAP_CATCHUP_FAILED";
inline constexpr const char* connection_failed_key = "SERVER_CONNECTION_FAILED";
inline constexpr const char* connection_lost = "Connection to server lost";
inline constexpr const char* server_stopped_answering = "The server stopped answering";
inline constexpr const char* identity_unavailable =
    "This server requires an online Tindervale identity.";
inline constexpr const char* connections_closing =
    "Previous connections are still closing. Please try again shortly.";
inline constexpr const char* maps_closing =
    "Previous maps are still closing. Go back and try again shortly.";
inline constexpr const char* map_changing = "Map changing - reconnecting to the official server";
inline constexpr const char* next_map_unavailable = "The next map did not become available";
inline constexpr const char* next_map_late =
    "The official server did not publish its next map in time";
inline constexpr const char* invalid_endpoint = "The server endpoint is invalid";
inline constexpr const char* packet_not_handled = "server packet is not handled yet: id ";
}  // namespace live_match_messages

// One authoritative position a player was last seen at.
struct KnownPosition {
    world::Vec3 position;
    bool valid = false;
};

// The tool a player last fought with in one life.
struct CombatTool {
    std::uint32_t life_serial = 0;
    std::uint8_t tool = 0;
    bool valid = false;
};

// A cell of the map in the wire's 16-bit coordinates.
using WireCell = std::array<std::int16_t, 3>;

// A UGC item the match keeps, as the map editor placed it.
struct LiveUgcItem {
    std::uint8_t kind = 0;  // the game mode it belongs to; 0: every mode
    WireCell cell{};
    std::uint8_t mode = 0;  // the item id
};

struct ExplodedCorpse {
    std::uint32_t life_serial = 0;
    bool set = false;
};

struct RecentFlarePlacement {
    WireCell cell{};
    std::chrono::steady_clock::time_point time{};
};

struct PendingToolChange {
    std::uint8_t tool = 0;
    std::int32_t sequence = 0;
};

// A server zone keyed by its corners: minimum x, y, z, then maximum x, y, z.
using MinimapZoneKey = std::array<std::int16_t, 6>;

// A server zone and the pop-in and pop-out of its indicator; the animation's
// state is the zone's fade state (2 once cleared, removed at 3).
struct LiveMinimapZone {
    network::MinimapZonePacket zone;
    ObjectiveZoneAnimation animation;
};

struct LiveMatchState {
    // The request and the connection's name.
    std::optional<ServerConnectRequest> active_request;
    std::string match_player_name;
    std::optional<std::chrono::steady_clock::time_point> join_ticket_time;

    // The connection pump.
    std::uint64_t map_generation = 0;
    bool loading_screen_pending = false;
    network::Protocol168LoadingProgress last_loading_flags{};
    bool initial_info_shown = false;
    bool password_prompt_open = false;
    bool password_prompt_rejected = false;
    bool password_prompt_typed = false;
    std::string password_in_use;
    std::string remembered_password;
    std::string remembered_password_for;
    std::string last_failure_text;
    // The join's silence: the connection's count of received packets and the
    // loading screen's step when either last moved, and when that was, while
    // the loading screen waits on the server (none: the clock starts at the
    // next tick).
    std::uint64_t join_packets_heard = 0;
    std::uint8_t join_phase_heard = 0;
    std::optional<std::chrono::steady_clock::time_point> join_heard_at;
    std::uint64_t match_tick_count = 0;
    // The watchdog tick after the last packet taken (0: none yet).
    std::uint64_t last_packet_tick = 0;
    bool map_ended = false;
    std::uint8_t ugc_role = 0;
    network::Protocol168InitialInfo live_initial_info;
    std::string live_map_name;
    std::vector<std::array<std::uint8_t, 4>> ground_color_table;

    // The map-change reconnect.
    std::uint64_t map_transition_attempts = 0;
    std::chrono::steady_clock::time_point map_transition_next_attempt{};
    std::chrono::steady_clock::time_point map_transition_deadline{};

    // The packet pump.
    bool local_player_spawned = false;
    bool ugc_entities_requested = false;
    std::uint8_t ugc_mode = 0;
    std::int32_t latest_world_update_stamp = 0;
    std::int32_t server_loop_estimate = 0;
    network::Protocol168Roster roster;
    network::Protocol168StateInfo state_info;
    std::array<KnownPosition, 128> last_known_positions{};
    std::array<CombatTool, 128> combat_tools{};

    // The server's prefab builds: the model last used and the staged build
    // that PrefabComplete commits.
    std::shared_ptr<const world::Kv6Model> live_prefab_model;
    std::string live_prefab_name;
    world::PrefabPlacementTransaction live_prefab_transaction;
    // The loaded map waits behind the loading screen for the player's start.
    bool world_map_waiting = false;

    // The senders.
    std::int32_t client_data_sequence = 0;
    std::optional<PendingToolChange> pending_tool_change;
    std::optional<std::uint8_t> last_sent_tool;

    // What the HUD, the overlays and the in-match menus read of the server's
    // packets: the minimap's billboards and zones, the scores (first entry
    // team 2) and the spectator lock. The team rule flags stay in the state's
    // team_flags, which the lock packets update.
    std::map<std::uint16_t, network::MinimapBillboardPacket> minimap_billboards;
    std::map<MinimapZoneKey, LiveMinimapZone> minimap_zones;
    std::array<std::int32_t, 128> player_scores{};
    std::array<bool, 128> player_score_known{};
    std::array<std::int32_t, 2> team_scores{};
    bool spectators_locked = false;
    // The server's minimap options from its InitialInfo.
    bool minimap_shown = true;
    bool minimap_all_players = false;
    bool minimap_height_indicators = false;

    // The packet pump's combat, tool, world-event and HUD handlers.
    network::CosmeticAppearances cosmetic_appearances;
    std::array<KnownPosition, 128> jetpack_corpse_positions{};
    std::array<std::int16_t, 128> kill_streaks{};
    std::array<ExplodedCorpse, 128> exploded_corpses{};
    std::vector<LiveUgcItem> ugc_items;
    std::set<std::uint64_t> ignored_entities;
    std::optional<network::UgcObjectivesPacket> ugc_objectives;
    std::vector<std::uint8_t> ugc_map_info;  // a PNG image, unchecked bytes
    std::string environment_name;
    std::uint64_t screenshot_view_index = 0;
    double screenshot_view_time = 0.0;
    bool poi_focus_active = false;
    world::Vec3 poi_focus_point;
    bool forced_scoreboard = false;
    std::optional<std::uint8_t> forced_team;
    bool hit_confirmed = false;
    bool server_music_seen = false;
    world::JetpackDeathPresentation jetpack_deaths;
    world::LauncherMuzzleTracker launcher_muzzles;

    // The weapon actions' own state: the line start, the prefab turn, the
    // picked colour and the flares awaiting their echo.
    std::optional<WireCell> block_line_start;
    std::uint8_t prefab_quarter_turns = 0;
    std::optional<std::uint32_t> picked_block_color;  // 0xRRGGBB
    std::vector<RecentFlarePlacement> recent_flare_placements;
};

}  // namespace quarrion::frontend
