/*
 * Decides which cells a block may go in and why a cell is refused. The aim ray gives a hit cell,
 * resolve_block_target steps to the neighbour the hit face points at, and refuse_cell judges that
 * neighbour. evaluate_block_line_ghost takes the resulting target and puts the cells of a line
 * through the same refuse_cell, so a single block and a line follow one set of rules. The body
 * overlap test and the lookups from enum to text stand apart and keep no state.
 */
#include "world/motion/block_placement.h"

#include <cmath>

#include "world/map/map_bounds.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Half extents of the body box around the head position. z grows downwards, so "above" is
// subtracted from z and "below" is added.
constexpr double body_half_width = 0.45;
constexpr double body_above_head = 0.6;
constexpr double body_below_head = 2.25;

// Why a cell cannot take a block, or none.
BlockPlaceHint refuse_cell(const VxlMap& map, std::int64_t x, std::int64_t y, std::int64_t z,
                           const BlockCellOccupied& occupied, std::int32_t z_limit) {
    // This test must come first: the casts to unsigned below are only meaningful for coordinates
    // inside the map.
    if (!inside_map(x, y, z)) return BlockPlaceHint::outside_map;
    // The limit row itself is still allowed; only rows with a larger z are refused.
    if (z > z_limit) return BlockPlaceHint::too_deep;
    if (map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                  static_cast<std::uint32_t>(z)))
        return BlockPlaceHint::cell_filled;
    // Asked last, so the callback sees only cells that are inside the map, within the depth limit
    // and empty.
    if (occupied && occupied(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(z)))
        return BlockPlaceHint::occupied;
    return BlockPlaceHint::none;
}

}  // namespace

BlockTarget resolve_block_target(const VxlMap& map, const Vec3& eye, const Vec3& direction,
                                 double reach, const BlockCellOccupied& occupied,
                                 std::int32_t z_limit) {
    BlockTarget target;
    // Both early returns hand back the default target, whose hint is no_surface and whose has_cell
    // is false.
    if (!std::isfinite(reach) || reach <= 0.0) return target;
    const auto hit = trace_first_solid(
        map, {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)},
        {static_cast<float>(direction.x), static_cast<float>(direction.y),
         static_cast<float>(direction.z)},
        static_cast<float>(reach));
    if (!hit) return target;
    // The face normal leads from the solid cell to the open one beside it: a hit on cell (10, 20,
    // 30) with normal (0, 0, -1) gives (10, 20, 29), the cell on top. The sum is made in 64 bits
    // so that it cannot wrap before the map test.
    const std::int64_t x = std::int64_t{hit->cell[0]} + hit->normal[0];
    const std::int64_t y = std::int64_t{hit->cell[1]} + hit->normal[1];
    const std::int64_t z = std::int64_t{hit->cell[2]} + hit->normal[2];
    // Map cells and their neighbours fit 16 bits; the reported cell may lie one
    // step outside the map.
    target.x = static_cast<std::int16_t>(x);
    target.y = static_cast<std::int16_t>(y);
    target.z = static_cast<std::int16_t>(z);
    target.hint = refuse_cell(map, x, y, z, occupied, z_limit);
    target.has_cell = target.hint == BlockPlaceHint::none;
    return target;
}

BlockLineGhost evaluate_block_line_ghost(const VxlMap& map, const BlockTarget& target,
                                         std::span<const VoxelCell> cells, std::uint32_t budget,
                                         bool unlimited, bool capacity_ok,
                                         const BlockCellOccupied& occupied, std::int32_t z_limit) {
    BlockLineGhost ghost;
    if (!target.has_cell) {
        // A target without a cell passes its own reason on; none would read as placeable, so it
        // becomes no_surface.
        ghost.hint = target.hint == BlockPlaceHint::none ? BlockPlaceHint::no_surface : target.hint;
        return ghost;
    }
    if (!capacity_ok) {
        ghost.hint = BlockPlaceHint::no_capacity;
        return ghost;
    }
    // Refused cells are dropped without failing the line. The first reason is kept and shown only
    // when no cell is left: of five cells with two filled, three remain and the hint does not
    // mention the filled ones.
    BlockPlaceHint first_refusal = BlockPlaceHint::none;
    for (const VoxelCell& c : cells) {
        const BlockPlaceHint why = refuse_cell(map, c.x, c.y, c.z, occupied, z_limit);
        if (why == BlockPlaceHint::none) {
            ghost.cells.push_back(c);
        } else if (first_refusal == BlockPlaceHint::none) {
            first_refusal = why;
        }
    }
    if (ghost.cells.empty()) {
        ghost.hint =
            first_refusal == BlockPlaceHint::none ? BlockPlaceHint::no_surface : first_refusal;
        return ghost;
    }
    ghost.placeable = true;
    // The price is the number of cells that passed, not the length of the line. An unaffordable
    // line stays placeable and keeps its cells, so callers must check both flags.
    ghost.affordable = unlimited || ghost.cells.size() <= budget;
    ghost.hint = ghost.affordable ? BlockPlaceHint::none : BlockPlaceHint::not_enough_blocks;
    return ghost;
}

bool block_cell_overlaps_body(std::int32_t x, std::int32_t y, std::int32_t z,
                              const Vec3& position) {
    const double lo[3] = {position.x - body_half_width, position.y - body_half_width,
                          position.z - body_above_head};
    const double hi[3] = {position.x + body_half_width, position.y + body_half_width,
                          position.z + body_below_head};
    const double cell[3] = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
    // Strict comparisons on all three axes, so a cell that merely touches the box does not
    // overlap. With position.z at 20 the box spans 19.4 to 22.25, and rows 19 to 22 overlap while
    // 18 and 23 do not.
    for (int a = 0; a < 3; ++a)
        if (!(cell[a] < hi[a] && cell[a] + 1.0 > lo[a])) return false;
    return true;
}

bool block_cell_overlaps_body(const VoxelCell& cell, const Vec3& position) {
    return block_cell_overlaps_body(static_cast<std::int32_t>(cell.x),
                                    static_cast<std::int32_t>(cell.y),
                                    static_cast<std::int32_t>(cell.z), position);
}

std::string_view block_place_hint_key(BlockPlaceHint hint) {
    switch (hint) {
        case BlockPlaceHint::none:
            return {};
        case BlockPlaceHint::no_surface:
            return "BLOCK_PLACE_OUT_OF_REACH";
        case BlockPlaceHint::outside_map:
            return "BLOCK_PLACE_OUTSIDE_MAP";
        case BlockPlaceHint::too_deep:
            return "BLOCK_PLACE_TOO_DEEP";
        case BlockPlaceHint::occupied:
            return "BLOCK_PLACE_OCCUPIED";
        case BlockPlaceHint::cell_filled:
            return "BLOCK_PLACE_CELL_FILLED";
        case BlockPlaceHint::not_enough_blocks:
            return "BLOCK_PLACE_NOT_ENOUGH_BLOCKS";
        case BlockPlaceHint::no_capacity:
            return "BLOCK_PLACE_UGC_CAPACITY";
    }
    // Reached only by a value outside the enumerators, which gets the same empty text as none.
    return {};
}

std::string_view placement_sound_stem(PlacementFeedbackKind kind) {
    switch (kind) {
        case PlacementFeedbackKind::block:
            return "build";
        case PlacementFeedbackKind::prefab:
            return "prefabbuild";
        case PlacementFeedbackKind::game_data:
            return "ugc_place";
    }
    return {};
}

}  // namespace quarrion::world
