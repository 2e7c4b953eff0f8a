#include "world/map/background_collapse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "world/map/collapse_limits.h"
#include "world/map/voxel_collapse.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

using Clock = std::chrono::steady_clock;
using Components = std::vector<std::vector<FallingVoxel>>;

constexpr std::uint64_t search_limit = 10'000'000;

struct Box {
    std::uint32_t x0, y0, z0, x1, y1, z1;  // inclusive
};

// A box of voxels, coloured by position so that a voxel taken out with the
// wrong colour shows, standing on a one-cell pillar at (px, py) down to the
// bottom row. Removing the pillar's top cell cuts the box loose.
struct Slab {
    Box box;
    std::uint32_t px, py;

    VoxelCell cut() const { return {px, py, box.z1 + 1}; }
};

void build(VxlMap& map, const Slab& slab) {
    const Box& b = slab.box;
    for (std::uint32_t x = b.x0; x <= b.x1; ++x)
        for (std::uint32_t y = b.y0; y <= b.y1; ++y)
            for (std::uint32_t z = b.z0; z <= b.z1; ++z)
                map.set_voxel(x, y, z,
                              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(z), 7});
    for (std::uint32_t z = b.z1 + 1; z < 240; ++z)
        map.set_voxel(slab.px, slab.py, z, {9, 9, 9, 1});
}

std::size_t cells_of(const Box& b) {
    return std::size_t{b.x1 - b.x0 + 1} * (b.y1 - b.y0 + 1) * (b.z1 - b.z0 + 1);
}

// Every column's solid cells alike, and as many edits made: with the groups
// equal, colour for colour, the maps hold the same bytes (saving both whole
// would cost this suite most of its time).
bool same_edits(const VxlMap& a, const VxlMap& b) {
    if (a.revision() != b.revision() || a.solid_voxels() != b.solid_voxels()) return false;
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x)
            if (a.solid_column(x, y) != b.solid_column(x, y)) return false;
    return true;
}

// Runs the collapse off the frame to its end, polling the worker as a frame
// would, and returns what it took out.
Components run_to_end(BackgroundCollapse& collapse) {
    while (!collapse.advance(Clock::now() + std::chrono::milliseconds(2)))
        std::this_thread::yield();
    return collapse.take_components();
}

// The same removed cells through both paths, on two copies of one map: the
// same groups with the same colours, and the same map bytes after.
TEST(BackgroundCollapse, TakesOutWhatTheSynchronousCollapseTakesOut) {
    // Over quick_visits cells, so its search moves to the worker.
    const Box large{100, 100, 150, 163, 163, 154};
    ASSERT_GT(cells_of(large), collapse_limits::quick_visits);
    // Found at once, but too many cells to take out in the same call.
    const Box medium{200, 200, 100, 231, 231, 102};
    ASSERT_GT(cells_of(medium), collapse_limits::quick_take_out_cells);
    ASSERT_LT(cells_of(medium), collapse_limits::quick_visits);
    struct Case {
        const char* name;
        std::vector<Slab> slabs;
        bool at_once;
        bool long_search;
    };
    const Case cases[] = {
        {"a small slab settles at once", {{{10, 10, 100, 14, 14, 101}, 12, 12}}, true, false},
        {"a large slab moves to the worker", {{large, 130, 130}}, false, true},
        {"two slabs, the large one second",
         {{{10, 10, 100, 14, 14, 101}, 12, 12}, {large, 130, 130}},
         false,
         true},
        {"a medium slab is found at once and taken out by the next call",
         {{medium, 215, 215}},
         false,
         false},
    };
    for (const Case& c : cases) {
        VxlMap synchronous;
        std::vector<VoxelCell> removed;
        for (const Slab& slab : c.slabs) {
            build(synchronous, slab);
            removed.push_back(slab.cut());
        }
        for (const VoxelCell& cell : removed)
            ASSERT_TRUE(synchronous.clear_voxel(cell.x, cell.y, cell.z));
        VxlMap background = synchronous;

        const Components expected =
            collapse_unsupported_components(synchronous, removed, search_limit);
        ASSERT_EQ(expected.size(), c.slabs.size()) << c.name;

        BackgroundCollapse collapse(background);
        const bool done = collapse.begin(removed, search_limit);
        EXPECT_EQ(done, c.at_once) << c.name;
        EXPECT_EQ(collapse.worker_started(), c.long_search) << c.name;
        if (!c.at_once) {
            // Nothing leaves the map until the owner takes it out.
            EXPECT_TRUE(collapse.pending()) << c.name;
            std::uint64_t falling = 0;
            for (const auto& group : expected)
                falling += group.size();
            EXPECT_EQ(background.solid_voxels(), synchronous.solid_voxels() + falling) << c.name;
        }
        // Found on this thread, the groups need no worker to come out.
        if (!c.at_once && !c.long_search) {
            EXPECT_TRUE(collapse.advance(Clock::time_point::max())) << c.name;
        }
        EXPECT_EQ(run_to_end(collapse), expected) << c.name;
        EXPECT_TRUE(same_edits(background, synchronous)) << c.name;
        EXPECT_TRUE(collapse.take_components().empty()) << c.name;
    }
}

// Past its deadline each call still takes out one slice, and only one: the
// work is spread over as many frames as it needs.
TEST(BackgroundCollapse, TakesOutASliceACallPastTheDeadline) {
    VxlMap map;
    const Slab slab{{100, 100, 150, 163, 163, 154}, 130, 130};
    build(map, slab);
    ASSERT_TRUE(map.clear_voxel(slab.cut().x, slab.cut().y, slab.cut().z));
    const std::vector<VoxelCell> removed = {slab.cut()};
    BackgroundCollapse collapse(map);
    collapse.prepare();  // the worker, and the storage of the map's copy, ahead
    EXPECT_TRUE(collapse.worker_started());
    ASSERT_FALSE(collapse.begin(removed, search_limit));
    const std::uint64_t solid = map.solid_voxels();
    std::uint64_t calls = 0;
    while (!collapse.advance(Clock::time_point::min())) {
        const std::uint64_t taken = solid - map.solid_voxels();
        EXPECT_EQ(collapse.taking_out(), taken != 0) << taken << " cells out";
        if (taken != 0) {
            ++calls;
            EXPECT_EQ(taken, calls * collapse_limits::cells_per_clock_check);
            EXPECT_TRUE(collapse.take_components().empty());  // groups come out whole
        }
        std::this_thread::yield();
    }
    EXPECT_FALSE(collapse.taking_out());
    const std::size_t cells = cells_of(slab.box);
    EXPECT_EQ(calls + 1, (cells + collapse_limits::cells_per_clock_check - 1) /
                             collapse_limits::cells_per_clock_check);
    const Components components = collapse.take_components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].size(), cells);
    EXPECT_EQ(map.solid_voxels(), solid - cells);

    // Every column of the slab once, in the order its first cell came out.
    std::vector<std::uint32_t> expected_columns;
    std::vector<bool> seen(512 * 512);
    for (const FallingVoxel& v : components[0])
        if (!seen[v.y * 512 + v.x]) {
            seen[v.y * 512 + v.x] = true;
            expected_columns.push_back(v.y * 512 + v.x);
        }
    EXPECT_EQ(expected_columns.size(), 64u * 64u);
    EXPECT_EQ(collapse.take_changed_columns(), expected_columns);
    EXPECT_TRUE(collapse.take_changed_columns().empty());
}

// finish() completes at once whether or not the worker is done, and a new
// collapse begun while one is pending finishes that one first: either way
// the map sees the edits in the synchronous order.
TEST(BackgroundCollapse, FinishAndANewBeginKeepTheOrder) {
    const Slab first{{100, 100, 150, 163, 163, 154}, 130, 130};
    const Slab second{{300, 300, 150, 363, 363, 154}, 330, 330};
    VxlMap synchronous;
    build(synchronous, first);
    build(synchronous, second);
    for (const Slab& slab : {first, second})
        ASSERT_TRUE(synchronous.clear_voxel(slab.cut().x, slab.cut().y, slab.cut().z));
    VxlMap background = synchronous;
    const std::vector<VoxelCell> first_cut = {first.cut()};
    const std::vector<VoxelCell> second_cut = {second.cut()};
    Components expected = collapse_unsupported_components(synchronous, first_cut, search_limit);
    for (auto& group : collapse_unsupported_components(synchronous, second_cut, search_limit))
        expected.push_back(std::move(group));

    BackgroundCollapse collapse(background);
    ASSERT_FALSE(collapse.begin(first_cut, search_limit));
    ASSERT_FALSE(collapse.begin(second_cut, search_limit));  // the first is out now
    collapse.finish();
    EXPECT_FALSE(collapse.pending());
    EXPECT_EQ(collapse.take_components(), expected);
    EXPECT_TRUE(same_edits(background, synchronous));

    // The worker may still be searching for a job given up; a new one gets a
    // snapshot of its own and its own answer.
    VxlMap again;
    build(again, first);
    ASSERT_TRUE(again.clear_voxel(first.cut().x, first.cut().y, first.cut().z));
    VxlMap again_synchronous = again;
    BackgroundCollapse twice(again);
    ASSERT_FALSE(twice.begin(first_cut, search_limit));
    twice.finish();
    build(again, first);
    ASSERT_TRUE(again.clear_voxel(first.cut().x, first.cut().y, first.cut().z));
    ASSERT_FALSE(twice.begin(first_cut, search_limit));
    const Components components = run_to_end(twice);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0], components[1]);
    EXPECT_EQ(components[0],
              collapse_unsupported_components(again_synchronous, first_cut, search_limit)[0]);
}

// A collapse destroyed while its search runs stops the worker and leaves the
// map as it was; nothing outlives the map.
TEST(BackgroundCollapse, DestroyedWhilePendingLeavesTheMapAlone) {
    VxlMap map;
    const Slab slab{{100, 100, 150, 163, 163, 154}, 130, 130};
    build(map, slab);
    ASSERT_TRUE(map.clear_voxel(slab.cut().x, slab.cut().y, slab.cut().z));
    const std::uint64_t revision = map.revision();
    const std::vector<VoxelCell> removed = {slab.cut()};
    {
        BackgroundCollapse collapse(map);
        ASSERT_FALSE(collapse.begin(removed, search_limit));
    }
    EXPECT_EQ(map.revision(), revision);
}

TEST(BackgroundCollapse, NothingRemovedNothingPending) {
    VxlMap map;
    BackgroundCollapse collapse(map);
    EXPECT_TRUE(collapse.begin({}, search_limit));
    EXPECT_FALSE(collapse.pending());
    EXPECT_TRUE(collapse.advance(Clock::time_point::min()));
    collapse.finish();
    EXPECT_TRUE(collapse.take_components().empty());
    EXPECT_FALSE(collapse.worker_started());
}

}  // namespace
}  // namespace quarrion::world
