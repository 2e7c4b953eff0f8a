#pragma once
// Dimensions, health and colour rules of the voxel map, in one place.
#include <cstddef>
#include <cstdint>

namespace quarrion::world::vxl_map_limits {

inline constexpr std::uint32_t width = 512;           // x
inline constexpr std::uint32_t length = 512;          // y
inline constexpr std::uint32_t depth = 240;           // z; 0 is the top
inline constexpr std::uint32_t bottom_z = depth - 1;  // indestructible row
inline constexpr std::uint32_t deepest_editable_z = depth - 2;
inline constexpr std::size_t column_count = std::size_t{width} * length;
inline constexpr std::uint32_t column_words = 4;  // 240 bits in 4 x uint64

// Chunk cells counted for the occupied-chunk figure: 16 x 16 x 16 cells.
inline constexpr std::uint32_t count_chunk_edge = 16;
inline constexpr std::uint32_t count_chunks_x = width / count_chunk_edge;
inline constexpr std::uint32_t count_chunks_y = length / count_chunk_edge;
inline constexpr std::uint32_t count_chunks_z = depth / count_chunk_edge;

// Standard block health is this many times the health multiplier; the uniform
// user-block rule gives user blocks the same.
inline constexpr float standard_block_health = 5.0f;

// A damaged block shows its undamaged colour scaled by
// minimum + (1 - minimum) * remaining / full health, per colour channel.
inline constexpr float damaged_minimum_brightness = 0.4f;

// Colour of implicit ground (solid cells a VXL column leaves uncoloured) while
// no ground colour table is installed: 0xAARRGGBB.
inline constexpr std::uint32_t implicit_ground_color = 0xFF674028u;
// Fourth byte of the ground colour table's entries.
inline constexpr std::uint32_t ground_table_shade = 0xFFu;
// Implicit ground from the table is brightened by a hashed 0..this per channel.
inline constexpr std::uint32_t ground_brightening_max = 3;

}  // namespace quarrion::world::vxl_map_limits
