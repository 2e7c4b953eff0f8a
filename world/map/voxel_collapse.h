#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// After the removed cells went, finds the groups of solid voxels next to them
// that are no longer 6-connected to the bottom row (z 239), takes those voxels
// out of the map (clear_voxel) and returns each group with its cells and
// colours, in the order the groups were found (neighbours of the removed cells
// in list order: -x, +x, -y, +y, -z, +z).
//
// `limit` bounds the number of cells visited by the whole call. A search that
// reaches the limit treats its group as supported, as is every group found
// after it, so a huge connected world costs at most `limit` steps.
std::vector<std::vector<FallingVoxel>> collapse_unsupported_components(
    VxlMap& map, std::span<const VoxelCell> removed, std::uint64_t limit);

}  // namespace quarrion::world
