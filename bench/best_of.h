#pragma once
// Timing helpers of the benchmark programs: the machine is shared, so each
// figure is the fastest of several runs.
#include <algorithm>
#include <chrono>

#include <sys/resource.h>

namespace quarrion::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fastest of `runs` calls of f, in seconds.
template <typename F>
double best_of(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// Processor time used so far, in milliseconds: RUSAGE_THREAD for the calling
// thread, RUSAGE_SELF for every thread of the process.
inline double cpu_ms(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3);
}

}  // namespace quarrion::bench
