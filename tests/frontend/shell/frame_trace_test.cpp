/*
 * Checks which timings are reported as slow and how often frames are drawn on and between ticks.
 * The trace line is tested as a plain function of its numbers, then through a real scope in a
 * child process, where the environment decides whether it prints. The period functions are plain
 * arithmetic on nanoseconds. FrameRateCap instead remembers earlier draws, so its tests feed one
 * object rising times.
 */
#include "frontend/shell/frame_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/shell/intermediate_frames.h"
#include "tests/support/process.h"

namespace quarrion::frontend {
namespace {

// Durations and budgets are in microseconds: 7'999 against 8'000 gives no line, and 8'000 prints
// as 8.000 ms. The optional fourth argument adds the CPU time in brackets.
TEST(FrameTrace, ALinePrintsFromExactlyTheBudget) {
    EXPECT_FALSE(frame_trace_line("render_frame", 7'999, 8'000));
    EXPECT_EQ(frame_trace_line("render_frame", 8'000, 8'000),
              "[frame-trace] render_frame 8.000 ms\n");
    EXPECT_EQ(frame_trace_line("render_frame", 9'412, 8'000),
              "[frame-trace] render_frame 9.412 ms\n");
    EXPECT_EQ(frame_trace_line("frontend_tick", 120'000, 16'667, 31'250),
              "[frame-trace] frontend_tick 120.000 ms (cpu 31.250 ms)\n");
}

// Run by SwitchIsReadFromTheEnvironmentOnce in a child process: a scope with
// no budget always prints when tracing is on.
TEST(FrameTraceChild, PrintsAScopeWithoutBudget) {
    // The parent test sets this variable for its children, so an ordinary run of the whole binary
    // skips here and prints nothing.
    if (std::getenv("QUARRION_FRAME_TRACE_CHILD") == nullptr) GTEST_SKIP() << "child only";
    const PerformanceScope scope("child_scope", 0);
}

// Each value gets a fresh process, so a switch already read for one case cannot carry over into
// the next.
TEST(FrameTrace, SwitchIsReadFromTheEnvironment) {
    struct Case {
        const char* value;  // null: unset
        bool printed;
    };
    // An empty value counts as off, the same as unset, but "0" turns tracing on: what matters is
    // that there is text, not what it says.
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", true}, {"1", true}};
    // Resolved here because /proc/self names whichever process looks it up; the link's target
    // names this test binary for the child too.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    for (const Case& c : cases) {
        testing::ProcessOptions options;
        options.set_env.emplace("QUARRION_FRAME_TRACE_CHILD", "1");
        if (c.value != nullptr)
            options.set_env.emplace("QUARRION_FRAME_TRACE", c.value);
        else
            options.unset_env.emplace_back("QUARRION_FRAME_TRACE");
        const testing::ProcessResult child =
            testing::run_process(self, {"--gtest_filter=FrameTraceChild.*"}, options);
        ASSERT_EQ(child.exit_status, 0) << child.out << child.err;
        EXPECT_EQ(child.err.find("[frame-trace] child_scope ") != std::string::npos, c.printed)
            << (c.value ? c.value : "unset") << ": " << child.err;
        EXPECT_EQ(child.err.find(" ms (cpu ") != std::string::npos, c.printed) << child.err;
    }
}

TEST(IntermediateFrames, PeriodFollowsTheDisplayAndTheTick) {
    struct Case {
        std::uint32_t refresh_millihertz;
        bool vsync;
        bool interpolation;
        std::int64_t period;
    };
    constexpr std::int64_t tick = 16'666'667;
    // With vsync the tick is split into a whole number of display frames. At 144 Hz a tick holds
    // 2.4 of them, taken as 2, so the period is 16'666'667 / 2 = 8'333'333; at 165 Hz 2.75 still
    // gives 2. Without vsync the display's own period is used, as 1'000'000'000'000 / 240'000 =
    // 4'166'666.
    const Case cases[] = {
        {144'000, true, true, 8'333'333},
        {120'000, true, true, 8'333'333},
        {165'000, true, true, 8'333'333},
        {174'000, true, true, 5'555'555},     // 2.9 display frames round up to 3
        {1'000'000, false, true, 2'000'000},  // raised to the 2 ms floor
        {240'000, false, true, 4'166'666},
        {75'000, true, true, 0},  // under 1.9 display frames a tick
        {75'000, false, true, 13'333'333},
        {74'999, false, true, 0},    // under 75 Hz
        {144'000, false, false, 0},  // interpolation off
        {0, false, true, 0},         // rate unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            intermediate_frame_period_for(c.refresh_millihertz, tick, c.vsync, c.interpolation),
            c.period)
            << c.refresh_millihertz << (c.vsync ? " vsync" : "");
    EXPECT_EQ(intermediate_frame_period_for(144'000, 0, true, true), 6'944'444)
        << "an unknown tick period draws at the display rate";
}

TEST(FrameRateCap, ALimitDrawsThatManyFramesASecondOfTicksAndNoMoreThanTheTicks) {
    // Equal to 1'000'000'000 / 60 in whole nanoseconds, so a limit of 60 has a frame exactly one
    // tick long.
    constexpr std::int64_t tick = 16'666'666;
    struct Case {
        std::uint16_t limit;
        int frames;                 // of 60 ticks
        std::int64_t intermediate;  // of a 240 Hz display's 4'166'666
    };
    // The last column is the longer of the display's period and the limit's: 120 gives 8'333'333,
    // while 1000 would allow 1'000'000 and so leaves the display's 4'166'666. Limits of 60 and
    // below give 0, no frames between ticks.
    const Case cases[] = {
        {0, 60, 4'166'666},  // no limit
        {30, 30, 0},         // every other tick, none between
        {45, 45, 0},           {50, 50, 0}, {20, 20, 0},
        {10, 10, 0},           {60, 60, 0},  // a tick's frame is as short as the limit's
        {120, 60, 8'333'333},                // the ticks' frames and one between each two
        {1000, 60, 4'166'666},
    };
    for (const Case& c : cases) {
        // A new cap for each limit, since it carries its schedule from one call to the next.
        FrameRateCap cap;
        int drawn = 0;
        std::int64_t last = -1;
        std::int64_t widest = 0;
        for (std::int64_t index = 0; index < 60; ++index) {
            if (!cap.draws(index * tick, tick, c.limit)) continue;
            ++drawn;
            // The widest gap in ticks. At a limit of 45 a gap of two ticks, 33'333'332, stays
            // within 22'222'222 + 16'666'666; a gap of three, 49'999'998, would not.
            if (last >= 0) widest = std::max(widest, index - last);
            last = index;
        }
        EXPECT_EQ(drawn, c.frames) << c.limit;
        // The frames come evenly: never more than one tick further apart
        // than the limit's frame.
        if (c.limit > 0) EXPECT_LE(widest * tick, 1'000'000'000 / c.limit + tick) << c.limit;
        EXPECT_EQ(capped_intermediate_frame_period(4'166'666, tick, c.limit), c.intermediate)
            << c.limit;
    }
    EXPECT_EQ(capped_intermediate_frame_period(0, tick, 120), 0) << "no frames between ticks";
}

TEST(FrameRateCap, TheFirstTickAfterAPauseDrawsAtOnce) {
    constexpr std::int64_t tick = 16'666'666;
    FrameRateCap cap;
    EXPECT_TRUE(cap.draws(0, tick, 30));
    EXPECT_FALSE(cap.draws(tick, tick, 30));
    EXPECT_TRUE(cap.draws(600 * tick, tick, 30));
    // The frames missed during the pause are not made up: the schedule starts again from the late
    // draw, so the next tick is refused just as the one after the first draw was.
    EXPECT_FALSE(cap.draws(601 * tick, tick, 30));
    // A tick of unknown length draws.
    EXPECT_TRUE(cap.draws(602 * tick, 0, 30));
}

}  // namespace
}  // namespace quarrion::frontend
