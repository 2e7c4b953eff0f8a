#pragma once
#include <chrono>
#include <cstdint>

// The arithmetic of the paced application loop, kept apart from the loop so
// that each rule can be checked on its own.
namespace quarrion::core::pacing {

// A tick divided into frames: the tick's own present plus frames - 1
// intermediate presents, interval ns apart.
struct FramePlan {
    std::int64_t frames = 1;
    std::int64_t interval = 0;  // nanoseconds
};

// The frames of one tick of `period` ns for a module that wants a present
// every `wanted` ns (> 0), when a tick or a present costs `cost` ns.
FramePlan plan_frames(std::int64_t period, std::int64_t wanted, std::int64_t cost);

// Follows a cost estimate to a new sample (clamped to 0..100 ms): it rises to
// a larger sample at once and falls by one eighth of the gap otherwise.
void follow_cost(std::int64_t& estimate, std::chrono::nanoseconds sample);

// How far between the tick that started at scheduled_start and the next one
// the time t lies: 0 before the start or for a period of 0 or less, never
// above 0.999.
double interpolation_factor(std::chrono::steady_clock::time_point t,
                            std::chrono::steady_clock::time_point scheduled_start,
                            std::int64_t period);

}  // namespace quarrion::core::pacing
