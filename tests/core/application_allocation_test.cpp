// The application loop allocates nothing per tick. This suite replaces the
// global operator new to count allocations, so it is its own executable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/application.h"
#include "tests/support/replaced_operator_new.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void quarrion::testing::note_allocation(std::size_t size) {
    (void)size;
    allocations.fetch_add(1, std::memory_order_relaxed);
}

namespace quarrion::core {
namespace {

using Clock = std::chrono::steady_clock;

// Moves only when slept on; records nothing, so it allocates nothing.
class SilentClock final : public LoopClock {
public:
    Clock::time_point now() override { return current; }
    void sleep_until(Clock::time_point target) override {
        if (target > current) current = target;
    }
    Clock::time_point current = Clock::time_point{} + std::chrono::hours(1);
};

// Notes the allocation count at two ticks; asks for intermediate frames and
// takes idle offers, so every path of the paced loop runs between them.
class CountingModule final : public RuntimeModule {
public:
    explicit CountingModule(std::int64_t wanted) : wanted(wanted) {}
    std::string_view name() const override { return "counting"; }
    bool start() override { return true; }
    std::int32_t tick(const TickContext& context) override {
        if (context.tick_index == first) at_first = allocations.load();
        if (context.tick_index == last) at_last = allocations.load();
        return 0;
    }
    void stop() override {}
    std::int64_t intermediate_frame_period() const override { return wanted; }
    std::int32_t present_intermediate(double) override {
        ++presents;
        return 0;
    }
    void idle(Clock::time_point) override { ++idles; }

    static constexpr std::uint64_t first = 5;
    static constexpr std::uint64_t last = 45;
    std::int64_t wanted;
    std::uint64_t at_first = 0;
    std::uint64_t at_last = 0;
    std::uint64_t presents = 0;
    std::uint64_t idles = 0;
};

TEST(ApplicationAllocation, TheCounterSeesAllocations) {
    const std::uint64_t before = allocations.load();
    auto block = std::make_unique<std::uint64_t[]>(16);
    block[3] = before;
    EXPECT_GT(allocations.load(), block[3]);
}

TEST(ApplicationAllocation, LoopAllocatesNothingPerTick) {
    struct Case {
        bool paced;
        bool real_clock;
        std::int64_t period;
        std::int64_t wanted;
    };
    const Case cases[] = {
        {false, false, 16'666'666, 0},
        {true, false, 16'666'666, 1'000'000},  // 8 frames per tick, idle offers
        {true, true, 2'000'000, 500'000},      // the steady clock and precise sleep
    };
    for (const Case& c : cases) {
        SilentClock silent;
        const RuntimeConfig config{c.period, CountingModule::last + 1, c.paced};
        auto app = c.real_clock ? std::make_unique<Application>(config)
                                : std::make_unique<Application>(config, silent);
        auto module = std::make_unique<CountingModule>(c.wanted);
        const CountingModule& counter = *module;
        ASSERT_TRUE(app->add_module(std::move(module)));
        ASSERT_EQ(app->run(), Application::result_ok);
        EXPECT_EQ(counter.at_last, counter.at_first) << c.paced << c.real_clock;
        if (c.paced && !c.real_clock) {
            EXPECT_GT(counter.presents, 0u);
            EXPECT_GT(counter.idles, 0u);
        }
    }
}

}  // namespace
}  // namespace quarrion::core
