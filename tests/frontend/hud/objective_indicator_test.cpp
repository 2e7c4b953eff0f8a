/*
 * Checks the objective markers from zone to screen: who may see a zone, when a player stands in it
 * and is tinted, how its billboard pops in and out, and how a world point becomes a marker.
 * Projection results feed the drawing step, where a marker is either an icon at its place or an
 * icon with an arrow. Bad numbers such as NaN, infinity or a zero width must give "not inside" or
 * "not visible".
 */
#include "frontend/hud/objective_indicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarrion::frontend {
namespace {

// Builds a zone spanning 10 to 20 in x and y with colour 200, 10, 10. Only the two z bounds and
// the team vary, and z0 may be the larger one.
ObjectiveZoneVolume zone_from(double z0, double z1, std::uint8_t team = 2) {
    return {10, 10, z0, 20, 20, z1, 200, 10, 10, team};
}

TEST(ObjectiveIndicator, ZoneVisibilityByTeam) {
    // Of the two team numbers 2 and 3, one can't see the other's zone. A 0 on either side, or a
    // zone of team 1, lifts the restriction.
    EXPECT_FALSE(objective_visible_to_team(3, 2));
    EXPECT_TRUE(objective_visible_to_team(3, 0));
    EXPECT_TRUE(objective_visible_to_team(1, 2));
    EXPECT_TRUE(objective_visible_to_team(0, 3));
    EXPECT_TRUE(objective_visible_to_team(2, 2));
}

TEST(ObjectiveIndicator, InsideTestAndTint) {
    const world::Vec3 standing{15, 15, 10};
    // The z bounds are given in reverse here and still count, so callers need not sort them. For a
    // player at z 10 the far bound must reach past 12.1: 12.15 passes and 12.1 fails. With the
    // last flag true, 11.25 is already enough.
    EXPECT_TRUE(player_inside_objective_zone(zone_from(12.15, 10), standing, false));
    EXPECT_FALSE(player_inside_objective_zone(zone_from(10, 12.1), standing, false));
    EXPECT_TRUE(player_inside_objective_zone(zone_from(10, 11.25), standing, true));
    // Sideways the zone is widened by 0.3: x 9.7 and y 20.3 still count for a zone from 10 to 20,
    // while 9.69 does not.
    EXPECT_TRUE(player_inside_objective_zone(zone_from(10, 12.15), {9.7, 20.3, 10}, false));
    EXPECT_FALSE(player_inside_objective_zone(zone_from(10, 12.15), {9.69, 15, 10}, false));
    EXPECT_FALSE(player_inside_objective_zone(zone_from(10, std::nan("")), standing, false));
    // The tint is the zone's own colour with alpha 150. It needs a zone the player's team may see
    // and a colour other than white, even when the player stands inside.
    EXPECT_EQ(objective_zone_player_tint(zone_from(10, 13), standing, false, 2),
              (ui::ColorRgba8{200, 10, 10, 150}));
    EXPECT_FALSE(objective_zone_player_tint(zone_from(10, 13, 3), standing, false, 2));
    ObjectiveZoneVolume white = zone_from(10, 13);
    white.red = white.green = white.blue = 255;
    EXPECT_FALSE(objective_zone_player_tint(white, standing, false, 2));
}

TEST(ObjectiveIndicator, AnimationPopsInAndOut) {
    ObjectiveZoneAnimation animation;
    // Appearing takes 0.5 seconds, so a tick of 0.25 gives progress 0.5. The scale is already
    // above 1 there because the pop overshoots before it settles.
    animation.tick(0.25);
    EXPECT_EQ(animation.state, ObjectiveZoneAnimation::appearing);
    EXPECT_NEAR(animation.progress, 0.5, 1e-12);
    EXPECT_NEAR(animation.scale, 1.101, 1e-3);
    double largest = animation.scale;
    // Thirty ticks of 0.01 bring the total to 0.55, past the 0.5 needed, so rounding in the sum
    // can't leave the animation unfinished. The small steps also let the test catch the peak of
    // about 1.236.
    for (int i = 0; i < 30; ++i) {
        animation.tick(0.01);
        largest = std::max(largest, animation.scale);
    }
    EXPECT_EQ(animation.state, ObjectiveZoneAnimation::shown);
    EXPECT_EQ(animation.scale, 1.0);
    EXPECT_NEAR(largest, 1.236, 1e-3);
    // A NaN or negative time step must leave the state alone, or one bad frame time could spoil
    // the animation for good.
    animation.tick(std::nan(""));
    animation.tick(-1.0);
    EXPECT_EQ(animation.state, ObjectiveZoneAnimation::shown);
    // Setting the state by hand is enough to start the pop-out. The animation ends at scale 0, so
    // a zone that is gone has no size.
    animation.state = ObjectiveZoneAnimation::disappearing;
    animation.tick(0.6);
    EXPECT_EQ(animation.state, ObjectiveZoneAnimation::gone);
    EXPECT_EQ(animation.scale, 0.0);
}

TEST(ObjectiveIndicator, BillboardStylesAndServerKeys) {
    EXPECT_EQ(objective_zone_billboard_style(12)->asset, "png/ui/tc_billboard_f.png");
    EXPECT_EQ(objective_zone_billboard_style(16)->asset, "png/ui/tc_billboard_g.png");
    EXPECT_EQ(objective_zone_billboard_style(1)->size, 2.5);
    EXPECT_FALSE(objective_zone_billboard_style(0));
    EXPECT_FALSE(objective_zone_billboard_style(18));
    // The key "vip" has an icon name of its own, while other keys become the file name unchanged.
    // The match is case-sensitive, so "VIP" takes the general route. Keys may be 1 to 64
    // characters long.
    EXPECT_EQ(objective_packet_billboard_asset("vip"), "png/ui/vip_icon.png");
    EXPECT_EQ(objective_packet_billboard_asset("flag_2"), "png/ui/flag_2.png");
    EXPECT_EQ(objective_packet_billboard_asset("VIP"), "png/ui/VIP.png");
    EXPECT_EQ(objective_packet_billboard_asset(std::string(64, 'a')),
              "png/ui/" + std::string(64, 'a') + ".png");
    // Only letters, digits and underscores name a file.
    for (const std::string& hostile :
         {std::string(), std::string(65, 'a'), std::string("../hud"), std::string("a.b"),
          std::string("a-b"), std::string("a/b"), std::string("a\\b"), std::string("%2e%2e"),
          std::string("a b"), std::string("a\0b", 3), std::string("\xC3\xA9")})
        EXPECT_FALSE(objective_packet_billboard_asset(hostile)) << hostile;
}

TEST(ObjectiveIndicator, ProjectionAheadAndAsPointer) {
    // Yaw 180 looks along +x.
    const world::Vec3 eye{100, 100, 50};
    const ObjectiveIndicatorProjection ahead =
        project_objective_indicator(eye, {110, 100, 50}, 180, 0, 90, 800, 600, 1.0, 2.5);
    ASSERT_TRUE(ahead.visible);
    EXPECT_FALSE(ahead.pointer);
    // At a 90 degree field of view the tangent of the half angle is 1, so the focal length is half
    // the height, 300. The marker's size is then 8 * 0.05 * 300 = 120, and a point dead ahead
    // lands at x 400.
    const double focal = 600.0 / 2.0;
    EXPECT_NEAR(ahead.size, 8.0 * 0.05 * focal, 1e-9);
    EXPECT_NEAR(ahead.x, 400.0, 1e-9);
    EXPECT_NEAR(ahead.distance, 10.0, 1e-12);
    // At 35 degrees to the side the point lies about 300 * tan(35) = 210 pixels from the centre,
    // still within the 400 pixel half width. It is a pointer all the same, so the switch comes
    // before the point leaves the screen.
    const double side = 35.0 * 3.141592653589793 / 180.0;
    const ObjectiveIndicatorProjection aside =
        project_objective_indicator(eye, {100 + 10 * std::cos(side), 100 + 10 * std::sin(side), 50},
                                    180, 0, 90, 800, 600, 1.0, 2.5);
    ASSERT_TRUE(aside.visible);
    EXPECT_TRUE(aside.pointer);
    // When eye and target coincide there is no direction to project. The next cases change one
    // input each: a field of view of 179, a width of 0 and an infinite target.
    EXPECT_FALSE(project_objective_indicator(eye, eye, 180, 0, 90, 800, 600, 1, 2.5).visible);
    EXPECT_FALSE(
        project_objective_indicator(eye, {110, 100, 50}, 180, 0, 179, 800, 600, 1, 2.5).visible);
    EXPECT_FALSE(
        project_objective_indicator(eye, {110, 100, 50}, 180, 0, 90, 0, 600, 1, 2.5).visible);
    EXPECT_FALSE(project_objective_indicator(eye, {std::numeric_limits<double>::infinity(), 0, 0},
                                             180, 0, 90, 800, 600, 1, 2.5)
                     .visible);
}

TEST(ObjectiveIndicator, PointersDrawTheEdgeArrowAndStayUnanchored) {
    ObjectiveIndicatorProjection projection;
    ui::DrawList list;
    // The return value tells whether the icon is anchored at its place, not whether something was
    // drawn. An invisible projection draws nothing and returns false, and a pointer draws two
    // sprites and also returns false.
    EXPECT_FALSE(append_objective_indicator(list, projection, "png/ui/base_icon.png", {}));
    EXPECT_TRUE(list.empty());
    projection = {100, 80, 20, 30, 12, false, true};
    EXPECT_TRUE(
        append_objective_indicator(list, projection, "png/ui/base_icon.png", {9, 9, 9, 255}));
    ASSERT_EQ(list.size(), 1U);
    const auto& ahead = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    // The position is the sprite's centre: 100, 80 with size 20 starts at 90, 70.
    EXPECT_EQ(ahead.rect, (ui::DrawRect{90, 70, 20, 20}));
    EXPECT_EQ(ahead.opacity_permille, 900);
    EXPECT_EQ(ahead.rotation_degrees, 0.0);
    projection.pointer = true;
    EXPECT_FALSE(append_objective_indicator(list, projection, "png/ui/base_icon.png", {}));
    ASSERT_EQ(list.size(), 3U);
    // The list keeps growing, so index 0 is still the first call's icon. The arrow is added before
    // the icon and alone takes the 30 degree turn, which keeps the icon upright.
    const auto& arrow = std::get<ui::SpriteDrawCommand>(list.commands()[1]);
    EXPECT_EQ(arrow.asset, "png/ui/pointer_icon.png");
    EXPECT_EQ(arrow.rotation_degrees, 30.0);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(list.commands()[2]).rotation_degrees, 0.0);
}

}  // namespace
}  // namespace quarrion::frontend
