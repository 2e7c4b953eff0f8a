/*
 * Keeps the set of dirty chunks twice over: a flag for each grid cell answers membership in
 * constant time, and a list holds the marking order. Marks go through mark_chunk, which updates
 * both together, so a key is listed exactly when its flag is set. Taking or clearing must reset
 * both.
 */
#include "world/map/chunk_tracker.h"

#include <algorithm>

#include "world/map/world_grid.h"

namespace quarrion::world {

ChunkTracker::ChunkTracker()
    : marked_(std::size_t{world_grid::chunks_per_axis} * world_grid::chunks_per_axis) {}

void ChunkTracker::mark_chunk(ChunkKey key) {
    if (key.x >= world_grid::chunks_per_axis || key.y >= world_grid::chunks_per_axis) return;
    std::uint8_t& flag = marked_[std::size_t{key.y} * world_grid::chunks_per_axis + key.x];
    // A repeated mark keeps the chunk's first place, so the list never outgrows the grid.
    if (flag != 0) return;
    flag = 1;
    order_.push_back(key);
}

void ChunkTracker::mark_voxel(std::uint32_t x, std::uint32_t y) {
    const std::int64_t last = std::int64_t{world_grid::map_columns_per_axis} - 1;
    if (x > last || y > last) return;
    // Signed 64-bit arithmetic lets column 0 minus the reach go negative and clamp to 0 instead of
    // wrapping.
    const std::int64_t x_lo =
        std::clamp<std::int64_t>(std::int64_t{x} - world_grid::dirty_reach_neg_x, 0, last);
    const std::int64_t x_hi =
        std::clamp<std::int64_t>(std::int64_t{x} + world_grid::dirty_reach_pos_x, 0, last);
    const std::int64_t y_lo =
        std::clamp<std::int64_t>(std::int64_t{y} - world_grid::dirty_reach_neg_y, 0, last);
    const std::int64_t y_hi =
        std::clamp<std::int64_t>(std::int64_t{y} + world_grid::dirty_reach_pos_y, 0, last);
    const std::uint32_t e = world_grid::chunk_columns;
    // Both ends are inclusive: voxel (16, 6) reaches columns 15 to 17 and rows 5 to 16, which
    // marks four chunks.
    for (std::int64_t cy = y_lo / e; cy <= y_hi / e; ++cy)
        for (std::int64_t cx = x_lo / e; cx <= x_hi / e; ++cx)
            mark_chunk({static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy)});
}

bool ChunkTracker::dirty(ChunkKey key) const {
    if (key.x >= world_grid::chunks_per_axis || key.y >= world_grid::chunks_per_axis) return false;
    return marked_[std::size_t{key.y} * world_grid::chunks_per_axis + key.x] != 0;
}

std::vector<ChunkKey> ChunkTracker::take_dirty() {
    // Copied rather than moved out: the list keeps its storage for the next
    // edits, and the copy is one allocation however many chunks it names.
    std::vector<ChunkKey> out(order_.begin(), order_.end());
    order_.clear();
    // A flag left set would make mark_chunk skip that chunk from then on.
    std::fill(marked_.begin(), marked_.end(), std::uint8_t{0});
    return out;
}

void ChunkTracker::take_dirty(std::vector<ChunkKey>& out) {
    // Must precede the swap, or the caller's old keys would become listed without flags.
    out.clear();
    out.swap(order_);
    std::fill(marked_.begin(), marked_.end(), std::uint8_t{0});
}

void ChunkTracker::clear() {
    order_.clear();
    std::fill(marked_.begin(), marked_.end(), std::uint8_t{0});
}

std::size_t ChunkTracker::memory_bytes() const {
    return marked_.capacity() + order_.capacity() * sizeof(ChunkKey);
}

}  // namespace quarrion::world
