#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>

namespace quarrion::core {

// Built by the application loop for each tick; valid only during the call.
struct TickContext {
    std::uint64_t tick_index = 0;
    std::int64_t period = 0;   // nanoseconds
    std::int64_t elapsed = 0;  // nanoseconds of simulated time before this tick
    bool present = true;       // false when a paced loop is behind and skips the present
    bool paced = false;
    // When this tick was scheduled to begin in a paced run; the epoch otherwise.
    std::chrono::steady_clock::time_point scheduled_start{};
};

// Everything that runs per frame. All operations are called from the thread
// that runs the application loop.
class RuntimeModule {
public:
    virtual ~RuntimeModule() = default;

    virtual std::string_view name() const = 0;
    // False when the module could not start; it is then not stopped.
    virtual bool start() = 0;
    // 1 ends the run; any other value (0 by convention) continues.
    virtual std::int32_t tick(const TickContext& context) = 0;
    virtual void stop() = 0;

    // The smallest spacing, in nanoseconds, at which the module would like
    // extra presents between ticks; 0 or less asks for none.
    virtual std::int64_t intermediate_frame_period() const { return 0; }
    // factor is the interpolation between the last tick and the next, < 1.
    virtual std::int32_t present_intermediate(double factor) {
        (void)factor;
        return 0;
    }
    // Spare time the module may use; it must return by deadline.
    virtual void idle(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
};

}  // namespace quarrion::core
