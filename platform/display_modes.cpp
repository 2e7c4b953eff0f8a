/*
 * Turns the raw numbers a display reports into values the settings and the window can use. The
 * three functions are independent and keep no state. Rates become whole thousandths of a hertz, so
 * close rates such as 59.94 and 60 stay distinct.
 */
#include "platform/display_modes.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/window_limits.h"

namespace quarrion::platform {

std::vector<DisplayMode> build_display_mode_list(const std::vector<ReportedDisplayMode>& reported) {
    std::vector<DisplayMode> modes;
    modes.reserve(reported.size());
    for (const ReportedDisplayMode& mode : reported) {
        // The upper bounds make the narrowing casts below lossless.
        if (mode.width < window_limits::min_display_mode_width ||
            mode.height < window_limits::min_display_mode_height || mode.width > UINT32_MAX ||
            mode.height > UINT32_MAX)
            continue;
        std::uint32_t refresh = 0;
        // A mode without a usable rate stays in the list with refresh 0; 59.94 becomes 59940.
        if (mode.refresh_hz > 0.0F) {
            const long rounded = std::lroundf(mode.refresh_hz * 1000.0F);
            refresh = rounded > 0 && rounded <= static_cast<long>(UINT32_MAX)
                          ? static_cast<std::uint32_t>(rounded)
                          : 0;
        }
        modes.push_back({static_cast<std::uint32_t>(mode.width),
                         static_cast<std::uint32_t>(mode.height), refresh});
    }
    // std::unique removes only adjacent equals, so the sort has to come before it.
    std::sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.width, a.height, a.refresh_millihertz) <
               std::tie(b.width, b.height, b.refresh_millihertz);
    });
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

std::uint32_t current_refresh_millihertz(float refresh_hz) {
    // The negated comparison also refuses not-a-number.
    if (!(refresh_hz > 0.0F) ||
        !(refresh_hz <= static_cast<float>(window_limits::max_refresh_rate_hz)))
        return 0;
    return static_cast<std::uint32_t>(std::lroundf(refresh_hz * 1000.0F));
}

ScreenRect window_inside_display(ScreenRect window, ScreenRect usable) {
    if (usable.width <= 0 || usable.height <= 0) return window;
    const bool inside = window.x >= usable.x && window.y >= usable.y &&
                        window.x + window.width <= usable.x + usable.width &&
                        window.y + window.height <= usable.y + usable.height;
    if (inside) return window;
    // An 800 by 600 window outside a 1920 by 1040 area at (0, 40) moves to (560, 260). The max
    // turns the negative margin of an oversized window into 0.
    window.x = usable.x + std::max<std::int64_t>(0, (usable.width - window.width) / 2);
    window.y = usable.y + std::max<std::int64_t>(0, (usable.height - window.height) / 2);
    return window;
}

}  // namespace quarrion::platform
