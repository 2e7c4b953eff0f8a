#pragma once
// The aimed block cell and the ghost cells of a block, block line or flare
// placement, as the overlay draws, the HUD and the live action sender ask
// for them; and the bodies that occupy cells. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "world/map/voxel_types.h"
#include "world/motion/block_placement.h"

namespace quarrion::frontend {

inline constexpr std::size_t block_line_cell_limit = 65;
inline constexpr std::uint32_t flare_block_cost = 10;

struct PlacementContext {
    const world::VxlMap* map = nullptr;
    world::Vec3 eye;        // the local player's position
    world::Vec3 direction;  // its forward vector
    bool short_reach = false;
    bool live_match = false;
    std::uint8_t lowest_row_offset = 0;  // of the live match
    std::uint32_t blocks_remaining = 0;
    bool unlimited_blocks = false;
    bool capacity = true;
    world::BlockCellOccupied occupied;
    // The start of a block-line drag in progress.
    std::optional<std::array<std::int16_t, 3>> drag_start;
};

// A cell is occupied by the local player (while alive and not in the death
// camera) or by a living remote player of team 2 or 3.
world::BlockCellOccupied occupied_by_players(std::optional<world::Vec3> local_body,
                                             std::span<const world::Vec3> remote_bodies);

// False only in a live map-editing match whose map holds more than 2,799,999
// counted voxels while its second counter is 3200 or more.
bool placement_capacity(bool live_map_editing, std::uint64_t counted_voxels,
                        std::uint64_t second_counter);

world::BlockTarget current_block_target(const PlacementContext& context);
world::BlockLineGhost current_block_ghost(const PlacementContext& context,
                                          const world::BlockTarget& target);
world::BlockLineGhost current_flare_ghost(const PlacementContext& context,
                                          const world::BlockTarget& target);

}  // namespace quarrion::frontend
