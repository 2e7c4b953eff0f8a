#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

struct VoxelRayHit {
    std::array<std::uint32_t, 3> cell{};   // the solid cell
    std::array<std::int32_t, 3> normal{};  // outward normal of the face the ray entered
    std::array<float, 3> point{};          // where the ray entered the cell
    float distance = 0.0f;                 // along the ray, in cells
};

// The first solid cell along the ray within max_distance. The direction need
// not be normalised. The origin's own cell is never reported, so a ray from
// inside a block finds the next one. Empty when an input is not finite, the
// distance is 0 or less, the direction's length is 1e-7 or less, or nothing
// solid lies within reach, and when the origin lies off the map's sides (x or
// y outside 0..511) or below its bottom (z 240 or more): such a ray never
// enters the map. A ray from above the top (z below 0) enters it only going
// down (+z).
std::optional<VoxelRayHit> trace_first_solid(const VxlMap& map, std::array<float, 3> origin,
                                             std::array<float, 3> direction, float max_distance);

// The first solid cell a segment of `length` times the direction reaches, by a
// grid walk in doubles: the session's aim. Ties between axes go to x, then y.
// The origin's cell is never tested; cells above the top (z below 0) are
// passed through going down and end the walk going up. Empty for a negative
// or non-finite length and for a walk that leaves the map's sides or bottom.
// `point` and `distance` give where the walk entered the hit cell.
std::optional<VoxelRayHit> raycast_voxels(const VxlMap& map, Vec3 origin, Vec3 direction,
                                          double length);

}  // namespace quarrion::world
