/*
 * Checks two voxel ray walks, trace_first_solid in floats with a reach and raycast_voxels in
 * doubles with a length, against small hand-built maps. Depth z grows downwards, so a ray with
 * positive z falls and a hit on top of a block has normal (0, 0, -1). Both walks pass over the
 * cell they start in and can come in from above the map. A hit names the cell and the face the ray
 * entered through; a refused or missing ray gives an empty optional.
 */
#include "world/map/voxel_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {
namespace voxel_ray_test {

constexpr VxlColor stone{90, 90, 90, 1};
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// The two stacked cells give a top face at z 100 and an underside at z 102, with a second cell to
// hit for a ray that starts in the upper one. The edge cell at (0, 5, 5) lies in the way of the
// refused rays that come from the -x side, so an entry there would show as a hit.
VxlMap test_map() {
    VxlMap map;
    map.set_voxel(10, 10, 100, stone);  // a floating block
    map.set_voxel(10, 10, 101, stone);
    map.set_voxel(0, 5, 5, stone);  // on the map's -x edge
    return map;
}

TEST(TraceFirstSolid, Hits) {
    const VxlMap map = test_map();
    struct Case {
        const char* name;
        std::array<float, 3> origin, direction;
        float reach;
        std::array<std::uint32_t, 3> cell;
        std::array<std::int32_t, 3> normal;
        float distance;
    };
    // Distances run to the face, not to the cell's centre: 100 - 90.5 = 9.5 downwards, 120 - 102 =
    // 18 upwards, 30.25 - 11 = 19.25 along -y. The reach is inclusive, as the last row ends
    // exactly on the face.
    const Case cases[] = {
        {"straight down onto the top",
         {10.5f, 10.5f, 90.5f},
         {0, 0, 1},
         50,
         {10, 10, 100},
         {0, 0, -1},
         9.5f},
        {"unnormalised direction",
         {10.5f, 10.5f, 90.5f},
         {0, 0, 7},
         50,
         {10, 10, 100},
         {0, 0, -1},
         9.5f},
        {"along +x onto the -x face",
         {2.5f, 10.5f, 100.5f},
         {1, 0, 0},
         50,
         {10, 10, 100},
         {-1, 0, 0},
         7.5f},
        {"along -y onto the +y face",
         {10.5f, 30.25f, 101.5f},
         {0, -1, 0},
         50,
         {10, 10, 101},
         {0, 1, 0},
         19.25f},
        {"up onto the underside",
         {10.5f, 10.5f, 120.0f},
         {0, 0, -1},
         50,
         {10, 10, 101},
         {0, 0, 1},
         18.0f},
        {"origin cell is skipped",
         {10.5f, 10.5f, 100.5f},
         {0, 0, 1},
         50,
         {10, 10, 101},
         {0, 0, -1},
         0.5f},
        {"entering from above the top",
         {10.5f, 10.5f, -30.0f},
         {0, 0, 1},
         500,
         {10, 10, 100},
         {0, 0, -1},
         130.0f},
        {"reach exactly to the face",
         {10.5f, 10.5f, 90.5f},
         {0, 0, 1},
         9.5f,
         {10, 10, 100},
         {0, 0, -1},
         9.5f},
    };
    for (const Case& c : cases) {
        const auto hit = trace_first_solid(map, c.origin, c.direction, c.reach);
        ASSERT_TRUE(hit.has_value()) << c.name;
        EXPECT_EQ(hit->cell, c.cell) << c.name;
        EXPECT_EQ(hit->normal, c.normal) << c.name;
        EXPECT_NEAR(hit->distance, c.distance, 1e-4) << c.name;
        // The distance is measured along the unit direction, so the expected point divides by the
        // length: for {0, 0, 7} it is 90.5 + 7 / 7 * 9.5 = 100.
        const double length = std::hypot(c.direction[0], c.direction[1], c.direction[2]);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(hit->point[i], c.origin[i] + c.direction[i] / length * c.distance, 1e-4)
                << c.name;
    }
}

TEST(TraceFirstSolid, DiagonalRayFindsTheFirstCellOnItsPath) {
    VxlMap map;
    map.set_voxel(5, 5, 5, stone);
    map.set_voxel(6, 6, 6, stone);
    const auto hit = trace_first_solid(map, {7.9f, 7.8f, 7.7f}, {-1, -1, -1}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, (std::array<std::uint32_t, 3>{6, 6, 6}));
    // Entered through the boundary crossed last: z crosses 7 first (0.7 away),
    // then y (0.8), then x (0.9), so the ray came in through the +x face.
    EXPECT_EQ(hit->normal, (std::array<std::int32_t, 3>{1, 0, 0}));
}

TEST(TraceFirstSolid, FarAboveTheTopStillFindsTheCell) {
    const VxlMap map = test_map();
    // Near -1e30 neighbouring floats lie far more than the map's depth apart, so the cell cannot
    // be found by stepping from the origin. The hit point still has to be at z 100, while the
    // distance 100 - height rounds to -height.
    for (const float height : {-1e10f, -1e17f, -1e30f}) {
        const auto hit = trace_first_solid(map, {10.5f, 10.5f, height}, {0, 0, 1}, 3e38f);
        ASSERT_TRUE(hit) << height;
        EXPECT_EQ(hit->cell, (std::array<std::uint32_t, 3>{10, 10, 100})) << height;
        EXPECT_EQ(hit->normal, (std::array<std::int32_t, 3>{0, 0, -1})) << height;
        EXPECT_FLOAT_EQ(hit->point[2], 100.0f) << height;
        EXPECT_FLOAT_EQ(hit->distance, 100.0f - height) << height;
    }
}

TEST(TraceFirstSolid, Refusals) {
    const VxlMap map = test_map();
    struct Case {
        const char* name;
        std::array<float, 3> origin, direction;
        float reach;
    };
    // The first row stops 0.1 short of a face that is 9.5 away. Rays beside the map are refused
    // even when they point at a solid cell. The open top lets a ray in only over the map: in the
    // last row x has drifted by about 1e30 before z gets to 0.
    const Case cases[] = {
        {"too short", {10.5f, 10.5f, 90.5f}, {0, 0, 1}, 9.4f},
        {"zero reach", {10.5f, 10.5f, 90.5f}, {0, 0, 1}, 0.0f},
        {"negative reach", {10.5f, 10.5f, 90.5f}, {0, 0, 1}, -5.0f},
        {"NaN reach", {10.5f, 10.5f, 90.5f}, {0, 0, 1}, nan_f},
        {"infinite reach", {10.5f, 10.5f, 90.5f}, {0, 0, 1}, inf_f},
        {"zero direction", {10.5f, 10.5f, 90.5f}, {0, 0, 0}, 50},
        {"tiny direction", {10.5f, 10.5f, 90.5f}, {0, 0, 1e-8f}, 50},
        {"NaN origin", {nan_f, 10.5f, 90.5f}, {0, 0, 1}, 50},
        {"infinite direction", {10.5f, 10.5f, 90.5f}, {0, inf_f, 1}, 50},
        {"misses", {10.5f, 10.5f, 90.5f}, {1, 0, 0}, 1000},
        {"points away from the map", {-5.0f, 10.5f, 100.5f}, {-1, 0, 0}, 1000},
        {"parallel outside the map", {600.0f, 10.5f, 100.5f}, {0, 1, 0}, 1000},
        {"leaves through the bottom", {300.5f, 300.5f, 230.0f}, {0, 0, 1}, 1000},
        // A ray starting off the map's sides or below its bottom never enters it.
        {"from the -x side towards the map", {-20.0f, 5.5f, 5.5f}, {1, 0, 0}, 50},
        {"from just off the -x side", {-0.25f, 5.5f, 5.5f}, {1, 0, 0}, 50},
        {"from the +y side towards the map", {10.5f, 512.0f, 100.5f}, {0, -1, 0}, 1000},
        {"from below the bottom going up", {10.5f, 10.5f, 240.0f}, {0, 0, -1}, 1000},
        {"above the top going up", {10.5f, 10.5f, -5.0f}, {0, 0, -1}, 1000},
        {"above the top going sideways", {10.5f, 10.5f, -5.0f}, {1, 0, 0}, 1000},
        {"far off the side", {1e30f, 5.5f, 5.5f}, {-1, 0, 0}, 3e38f},
        {"far below", {10.5f, 10.5f, 1e30f}, {0, 0, -1}, 3e38f},
        {"far above, off the map before the top", {10.5f, 10.5f, -1e30f}, {1, 0, 1}, 3e38f},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(trace_first_solid(map, c.origin, c.direction, c.reach)) << c.name;
}

TEST(RaycastVoxels, GridWalkInDoubles) {
    VxlMap map;
    const VxlColor c{1, 2, 3, 255};
    map.set_voxel(10, 10, 10, c);
    map.set_voxel(5, 10, 10, c);
    map.set_voxel(10, 10, 5, c);
    map.set_voxel(20, 20, 20, c);
    struct Case {
        const char* name;
        Vec3 origin, direction;
        double length;
        std::optional<std::array<std::uint32_t, 3>> cell;
        std::array<std::int32_t, 3> normal{};
    };
    // From inside (10, 10, 10) the walk goes on to (5, 10, 10) and meets its +x face. The face at
    // x 10 is 2.5 away from 7.5, so a length of 2.4 finds nothing.
    const std::vector<Case> cases{
        {"inside a block finds the next",
         {10.5, 10.5, 10.5},
         {-1, 0, 0},
         20,
         {{5, 10, 10}},
         {1, 0, 0}},
        {"along an axis", {7.5, 10.5, 10.5}, {1, 0, 0}, 20, {{10, 10, 10}}, {-1, 0, 0}},
        {"too short", {7.5, 10.5, 10.5}, {1, 0, 0}, 2.4, std::nullopt},
        {"from above the map going down",
         {10.5, 10.5, -3.5},
         {0, 0, 1},
         20,
         {{10, 10, 5}},
         {0, 0, -1}},
        {"from above the map going up", {10.5, 10.5, -3.5}, {0, 0, -1}, 20, std::nullopt},
        {"off the side", {0.5, 0.5, 10.5}, {-1, 0, 0}, 20, std::nullopt},
        {"negative length", {7.5, 10.5, 10.5}, {1, 0, 0}, -1, std::nullopt},
        {"diagonal", {17.5, 17.5, 17.5}, {1, 1, 1}, 10, {{20, 20, 20}}},
    };
    for (const Case& k : cases) {
        const std::optional<VoxelRayHit> hit = raycast_voxels(map, k.origin, k.direction, k.length);
        ASSERT_EQ(hit.has_value(), k.cell.has_value()) << k.name;
        if (!hit) continue;
        EXPECT_EQ(hit->cell, *k.cell) << k.name;
        // A row without a normal leaves it zero, which no face has. The diagonal ray reaches its
        // x, y and z boundaries at the same moment, so the face it came in through is a tie and is
        // left unchecked.
        if (k.normal != std::array<std::int32_t, 3>{}) {
            EXPECT_EQ(hit->normal, k.normal) << k.name;
        }
    }
}

}  // namespace voxel_ray_test
}  // namespace
}  // namespace quarrion::world
