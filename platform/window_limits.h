#pragma once
#include <cstdint>

// Limits and fixed timings of the window module and its scripted input.
namespace quarrion::platform::window_limits {

// Sizes are handed to SDL as signed ints.
inline constexpr std::uint64_t max_window_dimension = 2'147'483'647;
inline constexpr std::uint64_t max_events_per_tick = 4'096;

// Fullscreen modes smaller than this are not offered.
inline constexpr std::uint32_t min_display_mode_width = 640;
inline constexpr std::uint32_t min_display_mode_height = 480;
// Rates above this are treated as unknown by the refresh-rate query.
inline constexpr std::uint32_t max_refresh_rate_hz = 2'000;

// Scripted input: default hold of "tap" and release delay of "click".
inline constexpr std::uint64_t script_tap_hold_ms = 80;
inline constexpr std::uint64_t script_click_release_ms = 90;

}  // namespace quarrion::platform::window_limits
