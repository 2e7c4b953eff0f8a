#pragma once
#include <cstdint>

namespace quarrion::frontend {

// The shortest intermediate frame period the frontend asks for (2 ms).
inline constexpr std::int64_t render_interpolation_minimum_period = 2'000'000;

// The period of the frames drawn between ticks for a display refreshing at
// refresh_millihertz and a tick of tick_period_ns; 0 for none. Below 75 Hz,
// or with interpolation off, there are none; with vsync a tick is divided
// into whole display frames, and under 1.9 of them gives none.
std::int64_t intermediate_frame_period_for(std::uint32_t refresh_millihertz,
                                           std::int64_t tick_period_ns, bool vsync,
                                           bool render_interpolation);

// That period under a limit of max_frame_rate frames a second (0: no limit):
// none when the limit is at or under the tick rate (the ticks' own frames,
// thinned out, are all there is), else no shorter than the limit's frame.
std::int64_t capped_intermediate_frame_period(std::int64_t period, std::int64_t tick_period_ns,
                                              std::uint16_t max_frame_rate);

// Which ticks draw their frame under a limit of max_frame_rate frames a second
// (0: every tick): a tick draws once it is within half a tick of the frame
// due, so a limit under the tick rate spreads its frames evenly over the
// ticks. After a pause (the game time jumped) the next tick draws at once.
class FrameRateCap {
public:
    // For the tick at elapsed_ns of game time, ticks tick_period_ns apart.
    bool draws(std::int64_t elapsed_ns, std::int64_t tick_period_ns, std::uint16_t max_frame_rate);

private:
    std::int64_t next_due = 0;
};

}  // namespace quarrion::frontend
