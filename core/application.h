#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/runtime_config.h"
#include "core/runtime_module.h"

namespace quarrion::core {

// The loop's view of time. The default reads steady_clock and sleeps with
// precise_sleep_until; tests hand in a clock of their own to check pacing.
class LoopClock {
public:
    virtual ~LoopClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_until(std::chrono::steady_clock::time_point target) = 0;
};

// The monotonic clock and precise_sleep_until; holds no state.
class SteadyLoopClock final : public LoopClock {
public:
    std::chrono::steady_clock::time_point now() override;
    void sleep_until(std::chrono::steady_clock::time_point target) override;
};

enum class ApplicationState : std::uint32_t { built = 0, running = 1, finished = 2 };

// Owns the runtime modules and drives them with a fixed-step loop on the
// thread that calls run(). Runs once: modules can only be added before run().
class Application {
public:
    // run() results.
    static constexpr int result_ok = 0;
    static constexpr int result_already_run = 1;
    static constexpr int result_invalid_period = 2;
    static constexpr int result_start_or_stop_failed = 3;
    static constexpr int result_module_exception = 4;

    explicit Application(RuntimeConfig config);
    // The clock must outlive the application.
    Application(RuntimeConfig config, LoopClock& clock);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Takes the module and returns true; returns false when the module is
    // null or run() has been called, and then leaves it in the caller's
    // pointer (a pointer to a derived type converts into a temporary, which
    // destroys the module instead).
    bool add_module(std::unique_ptr<RuntimeModule>&& module);

    // Starts the modules in order, ticks them until the tick limit or until a
    // module returns 1, and stops the started ones in reverse order. Returns
    // one of the result_ values.
    int run();

    const RuntimeConfig& config() const { return runtime; }
    ApplicationState state() const { return current_state; }
    std::size_t module_count() const { return modules.size(); }

private:
    int run_loop();
    int run_paced_loop();
    void offer_idle(std::chrono::steady_clock::time_point deadline);

    RuntimeConfig runtime;
    ApplicationState current_state = ApplicationState::built;
    std::vector<std::unique_ptr<RuntimeModule>> modules;
    SteadyLoopClock default_clock;
    LoopClock* clock;  // default_clock unless the caller supplied one
};

}  // namespace quarrion::core
