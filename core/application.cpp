/*
 * Takes a list of modules through start, ticking and stop, and turns failures and exceptions into
 * result codes. run() chooses between a loop that ticks without waiting and a paced one that ties
 * ticks to the clock, skips presents when late and fills spare time with intermediate frames and
 * idle work. The paced loop reads time and sleeps only through the LoopClock pointer, so a
 * substituted clock controls all its decisions.
 */
#include "core/application.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/loop_pacing.h"
#include "core/precise_sleep.h"
#include "core/runtime_limits.h"

namespace quarrion::core {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;
namespace limits = runtime_limits;

void report_module_exception(const std::exception* error) {
    if (error != nullptr)
        std::fprintf(stderr, "QuarrionClient: module exception: %s\n", error->what());
    else
        std::fputs("QuarrionClient: module exception of unknown type\n", stderr);
    std::fflush(stderr);
}

// Reports the exception being handled; call only inside a catch block.
void report_current_exception() {
    // The bare rethrow recovers the type of the exception in flight. With none in flight it would
    // end the process through std::terminate.
    try {
        throw;
    } catch (const std::exception& error) {
        report_module_exception(&error);
    } catch (...) {
        report_module_exception(nullptr);
    }
}

}  // namespace

Clock::time_point SteadyLoopClock::now() {
    return Clock::now();
}

void SteadyLoopClock::sleep_until(Clock::time_point target) {
    precise_sleep_until(target);
}

// The pointer refers to this object's own member, which stays valid because the class can be
// neither copied nor moved.
Application::Application(RuntimeConfig config)
    : runtime(std::move(config)), clock(&default_clock) {}

Application::Application(RuntimeConfig config, LoopClock& loop_clock)
    : runtime(std::move(config)), clock(&loop_clock) {}

Application::~Application() = default;

bool Application::add_module(std::unique_ptr<RuntimeModule>&& module) {
    if (current_state != ApplicationState::built || module == nullptr) return false;
    modules.push_back(std::move(module));
    return true;
}

int Application::run() {
    if (current_state != ApplicationState::built) return result_already_run;
    if (runtime.period <= 0) {
        current_state = ApplicationState::finished;
        return result_invalid_period;
    }
    current_state = ApplicationState::running;

    // One guard covers everything from the first start to the last stop. An
    // exception while every module runs is 4; one from a start is 3.
    std::size_t started = 0;
    int result = result_ok;
    try {
        // started counts the modules that started successfully. It decides whether the loop runs,
        // which result an exception gets, and how many modules are stopped below.
        for (; started < modules.size(); ++started) {
            if (!modules[started]->start()) {
                result = result_start_or_stop_failed;
                break;
            }
        }
        if (started == modules.size()) result = run_loop();
    } catch (...) {
        report_current_exception();
        result = started == modules.size() ? result_module_exception : result_start_or_stop_failed;
    }

    // A module whose start failed or threw is not stopped; an exception from
    // a stop is reported and the remaining modules are still stopped.
    while (started > 0) {
        --started;
        try {
            modules[started]->stop();
        } catch (...) {
            report_current_exception();
            // Replaces whatever the loop returned, so a throwing stop turns even a clean run into
            // result 3.
            result = result_start_or_stop_failed;
        }
    }
    current_state = ApplicationState::finished;
    return result;
}

int Application::run_loop() {
    if (runtime.paced) return run_paced_loop();
    TickContext context;
    context.period = runtime.period;
    context.present = true;
    context.paced = false;
    for (std::uint64_t index = 0;; ++index) {
        // Checked before the tick, so a limit of 0 runs none and a limit of 3 runs indices 0 to 2.
        if (runtime.tick_limit && index >= *runtime.tick_limit) return result_ok;
        context.tick_index = index;
        // A module that returns 1 ends the run at once; the modules after it miss this tick.
        for (const auto& module : modules)
            if (module->tick(context) == 1) return result_ok;
        context.elapsed += runtime.period;
    }
}

void Application::offer_idle(Clock::time_point deadline) {
    // Too short a window, or one already past (a negative difference), is not offered at all.
    if (deadline - clock->now() <= nanoseconds(limits::min_idle_window_ns)) return;
    for (const auto& module : modules)
        module->idle(deadline);
}

int Application::run_paced_loop() {
    const std::int64_t period_ns = runtime.period;
    const nanoseconds period(period_ns);
    const nanoseconds idle_lead(limits::idle_lead_ns);
    Clock::time_point next_start = clock->now();
    // Simulated time: it grows by exactly one period per tick, even when lag is dropped below, so
    // it can fall behind the wall clock.
    std::int64_t elapsed = 0;
    std::uint32_t skipped = 0;
    std::int64_t tick_cost = 0;
    std::int64_t present_cost = 0;

    for (std::uint64_t index = 0;; ++index) {
        if (runtime.tick_limit && index >= *runtime.tick_limit) return result_ok;

        Clock::time_point now = clock->now();
        nanoseconds lag = now - next_start;
        // Drops the backlog beyond the limit, so a long stall is not followed by a burst of
        // catch-up ticks. The division rounds down, so the cap applies only once a further full
        // period has passed.
        if (lag.count() / period_ns > limits::max_lag_periods) {
            next_start = now - limits::max_lag_periods * period;
            lag = limits::max_lag_periods * period;
        }
        bool present = false;
        // With a 10 ms period, a tick 12 ms late runs without presenting, to catch up sooner. The
        // cap on skipped presents keeps the picture moving when the loop stays late.
        if (lag < period || skipped >= limits::max_skipped_presents) {
            present = true;
            skipped = 0;
        } else {
            ++skipped;
        }

        const Clock::time_point scheduled_start = next_start;
        const Clock::time_point deadline = next_start + period;
        const TickContext context{index, period_ns, elapsed, present, true, scheduled_start};
        next_start = deadline;
        for (const auto& module : modules)
            if (module->tick(context) == 1) return result_ok;
        elapsed += period_ns;

        // The shortest positive period any module asks for wins; 0 means no intermediate frames. A
        // tick that skipped its present asks nobody, as it is already late.
        std::int64_t wanted = 0;
        if (present) {
            for (const auto& module : modules) {
                const std::int64_t asked = module->intermediate_frame_period();
                if (asked > 0 && (wanted == 0 || asked < wanted)) wanted = asked;
            }
        }
        if (wanted == 0) {
            clock->sleep_until(deadline);
            continue;
        }

        const Clock::time_point t0 = clock->now();
        // Measured from the scheduled start, not the real one, so a late start counts as cost and
        // leaves less room for frames.
        pacing::follow_cost(tick_cost, t0 - scheduled_start);
        const pacing::FramePlan plan =
            pacing::plan_frames(period_ns, wanted, std::max(tick_cost, present_cost));
        const nanoseconds interval(plan.interval);
        const nanoseconds slack(plan.interval / limits::slack_divisor);
        Clock::time_point target = t0 + interval;

        for (std::int64_t frame = 1; frame < plan.frames; ++frame) {
            const nanoseconds cost(present_cost);
            // Wakes early by the expected present cost, so that the frame is finished near its
            // target, but not before the present moment.
            const Clock::time_point wake = std::max(target - cost, clock->now());
            // With a deadline at 10 ms, a cost of 2 and a slack of 1, a wake at 6 goes ahead and
            // one at 7 gives up, which protects the next tick's start.
            if (wake + cost + slack >= deadline) break;
            offer_idle(wake - idle_lead);
            clock->sleep_until(wake);
            const Clock::time_point t = clock->now();
            // Tested again with the real time, since idle work or the sleep may have overrun.
            if (t + cost + slack >= deadline) break;
            const double factor = pacing::interpolation_factor(t, scheduled_start, period_ns);
            bool stop_requested = false;
            for (const auto& module : modules) {
                if (module->present_intermediate(factor) == 1) {
                    stop_requested = true;
                    break;
                }
            }
            pacing::follow_cost(present_cost, clock->now() - t);
            // Steps from the previous target and not from the time reached, so one late frame does
            // not shift those after it.
            target += interval;
            if (stop_requested) return result_ok;
        }

        offer_idle(deadline - idle_lead);
        clock->sleep_until(deadline);
    }
}

}  // namespace quarrion::core
