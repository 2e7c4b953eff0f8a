#pragma once
// The records the terrain effects exchange with their callers: impacts and how
// their sounds are handled, terrain sound events, and the particle stride of a
// falling body. Plain values, made and read on the main thread.
#include <array>
#include <cstddef>
#include <cstdint>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// Impact kind codes (the kind byte of a TerrainImpactEvent).
namespace terrain_impact_kind {
inline constexpr std::uint8_t bullet = 0;
inline constexpr std::uint8_t melee = 1;
inline constexpr std::uint8_t explosion = 2;
inline constexpr std::uint8_t corpse_explosion = 3;
inline constexpr std::uint8_t grave_explosion = 4;
inline constexpr std::uint8_t fire_explosion = 5;
inline constexpr std::uint8_t chemical_explosion = 6;
inline constexpr std::uint8_t drill = 7;
inline constexpr std::uint8_t snow = 8;
inline constexpr std::uint8_t block_break = 9;
inline constexpr std::uint8_t tinted_block_break = 10;
}  // namespace terrain_impact_kind

// One impact on the terrain, handed from the terrain replica, the hitscan
// replay or the frontend's descriptors to the terrain effects.
struct TerrainImpactEvent {
    std::uint8_t kind = 0;                              // terrain_impact_kind code
    VoxelCell cell;                                     // x, y 0..511, z 0..239
    VxlColor color;                                     // colour of the hit block
    std::array<std::int32_t, 3> face_normal{0, 0, -1};  // outward normal of the hit face
    bool destroyed = false;                             // the impact removed the block
    float radius = 1.0f;              // explosion radius, 1 or 2 for ordinary hits (map units)
    std::uint8_t tool = 0;            // weapon catalogue id, 0 for none
    std::array<float, 3> position{};  // exact impact point, read only when has_position
    bool has_position = false;
    std::array<float, 3> velocity{};  // the projectile's at the impact, read only when has_position

    friend bool operator==(const TerrainImpactEvent&, const TerrainImpactEvent&) = default;
};

// Who plays the sound of an impact.
enum class TerrainImpactSoundPolicy : std::uint8_t {
    queue,           // the impact queues its sound events
    secondary_only,  // only the block_break event of a destroying bullet
    none,            // the caller has already played a sound
};

enum class TerrainSoundKind : std::uint8_t {
    bullet_impact,
    melee_hit,
    drill,
    snow,
    block_impact,  // a falling body lands
    explosion,
    corpse_explosion,
    fire_explosion,
    block_split,  // a body breaks loose
    block_break,  // a bullet destroyed a block
};

struct TerrainSoundEvent {
    TerrainSoundKind kind = TerrainSoundKind::bullet_impact;
    std::array<float, 3> position{};
    float gain = 1.0f;              // 1.0 for impacts, 0.75 for falling bodies
    std::uint8_t variant = 0;       // hash bits to pick a numbered variant or a pitch
    std::uint8_t tool = 0;          // the impact's tool, 0 for falling bodies
    std::uint16_t voxel_count = 0;  // voxels of a falling body (capped), 0 for impacts

    friend bool operator==(const TerrainSoundEvent&, const TerrainSoundEvent&) = default;
};

// Every how many voxels of a falling body one chip or particle burst is made:
// 5 for small bodies, one more per 800 voxels.
std::size_t falling_blocks_particle_mod(std::size_t voxel_count);

}  // namespace quarrion::world
