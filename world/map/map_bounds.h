#pragma once
// Whether a signed cell position lies on the map, shared by the world
// library's sources that walk cells past the map's edges.
#include <cstdint>

#include "world/map/vxl_map_limits.h"

namespace quarrion::world {

inline bool inside_map(std::int64_t x, std::int64_t y, std::int64_t z) {
    return x >= 0 && y >= 0 && z >= 0 && x < vxl_map_limits::width && y < vxl_map_limits::length &&
           z < vxl_map_limits::depth;
}

}  // namespace quarrion::world
