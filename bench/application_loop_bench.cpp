// What one tick of the application loop costs when the modules do nothing:
// the unpaced loop (headless runs) and the paced loop's bookkeeping with
// intermediate presents, on a clock that never waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/application.h"
#include "core/headless_module.h"

namespace {

using Clock = std::chrono::steady_clock;

// Jumps to every sleep target, so the paced loop runs at full speed.
class JumpingClock final : public quarrion::core::LoopClock {
public:
    Clock::time_point now() override { return current; }
    void sleep_until(Clock::time_point target) override {
        if (target > current) current = target;
    }
    Clock::time_point current = Clock::time_point{} + std::chrono::hours(1);
};

class FramingModule final : public quarrion::core::RuntimeModule {
public:
    std::string_view name() const override { return "framing"; }
    bool start() override { return true; }
    std::int32_t tick(const quarrion::core::TickContext& context) override {
        benchmark::DoNotOptimize(context.tick_index);
        return 0;
    }
    void stop() override {}
    std::int64_t intermediate_frame_period() const override { return 1'000'000; }
    std::int32_t present_intermediate(double factor) override {
        benchmark::DoNotOptimize(factor);
        return 0;
    }
};

constexpr std::uint64_t ticks_per_run = 10'000;

void unpaced_headless_ticks(benchmark::State& state) {
    const auto modules = state.range(0);
    for (auto _ : state) {
        quarrion::core::Application app({1'000'000, ticks_per_run, false});
        for (std::int64_t i = 0; i < modules; ++i)
            app.add_module(std::make_unique<quarrion::headless::HeadlessModule>());
        benchmark::DoNotOptimize(app.run());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ticks_per_run));
}
BENCHMARK(unpaced_headless_ticks)->Arg(1)->Arg(8);

void paced_ticks_with_eight_frames(benchmark::State& state) {
    for (auto _ : state) {
        JumpingClock clock;
        quarrion::core::Application app({16'666'666, ticks_per_run, true}, clock);
        app.add_module(std::make_unique<FramingModule>());
        benchmark::DoNotOptimize(app.run());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ticks_per_run));
}
BENCHMARK(paced_ticks_with_eight_frames);

}  // namespace

BENCHMARK_MAIN();
