#include "world/map/voxel_collapse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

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

// The beam on its pillar (and a second pillar under its far end), the first
// pillar cut just below the beam; the cut cell is returned.
std::vector<VoxelCell> cut_beam(VxlMap& map, bool second_pillar) {
    pillar(map, 10, 10);
    if (second_pillar) pillar(map, 19, 10);
    beam(map, 10, 19, 10);
    EXPECT_TRUE(map.clear_voxel(10, 10, 200));
    return {{10, 10, 200}};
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
        const std::vector<VoxelCell> removed = cut_beam(map, c.second_pillar);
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

// The search that edits nothing finds what the collapse takes out, cell for
// cell; it gives up only when it needs more visits than it may make.
TEST(FindUnsupportedComponents, MatchesTheCollapseAndGivesUpOnlyPastItsVisits) {
    struct Case {
        const char* name;
        bool second_pillar;
        std::uint64_t limit;
        std::uint64_t give_up_after;
        bool gives_up;
    };
    const Case cases[] = {
        {"falls, plenty of visits", false, 10'000'000, 1'000, false},
        {"held, plenty of visits", true, 10'000'000, 1'000, false},
        // Ten visits for the beam, then 38 down the stump to the bottom row.
        {"falls, one visit short", false, 10'000'000, 47, true},
        {"falls, just enough visits", false, 10'000'000, 48, false},
        {"the limit ends the search first", false, 5, 5, false},
        {"none allowed", false, 10'000'000, 0, true},
    };
    for (const Case& c : cases) {
        VxlMap map;
        const std::vector<VoxelCell> removed = cut_beam(map, c.second_pillar);
        const std::uint64_t revision = map.revision();
        const auto found = find_unsupported_components(map, removed, c.limit, c.give_up_after);
        EXPECT_EQ(map.revision(), revision) << c.name;  // nothing edited
        ASSERT_EQ(!found, c.gives_up) << c.name;
        if (!found) continue;
        VxlMap copy = map;
        const auto groups = collapse_unsupported_components(copy, removed, c.limit);
        ASSERT_EQ(found->size(), groups.size()) << c.name;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            ASSERT_EQ((*found)[g].size(), groups[g].size()) << c.name;
            for (std::size_t i = 0; i < groups[g].size(); ++i)
                EXPECT_EQ((*found)[g][i],
                          (VoxelCell{groups[g][i].x, groups[g][i].y, groups[g][i].z}))
                    << c.name;
        }
        SolidMaskSnapshot solid;
        solid.copy_from(map);
        const std::atomic<bool> cancelled{false};
        EXPECT_EQ(find_unsupported_components(solid, removed, c.limit, cancelled), found) << c.name;
    }
}

// A second removed cell next to a group the first one cut loose starts no
// search of its own: the group is found once, as when the collapse had
// already taken it out.
TEST(FindUnsupportedComponents, AGroupFoundFromTwoSidesFallsOnce) {
    VxlMap map;
    pillar(map, 30, 30);
    pillar(map, 40, 30);
    beam(map, 30, 40, 30);
    ASSERT_TRUE(map.clear_voxel(30, 30, 200));
    ASSERT_TRUE(map.clear_voxel(40, 30, 200));
    const std::vector<VoxelCell> removed = {{30, 30, 200}, {40, 30, 200}};
    const auto found = find_unsupported_components(map, removed, 10'000'000, 1'000);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().size(), 11u);
    VxlMap copy = map;
    EXPECT_EQ(total(collapse_unsupported_components(copy, removed, 10'000'000)), 11u);
}

TEST(SolidMaskSnapshot, CopiesTheSolidCellsOnly) {
    VxlMap map;
    pillar(map, 511, 511);
    map.set_voxel(0, 0, 0, wood);
    SolidMaskSnapshot solid;
    EXPECT_FALSE(solid.solid(0, 0, 0));  // nothing copied yet
    solid.copy_from(map);
    EXPECT_TRUE(solid.solid(0, 0, 0));
    EXPECT_TRUE(solid.solid(511, 511, 239));
    EXPECT_FALSE(solid.solid(511, 511, 199));
    EXPECT_FALSE(solid.solid(512, 0, 0));
    EXPECT_FALSE(solid.solid(0, 0, 240));
    map.clear_voxel(0, 0, 0);
    EXPECT_TRUE(solid.solid(0, 0, 0));  // a copy, not a view
    solid.copy_from(map);
    EXPECT_FALSE(solid.solid(0, 0, 0));
}

}  // namespace
}  // namespace quarrion::world
