/*
 * Checks the 512 x 512 overview picture of a map, one RGBA pixel for each column, showing its
 * topmost voxel. The picture can be built whole, repainted in a rectangle, or kept current from
 * the tiles that the map marks as changed. That last way depends on state in the map: taking the
 * changed tiles clears them, so one picture's refresh uses up the marks. The build from scratch
 * serves as the reference for the other two.
 */
#include "world/lighting/minimap_overview.h"

#include <gtest/gtest.h>

#include <functional>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Rows follow each other without padding, so pixel (3, 7) starts at byte (7 * 512 + 3) * 4 =
// 14348.
std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x,
                                  std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * 512 + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(MinimapOverview, PixelsShowTheTopVoxel) {
    VxlMap map;
    // z grows downward, so of the two voxels in column (3, 7) the one at 120 hides the one at 200.
    // The fourth byte of a voxel's colour does not reach the picture: alpha is 255 even over an
    // empty column, which is black.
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
    // Only the voxel at z 239 takes the table's colour; the one at z 120 keeps its own.
    EXPECT_EQ(pixel(tabled, 3, 7), (std::array<std::uint8_t, 4>{50, 60, 70, 255}));
}

TEST(MinimapOverview, RefreshRefusesBadSpansAndRectangles) {
    VxlMap map;
    map.set_voxel(511, 20, 100, {1, 2, 3, 4});
    map.set_voxel(5, 20, 100, {1, 2, 3, 4});
    // The fill of 7 shows which pixels a call has touched, since painted pixels have alpha 255.
    std::vector<std::uint8_t> rgba(1'048'576, 7);
    struct Case {
        std::size_t span;
        std::uint32_t x0, y0, x1, y1;
    };
    // The buffer must have exactly 512 * 512 * 4 = 1048576 bytes, neither fewer nor more. A
    // rectangle is refused when its ends are reversed or when it starts at 512, off the map.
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

    // Both ends are inclusive, and an end beyond the map is clamped, here 9999 to 511. Column 5
    // holds a voxel but lies just outside, so its pixel stays 7.
    ASSERT_TRUE(refresh_minimap_overview_rgba(map, rgba, 6, 20, 9999, 20));
    EXPECT_EQ(pixel(rgba, 511, 20), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(pixel(rgba, 6, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(rgba, 5, 20), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
    EXPECT_EQ(pixel(rgba, 6, 21), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
}

// The image kept up to date tile by tile equals a new image of the map after
// every kind of edit, those of other tiles left alone; a copy, a revert and a
// new ground table repaint it whole.
TEST(MinimapOverview, ChangedTilesKeepTheImageEqualToANewOne) {
    VxlMap map;
    for (std::uint32_t x = 0; x < 512; x += 3)
        for (std::uint32_t y = 0; y < 512; y += 5)
            map.set_voxel(x, y, 200 - (x + y) % 50,
                          {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 255});
    // The full build covers the marks left by the filling loop, so they are taken and dropped; the
    // first refresh then has only the first edit to find.
    std::vector<std::uint8_t> kept = build_minimap_overview_rgba(map);
    (void)map.take_changed_tiles();
    // The copy is made before the edit log begins, so it is the state that revert_edits returns to
    // further down.
    const VxlMap base = map;
    map.begin_edit_log();
    const std::function<void()> edits[] = {
        [&] {
            // 17 is no multiple of 3, so this column was empty. The next edit clears the voxel
            // again and must bring the pixel back to black.
            map.set_voxel(17, 33, 90, {1, 2, 3, 255});
        },
        [&] { map.clear_voxel(17, 33, 90); },
        [&] {
            map.add_user_block(300, 301, 60, {4, 5, 6, 255}, 10.0f, false);
        },
        [&] { map.add_damage(300, 301, 60, 4.0f); },   // darkened
        [&] { map.add_damage(300, 301, 60, 40.0f); },  // destroyed
        [&] {
            // Recolours a voxel of the filling loop: 33 + 40 = 73 and 73 % 50 = 23, so its z is
            // 177.
            map.recolor_voxel(33, 40, 200 - 73 % 50, {7, 8, 9, 255});
        },
        [&] {
            map.set_damaged_block(511, 510, 200 - 1021 % 50, 1.0f, {10, 11, 12, 255});
        },
        [&] {
            // Tiles are 16 columns wide, so x from 100 to 139 touches tiles 6, 7 and 8.
            for (std::uint32_t x = 100; x < 140; ++x)  // a line over three tiles
                map.set_voxel(x, 250, 30, {13, 14, 15, 255});
        },
        [&] { map.revert_edits(base); },
        [&] {
            const std::array<std::uint8_t, 4> table[] = {{20, 30, 40, 0}};
            map.set_ground_colors(table);
        },
        [&] { map = VxlMap(base); },
    };
    // The same picture is carried through the edits in turn, so a tile missed once would still be
    // wrong in the later comparisons, unless it was painted again.
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        edits[i]();
        ASSERT_TRUE(refresh_changed_minimap_overview_rgba(map, kept));
        EXPECT_TRUE(kept == build_minimap_overview_rgba(map)) << "after edit " << i;
    }
    EXPECT_TRUE(map.take_changed_tiles().none()) << "taken";
    map.set_voxel(40, 20, 10, {1, 1, 1, 255});
    const VxlMap::ChangedTiles one = map.take_changed_tiles();
    EXPECT_EQ(one.count(), 1u);
    // Tiles are numbered by rows of 32: x 40 / 16 = 2 and y 20 / 16 = 1 give bit 34.
    EXPECT_TRUE(one.test(1 * 32 + 2));
    std::vector<std::uint8_t> wrong(16);
    EXPECT_FALSE(refresh_changed_minimap_overview_rgba(map, wrong));
}

}  // namespace
}  // namespace quarrion::world
