/*
 * Paces drawing against the ticks in integer nanoseconds: the first period is chosen from the
 * display and tick, then held to the frame limit, while a running due time picks the ticks that
 * draw.
 */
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
    // The ratio is kept in tenths so that rounding needs no floating point: a 16,666,667 ns tick
    // at 144 Hz gives 24, hence 2 frames of 8,333,333 ns.
    const std::int64_t tenths = 10 * tick_period_ns / display;
    if (tenths <= 18) return 0;
    const std::int64_t frames = (tenths + 1) / 10;
    return tick_period_ns / frames;
}

std::int64_t capped_intermediate_frame_period(std::int64_t period, std::int64_t tick_period_ns,
                                              std::uint16_t max_frame_rate) {
    if (period <= 0 || max_frame_rate == 0) return period;
    const std::int64_t frame = 1'000'000'000 / max_frame_rate;
    if (tick_period_ns > 0 && frame >= tick_period_ns) return 0;
    return std::max(period, frame);
}

bool FrameRateCap::draws(std::int64_t elapsed_ns, std::int64_t tick_period_ns,
                         std::uint16_t max_frame_rate) {
    if (max_frame_rate == 0 || tick_period_ns <= 0) return true;
    if (elapsed_ns + tick_period_ns / 2 < next_due) return false;
    const std::int64_t frame = 1'000'000'000 / max_frame_rate;
    // More than a frame behind (a pause): the next frame is a frame from now.
    if (next_due < elapsed_ns - frame) next_due = elapsed_ns;
    // Counting on from the due time, not from elapsed_ns, keeps the average at the limit when
    // ticks and frames do not line up.
    next_due += frame;
    return true;
}

}  // namespace quarrion::frontend
