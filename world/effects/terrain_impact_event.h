#pragma once
#include <array>
#include <cstdint>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// Impact kind codes that the effects tell apart.
namespace terrain_impact_kind {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t bullet = 1;
inline constexpr std::uint8_t explosion = 2;
inline constexpr std::uint8_t corpse = 3;
inline constexpr std::uint8_t grave = 4;
}  // namespace terrain_impact_kind

// One impact on the terrain, handed from the terrain replica (or the debug lab)
// to the effects and sounds on the main thread. A plain value.
struct TerrainImpactEvent {
    std::uint8_t kind = 0;  // terrain_impact_kind code, or another code of the replica
    VoxelCell cell;
    VxlColor color;
    std::array<std::int32_t, 3> normal{};   // one of the six unit axis vectors
    bool destroyed = false;                 // the impact removed blocks
    float scale = 1.0f;                     // size factor of the effect
    std::uint8_t tool = 0;                  // weapon catalogue id, 0 for none
    std::array<float, 3> exact_position{};  // read only when has_exact_position
    bool has_exact_position = false;

    friend bool operator==(const TerrainImpactEvent&, const TerrainImpactEvent&) = default;
};

}  // namespace quarrion::world
