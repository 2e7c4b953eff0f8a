#pragma once
#include <cstddef>
#include <cstdint>

// Limits and tunables of the protocol 168 client, in one place. Wire limits
// come from the protocol; queue limits bound what a fast server can make the
// client hold while the main thread lags.
namespace quarrion::network::protocol168_limits {

// Connection (network thread and its queues).
inline constexpr std::size_t max_inbound_packets = 16'384;
inline constexpr std::size_t max_inbound_bytes = 16 * 1024 * 1024;
inline constexpr std::size_t max_outbound_packets = 256;
inline constexpr std::size_t max_outbound_batch = 32;
inline constexpr std::uint32_t handshake_service_wait_ms = 10;
inline constexpr std::uint32_t live_idle_service_wait_ms = 2;
inline constexpr std::uint32_t connect_data = 168;
inline constexpr std::uint32_t connect_timeout_reason = 11;
inline constexpr std::size_t enet_channel_count = 1;

// Datagram framing.
inline constexpr std::size_t max_decoded_packet_bytes = 1'048'576;

// Handshake session.
inline constexpr std::size_t max_player_name_bytes = 31;
inline constexpr std::uint8_t max_team = 3;
inline constexpr std::uint8_t max_class_id = 17;
inline constexpr std::size_t max_session_ticket_bytes = 2'048;
inline constexpr std::size_t max_password_bytes = 64;
inline constexpr std::size_t max_deferred_packets = 64;
inline constexpr std::size_t max_deferred_bytes = 1'048'576;
inline constexpr std::uint64_t malformed_packets_before_failure = 2;
inline constexpr std::uint8_t hello_capability_version = 2;

// Map transfer.
inline constexpr std::size_t map_side = 512;
inline constexpr std::size_t map_columns = map_side * map_side;
inline constexpr std::size_t max_compressed_map_bytes = 67'108'864;
inline constexpr std::size_t max_inflated_map_bytes = 67'108'864;
inline constexpr std::size_t max_local_stock_map_bytes = 67'108'864;
inline constexpr std::size_t max_stock_map_name_bytes = 64;
inline constexpr std::size_t inflate_reserve_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_deflate_ratio = 1'032;  // output bytes per input byte
inline constexpr std::size_t inflate_step_bytes = 64 * 1024;
inline constexpr std::size_t max_map_sync_chunk_bytes = 1'024;
inline constexpr std::uint8_t min_stock_map_deepest_span_byte = 239;

// Roster and players.
inline constexpr std::size_t max_players = 128;
inline constexpr std::size_t max_create_player_loadout = 65;
inline constexpr std::size_t max_create_player_prefabs = 16;
inline constexpr std::size_t max_create_player_prefab_bytes = 127;
// A remote player without a new sample for this long stops being dead
// reckoned and holds its last position, so a silent peer never drifts away.
inline constexpr double remote_motion_extrapolation_limit_seconds = 1.0;

// Terrain: cells a collapse after one Damage may visit before it gives up.
inline constexpr std::uint64_t collapse_search_limit = 10'000'000;

// WorldUpdate.
inline constexpr std::size_t world_player_row_bytes = 56;
inline constexpr std::size_t max_world_entity_rows = 4'096;
inline constexpr std::size_t max_world_turret_rows = 1'024;
inline constexpr std::size_t max_world_entity_properties = 64;

}  // namespace quarrion::network::protocol168_limits
