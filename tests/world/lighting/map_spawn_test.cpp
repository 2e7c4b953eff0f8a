#include "world/lighting/map_spawn.h"

#include <gtest/gtest.h>

#include "tests/world/map/vxl_fixtures.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr VxlColor stone{90, 90, 90, 0};

VxlMap loaded(std::uint8_t surface) {
    VxlLoadResult result = VxlMap::load(testing::flat_map(surface, stone));
    EXPECT_TRUE(result.map) << result.error;
    return result.map ? std::move(*result.map) : VxlMap{};
}

TEST(MapSpawn, StandsOnTheRequestedColumnWithRoom) {
    const VxlMap map = loaded(100);
    const MapSpawn spawn = resolve_map_spawn(map, 200, 300);
    ASSERT_TRUE(spawn.found);
    EXPECT_EQ(spawn.position, (Vec3{200.5, 300.5, 97.75}));
    EXPECT_EQ(spawn.facing, (Vec3{-1, 0, 0}));
}

TEST(MapSpawn, ColumnsNearTheEdgeClampToTwo) {
    // Water everywhere but two dry columns. From (0, 0) the offsets -1 clamp
    // to column 2, so (3, 3) comes first at ring 3; an unsigned wrap of 0 - 1
    // would clamp to 510 and find (510, 510) at ring 1.
    VxlMap map = loaded(239);
    map.set_voxel(3, 3, 150, stone);
    map.set_voxel(510, 510, 150, stone);
    const MapSpawn spawn = resolve_map_spawn(map, 0, 0);
    ASSERT_TRUE(spawn.found);
    EXPECT_EQ(spawn.position, (Vec3{3.5, 3.5, 147.75}));
}

TEST(MapSpawn, DryGroundSixtyRingsAwayBeatsTheWaterUnderfoot) {
    VxlMap map = loaded(239);
    map.set_voxel(260, 200, 150, stone);
    const MapSpawn dry = resolve_map_spawn(map, 200, 200);
    ASSERT_TRUE(dry.found);
    EXPECT_EQ(dry.position, (Vec3{260.5, 200.5, 147.75}));
    // Without dry ground the water level will do.
    const MapSpawn wet = resolve_map_spawn(loaded(239), 200, 200);
    ASSERT_TRUE(wet.found);
    EXPECT_EQ(wet.position, (Vec3{200.5, 200.5, 236.75}));
}

TEST(MapSpawn, NoGroundReportsTheColumnCentre) {
    const VxlMap empty;
    const MapSpawn spawn = resolve_map_spawn(empty, 40, 41);
    EXPECT_FALSE(spawn.found);
    EXPECT_EQ(spawn.position, (Vec3{40.5, 41.5, 0.0}));
    EXPECT_EQ(spawn.facing, (Vec3{-1, 0, 0}));
    EXPECT_FALSE(resolve_map_spawn(empty, 0xFFFFFFFFu, 0xFFFFFFFFu).found);
}

}  // namespace
}  // namespace quarrion::world
