#pragma once
#include <chrono>
#include <cstdint>

#include "core/runtime_limits.h"

namespace quarrion::core {

// The margin a thread sleeps short of its target and then spends yielding.
// It adapts to how late the scheduler wakes the thread.
struct SleepBudget {
    static constexpr std::int64_t minimum_margin = runtime_limits::min_sleep_margin_ns;
    static constexpr std::int64_t maximum_margin = runtime_limits::max_sleep_margin_ns;
    std::int64_t margin = runtime_limits::initial_sleep_margin_ns;  // nanoseconds
};

// Updates the margin after one sleep that was meant to end at its wake-up
// time and ended late_ns after it (0 or less: on time).
void adapt_sleep_budget(SleepBudget& budget, std::int64_t late_ns);

// Returns at or after target (at once when it has passed), within tens of
// microseconds of it. Never fails. Each thread keeps its own margin.
void precise_sleep_until(std::chrono::steady_clock::time_point target);

// The calling thread's current margin in nanoseconds.
std::int64_t current_sleep_margin();

}  // namespace quarrion::core
