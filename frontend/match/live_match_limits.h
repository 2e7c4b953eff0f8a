#pragma once
// Limits and tunables of the live match: the frontend's queues and budgets
// while it joins and plays, and the ranges of the server's values it accepts.
#include <cstddef>
#include <cstdint>

namespace quarrion::frontend {

namespace live_match_limits {
// The terrain packets that wait for the map while it loads, in count and in
// bytes: a packet may be up to 1 MiB, so the count alone would let a server
// make the client hold 16 GiB.
inline constexpr std::size_t terrain_catchup_capacity = 16'384;
inline constexpr std::size_t terrain_catchup_max_bytes = 32 * 1024 * 1024;
inline constexpr std::size_t packets_before_session = 128;
inline constexpr std::size_t min_packets_per_tick = 16;
inline constexpr std::uint64_t catchup_packets_per_tick = 128;
inline constexpr std::uint64_t catchup_compact_index = 4'095;
inline constexpr std::uint64_t remesh_chunks_per_tick = 24;
inline constexpr std::uint32_t chunks_per_side = 32;
inline constexpr std::uint32_t chunk_size = 16;
inline constexpr std::int64_t remesh_budget_ns = 2'000'000;
inline constexpr std::int64_t remesh_budget_intermediate_ns = 1'000'000;
inline constexpr std::int64_t remesh_initial_estimate_ns = 1'500'000;
// The re-mesher's cost of a chunk it has meshed before: its last vertex count
// plus this many for the columns every chunk scans, at the learned rate.
inline constexpr std::uint32_t remesh_base_vertices = 1'024;
// A chunk starts only when this many times its predicted cost fits the slice.
inline constexpr std::int64_t remesh_slice_margin = 2;
// A tick's re-meshing ends this long after the tick began, so that the world
// step and the frame after it still fit the tick; a tick whose packets took
// the heavy share meshes only what still fits. After this many ticks in a row
// that fitted no chunk, the next takes its whole re-mesh budget.
inline constexpr std::int64_t remesh_tick_end_ns = 2'500'000;
inline constexpr std::uint32_t max_remesh_deferred_ticks = 3;
// The re-mesh scratch keeps the storage of chunks up to this size; a larger
// chunk's lists are freed once it is uploaded.
inline constexpr std::size_t remesh_scratch_kept_bytes = 4 * 1024 * 1024;
// Time a tick gives a Damage's collapse to take its fallen cells out of the map.
inline constexpr std::int64_t collapse_budget_ns = 3'000'000;
// The trace budget of each step of a CreatePlayer: its decoding, its roster
// update and its sounds.
inline constexpr std::int64_t create_player_step_budget_us = 1'000;
inline constexpr std::uint32_t identity_timeout_ms = 30'000;
inline constexpr std::uint32_t connect_timeout_ms = 5'000;
// A join on the loading screen that has heard nothing from its server for this
// long ends there, saying that the server stopped answering: as long as the
// silent-server watchdog gives a server that never sent a packet, and inside
// the handshake's own limit, so the player is told before the screen gives up.
inline constexpr std::uint32_t join_silence_limit_ms = 20'000;
inline constexpr std::uintmax_t diagnostics_log_max_bytes = 0x3FFFF;
inline constexpr std::size_t diagnostics_error_max_bytes = 1'024;
inline constexpr std::int32_t clock_sync_max_server_loop = 0x7FFFFDA7;
inline constexpr std::int32_t clock_sync_tolerance_loops = 10;
inline constexpr std::uint8_t max_team = 3;
inline constexpr std::uint8_t max_class_id = 17;
inline constexpr std::uint8_t playing_team = 2;
inline constexpr std::uint8_t default_class = 1;
inline constexpr std::size_t ignored_entities_capacity = 65'536;
inline constexpr std::size_t minimap_billboards_capacity = 128;
inline constexpr std::size_t minimap_zones_capacity = 64;
inline constexpr std::size_t hitscan_contacts_capacity = 128;
inline constexpr std::size_t ugc_items_capacity = 65'536;
inline constexpr std::size_t recent_flares_capacity = 16;
// Ticks a sticky charge the server removed waits before it blows up: the
// server's CreateEntity of the charge stuck in its place comes in this time.
inline constexpr std::int32_t sticky_blast_delay_ticks = 3;
inline constexpr std::uint32_t default_block_color = 0x6E6E6E;
}  // namespace live_match_limits

}  // namespace quarrion::frontend
