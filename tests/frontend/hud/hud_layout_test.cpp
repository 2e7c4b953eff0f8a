/*
 * Checks the pure layout arithmetic of the HUD against numbers worked out for a 1280 by 720
 * screen. Rectangles are computed in doubles with y counted from the bottom, and a last step
 * rounds them and flips y for drawing. Fractions, counts and times outside their range are clamped
 * on the way.
 */
#include "frontend/hud/hud_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarrion::frontend::hud_layout {
namespace {

constexpr ui::PixelExtent hd{1280, 720};

// Compares with a small tolerance, since the layout multiplies and adds fractions that binary
// doubles cannot hold exactly.
void expect_rect(const RectF& actual, const RectF& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

TEST(HudLayout, HealthBarFillEmptiesTowardsTheRight) {
    expect_rect(health_bar_fill(hd, 0.5), {538.0, 13.0, 119.5, 34.0});
    // From half to empty the left edge moves right by 17.5 while the width falls by 119.5. Not a
    // number counts as empty.
    expect_rect(health_bar_fill(hd, -1.0), {555.5, 13.0, 0.0, 34.0});
    expect_rect(health_bar_fill(hd, std::nan("")), {555.5, 13.0, 0.0, 34.0});
    expect_rect(health_bar_fill(hd, 2.0), health_bar_frame(hd));
}

TEST(HudLayout, LayoutRectRoundsEachValueAndFlipsY) {
    // The flipped y is 720 - 20.5 - 40 = 659.5, rounded to 660.
    EXPECT_EQ(to_layout_rect({10.4, 20.5, 100.6, 40.0}, hd), (ui::Rect{10, 660, 101, 40}));
    EXPECT_DOUBLE_EQ(to_top_left_y(13.0, 34.0, hd), 673.0);
}

TEST(HudLayout, ClockDropsHoursAndSurvivesAnyDouble) {
    struct Case {
        double seconds;
        std::string text;
    };
    // The clamp ends at 2^63 - 1024, the largest double below 2^63. That is 784 seconds past a
    // full hour, hence 13:04.
    const Case cases[] = {
        {59.9, "00:59"},
        {-3.0, "00:00"},
        {0.0, "00:00"},
        {3661.0, "01:01"},
        {3725.0, "02:05"},
        {3600.0, "00:00"},
        {std::nan(""), "00:00"},
        // Far above 2^63: clamped before the 64-bit conversion.
        {1e300, "13:04"},
        {std::numeric_limits<double>::infinity(), "13:04"},
        {9223372036854775808.0, "13:04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_clock(c.seconds), c.text) << c.seconds;
}

TEST(HudLayout, HeadCountWidthsFollowTheMaximumsDigits) {
    EXPECT_EQ(head_count_bar_width(true, 99), 300.0);
    // A third digit in the maximum adds 40 to the width.
    EXPECT_EQ(head_count_bar_width(true, 100), 340.0);
    EXPECT_EQ(head_count_bar_width(true, -5), 300.0);
    EXPECT_EQ(head_count_bar_width(false, 1000), 280.0);
}

TEST(HudLayout, TerritoryFillIsClampedAndHighlightGrows) {
    EXPECT_NEAR(territory_base(hd, 3, 0, 150.0, false).fill.width, 102.4, 1e-9);
    EXPECT_EQ(territory_base(hd, 3, 0, -5.0, false).fill.width, 0.0);
    const TerritoryBaseLayout slot2 = territory_base(hd, 3, 2, 50.0, true);
    // The highlighted plate is 1.2 times the normal size around the same centre, x 1210 and y 442,
    // and its fill grows with it: 102.4 * 1.2 * 0.5 = 61.44.
    expect_rect(slot2.backplate, {1210.0 - 61.44, 720.0 - 214.0 - 64.0 - 15.36, 122.88, 30.72});
    EXPECT_NEAR(slot2.fill.width, 61.44, 1e-9);
}

TEST(HudLayout, TeamColoursAndTimerPlacement) {
    EXPECT_EQ(team_color(static_cast<Team>(7)), team_color(Team::neutral));
    EXPECT_EQ(team_color(Team::green), (ui::ColorRgba8{137, 179, 44, 255}));
    EXPECT_EQ(timer_metrics(hd, TimerPlacement::top_right, true).frame.y, 530.0);
    EXPECT_EQ(timer_metrics(hd, TimerPlacement::centre, true).frame.y, 672.0);
    EXPECT_EQ(team_progress(hd, Team::neutral, true).icon.x, 640.0 + 48.0 - 50.0);
}

}  // namespace
}  // namespace quarrion::frontend::hud_layout
