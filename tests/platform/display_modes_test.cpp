/*
 * Runs three display functions over tables of cases: the mode list built from what a display
 * reports, the refresh rate in millihertz, and the place of a window on a display. The tables mix
 * ordinary values with limits and with input that has to be turned away.
 */
#include "platform/display_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarrion::platform {
namespace {

TEST(DisplayModes, ListIsFilteredSortedAndUnique) {
    struct Case {
        std::vector<ReportedDisplayMode> reported;
        std::vector<DisplayMode> expected;
    };
    // Sizes under 640 x 480 go, a rate of -1 turns into 0 rather than removing the mode, and the
    // order is by width, height and then rate. Duplicates are judged by all three, so 59.94 and 60
    // Hz both stay.
    const Case cases[] = {
        {{}, {}},
        {{{800, 600, 60}, {800, 600, 60}, {640, 480, 0}, {639, 480, 60}},
         {{640, 480, 0}, {800, 600, 60'000}}},
        {{{1920, 1080, 59.94F}, {1920, 1080, 60}, {1280, 1024, 75}, {1920, 1080, -1}},
         {{1280, 1024, 75'000}, {1920, 1080, 0}, {1920, 1080, 59'940}, {1920, 1080, 60'000}}},
        {{{640, 479, 60}, {0, 0, 60}, {-800, 600, 60}}, {}},
        {{{1024, 768, 60}, {1024, 600, 60}, {800, 768, 60}},
         {{800, 768, 60'000}, {1024, 600, 60'000}, {1024, 768, 60'000}}},
    };
    for (const Case& c : cases) {
        const std::vector<DisplayMode> modes = build_display_mode_list(c.reported);
        EXPECT_EQ(modes, c.expected) << c.reported.size();
    }
}

TEST(DisplayModes, CurrentRefreshRateIsCappedAt2000Hz) {
    struct Case {
        float hz;
        std::uint32_t millihertz;
    };
    // 2000 Hz is still accepted; 2000.5 gives 0, not the limit.
    const Case cases[] = {
        {60.0F, 60'000},
        {59.94F, 59'940},
        {2000.0F, 2'000'000},
        {2000.5F, 0},
        {0.0F, 0},
        {-60.0F, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(current_refresh_millihertz(c.hz), c.millihertz) << c.hz;
}

TEST(DisplayModes, AWindowIsPlacedOnTheDisplaysUsableArea) {
    struct Case {
        ScreenRect window;
        ScreenRect usable;
        std::int64_t x;
        std::int64_t y;
    };
    // A window over the left or right edge is centred on both axes: at x 900 a width of 800 ends
    // at 1700, past 1600, so x becomes (1600 - 800) / 2 = 400 and y (900 - 600) / 2 = 150. The
    // area's own origin is added, as in 1600 + 560 = 2160.
    const Case cases[] = {
        {{400, 150, 1600, 900}, {0, 0, 1600, 900}, 0, 0},           // grown from the centred spot
        {{10, 20, 800, 600}, {0, 0, 1600, 900}, 10, 20},            // already on it: stays
        {{800, 300, 800, 600}, {0, 0, 1600, 900}, 800, 300},        // touching the far edges
        {{900, 300, 800, 600}, {0, 0, 1600, 900}, 400, 150},        // over the right edge
        {{-5, 0, 800, 600}, {0, 0, 1600, 900}, 400, 150},           // over the left edge
        {{0, 0, 2000, 1000}, {0, 0, 1600, 900}, 0, 0},              // larger: its top left shows
        {{0, 0, 800, 600}, {0, 40, 1280, 760}, 240, 120},           // below a panel
        {{2000, 100, 800, 600}, {1600, 0, 1920, 1080}, 2000, 100},  // a second display
        {{-900, 0, 800, 600}, {1600, 0, 1920, 1080}, 2160, 240},
        {{400, 150, 800, 600}, {0, 0, 0, 0}, 400, 150},  // no usable area known
    };
    for (const Case& c : cases) {
        const ScreenRect placed = window_inside_display(c.window, c.usable);
        EXPECT_EQ(placed.x, c.x) << c.window.x << ',' << c.window.y;
        EXPECT_EQ(placed.y, c.y) << c.window.x << ',' << c.window.y;
        EXPECT_EQ(placed.width, c.window.width);
        EXPECT_EQ(placed.height, c.window.height);
    }
}

}  // namespace
}  // namespace quarrion::platform
