/*
 * Answers which cell the player aims at and which cells a placement there would cover, both from
 * one PlacementContext. The target is resolved first and passed to a ghost query, which gathers
 * candidate cells and has them evaluated against the budget for that kind of placement. Both steps
 * use the same height limit and occupancy test, so they judge a cell by the same inputs. Without a
 * map each gives a default result.
 */
#include "frontend/presentation/view_model/placement_queries.h"

#include <cmath>
#include <vector>

#include "network/protocol168/packets/terrain.h"

namespace quarrion::frontend {
namespace {

// The offset counts only in a live match: an offset of 2 gives 239 there, and 238 elsewhere.
std::int32_t z_limit(const PlacementContext& c) {
    return c.live_match ? 237 + c.lowest_row_offset : 238;
}

world::BlockLineGhost evaluate(const PlacementContext& c, const world::BlockTarget& target,
                               const std::vector<world::VoxelCell>& cells, std::uint32_t budget) {
    if (!c.map) return {};
    return world::evaluate_block_line_ghost(*c.map, target, cells, budget, c.unlimited_blocks,
                                            c.capacity, c.occupied, z_limit(c));
}

}  // namespace

world::BlockCellOccupied occupied_by_players(std::optional<world::Vec3> local_body,
                                             std::span<const world::Vec3> remote_bodies) {
    std::vector<world::Vec3> bodies(remote_bodies.begin(), remote_bodies.end());
    if (local_body) bodies.push_back(*local_body);
    // The returned test owns its copy of the bodies, so it outlives the caller's span but does not
    // follow later movement; build a new one when players move.
    return [bodies = std::move(bodies)](std::int32_t x, std::int32_t y, std::int32_t z) {
        for (const world::Vec3& body : bodies)
            if (world::block_cell_overlaps_body(x, y, z, body)) return true;
        return false;
    };
}

bool placement_capacity(bool live_map_editing, std::uint64_t counted_voxels,
                        std::uint64_t second_counter) {
    if (!live_map_editing || counted_voxels <= 2'799'999) return true;
    return second_counter < 3200;
}

world::BlockTarget current_block_target(const PlacementContext& c) {
    if (!c.map) return {};
    world::Vec3 direction = c.direction;
    const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                    direction.z * direction.z);
    // A near-zero direction is passed on unscaled, since dividing by its length could give NaN or
    // huge values.
    if (length > 1e-9)
        direction = {direction.x / length, direction.y / length, direction.z / length};
    return world::resolve_block_target(*c.map, c.eye, direction, c.short_reach ? 5.0 : 10.0,
                                       c.occupied, z_limit(c));
}

world::BlockLineGhost current_block_ghost(const PlacementContext& c,
                                          const world::BlockTarget& target) {
    std::vector<world::VoxelCell> cells;
    if (target.has_cell) {
        network::BlockLinePacket line;
        line.end = {target.x, target.y, target.z};
        // Without a drag the line starts and ends on the target cell.
        line.start = c.drag_start.value_or(line.end);
        cells = network::cube_line_cells(line, block_line_cell_limit);
    }
    return evaluate(c, target, cells, c.blocks_remaining);
}

world::BlockLineGhost current_flare_ghost(const PlacementContext& c,
                                          const world::BlockTarget& target) {
    std::vector<world::VoxelCell> cells;
    // Cells are unsigned, so a coordinate of -1 would wrap to 4294967295; such a target leaves the
    // list empty instead.
    if (target.has_cell && target.x >= 0 && target.y >= 0 && target.z >= 0)
        cells.push_back({static_cast<std::uint32_t>(target.x), static_cast<std::uint32_t>(target.y),
                         static_cast<std::uint32_t>(target.z)});
    // Integer division gives whole flares: 29 blocks allow 2, and 9 allow none.
    return evaluate(c, target, cells, c.blocks_remaining / flare_block_cost);
}

}  // namespace quarrion::frontend
