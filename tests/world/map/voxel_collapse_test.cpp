#include "world/map/voxel_collapse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr VxlColor stone{90, 90, 90, 1};
constexpr VxlColor wood{150, 100, 50, 2};

// A pillar from the bottom row up to z 200 at (x, y).
void pillar(VxlMap& map, std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t z = 200; z < 240; ++z)
        map.set_voxel(x, y, z, stone);
}

// A beam along +x at z 199 from x0 to x1 inclusive, y fixed.
void beam(VxlMap& map, std::uint32_t x0, std::uint32_t x1, std::uint32_t y) {
    for (std::uint32_t x = x0; x <= x1; ++x)
        map.set_voxel(x, y, 199, wood);
}

std::size_t total(const std::vector<std::vector<FallingVoxel>>& groups) {
    std::size_t n = 0;
    for (const auto& g : groups)
        n += g.size();
    return n;
}

TEST(CollapseUnsupportedComponents, Cases) {
    struct Case {
        const char* name;
        bool second_pillar;  // a pillar under the beam's far end
        std::uint64_t limit;
        std::size_t groups;
        std::size_t voxels;
    };
    const Case cases[] = {
        {"beam falls when its pillar top goes", false, 10'000'000, 1, 10},
        {"second pillar still holds it", true, 10'000'000, 0, 0},
        {"search limit counts as support", false, 5, 0, 0},
        {"limit just large enough", false, 10, 1, 10},
    };
    for (const Case& c : cases) {
        VxlMap map;
        pillar(map, 10, 10);
        if (c.second_pillar) pillar(map, 19, 10);
        beam(map, 10, 19, 10);
        // Cut the first pillar just below the beam.
        ASSERT_TRUE(map.clear_voxel(10, 10, 200));
        const std::vector<VoxelCell> removed = {{10, 10, 200}};
        const std::uint64_t solid_before = map.solid_voxels();
        const auto groups = collapse_unsupported_components(map, removed, c.limit);
        EXPECT_EQ(groups.size(), c.groups) << c.name;
        EXPECT_EQ(total(groups), c.voxels) << c.name;
        EXPECT_EQ(map.solid_voxels(), solid_before - c.voxels) << c.name;
        for (const auto& g : groups) {
            for (const FallingVoxel& v : g) {
                EXPECT_FALSE(map.solid(v.x, v.y, v.z)) << c.name;
                EXPECT_EQ(v.z, 199u);
                EXPECT_EQ((VxlColor{v.r, v.g, v.b, v.a}), wood);
            }
        }
        EXPECT_TRUE(map.solid(10, 10, 201)) << c.name;  // the pillar stump stays
    }
}

TEST(CollapseUnsupportedComponents, SeparateGroupsAndSharedSupport) {
    VxlMap map;
    pillar(map, 100, 100);
    // Two floating blocks on either side of the pillar's top, and one block
    // hanging from its side (supported).
    map.set_voxel(99, 100, 200, wood);
    map.set_voxel(101, 100, 200, wood);
    map.set_voxel(100, 101, 210, wood);
    // Removing the pillar's top cell and the cell below leaves both side blocks
    // floating; the hanging block keeps its support through the pillar.
    ASSERT_TRUE(map.clear_voxel(100, 100, 200));
    const std::vector<VoxelCell> removed = {{100, 100, 200}, {100, 100, 201}};
    ASSERT_TRUE(map.clear_voxel(100, 100, 201));
    const auto groups = collapse_unsupported_components(map, removed, 10'000'000);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<FallingVoxel>{{99, 100, 200, 150, 100, 50, 2}}));
    EXPECT_EQ(groups[1], (std::vector<FallingVoxel>{{101, 100, 200, 150, 100, 50, 2}}));
    EXPECT_TRUE(map.solid(100, 101, 210));
}

TEST(CollapseUnsupportedComponents, LaterSearchJoiningASupportedGroupStays) {
    // A ring: the two neighbours of the removed cell are connected to each
    // other and to a pillar; the second search meets cells of the first.
    VxlMap map;
    pillar(map, 50, 50);
    for (std::uint32_t x = 50; x <= 54; ++x)
        map.set_voxel(x, 50, 199, wood);
    for (std::uint32_t z = 190; z <= 199; ++z)
        map.set_voxel(54, 50, z, wood);
    for (std::uint32_t x = 50; x <= 54; ++x)
        map.set_voxel(x, 50, 190, wood);
    // Below the removed cell a column runs down to the beam: the first search
    // (from z 190) goes round the ring and down the pillar, leaving cells of
    // this column visited; the second (from z 192) must join it.
    for (std::uint32_t z = 192; z <= 198; ++z)
        map.set_voxel(50, 50, z, wood);
    const std::uint64_t solid_before = map.solid_voxels();
    const std::vector<VoxelCell> removed = {{50, 50, 191}};
    EXPECT_TRUE(collapse_unsupported_components(map, removed, 10'000'000).empty());
    EXPECT_EQ(map.solid_voxels(), solid_before);
    EXPECT_TRUE(map.solid(50, 50, 190));
    EXPECT_TRUE(map.solid(50, 50, 192));
}

TEST(CollapseUnsupportedComponents, NothingToDo) {
    VxlMap map;
    pillar(map, 1, 1);
    EXPECT_TRUE(collapse_unsupported_components(map, {}, 100).empty());
    const std::vector<VoxelCell> air = {{300, 300, 50}, {0, 0, 0}, {511, 511, 239}};
    EXPECT_TRUE(collapse_unsupported_components(map, air, 100).empty());
    EXPECT_EQ(map.solid_voxels(), 40u);
}

}  // namespace
}  // namespace quarrion::world
