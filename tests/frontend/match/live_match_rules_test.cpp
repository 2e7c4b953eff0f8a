/*
 * Checks the pure rules used during a live match: filling message placeholders, building the
 * presence label, spacing the attempts at a map change and judging a silent connection. Time and
 * tick counts are passed in as arguments, so no test sleeps or reads a clock. Most of the checks
 * are tables of inputs and expected results, and the edges of each limit are tried on both sides.
 */
#include "frontend/match/live_match_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::frontend {
namespace {

// Stands in for the translator. The angle brackets make it visible in the result which parameters
// were resolved as keys and which were left as they came.
std::string resolve(std::string_view key) {
    return std::string("<").append(key).append(">");
}

// The parameters are taken by value, so each call works on its own copy. teams decides whether
// team colour keys are passed to resolve.
std::string fill(std::string_view text, std::vector<std::string> parameters, bool teams = false) {
    return format_runtime_message(text, parameters, teams, resolve);
}

TEST(RuntimeMessage, Placeholders) {
    struct Case {
        const char* text;
        std::vector<std::string> parameters;
        bool teams;
        const char* filled;
    };
    // Placeholders are filled one index per pass, from 0 upwards. With "{0}{1}" and the values
    // "{1}" and "y", pass 0 gives "{1}{1}" and pass 1 gives "yy". Team keys must match exactly:
    // "TEAM1_COLOR " with its trailing space is not resolved even when teams is true. "{ 0}",
    // "{00}" and an unclosed "{0" are plain text.
    const Case cases[] = {
        {"{0} and {0} by {1}", {"a", "b"}, false, "a and a by b"},
        {"{0}{1}", {"{1}", "y"}, false, "yy"},  // a value of 0 holding {1} is filled in pass 1
        {"{0}!", {"{0}"}, false, "{0}!"},       // never expanded again for its own index
        {"{1}{2}", {"x"}, false, "{1}{2}"},     // no parameter: stays
        {"no braces", {}, false, "no braces"},
        {"{0} {1}", {"TEAM1_COLOR", "TEAM1_COLOR "}, false, "TEAM1_COLOR TEAM1_COLOR "},
        {"{0} {1}", {"TEAM1_COLOR", "TEAM1_COLOR "}, true, "<TEAM1_COLOR> TEAM1_COLOR "},
        {"{ 0}{00}{0", {"z"}, false, "{ 0}{00}{0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fill(c.text, c.parameters, c.teams), c.filled) << c.text;

    // Eleven parameters give an index of two digits: {10} must take p10 and not be read as {1}
    // with something after it.
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(std::string("p").append(std::to_string(i)));
    EXPECT_EQ(fill("{10}|{1}", eleven), "p10|p1");
}

TEST(RuntimeMessage, HostileParametersCannotGrowTheTextWithoutBound) {
    // Each parameter repeats the next placeholder 85 times: unbounded, sixteen
    // passes would reach 85^16 bytes.
    std::vector<std::string> parameters;
    // Parameter i consists of 85 copies of {i+1}, so every pass would multiply the text by 85 if
    // nothing stopped it.
    for (int i = 0; i < 16; ++i) {
        std::string value;
        for (int k = 0; k < 85; ++k)
            value.append("{").append(std::to_string(i + 1)).append("}");
        parameters.push_back(value);
    }
    const std::string filled = fill("{0}", parameters);
    // The limit must hold, yet the result may not be thrown away altogether.
    EXPECT_LE(filled.size(), runtime_message_max_bytes);
    EXPECT_FALSE(filled.empty());
}

// The label drops a "_TITLE" ending and turns underscores into spaces. When nothing is left of the
// mode the comma goes too, and without a map there is no label at all.
TEST(PresenceLabel, Table) {
    EXPECT_EQ(presence_label("AncientEgypt", "TDM_TITLE"), "AncientEgypt, TDM");
    EXPECT_EQ(presence_label("Map", "CAPTURE_THE_FLAG_TITLE"), "Map, CAPTURE THE FLAG");
    EXPECT_EQ(presence_label("Map", "_TITLE"), "Map");
    EXPECT_EQ(presence_label("Map", "FREE_FOR_ALL"), "Map, FREE FOR ALL");
    EXPECT_EQ(presence_label("", "TDM_TITLE"), "");
}

// The delay doubles from 250 ms and stops at 5 s: the sixth would be 8 s by doubling but is 5 s.
// The eight delays add up to 22.75 s, and all of them fit before the deadline.
TEST(MapTransition, DelaysAreCappedByTheDeadline) {
    using namespace std::chrono;
    const steady_clock::time_point start{};
    const steady_clock::time_point deadline = start + map_transition_deadline;
    const milliseconds expected[] = {250ms, 500ms, 1000ms, 2000ms, 4000ms, 5000ms, 5000ms, 5000ms};
    steady_clock::time_point now = start;
    // Each attempt is scheduled from the moment the previous one fell due, as if every try failed
    // at once.
    for (int attempts = 0; attempts < map_transition_max_attempts; ++attempts) {
        steady_clock::time_point next;
        ASSERT_TRUE(schedule_map_transition_attempt(attempts, now, deadline, next));
        EXPECT_EQ(next - now, expected[attempts]) << attempts;
        now = next;
    }
    steady_clock::time_point next;
    // Attempts count from 0, so 8 is the ninth and is refused although time may remain.
    EXPECT_FALSE(schedule_map_transition_attempt(8, now, deadline, next));
    // A 4 s delay 2 s before the deadline is moved to the deadline.
    ASSERT_TRUE(schedule_map_transition_attempt(4, deadline - 2s, deadline, next));
    EXPECT_EQ(next, deadline);
    // At the deadline itself even a first attempt is refused.
    EXPECT_FALSE(schedule_map_transition_attempt(0, deadline, deadline, next));
}

// Silence is the tick count minus the tick of the last packet, at 60 ticks a second. For 302 and 1
// that is 301 ticks, so 30 - 301 / 60, about 24.98 seconds, remain.
TEST(ConnectionWatchdog, WarnsThenLoses) {
    struct Case {
        std::uint64_t ticks;
        std::uint64_t last_packet;
        std::uint8_t ugc_role;
        WatchdogState state;
        double remaining;
    };
    // The limits are inclusive: exactly 300 silent ticks are still quiet and exactly 1800 still a
    // warning, with 0 seconds left, and one tick more changes the state. A last packet of 0 means
    // that none has arrived, which shortens the limit to 20 s. A packet ahead of the count must
    // not wrap the unsigned difference into a huge silence.
    const Case cases[] = {
        {301, 1, 0, WatchdogState::quiet, 0.0},  // 300 silent ticks
        {302, 1, 0, WatchdogState::warning, 30.0 - 301.0 / 60.0},
        {901, 1, 0, WatchdogState::warning, 15.0},  // 900 silent ticks
        {1801, 1, 0, WatchdogState::warning, 0.0},  // exactly 30 s
        {1802, 1, 0, WatchdogState::lost, 0.0},
        {1200, 0, 0, WatchdogState::warning, 0.0},  // no packet ever: 20 s
        {1201, 0, 0, WatchdogState::lost, 0.0},
        {3601, 1, 2, WatchdogState::warning, 0.0},  // hosted editing: 60 s
        {10, 500, 0, WatchdogState::quiet, 0.0},    // a packet ahead of the count
    };
    for (const Case& c : cases) {
        const WatchdogVerdict verdict = connection_watchdog(c.ticks, c.last_packet, c.ugc_role);
        EXPECT_EQ(verdict.state, c.state) << c.ticks;
        EXPECT_NEAR(verdict.remaining_seconds, c.remaining, 1e-9) << c.ticks;
    }
}

}  // namespace
}  // namespace quarrion::frontend
