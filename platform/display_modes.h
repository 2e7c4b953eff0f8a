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

}  // namespace quarrion::platform
