/*
 * Measures how long a scope ran, from its constructor to its destructor, and passes the time to a
 * sink, to the diagnostic log or to both. The clocks are read at the start only if one of the two
 * wants the result, and a start left at its default value tells the destructor to do nothing. The
 * sink gets nanoseconds whatever the budget, while the log gets a line only for a scope that
 * reached its budget.
 */
#include "frontend/shell/frame_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "core/diagnostic.h"

namespace quarrion::frontend {

namespace {
FrameTraceSink trace_sink = nullptr;

// The calling thread's processor time so far.
std::int64_t thread_cpu_ns() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

void set_frame_trace_sink(FrameTraceSink sink) {
    trace_sink = sink;
}

bool frame_trace_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("QUARRION_FRAME_TRACE");
        return value != nullptr && value[0] != '\0';
    }();
    return enabled;
}

std::optional<std::string> frame_trace_line(std::string_view name, std::int64_t elapsed_us,
                                            std::int64_t budget_us,
                                            std::optional<std::int64_t> cpu_us) {
    if (elapsed_us < budget_us) return std::nullopt;
    char buffer[256];
    const int written =
        cpu_us ? std::snprintf(buffer, sizeof buffer, "[frame-trace] %.*s %.3f ms (cpu %.3f ms)\n",
                               static_cast<int>(name.size()), name.data(),
                               static_cast<double>(elapsed_us) / 1000.0,
                               static_cast<double>(*cpu_us) / 1000.0)
               : std::snprintf(buffer, sizeof buffer, "[frame-trace] %.*s %.3f ms\n",
                               static_cast<int>(name.size()), name.data(),
                               static_cast<double>(elapsed_us) / 1000.0);
    if (written < 0) return std::nullopt;
    // snprintf returns the length the whole line would have had, so a long name can make written
    // exceed the buffer. The cap keeps the 255 characters really stored; a line cut this way also
    // loses its newline.
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
}

PerformanceScope::PerformanceScope(std::string_view name, std::int64_t budget_us)
    : name(name), budget_us(budget_us) {
    if (frame_trace_enabled()) cpu_start_ns = thread_cpu_ns();
    if (trace_sink || frame_trace_enabled()) start = std::chrono::steady_clock::now();
}

PerformanceScope::~PerformanceScope() {
    if (start == std::chrono::steady_clock::time_point{}) return;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    if (trace_sink) trace_sink(name, ns);
    if (!frame_trace_enabled()) return;
    // Integer division drops the fraction, so 1,999,999 ns counts as 1,999 us and stays below a
    // budget of 2,000.
    const std::int64_t us = ns / 1000;
    const std::int64_t cpu_us = (thread_cpu_ns() - cpu_start_ns) / 1000;
    // Through the log, so the line carries the time stamp every line has.
    if (const auto line = frame_trace_line(name, us, budget_us, cpu_us))
        core::diagnostic_line(*line);
}

}  // namespace quarrion::frontend
