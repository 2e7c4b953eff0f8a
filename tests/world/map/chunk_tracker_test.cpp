/*
 * Checks which map chunks a ChunkTracker holds as dirty after edits. A marked voxel spreads to the
 * chunks its neighbours lie in, while mark_chunk adds a single chunk. Marks gather in first-marked
 * order until take_dirty hands them over and leaves the tracker empty.
 */
#include "world/map/chunk_tracker.h"

#include <gtest/gtest.h>

namespace quarrion::world {
namespace {

TEST(ChunkTracker, MarkVoxelReach) {
    struct Case {
        const char* name;
        std::uint32_t x, y;
        std::vector<ChunkKey> chunks;
    };
    // Towards +y the reach is ten cells: y 6 + 10 = 16 lies in chunk row 1, y 5 + 10 = 15 still in
    // row 0. Cell (512, 3) marks nothing, although its -x neighbour is on the map.
    const Case cases[] = {
        {"inside one chunk", 5, 2, {{0, 0}}},
        {"map corner", 0, 0, {{0, 0}}},
        {"-x neighbour in the previous chunk", 16, 2, {{0, 0}, {1, 0}}},
        {"+x neighbour in the next chunk", 15, 2, {{0, 0}, {1, 0}}},
        {"-y neighbour in the previous chunk", 5, 16, {{0, 0}, {0, 1}}},
        {"ten cells along +y", 5, 6, {{0, 0}, {0, 1}}},
        {"eleven cells would be too far", 5, 5, {{0, 0}}},
        {"all four around", 16, 16, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"last column", 511, 511, {{31, 31}}},
        {"off the map", 512, 3, {}},
    };
    for (const Case& c : cases) {
        ChunkTracker tracker;
        tracker.mark_voxel(c.x, c.y);
        EXPECT_EQ(tracker.dirty_count(), c.chunks.size()) << c.name;
        for (const ChunkKey& k : c.chunks)
            EXPECT_TRUE(tracker.dirty(k)) << c.name << ' ' << k.x << ',' << k.y;
        std::vector<ChunkKey> taken = tracker.take_dirty();
        EXPECT_EQ(taken.size(), c.chunks.size()) << c.name;
        EXPECT_EQ(tracker.dirty_count(), 0u) << c.name;
    }
}

TEST(ChunkTracker, KeepsFirstMarkingOrderWithoutDuplicates) {
    ChunkTracker tracker;
    tracker.mark_chunk({3, 4});
    tracker.mark_chunk({1, 1});
    tracker.mark_chunk({3, 4});
    tracker.mark_chunk({32, 0});  // off the grid
    EXPECT_EQ(tracker.take_dirty(), (std::vector<ChunkKey>{{3, 4}, {1, 1}}));
    EXPECT_FALSE(tracker.dirty({3, 4}));
    tracker.clear();
    EXPECT_TRUE(tracker.take_dirty().empty());
}

}  // namespace
}  // namespace quarrion::world
