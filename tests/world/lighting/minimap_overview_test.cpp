#include "world/lighting/minimap_overview.h"

#include <gtest/gtest.h>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x,
                                  std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * 512 + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(MinimapOverview, PixelsShowTheTopVoxel) {
    VxlMap map;
    map.set_voxel(3, 7, 200, {10, 20, 30, 40});
    map.set_voxel(3, 7, 120, {50, 60, 70, 80});
    map.set_voxel(4, 7, 239, {90, 100, 110, 0});
    const std::vector<std::uint8_t> rgba = build_minimap_overview_rgba(map);
    ASSERT_EQ(rgba.size(), 1'048'576u);
    EXPECT_EQ(pixel(rgba, 3, 7), (std::array<std::uint8_t, 4>{50, 60, 70, 255}));
    EXPECT_EQ(pixel(rgba, 4, 7), (std::array<std::uint8_t, 4>{90, 100, 110, 255}));
    EXPECT_EQ(pixel(rgba, 5, 7), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(rgba, 511, 511), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

    // With a ground table the water level shows the table's deepest colour.
    const std::array<std::uint8_t, 4> table[] = {{200, 150, 100, 0}};
    map.set_ground_colors(table);
    const std::vector<std::uint8_t> tabled = build_minimap_overview_rgba(map);
    EXPECT_EQ(pixel(tabled, 4, 7), (std::array<std::uint8_t, 4>{200, 150, 100, 255}));
    EXPECT_EQ(pixel(tabled, 3, 7), (std::array<std::uint8_t, 4>{50, 60, 70, 255}));
}

TEST(MinimapOverview, RefreshRefusesBadSpansAndRectangles) {
    VxlMap map;
    map.set_voxel(511, 20, 100, {1, 2, 3, 4});
    map.set_voxel(5, 20, 100, {1, 2, 3, 4});
    std::vector<std::uint8_t> rgba(1'048'576, 7);
    struct Case {
        std::size_t span;
        std::uint32_t x0, y0, x1, y1;
    };
    const Case refused[] = {
        {1'048'575, 0, 0, 511, 511},  {1'048'577, 0, 0, 511, 511}, {0, 0, 0, 511, 511},
        {1'048'576, 10, 0, 9, 511},   {1'048'576, 0, 10, 511, 9},  {1'048'576, 512, 0, 600, 10},
        {1'048'576, 0, 512, 10, 600},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(refresh_minimap_overview_rgba(
            map, std::span<std::uint8_t>(rgba.data(), c.span), c.x0, c.y0, c.x1, c.y1))
            << c.span << " " << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    }
    EXPECT_TRUE(std::all_of(rgba.begin(), rgba.end(), [](std::uint8_t b) { return b == 7; }));

    ASSERT_TRUE(refresh_minimap_overview_rgba(map, rgba, 6, 20, 9999, 20));
    EXPECT_EQ(pixel(rgba, 511, 20), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(pixel(rgba, 6, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(rgba, 5, 20), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
    EXPECT_EQ(pixel(rgba, 6, 21), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
}

}  // namespace
}  // namespace quarrion::world
