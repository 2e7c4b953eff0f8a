#pragma once
// The terrain chunk grid and the reach of a changed column.
#include <cstdint>

namespace quarrion::world::world_grid {

inline constexpr std::uint32_t map_columns_per_axis = 512;
inline constexpr std::uint32_t chunk_columns = 16;
inline constexpr std::uint32_t chunks_per_axis = map_columns_per_axis / chunk_columns;

// Columns dirtied with a changed column: its neighbours along -x, +x and -y,
// and the ten along +y (the terrain replica's reach).
inline constexpr std::uint32_t dirty_reach_neg_x = 1;
inline constexpr std::uint32_t dirty_reach_pos_x = 1;
inline constexpr std::uint32_t dirty_reach_neg_y = 1;
inline constexpr std::uint32_t dirty_reach_pos_y = 10;

}  // namespace quarrion::world::world_grid
