#pragma once
// Where the tutorial and sandbox start put the player: a standable position
// near a requested map column.
#include <cstdint>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

struct MapSpawn {
    Vec3 position;          // column centre; surface z minus the standing contact offset
    Vec3 facing{-1, 0, 0};  // callers overwrite it to face something
    bool found = false;     // false: no standable column within 64 rings
};

// Searches rings 0..64 around (x, y), candidates clamped to columns 2..510:
// first for dry ground (surface 2..237), then also the water level (up to
// 239), each with headroom and footing for a standing player. A miss gives
// (x + 0.5, y + 0.5, 0) with `found` false.
MapSpawn resolve_map_spawn(const VxlMap& map, std::uint32_t x, std::uint32_t y);

}  // namespace quarrion::world
