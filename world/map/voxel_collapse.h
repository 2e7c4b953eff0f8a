#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "world/map/voxel_types.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::world {

class VxlMap;

// The solid cells of a whole map, its 240-bit column masks (8 MiB), copied so
// that a worker thread can search them while the map's owner edits the map.
// Empty (all air) until the first copy.
class SolidMaskSnapshot {
public:
    // Copies the map's masks into this snapshot's storage, reused from the
    // last copy.
    void copy_from(const VxlMap& map);
    // Allocates and touches the storage of a whole map, all air, so that the
    // first copy_from writes into pages that are there already.
    void reserve();

    bool solid(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
        if (columns_.empty() || x >= vxl_map_limits::width || y >= vxl_map_limits::length ||
            z >= vxl_map_limits::depth)
            return false;
        return (columns_[std::size_t{y} * vxl_map_limits::width + x][z >> 6] >> (z & 63)) & 1u;
    }

private:
    std::vector<std::array<std::uint64_t, 4>> columns_;
};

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

// The cells of each group that collapse_unsupported_components would take out
// of the map, found without editing it: the same groups in the same order,
// each with its cells in the same order. A group that falls is a whole
// connected component, so the groups taken out before it never change what a
// later search meets.
using CollapseGroups = std::vector<std::vector<VoxelCell>>;

// The working storage of a search, kept by a caller that searches often so
// that a small search allocates nothing: the table of visited cells (kept at
// its smallest size between searches), the cells still to visit and the
// group being gathered.
struct CollapseSearchStorage {
    std::vector<std::uint32_t> visited_keys;
    std::vector<std::uint32_t> visited_owners;
    std::vector<VoxelCell> stack;
    std::vector<VoxelCell> component;
};

// Gives up, with no value, once `give_up_after` cells were visited and the
// search still could not tell; a `limit` no larger than `give_up_after` never
// gives up.
std::optional<CollapseGroups> find_unsupported_components(const VxlMap& map,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          std::uint64_t give_up_after);
// The same with the caller's storage.
std::optional<CollapseGroups> find_unsupported_components(const VxlMap& map,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          std::uint64_t give_up_after,
                                                          CollapseSearchStorage& storage);
// The same over a copy of the map's solid cells, for a worker thread; it gives
// up only once `cancelled` is set (looked at every few thousand cells).
std::optional<CollapseGroups> find_unsupported_components(const SolidMaskSnapshot& solid,
                                                          std::span<const VoxelCell> removed,
                                                          std::uint64_t limit,
                                                          const std::atomic<bool>& cancelled);

// Takes the cells out of the map in order and appends each, with the colour it
// had, to `out`: what collapse_unsupported_components does with each group it
// finds.
void take_out_cells(VxlMap& map, std::span<const VoxelCell> cells, std::vector<FallingVoxel>& out);

}  // namespace quarrion::world
