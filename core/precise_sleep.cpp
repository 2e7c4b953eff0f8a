/*
 * Waits in two stages: nanosleep until a margin before the target, then yielding until the clock
 * reaches it. The lateness measured after the first stage feeds adapt_sleep_budget, so a thread
 * that wakes late sleeps shorter and yields longer next time. The margin is thread_local, so no
 * lock is needed.
 */
#include "core/precise_sleep.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace quarrion::core {
namespace {

using Clock = std::chrono::steady_clock;
namespace limits = runtime_limits;

// Each pacing thread learns its own scheduler lateness, so threads do not
// disturb each other's margin.
thread_local SleepBudget thread_budget;

// The thread stays runnable here, so a larger margin costs more processor time.
void yield_until(Clock::time_point target) {
    while (Clock::now() < target)
        sched_yield();
}

void sleep_for_ns(std::int64_t duration_ns) {
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(duration_ns / limits::nanoseconds_per_second);
    remaining.tv_nsec = static_cast<long>(duration_ns % limits::nanoseconds_per_second);
    timespec request = remaining;
    // A signal interrupts the sleep; any other failure simply ends it early,
    // and the caller's yield loop covers the rest.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

}  // namespace

void adapt_sleep_budget(SleepBudget& budget, std::int64_t late_ns) {
    std::int64_t margin = budget.margin;
    if (late_ns > 0) {
        // Asks for one and a half times the lateness plus the minimum: 1000 ns late gives 1500 ns
        // plus minimum_margin. A larger result is taken at once, up to the maximum, while a
        // smaller one closes only part of the gap, so one good wake-up does not undo the margin.
        const std::int64_t candidate = late_ns + (late_ns >> 1) + SleepBudget::minimum_margin;
        if (candidate > margin)
            margin = std::min(candidate, SleepBudget::maximum_margin);
        else
            margin -= (margin - candidate) >> limits::sleep_margin_decay_shift;
    } else if (margin < SleepBudget::minimum_margin) {
        margin = SleepBudget::minimum_margin;
    } else {
        margin -= (margin - SleepBudget::minimum_margin) >> limits::sleep_margin_decay_shift;
    }
    budget.margin = std::clamp(margin, SleepBudget::minimum_margin, SleepBudget::maximum_margin);
}

void precise_sleep_until(Clock::time_point target) {
    const Clock::time_point start = Clock::now();
    if (start >= target) return;
    SleepBudget& budget = thread_budget;
    const std::chrono::nanoseconds margin(budget.margin);
    // Too close to sleep. Nothing is measured on this path, so the margin stays as it was.
    if (target - start <= margin) {
        yield_until(target);
        return;
    }
    const Clock::time_point wake = target - margin;
    // Read again so that the sleep length counts from this moment and not from start.
    const Clock::time_point before_sleep = Clock::now();
    if (wake > before_sleep)
        sleep_for_ns(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wake - before_sleep).count());
    const Clock::time_point t = Clock::now();
    const std::int64_t late_ns =
        t > wake ? std::chrono::duration_cast<std::chrono::nanoseconds>(t - wake).count() : 0;
    adapt_sleep_budget(budget, late_ns);
    if (t < target) yield_until(target);
}

std::int64_t current_sleep_margin() {
    return thread_budget.margin;
}

}  // namespace quarrion::core
