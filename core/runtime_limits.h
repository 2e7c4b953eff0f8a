#pragma once
#include <cstddef>
#include <cstdint>

// Limits and tunables of the runtime core: the command line's bounds, the
// application loop's pacing rules, the precise sleep's margins, the freed
// memory kept for reuse and the executable-path reader's buffer sizes.
namespace quarrion::core::runtime_limits {

// Command line.
inline constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
inline constexpr std::uint64_t default_tick_rate_hz = 60;
inline constexpr std::int64_t default_period_ns = 16'666'666;  // 1/60 s, truncated
inline constexpr std::uint64_t default_tick_limit = 1;
inline constexpr std::uint64_t min_tick_rate_hz = 1;
inline constexpr std::uint64_t max_tick_rate_hz = 1000;
inline constexpr std::size_t max_shader_quality_name_bytes = 16;
inline constexpr std::size_t max_server_password_bytes = 64;

// Application loop. A paced loop that falls this many whole periods behind
// (or more, strictly: lag / period > max_lag_periods) drops the older lag.
inline constexpr std::int64_t max_lag_periods = 3;
// At most this many ticks in a row skip their present.
inline constexpr std::uint32_t max_skipped_presents = 3;
// The tick's own present plus at most 7 intermediate presents.
inline constexpr std::int64_t max_frames_per_tick = 8;
// The interpolation factor handed to present_intermediate stays below 1.
inline constexpr double max_interpolation_factor = 0.999;
// idle(deadline) is offered with a deadline this long before the wake-up...
inline constexpr std::int64_t idle_lead_ns = 500'000;
// ...and only when that deadline lies more than this far in the future.
inline constexpr std::int64_t min_idle_window_ns = 999'999;
// Cost samples (tick and present durations) are clamped to this, so a single
// stall (a debugger stop, swapping) cannot disable intermediate presents.
inline constexpr std::int64_t max_cost_sample_ns = 100'000'000;
// Cost estimates rise at once and fall by 1/8 of the gap per sample.
inline constexpr int cost_decay_shift = 3;
// Frames per tick: r = frame_ratio_scale * period / wanted; r must reach
// frame_ratio_minimum, and the frame count is (r + frame_ratio_round) / scale.
inline constexpr std::int64_t frame_ratio_scale = 20;
inline constexpr std::int64_t frame_ratio_minimum = 22;
inline constexpr std::int64_t frame_ratio_round = 18;
// A frame interval leaves itself interval / slack_divisor of slack.
inline constexpr std::int64_t slack_divisor = 8;

// Precise sleep: the per-thread margin slept short of the target.
inline constexpr std::int64_t initial_sleep_margin_ns = 1'000'000;
inline constexpr std::int64_t min_sleep_margin_ns = 100'000;
inline constexpr std::int64_t max_sleep_margin_ns = 2'000'000;
inline constexpr int sleep_margin_decay_shift = 4;

// Freed memory the client keeps for reuse: room for a whole map transfer
// (its largest buffer is the 64 MiB inflate limit) and the map it builds.
inline constexpr std::size_t kept_freed_memory_bytes = 64 * 1024 * 1024;
// The allocator arenas the client's threads share: the main thread's and a
// few for the workers, whose free tops stay resident between their bursts.
inline constexpr std::size_t allocator_arenas = 4;

// Reading /proc/self/exe: the buffer doubles from the first size while a read
// fills it, and the reader gives up past the last size.
inline constexpr std::size_t first_executable_path_buffer = 1'024;
inline constexpr std::size_t max_executable_path_buffer = 1'048'576;

}  // namespace quarrion::core::runtime_limits
