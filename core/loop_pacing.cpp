/*
 * Splits a tick into evenly spaced presents, tracks what they cost and locates a time between two
 * ticks. The functions keep no state: the caller owns the estimate that follow_cost updates in
 * place.
 */
#include "core/loop_pacing.h"

#include <algorithm>

#include "core/runtime_limits.h"

namespace quarrion::core::pacing {
namespace {
namespace limits = runtime_limits;
}  // namespace

FramePlan plan_frames(std::int64_t period, std::int64_t wanted, std::int64_t cost) {
    const FramePlan single{1, period};
    if (wanted <= 0 || wanted >= period) return single;
    // Fixed point, with frame_ratio_scale standing for 1, so the count below is rounded to the
    // nearest whole frame without floating point.
    const std::int64_t ratio = limits::frame_ratio_scale * period / wanted;
    if (ratio < limits::frame_ratio_minimum) return single;
    const std::int64_t count =
        std::min((ratio + limits::frame_ratio_round) / limits::frame_ratio_scale,
                 limits::max_frames_per_tick);
    // The most frames whose interval still leaves its slack after the cost.
    for (std::int64_t frames = count; frames >= 2; --frames) {
        // Division truncates: a period of 100 in 3 frames gives 33, leaving 1 ns over.
        const std::int64_t interval = period / frames;
        if (interval / limits::slack_divisor + cost <= interval) return {frames, interval};
    }
    return single;
}

void follow_cost(std::int64_t& estimate, std::chrono::nanoseconds sample) {
    const std::int64_t clamped =
        std::clamp<std::int64_t>(sample.count(), 0, limits::max_cost_sample_ns);
    // An estimate of 800 and a sample of 0 leave 700; a gap under 8 shifts to 0 and changes
    // nothing.
    if (clamped > estimate)
        estimate = clamped;
    else
        estimate -= (estimate - clamped) >> limits::cost_decay_shift;
}

double interpolation_factor(std::chrono::steady_clock::time_point t,
                            std::chrono::steady_clock::time_point scheduled_start,
                            std::int64_t period) {
    if (period <= 0 || t <= scheduled_start) return 0.0;
    const double seconds = std::chrono::duration<double>(t - scheduled_start).count();
    const double period_seconds =
        std::chrono::duration<double>(std::chrono::nanoseconds(period)).count();
    return std::min(seconds / period_seconds, limits::max_interpolation_factor);
}

}  // namespace quarrion::core::pacing
