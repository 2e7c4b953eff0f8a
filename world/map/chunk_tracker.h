#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// Dirty terrain chunks of the 32 x 32 grid (16 x 16 columns each), kept in the
// order they were first marked. A changed column dirties the chunks of the
// columns one cell along -x, +x and -y and up to ten cells along +y, the reach
// the terrain replica uses, so both mark the same chunks for one edit.
class ChunkTracker {
public:
    ChunkTracker();

    void mark_voxel(std::uint32_t x, std::uint32_t y);
    void mark_chunk(ChunkKey key);  // ignored off the grid

    bool dirty(ChunkKey key) const;
    std::size_t dirty_count() const { return order_.size(); }
    // The dirty chunks in marking order; the tracker is empty afterwards.
    std::vector<ChunkKey> take_dirty();
    // The same into `out`, whose storage the tracker keeps for its next marks:
    // once both have grown, taking allocates nothing.
    void take_dirty(std::vector<ChunkKey>& out);
    void clear();
    // The flags and the marking order the tracker holds, in bytes.
    std::size_t memory_bytes() const;

private:
    std::vector<std::uint8_t> marked_;  // one flag per chunk
    std::vector<ChunkKey> order_;
};

}  // namespace quarrion::world
