#pragma once
// Where a player's block goes: the aimed cell, the ghost of a block line and
// the rules that refuse a cell.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

enum class BlockPlaceHint : std::uint8_t {
    none,        // placeable
    no_surface,  // nothing solid within reach
    outside_map,
    too_deep,     // below the deepest row blocks may go
    occupied,     // a player's body is in the cell
    cell_filled,  // the cell is already solid
    not_enough_blocks,
    no_capacity,  // the map cannot take more blocks
};

struct BlockTarget {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    bool has_cell = false;  // a cell was found that a block may take
    BlockPlaceHint hint = BlockPlaceHint::no_surface;
};

struct BlockLineGhost {
    std::vector<VoxelCell> cells;  // the cells that would be filled, in line order
    bool placeable = false;
    bool affordable = false;
    BlockPlaceHint hint = BlockPlaceHint::none;
};

// Asked for candidate cells; true when a body stands in the cell. An empty
// function occupies nothing.
using BlockCellOccupied = std::function<bool(std::int32_t x, std::int32_t y, std::int32_t z)>;

// The empty cell against the face the player aims at within `reach`; cells
// deeper than `z_limit`, outside the map or occupied are refused (the cell is
// still reported, with the flag clear and the reason as the hint).
BlockTarget resolve_block_target(const VxlMap& map, const Vec3& eye, const Vec3& direction,
                                 double reach, const BlockCellOccupied& occupied,
                                 std::int32_t z_limit);

// Which of a line's cells can take a block, and whether the player can pay for
// them (`budget` blocks, ignored when `unlimited`). A false `capacity_ok`
// refuses the whole line.
BlockLineGhost evaluate_block_line_ghost(const VxlMap& map, const BlockTarget& target,
                                         std::span<const VoxelCell> cells, std::uint32_t budget,
                                         bool unlimited, bool capacity_ok,
                                         const BlockCellOccupied& occupied, std::int32_t z_limit);

// Whether a block cell overlaps a standing player's body box at `position`
// (head): x and y within 0.45, z from 0.6 above to 2.25 below the position.
bool block_cell_overlaps_body(const VoxelCell& cell, const Vec3& position);
bool block_cell_overlaps_body(std::int32_t x, std::int32_t y, std::int32_t z, const Vec3& position);

// The localisation key of a hint; empty for `none`.
std::string_view block_place_hint_key(BlockPlaceHint hint);

enum class PlacementFeedbackKind : std::uint8_t { block, prefab, game_data };
// "build", "prefabbuild", "ugc_place"; empty for any other kind.
std::string_view placement_sound_stem(PlacementFeedbackKind kind);

}  // namespace quarrion::world
