/*
 * Checks a 512 x 512 table that holds, for each column, the z of its topmost solid voxel. The
 * table is not tied to the map: after an edit the caller must rebuild it or refresh the region.
 * The dirty flag starts set, is raised when a refresh changes a value, and is cleared by
 * mark_uploaded.
 */
#include "world/lighting/skylight_map.h"

#include <gtest/gtest.h>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

TEST(SkylightMap, ColumnsHoldTheirTopClampedToTheBottomLayer) {
    VxlMap map;
    map.set_voxel(3, 4, 17, {1, 2, 3, 4});
    map.set_voxel(3, 4, 100, {1, 2, 3, 4});
    map.set_voxel(5, 4, 239, {1, 2, 3, 4});
    SkylightMap sky;
    EXPECT_EQ(sky.horizons().size(), 512u * 512);
    EXPECT_TRUE(sky.dirty());
    // Before the first rebuild the table holds zeros, not real heights.
    EXPECT_EQ(sky.horizon_at(3, 4), 0);
    sky.rebuild(map);
    EXPECT_EQ(sky.horizon_at(3, 4), 17);
    EXPECT_EQ(sky.horizon_at(5, 4), 239);
    EXPECT_EQ(sky.horizon_at(6, 4), 239);  // no solid voxel
    EXPECT_EQ(sky.horizons()[4 * 512 + 3], 17);
    EXPECT_EQ(sky.compute_column(map, 3, 4), 17);
    // Off the map compute_column answers 239, like an empty column, but horizon_at answers 0.
    // Index 512 in the table belongs to (0, 1), which holds 239, so the 0 also proves that x is
    // checked and does not run into the next row.
    EXPECT_EQ(sky.compute_column(map, 600, 4), 239);
    EXPECT_EQ(sky.horizon_at(512, 0), 0);
    EXPECT_EQ(sky.horizon_at(0, 512), 0);
}

TEST(SkylightMap, RefreshRegionTakesCornersInEitherOrderAndClamps) {
    VxlMap map;
    SkylightMap sky;
    sky.rebuild(map);
    sky.mark_uploaded();
    // Tops at 50 on a 20 x 30 block around the rectangle, and in the far corner.
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
            map.set_voxel(x, y, 50, {1, 1, 1, 1});
    map.set_voxel(511, 511, 50, {1, 1, 1, 1});
    map.set_voxel(510, 511, 50, {1, 1, 1, 1});

    sky.refresh_region(map, 10, 20, 5, 3);
    EXPECT_TRUE(sky.dirty());
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x) {
            // The corners (10, 20) and (5, 3) are sorted first, and both ends are included.
            const bool inside = x >= 5 && x <= 10 && y >= 3 && y <= 20;
            ASSERT_EQ(sky.horizon_at(x, y), inside ? 50 : 239) << x << " " << y;
        }
    }
    sky.mark_uploaded();
    sky.refresh_region(map, 10, 20, 5, 3);  // nothing changes
    EXPECT_FALSE(sky.dirty());

    // Both corners clamp to (511, 511), so exactly one column is refreshed; its neighbour was
    // edited too but keeps the old 239. The minimap's refresh would refuse such a rectangle
    // instead.
    sky.refresh_region(map, 600, 600, 700, 700);
    EXPECT_TRUE(sky.dirty());
    EXPECT_EQ(sky.horizon_at(511, 511), 50);
    EXPECT_EQ(sky.horizon_at(510, 511), 239);
}

}  // namespace
}  // namespace quarrion::world
