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

}  // namespace quarrion::frontend
