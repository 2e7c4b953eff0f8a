/*
 * Drives the application loop with a clock that moves on command and with modules that write down
 * the calls they receive, then checks the order, count and exact nanosecond times of those calls.
 * A test sets up a journal and usually a fake clock, hands both to recording modules by reference
 * or pointer, and reads the journal after run() returns. The journal and clock are declared before
 * the Application, so they outlive the modules it owns. An Application runs once, so table-driven
 * tests build a new one for each row. The last tests use the headless module, and one of them runs
 * on the real clock.
 */
#include "core/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/headless_module.h"

namespace quarrion::core {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// One second divided by 60, rounded down to whole nanoseconds. It halves exactly to 8,333,333, a
// figure that several expected times below rely on.
constexpr std::int64_t period_60hz = 16'666'666;

// Time moves only when the loop sleeps or a module spends it.
class FakeClock final : public LoopClock {
public:
    Clock::time_point now() override { return current; }
    void sleep_until(Clock::time_point target) override {
        // The target is noted even when it has already passed, so tests can count the loop's
        // sleeps and check their deadlines when it runs late. The clock itself moves forward or
        // stays where it is, as with a real sleep.
        sleeps.push_back(target);
        if (target > current) current = target;
    }
    // Stands for work that takes time: a module calls it inside tick or present, and the loop sees
    // the later time at its next now().
    void spend(std::int64_t ns) { current += nanoseconds(ns); }

    // Far from the epoch, so a paced start is never mistaken for it.
    const Clock::time_point origin = Clock::time_point{} + std::chrono::hours(1);
    // Initialised from origin, so it has to be declared after it: members are initialised in
    // declaration order.
    Clock::time_point current = origin;
    std::vector<Clock::time_point> sleeps;
};

enum class Call { start, tick, stop, present, idle };

// One recorded call. Fields that a kind of call does not use keep their defaults. The recording
// module fills events with designated initialisers, which must follow the order of declaration, so
// moving a field here breaks those lines.
struct Event {
    Call call;
    int module;
    TickContext context{};   // tick
    double factor = 0;       // present
    Clock::time_point at{};  // the clock when called; idle: the deadline in `deadline`
    Clock::time_point deadline{};
};

// The calls of all modules in one sequence, which is what lets a test compare the order between
// modules and not just the calls within one.
struct Journal {
    std::vector<Event> events;
    // Returns copies in call order. A negative module id selects the calls of every module, so
    // real ids have to start at 0.
    std::vector<Event> of(Call call, int module = -1) const {
        std::vector<Event> picked;
        for (const Event& e : events)
            if (e.call == call && (module < 0 || e.module == module)) picked.push_back(e);
        return picked;
    }
    // The ids of the modules that received this call, in the order they received it: {2, 1, 0} for
    // stop means the last module added was stopped first.
    std::vector<int> order(Call call) const {
        std::vector<int> ids;
        for (const Event& e : of(call))
            ids.push_back(e.module);
        return ids;
    }
};

// Does not derive from std::exception, so a handler for that type cannot catch it and no message
// can be read from it.
struct NotStd {};

// A module that writes every call to a shared journal and does what its
// settings ask.
struct Behaviour {
    // The defaults describe a module that starts, asks for no intermediate frames, costs no time
    // and does not end the run. Tests override fields with designated initialisers, so the
    // declaration order matters here too: wanted comes before tick_cost and present_cost.
    bool start_result = true;
    std::int64_t wanted = 0;                                         // intermediate_frame_period
    std::function<std::int64_t(std::uint64_t)> tick_cost = nullptr;  // ns spent in tick i
    std::int64_t present_cost = 0;
    // Compared with the tick index, which starts at 0, so -1 matches no tick and 2 ends the run in
    // the third one.
    std::int64_t stop_at_tick = -1;     // tick returns 1 at this index
    std::int64_t stop_at_present = -1;  // present_intermediate returns 1 on this call
    enum class Throw { none, start, tick, stop, period, idle, present } throws = Throw::none;
    bool throw_std = true;
};

// Tick, present and idle calls are journalled before any cost is spent or exception thrown. The
// recorded time is therefore the moment the call began, and a call that throws still shows up in
// the journal.
class RecordingModule final : public RuntimeModule {
public:
    // The journal is held by reference and the clock by plain pointer, so both must outlive the
    // module. A null clock suits tests that look at no times: costs are then skipped and recorded
    // times stay at the epoch.
    RecordingModule(int id, Journal& journal, FakeClock* clock, Behaviour behaviour)
        : id(id), journal(journal), clock(clock), behaviour(std::move(behaviour)) {}

    std::string_view name() const override { return "recording"; }
    bool start() override {
        journal.events.push_back({.call = Call::start, .module = id});
        maybe_throw(Behaviour::Throw::start);
        return behaviour.start_result;
    }
    std::int32_t tick(const TickContext& context) override {
        journal.events.push_back(
            {.call = Call::tick, .module = id, .context = context, .at = now()});
        if (behaviour.tick_cost && clock) clock->spend(behaviour.tick_cost(context.tick_index));
        maybe_throw(Behaviour::Throw::tick);
        return static_cast<std::int64_t>(context.tick_index) == behaviour.stop_at_tick ? 1 : 0;
    }
    void stop() override {
        journal.events.push_back({.call = Call::stop, .module = id});
        maybe_throw(Behaviour::Throw::stop);
    }
    // Leaves no event in the journal, unlike the other calls that can throw. Its exception is a
    // std::runtime_error whatever throw_std says, with the text "period" and no module id.
    std::int64_t intermediate_frame_period() const override {
        if (behaviour.throws == Behaviour::Throw::period) throw std::runtime_error("period");
        return behaviour.wanted;
    }
    std::int32_t present_intermediate(double factor) override {
        journal.events.push_back(
            {.call = Call::present, .module = id, .factor = factor, .at = now()});
        if (clock) clock->spend(behaviour.present_cost);
        maybe_throw(Behaviour::Throw::present);
        // The comparison uses the count before this call, so stop_at_present is an index from 0:
        // with 2, the third present returns 1. The counter moves on either way.
        return presents++ == behaviour.stop_at_present ? 1 : 0;
    }
    void idle(Clock::time_point deadline) override {
        journal.events.push_back(
            {.call = Call::idle, .module = id, .at = now(), .deadline = deadline});
        maybe_throw(Behaviour::Throw::idle);
    }

private:
    Clock::time_point now() const { return clock ? clock->now() : Clock::time_point{}; }
    // Throws at the one place chosen in the settings. The module id goes into the message, so the
    // expected report "broken 1" also proves which module threw.
    void maybe_throw(Behaviour::Throw where) {
        if (behaviour.throws != where) return;
        if (behaviour.throw_std) throw std::runtime_error("broken " + std::to_string(id));
        throw NotStd{};
    }

    int id;
    Journal& journal;
    FakeClock* clock;
    Behaviour behaviour;
    std::int64_t presents = 0;
};

RuntimeConfig paced_config(std::uint64_t ticks, std::int64_t period = period_60hz) {
    return RuntimeConfig{period, ticks, true};
}

// A failed ASSERT in a helper leaves the helper and not the test that called it, so the test would
// carry on without the module and fail in its later checks.
void add(Application& app, int id, Journal& journal, FakeClock* clock, Behaviour b = {}) {
    ASSERT_TRUE(app.add_module(std::make_unique<RecordingModule>(id, journal, clock, b)));
}

// The period is refused before any module is started, hence the empty journal. The refused run
// still uses up the application: its state is finished and a second run() reports that it has
// already run.
TEST(Application, RejectsNonPositivePeriodWithoutStarting) {
    for (const std::int64_t period : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
        Journal journal;
        Application app(RuntimeConfig{period, 5, false});
        add(app, 0, journal, nullptr);
        EXPECT_EQ(app.run(), Application::result_invalid_period) << period;
        EXPECT_EQ(app.state(), ApplicationState::finished);
        EXPECT_TRUE(journal.events.empty());
        EXPECT_EQ(app.run(), Application::result_already_run);
    }
}

TEST(Application, RunsOnceAndRefusesLateOrNullModules) {
    Journal journal;
    Application app(RuntimeConfig{period_60hz, 2, false});
    EXPECT_EQ(app.state(), ApplicationState::built);
    std::unique_ptr<RuntimeModule> null_module;
    EXPECT_FALSE(app.add_module(std::move(null_module)));
    add(app, 0, journal, nullptr);
    EXPECT_EQ(app.run(), Application::result_ok);
    const std::size_t events = journal.events.size();

    EXPECT_EQ(app.run(), Application::result_already_run);
    EXPECT_EQ(journal.events.size(), events);  // nothing happened again
    // Declared with the base type so that add_module can take the pointer itself. A pointer to
    // RecordingModule would first be converted to a temporary, which empties it, and the check
    // below that a refused module stays with the caller would fail.
    std::unique_ptr<RuntimeModule> late =
        std::make_unique<RecordingModule>(1, journal, nullptr, Behaviour{});
    EXPECT_FALSE(app.add_module(std::move(late)));
    EXPECT_NE(late, nullptr);  // left with the caller
    EXPECT_EQ(app.module_count(), 1u);
}

// With a limit of 0 the modules are still started and stopped, with no tick between. The fake
// clock is handed in to show that an unpaced run leaves it alone: no sleeps, and a scheduled start
// that stays at the epoch.
TEST(Application, UnpacedRunTicksUpToTheLimitWithoutSleeping) {
    struct Case {
        std::uint64_t limit;
        std::size_t ticks_per_module;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{5, 5}}) {
        Journal journal;
        FakeClock clock;
        Application app(RuntimeConfig{1'000'000, c.limit, false}, clock);
        add(app, 0, journal, &clock);
        add(app, 1, journal, &clock, {.wanted = 100});  // asked only in paced runs
        EXPECT_EQ(app.run(), Application::result_ok);
        EXPECT_EQ(journal.order(Call::start), (std::vector<int>{0, 1}));
        EXPECT_EQ(journal.order(Call::stop), (std::vector<int>{1, 0}));
        const auto ticks = journal.of(Call::tick, 0);
        ASSERT_EQ(ticks.size(), c.ticks_per_module);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const TickContext& context = ticks[i].context;
            EXPECT_EQ(context.tick_index, i);
            EXPECT_EQ(context.period, 1'000'000);
            // Elapsed time is counted from the tick index and not measured: tick 3 reports
            // 3,000,000 ns although the fake clock has not moved.
            EXPECT_EQ(context.elapsed, static_cast<std::int64_t>(i) * 1'000'000);
            EXPECT_TRUE(context.present);
            EXPECT_FALSE(context.paced);
            EXPECT_EQ(context.scheduled_start, Clock::time_point{});
        }
        EXPECT_TRUE(clock.sleeps.empty());
        EXPECT_TRUE(journal.of(Call::present).empty());
        EXPECT_TRUE(journal.of(Call::idle).empty());
    }
}

// There is no tick limit, so the return value alone ends the run; if it were ignored the test
// would hang. Module 1 returns 1 in its third tick, and module 2, which comes after it, has seen
// two.
TEST(Application, TickReturningOneEndsTheRunBeforeLaterModules) {
    for (const bool paced : {false, true}) {
        Journal journal;
        FakeClock clock;
        Application app(RuntimeConfig{period_60hz, std::nullopt, paced}, clock);
        add(app, 0, journal, &clock);
        add(app, 1, journal, &clock, {.stop_at_tick = 2});
        add(app, 2, journal, &clock);
        EXPECT_EQ(app.run(), Application::result_ok);
        EXPECT_EQ(journal.of(Call::tick, 0).size(), 3u);
        EXPECT_EQ(journal.of(Call::tick, 1).size(), 3u);
        EXPECT_EQ(journal.of(Call::tick, 2).size(), 2u);  // did not see tick 2
        EXPECT_EQ(journal.order(Call::stop), (std::vector<int>{2, 1, 0}));
    }
}

// A module whose start returns false is not stopped itself, and those after it are neither started
// nor stopped.
TEST(Application, FailedStartStopsOnlyTheModulesStartedBefore) {
    Journal journal;
    Application app(RuntimeConfig{period_60hz, 3, false});
    add(app, 0, journal, nullptr);
    add(app, 1, journal, nullptr, {.start_result = false});
    add(app, 2, journal, nullptr);
    EXPECT_EQ(app.run(), Application::result_start_or_stop_failed);
    EXPECT_EQ(journal.order(Call::start), (std::vector<int>{0, 1}));
    EXPECT_TRUE(journal.of(Call::tick).empty());
    EXPECT_EQ(journal.order(Call::stop), (std::vector<int>{0}));
    EXPECT_EQ(app.state(), ApplicationState::finished);
}

// The stop lists show when the calls happen. A throw from start in module 1 leaves just module 0
// to stop, while a throw from the period query stops all three, so that query comes after every
// start.
TEST(Application, ExceptionsFromModulesBecomeResultsAndEveryStartedModuleStops) {
    using Throw = Behaviour::Throw;
    struct Case {
        Throw where;
        bool std_exception;
        int result;
        std::vector<int> stops;
        std::string report;
    };
    const Case cases[] = {
        {Throw::start, true, 3, {0}, "QuarrionClient: module exception: broken 1\n"},
        {Throw::start, false, 3, {0}, "QuarrionClient: module exception of unknown type\n"},
        {Throw::tick, true, 4, {2, 1, 0}, "QuarrionClient: module exception: broken 1\n"},
        {Throw::tick, false, 4, {2, 1, 0}, "QuarrionClient: module exception of unknown type\n"},
        {Throw::period, true, 4, {2, 1, 0}, "QuarrionClient: module exception: period\n"},
        {Throw::idle, true, 4, {2, 1, 0}, "QuarrionClient: module exception: broken 1\n"},
        {Throw::present, true, 4, {2, 1, 0}, "QuarrionClient: module exception: broken 1\n"},
        // A stop that throws gives 3 over the clean result; the next still stops.
        {Throw::stop, true, 3, {2, 1, 0}, "QuarrionClient: module exception: broken 1\n"},
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(3), clock);
        // Half a period asks for one intermediate frame per tick, with idle offers before the
        // wakes. Without it the loop would reach neither idle nor present, and those two rows
        // would throw nothing.
        add(app, 0, journal, &clock, {.wanted = period_60hz / 2});
        Behaviour thrower{.wanted = period_60hz / 2};
        thrower.throws = c.where;
        thrower.throw_std = c.std_exception;
        add(app, 1, journal, &clock, thrower);
        add(app, 2, journal, &clock);
        ::testing::internal::CaptureStderr();
        const int result = app.run();
        // The whole text is compared, so a row also fails if the exception is reported twice or
        // anything else is written to stderr during the run.
        const std::string report = ::testing::internal::GetCapturedStderr();
        const std::string row = std::to_string(static_cast<int>(c.where));
        EXPECT_EQ(result, c.result) << row;
        EXPECT_EQ(report, c.report) << row;
        EXPECT_EQ(journal.order(Call::stop), c.stops) << row;
        EXPECT_EQ(app.state(), ApplicationState::finished) << row;
    }
}

TEST(Application, PacedTicksFollowTheScheduleWhenOnTime) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(4), clock);
    // The small cost shows that the schedule does not drift. Tick 2 is still due at 33,333,332 ns
    // after the origin, not 2,000 ns later.
    add(app, 0, journal, &clock, {.tick_cost = [](std::uint64_t) { return 1'000; }});
    EXPECT_EQ(app.run(), Application::result_ok);
    const auto ticks = journal.of(Call::tick);
    ASSERT_EQ(ticks.size(), 4u);
    // One sleep per tick, the last one included: the run ends at the final tick's deadline and not
    // as soon as its work is done.
    ASSERT_EQ(clock.sleeps.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const TickContext& context = ticks[i].context;
        const auto scheduled =
            clock.origin + nanoseconds(period_60hz * static_cast<std::int64_t>(i));
        EXPECT_EQ(context.scheduled_start, scheduled) << i;
        EXPECT_TRUE(context.paced);
        EXPECT_TRUE(context.present);
        EXPECT_EQ(context.elapsed, period_60hz * static_cast<std::int64_t>(i));
        EXPECT_EQ(clock.sleeps[i], scheduled + nanoseconds(period_60hz)) << i;
    }
    // No module asks for intermediate frames: no idle offers, no presents.
    EXPECT_TRUE(journal.of(Call::idle).empty());
    EXPECT_TRUE(journal.of(Call::present).empty());
}

TEST(Application, PacedRunDropsLagOfFourPeriodsOrMore) {
    // With a first tick of 5 periods, tick 1 is due at 1 period and begins at 5, so it is 4
    // behind. Cutting that to 3 moves its scheduled start to 2 periods, and the time between is
    // dropped instead of being caught up.
    const std::int64_t p = period_60hz;
    struct Case {
        std::int64_t first_tick_cost;
        std::int64_t second_lag;  // lag seen by tick 1, after the drop rule
    };
    // Tick 1 is due one period after tick 0: its lag is the cost minus 1 period.
    const Case cases[] = {
        {5 * p, 3 * p},          // 4 periods behind: cut back to 3
        {p * 9 / 2, p * 7 / 2},  // 3.5 periods: kept as measured
        {11 * p, 3 * p},         // 10 periods: cut back to 3
        {4 * p, 3 * p},          // exactly 3 periods: kept
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(2), clock);
        const std::int64_t cost = c.first_tick_cost;
        add(app, 0, journal, &clock,
            {.tick_cost = [cost](std::uint64_t i) { return i == 0 ? cost : 0; }});
        EXPECT_EQ(app.run(), Application::result_ok);
        const auto ticks = journal.of(Call::tick);
        ASSERT_EQ(ticks.size(), 2u);
        // Both times come from the same event: when tick 1 began on the fake clock, and when its
        // context says it was due.
        const auto lag = ticks[1].at - ticks[1].context.scheduled_start;
        EXPECT_EQ(lag, nanoseconds(c.second_lag)) << cost;
        EXPECT_FALSE(ticks[1].context.present) << cost;
        // Sleeping to a passed deadline never moves the clock back.
        EXPECT_EQ(clock.sleeps.back(), ticks[1].context.scheduled_start + nanoseconds(p));
    }
}

TEST(Application, PacedRunSkipsAtMostThreePresentsInARow) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(10), clock);
    // Every tick costs two periods: the loop stays behind for good.
    add(app, 0, journal, &clock, {.tick_cost = [](std::uint64_t) { return 2 * period_60hz; }});
    EXPECT_EQ(app.run(), Application::result_ok);
    std::vector<bool> presents;
    for (const Event& e : journal.of(Call::tick))
        presents.push_back(e.context.present);
    // Tick 0 is on time and presents. Ticks 1 to 3 are 1, 2 and 3 periods late and skip it, tick 4
    // has to present although it is late, and the same pattern of four then repeats.
    EXPECT_EQ(presents, (std::vector<bool>{true, false, false, false, true, false, false, false,
                                           true, false}));
}

// The tick's own present is one more frame, so the interval is the period divided by
// presents_per_tick + 1. At 144 Hz the wanted 6,944,444 ns goes 2.4 times into a tick, which
// becomes 3 frames: two intermediate presents, 5,555,555 ns apart.
TEST(Application, IntermediatePresentsPerTickFollowTheWantedRate) {
    struct Case {
        std::int64_t wanted;
        std::size_t presents_per_tick;
        std::int64_t interval;
    };
    const Case cases[] = {
        {1'000'000'000 / 75, 1, 8'333'333},
        {1'000'000'000 / 90, 1, 8'333'333},
        {1'000'000'000 / 120, 1, 8'333'333},
        {1'000'000'000 / 144, 2, 5'555'555},
        {1'000'000'000 / 165, 2, 5'555'555},
        {1'000'000'000 / 240, 3, 4'166'666},
        {1'000'000'000 / 1000, 7, 2'083'333},
        {1, 7, 2'083'333},  // capped at 8 frames per tick
        {period_60hz, 0, 0},
        {period_60hz * 2, 0, 0},
        {15'500'000, 0, 0},  // 20 * period / wanted = 21: too close to the period
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(3), clock);
        add(app, 0, journal, &clock, {.wanted = c.wanted});
        add(app, 1, journal, &clock);
        EXPECT_EQ(app.run(), Application::result_ok);
        const auto ticks = journal.of(Call::tick, 0);
        const auto presents = journal.of(Call::present, 0);
        ASSERT_EQ(presents.size(), 3 * c.presents_per_tick) << c.wanted;
        // Module 1 asks for no intermediate frames, yet it is called for each one that module 0
        // brought about.
        EXPECT_EQ(journal.of(Call::present, 1).size(), presents.size());
        for (std::size_t i = 0; i < presents.size(); ++i) {
            // Turns an index over the whole run into a tick and a frame within it. With two
            // presents per tick, index 5 is frame 2 of tick 2, due 11,111,110 ns after that tick's
            // start. Rows that expect no presents do not enter the loop, so the remainder below is
            // not taken by zero.
            const std::size_t tick = i / std::max<std::size_t>(c.presents_per_tick, 1);
            const std::int64_t frame = static_cast<std::int64_t>(i % c.presents_per_tick) + 1;
            const auto start = ticks[tick].context.scheduled_start;
            EXPECT_EQ(presents[i].at, start + nanoseconds(frame * c.interval)) << c.wanted;
            // The factor is the share of the tick period that has passed at the frame's due time,
            // about 0.333 and 0.667 for two frames. It stays below 1, which would be the next
            // tick.
            const double factor = static_cast<double>(frame * c.interval) / period_60hz;
            EXPECT_DOUBLE_EQ(presents[i].factor, factor) << c.wanted;
            EXPECT_LT(presents[i].factor, 1.0);
        }
        // The tick's own deadline is always kept.
        for (std::size_t t = 0; t < ticks.size(); ++t)
            EXPECT_EQ(ticks[t].context.scheduled_start,
                      clock.origin + nanoseconds(period_60hz * static_cast<std::int64_t>(t)));
    }
}

TEST(Application, SmallestWantedPeriodWinsAndNonPositiveAsksForNothing) {
    struct Case {
        std::int64_t first;
        std::int64_t second;
        std::size_t presents_per_tick;
    };
    const Case cases[] = {
        {0, 0, 0},
        {-5, 0, 0},
        {1'000'000'000 / 120, 1'000'000'000 / 240, 3},
        {1'000'000'000 / 240, 0, 3},
        {-1, 1'000'000'000 / 144, 2},
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(2), clock);
        add(app, 0, journal, &clock, {.wanted = c.first});
        add(app, 1, journal, &clock, {.wanted = c.second});
        EXPECT_EQ(app.run(), Application::result_ok);
        EXPECT_EQ(journal.of(Call::present, 0).size(), 2 * c.presents_per_tick);
        // Idle is checked just where no module asked for frames. Having no presents is not enough
        // by itself: a wanted period as long as the tick gives none either, but idle is still
        // offered.
        if (c.presents_per_tick == 0 && c.first <= 0 && c.second <= 0) {
            EXPECT_TRUE(journal.of(Call::idle).empty());
        }
    }
}

// A single tick is run, so the cost must be taken into account within the tick that caused it. At
// 2 ms, 8 frames would put the first wake at 2,083,333 ns, a mere 83,333 ns after the tick's work,
// so 7 are used. At 12 ms even the wake for 2 frames, at 8,333,333 ns, has passed.
TEST(Application, TickCostReducesIntermediateFrames) {
    struct Case {
        std::int64_t tick_cost;
        std::size_t presents_in_first_tick;
    };
    const Case cases[] = {
        {0, 7},
        {1'000'000, 7},   // 8 frames still leave their slack
        {2'000'000, 6},   // 7 frames of 2,380,952 ns
        {12'000'000, 0},  // nothing fits: the tick presents alone
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(1), clock);
        const std::int64_t cost = c.tick_cost;
        add(app, 0, journal, &clock,
            {.wanted = 1'000'000, .tick_cost = [cost](std::uint64_t) { return cost; }});
        EXPECT_EQ(app.run(), Application::result_ok);
        EXPECT_EQ(journal.of(Call::present).size(), c.presents_in_first_tick) << cost;
    }
}

// The rows sit on both sides of the limit. The idle deadline is 16,166,666 ns after the start; a
// tick that ends exactly 1,000,000 ns before it still gets the offer, and one that ends a
// nanosecond later does not.
TEST(Application, IdleIsOfferedOnlyWhenTheDeadlineIsMoreThanOneMillisecondAway) {
    const std::int64_t p = period_60hz;
    struct Case {
        std::int64_t tick_cost;
        bool offered;
    };
    // The wanted period equals the tick period: no intermediate presents,
    // but idle is offered before the tick's sleep, 0.5 ms before its deadline.
    const Case cases[] = {
        {0, true},
        {p - 1'500'000, true},   // the idle deadline is 1,000,000 ns away
        {p - 1'499'999, false},  // 999,999 ns away
        {p, false},
    };
    for (const Case& c : cases) {
        Journal journal;
        FakeClock clock;
        Application app(paced_config(1), clock);
        const std::int64_t cost = c.tick_cost;
        add(app, 0, journal, &clock,
            {.wanted = p, .tick_cost = [cost](std::uint64_t) { return cost; }});
        add(app, 1, journal, &clock);
        EXPECT_EQ(app.run(), Application::result_ok);
        const auto idles = journal.of(Call::idle);
        if (!c.offered) {
            EXPECT_TRUE(idles.empty()) << cost;
            continue;
        }
        // One offer made to two modules, in the order they were added. The second asked for no
        // frames and is offered the time all the same.
        ASSERT_EQ(idles.size(), 2u) << cost;
        EXPECT_EQ(journal.order(Call::idle), (std::vector<int>{0, 1}));
        EXPECT_EQ(idles[0].deadline, clock.origin + nanoseconds(p - 500'000));
        EXPECT_TRUE(journal.of(Call::present).empty());
    }
}

// The tick has two waits, one until the intermediate frame and one until its own end. Each gets an
// offer that ends 500,000 ns before the wake: at 7,833,333 and at 16,166,666 ns.
TEST(Application, IdleIsOfferedBeforeEachIntermediateWake) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(1), clock);
    add(app, 0, journal, &clock, {.wanted = 1'000'000'000 / 120});
    EXPECT_EQ(app.run(), Application::result_ok);
    const auto idles = journal.of(Call::idle);
    ASSERT_EQ(idles.size(), 2u);
    EXPECT_EQ(idles[0].deadline, clock.origin + nanoseconds(8'333'333 - 500'000));
    EXPECT_EQ(idles[1].deadline, clock.origin + nanoseconds(period_60hz - 500'000));
    ASSERT_EQ(journal.of(Call::present).size(), 1u);
    EXPECT_GT(journal.of(Call::present)[0].at, idles[0].at);
}

TEST(Application, SkippedPresentMeansNoIntermediateFramesOrIdle) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(2), clock);
    // Tick 0 takes two periods, so tick 1, due after one, begins a full period late and skips its
    // present. Its own cost is 0, so a long tick of its own is not what keeps the frames away.
    add(app, 0, journal, &clock, {.wanted = 1'000'000, .tick_cost = [](std::uint64_t i) {
                                      return i == 0 ? 2 * period_60hz : 0;
                                  }});
    EXPECT_EQ(app.run(), Application::result_ok);
    const auto ticks = journal.of(Call::tick);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_FALSE(ticks[1].context.present);
    // Tick 0 overran its whole period, so it had no room either.
    EXPECT_TRUE(journal.of(Call::present).empty());
    EXPECT_TRUE(journal.of(Call::idle).empty());
}

// The wanted period allows seven intermediate frames in the first tick, so the stop at the third
// falls inside it. The rest of those frames and tick 1 do not happen, and module 0 returns before
// module 1 is called for that frame.
TEST(Application, PresentReturningOneEndsTheRunAfterThatFrame) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(10), clock);
    add(app, 0, journal, &clock, {.wanted = 1'000'000, .stop_at_present = 2});
    add(app, 1, journal, &clock);
    EXPECT_EQ(app.run(), Application::result_ok);
    EXPECT_EQ(journal.of(Call::tick, 0).size(), 1u);
    EXPECT_EQ(journal.of(Call::present, 0).size(), 3u);
    EXPECT_EQ(journal.of(Call::present, 1).size(), 2u);  // never saw the last frame
    EXPECT_EQ(journal.order(Call::stop), (std::vector<int>{1, 0}));
}

TEST(Application, SlowPresentsRaiseTheCostAndEndFramesEarly) {
    Journal journal;
    FakeClock clock;
    Application app(paced_config(2), clock);
    // Each present takes 2 ms: after the first one the loop wakes 2 ms early
    // and stops once a frame would not fit before the deadline.
    add(app, 0, journal, &clock, {.wanted = 1'000'000, .present_cost = 2'000'000});
    EXPECT_EQ(app.run(), Application::result_ok);
    const auto ticks = journal.of(Call::tick);
    ASSERT_EQ(ticks.size(), 2u);
    for (const Event& present : journal.of(Call::present)) {
        // The event holds the time at which the present began, so its 2 ms cost is added to get
        // the end.
        const auto end = present.at + nanoseconds(2'000'000);
        // Finds the tick a frame belongs to by comparing times, which is enough because the run
        // has just two ticks.
        const auto tick = present.at < ticks[1].context.scheduled_start ? 0 : 1;
        EXPECT_LE(end, ticks[tick].context.scheduled_start + nanoseconds(period_60hz));
    }
    // Every tick still starts on schedule.
    EXPECT_EQ(ticks[1].at, ticks[1].context.scheduled_start);
    EXPECT_FALSE(journal.of(Call::present).empty());
}

// Stopping keeps the count so that it can be read after a run; it is the next start that clears
// it.
TEST(HeadlessModule, CountsTicksWhileRunning) {
    headless::HeadlessModule module;
    EXPECT_EQ(module.name(), "headless");
    EXPECT_EQ(module.ticks_observed(), 0u);
    EXPECT_FALSE(module.is_running());
    EXPECT_EQ(module.intermediate_frame_period(), 0);
    EXPECT_TRUE(module.start());
    EXPECT_TRUE(module.is_running());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(module.tick(TickContext{}), 0);
    EXPECT_EQ(module.ticks_observed(), 3u);
    module.stop();
    EXPECT_FALSE(module.is_running());
    EXPECT_EQ(module.ticks_observed(), 3u);
    EXPECT_TRUE(module.start());  // a new start counts from 0
    EXPECT_EQ(module.ticks_observed(), 0u);
}

TEST(HeadlessModule, RunsTheTickLimitUnderAnApplication) {
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}}) {
        auto module = std::make_unique<headless::HeadlessModule>();
        // Taken before ownership moves to the application. Moving the unique_ptr does not move the
        // module, so the reference stays good for as long as the application keeps it, here to the
        // end of the loop body.
        const headless::HeadlessModule& counter = *module;
        Application app(RuntimeConfig{1'000'000, limit, false});
        ASSERT_TRUE(app.add_module(std::move(module)));
        EXPECT_EQ(app.run(), Application::result_ok);
        EXPECT_EQ(counter.ticks_observed(), limit);
        EXPECT_FALSE(counter.is_running());
    }
}

// Uses the constructor without a clock, so this run really sleeps. Just a lower bound on the time
// is checked, because a busy machine may make the run longer by any amount.
TEST(Application, RealClockPacedRunKeepsItsSchedule) {
    auto module = std::make_unique<headless::HeadlessModule>();
    const headless::HeadlessModule& counter = *module;
    Application app(RuntimeConfig{1'000'000, 20, true});
    ASSERT_TRUE(app.add_module(std::move(module)));
    const auto begin = Clock::now();
    EXPECT_EQ(app.run(), Application::result_ok);
    // 20 ticks of 1 ms: the last one ends at its deadline, never before.
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(20));
    EXPECT_EQ(counter.ticks_observed(), 20u);
}

}  // namespace
}  // namespace quarrion::core
