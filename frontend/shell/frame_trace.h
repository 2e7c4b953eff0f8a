#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::frontend {

// True when QUARRION_FRAME_TRACE is set and not empty; read once per process.
bool frame_trace_enabled();

// The trace line of a scope that lasted elapsed_us, or none below its budget;
// with cpu_us, what the calling thread itself spent of it (the rest it waited:
// for the scheduler, the driver's threads, a lock or a file).
std::optional<std::string> frame_trace_line(std::string_view name, std::int64_t elapsed_us,
                                            std::int64_t budget_us,
                                            std::optional<std::int64_t> cpu_us = std::nullopt);

// A benchmark's collector of every scope's time, traced or not, on the main
// thread; none by default. The name it is given lives as long as the program.
using FrameTraceSink = void (*)(std::string_view name, std::int64_t elapsed_ns);
void set_frame_trace_sink(FrameTraceSink sink);

// Times the enclosing step while frame tracing is on and prints
// "[frame-trace] <name> <ms> ms (cpu <ms> ms)" on standard error when it ran
// at least its budget, the second figure the thread's own processor time.
// With tracing off and no sink it reads no clock. The name must outlive it.
class PerformanceScope {
public:
    PerformanceScope(std::string_view name, std::int64_t budget_us);
    ~PerformanceScope();
    PerformanceScope(const PerformanceScope&) = delete;
    PerformanceScope& operator=(const PerformanceScope&) = delete;

private:
    std::string_view name;
    std::int64_t budget_us;
    std::chrono::steady_clock::time_point start{};
    std::int64_t cpu_start_ns = 0;
};

}  // namespace quarrion::frontend
