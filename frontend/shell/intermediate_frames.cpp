#include "frontend/shell/intermediate_frames.h"

#include <algorithm>

namespace quarrion::frontend {

std::int64_t intermediate_frame_period_for(std::uint32_t refresh_millihertz,
                                           std::int64_t tick_period_ns, bool vsync,
                                           bool render_interpolation) {
    if (!render_interpolation || refresh_millihertz <= 74'999) return 0;
    const std::int64_t display = std::max<std::int64_t>(1'000'000'000'000LL / refresh_millihertz,
                                                        render_interpolation_minimum_period);
    if (!vsync || tick_period_ns <= 0) return display;
    const std::int64_t tenths = 10 * tick_period_ns / display;
    if (tenths <= 18) return 0;
    const std::int64_t frames = (tenths + 1) / 10;
    return tick_period_ns / frames;
}

}  // namespace quarrion::frontend
