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

}  // namespace
}  // namespace quarrion::platform
