#pragma once
#include <cstdint>
#include <vector>

#include "platform/window_port.h"

namespace quarrion::platform {

// One mode as the display reports it, before filtering.
struct ReportedDisplayMode {
    std::int64_t width = 0;
    std::int64_t height = 0;
    float refresh_hz = 0.0F;  // 0 or less when the display reports no rate
};

// The fullscreen mode list offered to the settings: modes below 640 by 480
// dropped, rates in millihertz (0 when unknown), sorted by width, height and
// rate, duplicates removed.
std::vector<DisplayMode> build_display_mode_list(const std::vector<ReportedDisplayMode>& reported);

// The rate of the current mode in millihertz: 0 unless 0 < hz <= 2000.
std::uint32_t current_refresh_millihertz(float refresh_hz);

// A rectangle on the desktop, in screen coordinates.
struct ScreenRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Where a window's top-left corner goes so that the window lies on the
// display's usable area: where it is when it already lies there, else
// centred on that area; a window larger than the area starts at its
// top-left corner, so its title and its top left stay reachable.
ScreenRect window_inside_display(ScreenRect window, ScreenRect usable);

}  // namespace quarrion::platform
