/*
 * Checks how player names and world labels get on screen. A ray through the voxel map decides
 * whether the crosshair or a sight line reaches a player, a projection gives the label's place and
 * font size, and the label functions turn these into text commands. Larger z is lower in this
 * world, so a point above the eye has a smaller z.
 */
#include "frontend/hud/player_name_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

constexpr world::VxlColor stone{120, 120, 120, 255};

// Eye and players share y 100.5 and z 50.5, so a ray along x stays in the middle of cells y 100, z
// 50 and one voxel there blocks it. Each test gets a new fixture, so walls set in one test never
// reach another.
class PlayerNameProjectionTest : public ::testing::Test {
protected:
    world::VxlMap map;
    const world::Vec3 eye{100.5, 100.5, 50.5};
    const world::Vec3 along_x{1, 0, 0};
    const world::Vec3 nearer{110.5, 100.5, 50.5};
    const world::Vec3 farther{120.5, 100.5, 50.5};
};

TEST_F(PlayerNameProjectionTest, SolidOutsideTheMapAndForBadCoordinates) {
    const double nan = std::nan("");
    // The map covers 512 by 512 by 240 cells, and everything beyond counts as solid. The -0.1 case
    // matters because plain truncation would turn it into the valid cell 0.
    for (const world::Vec3 p : {world::Vec3{512, 0, 0}, world::Vec3{0, 0, 240},
                                world::Vec3{-0.1, 5, 5}, world::Vec3{5, nan, 5}})
        EXPECT_TRUE(solid(map, p));
    EXPECT_FALSE(solid(map, {511.9, 511.9, 239.9}));
    ASSERT_TRUE(map.set_voxel(3, 4, 5, stone));
    // Coordinates are rounded down to a cell, so x 3.99 belongs to voxel 3.
    EXPECT_TRUE(solid(map, {3.99, 4.0, 5.5}));
}

TEST_F(PlayerNameProjectionTest, CrosshairFindsTheNearerPlayerUntilAWallComesFirst) {
    const auto near_hit = retail_player_name_crosshair_hit(map, eye, along_x, nearer, false);
    ASSERT_TRUE(near_hit);
    // The hit is the distance to the front of the player's box, not to its centre: 10 cells less a
    // half width of 0.45 is 9.55.
    EXPECT_NEAR(*near_hit, 9.55, 1e-9);
    // A wall between the two players hides only the farther one.
    ASSERT_TRUE(map.set_voxel(115, 100, 50, stone));
    EXPECT_TRUE(retail_player_name_crosshair_hit(map, eye, along_x, nearer, false));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, eye, along_x, farther, false));
    // A wall before the nearer player hides both.
    ASSERT_TRUE(map.set_voxel(105, 100, 50, stone));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, eye, along_x, nearer, false));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, eye, along_x, farther, false));
}

TEST_F(PlayerNameProjectionTest, CrouchedBoxEndsHigher) {
    // Two cells below the usual eye height the level ray still meets a standing box but passes
    // under a crouched one. A zero direction or one facing away finds nobody.
    const world::Vec3 low_eye{eye.x, eye.y, eye.z + 2.0};
    EXPECT_TRUE(retail_player_name_crosshair_hit(map, low_eye, along_x, nearer, false));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, low_eye, along_x, nearer, true));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, eye, {0, 0, 0}, nearer, false));
    EXPECT_FALSE(retail_player_name_crosshair_hit(map, eye, {-1, 0, 0}, nearer, false));
}

TEST_F(PlayerNameProjectionTest, LineOfSightAndProjection) {
    EXPECT_TRUE(retail_player_name_has_line_of_sight(map, eye, nearer));
    // The wall is at z 49, one cell above the cell row that holds both points. It still blocks, so
    // the tested line rises above the level of the two positions.
    ASSERT_TRUE(map.set_voxel(105, 100, 49, stone));
    EXPECT_FALSE(retail_player_name_has_line_of_sight(map, eye, nearer));
    EXPECT_FALSE(retail_player_name_has_line_of_sight(map, eye, {180.5, 100.5, 50.5}));

    // The label point sits one cell above the player, straight ahead.
    const world::Vec3 level{eye.x + 10.0, eye.y, eye.z + 1.0};
    const RetailPlayerNameProjection name =
        project_retail_player_name(eye, level, 180, 0, 90, 800, 600);
    ASSERT_TRUE(name.visible);
    EXPECT_NEAR(name.x, 400.0, 1e-9);
    EXPECT_NEAR(name.y, 300.0, 1e-9);
    // With distance 10 the formula gives 300 * 5.012 * 0.15 / 10, about 22.55, which lies inside
    // the limits of 8 and 30.
    EXPECT_NEAR(name.font_size, std::clamp(300.0 * std::pow(10.0, 0.7) * 0.15 / 10.0, 8.0, 30.0),
                1e-9);
    // Just the distance differs from the visible case, 80 cells where that had 10, so range alone
    // hides this name.
    EXPECT_FALSE(
        project_retail_player_name(eye, {eye.x + 80.0, eye.y, eye.z + 1.0}, 180, 0, 90, 800, 600)
            .visible);
    // Off screen to the side.
    EXPECT_FALSE(project_retail_player_name(eye, {eye.x + 5.0, eye.y + 9.0, eye.z + 1.0}, 180, 0,
                                            90, 800, 600)
                     .visible);
    EXPECT_FALSE(project_retail_player_name(eye, level, 180, 0, 1.0, 800, 600).visible);
}

TEST(WorldLabels, BoxesAndNameColours) {
    struct Case {
        double size;
        RetailWorldLabelBox box;
    };
    // The size is held between 4 and 96, and NaN takes the lower limit. Width is 4 times and
    // height 1.5 times the held size, so 120 gives 96, 384 and 144.
    const Case cases[] = {{120.0, {96.0, 384.0, 144.0}},
                          {3.0, {4.0, 16.0, 6.0}},
                          {std::nan(""), {4.0, 16.0, 6.0}},
                          {10.0, {10.0, 40.0, 15.0}}};
    for (const Case& c : cases) {
        const RetailWorldLabelBox box = retail_world_label_box(c.size);
        EXPECT_EQ(box.size, c.box.size);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
    EXPECT_EQ(death_camera_name_color(2), (ui::ColorRgba8{44, 117, 179, 255}));
    EXPECT_EQ(death_camera_name_color(3), (ui::ColorRgba8{137, 179, 44, 255}));
    EXPECT_EQ(death_camera_name_color(1), (ui::ColorRgba8{255, 255, 255, 255}));
    // Opposing teams 2 and 3 give red. The same team, a missing team or team 1 gives white.
    EXPECT_EQ(crosshair_name_color(2, 3), (ui::ColorRgba8{255, 64, 54, 255}));
    EXPECT_EQ(crosshair_name_color(2, 2), (ui::ColorRgba8{255, 255, 255, 255}));
    EXPECT_EQ(crosshair_name_color(std::nullopt, 3), (ui::ColorRgba8{255, 255, 255, 255}));
    EXPECT_EQ(crosshair_name_color(1, 3), (ui::ColorRgba8{255, 255, 255, 255}));
}

TEST(WorldLabels, NameAndNumberCommandsShowTextAsWritten) {
    RetailPlayerNameProjection at;
    at.x = 400;
    at.y = 300;
    at.font_size = 20;
    at.visible = true;
    const ui::TextDrawCommand name = death_camera_name_label("SCORE", at, {1, 2, 3, 255});
    // The "LITERAL|" prefix marks the text as written out, so a player named like a text key or a
    // placeholder is shown by that very name.
    EXPECT_EQ(name.text, "LITERAL|SCORE");
    // The box is centred on the projected point: 220 + 360 / 2 = 400 and 286.5 + 27 / 2 = 300.
    EXPECT_EQ(name.rect, (ui::DrawRect{220, 286.5, 360, 27}));
    EXPECT_EQ(name.font, "fonts/D750-Sans-Medium.ttf");
    EXPECT_EQ(name.fit, ui::TextFit::Shrink);
    EXPECT_EQ(name.space, ui::CoordinateSpace::Window);
    const ui::TextDrawCommand aimed = crosshair_name_label("{0}", 1280, 720, {255, 64, 54, 255});
    EXPECT_EQ(aimed.text, "LITERAL|{0}");
    // The crosshair name is centred across the window, 460 + 180 = 640, and starts 13 pixels below
    // the middle, 360 + 13 = 373.
    EXPECT_EQ(aimed.rect, (ui::DrawRect{460, 373, 360, 20}));
    const ui::TextDrawCommand number =
        world_number_label("3", "fonts/Edo.ttf", 100, 50, retail_world_label_box(120.0), {});
    EXPECT_EQ(number.size, 96.0);
    // The box is centred on 100, 50 and may start off screen, as 100 - 192 = -92 shows. It isn't
    // pushed back into the window.
    EXPECT_EQ(number.rect, (ui::DrawRect{-92, -22, 384, 144}));
}

}  // namespace
}  // namespace quarrion::frontend
