/*
 * Checks how a live session squares its own predicted movement with late reports from the server.
 * After a tick the caller records a sample under a sequence number, and a server report names the
 * sequence it belongs to, so it is compared with that sample and not with the present. Corrections
 * to position, fuel and movement state then carry forward to the live player. Reports with a
 * sequence that is not newer are ignored, and bad values are refused without changing state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/world/session/session_fixtures.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world {
namespace {

using namespace session_test;

TutorialSessionConfig live_config(std::vector<std::uint8_t> tools) {
    TutorialSessionConfig config = tutorial_config({256.5, 256.5, standing_z(floor_z)});
    config.network_authoritative = true;
    config.initial_airborne = 0;
    config.tool_ids = std::move(tools);
    return config;
}

// A live session standing on a floor with `samples` recorded ticks, sequences
// 1 and up.
std::unique_ptr<TutorialWorldSession> standing_session(int samples,
                                                       std::vector<std::uint8_t> tools = {6}) {
    auto session = std::make_unique<TutorialWorldSession>(floor_map(200, 320, 200, 320, floor_z),
                                                          live_config(std::move(tools)));
    for (int sequence = 1; sequence <= samples; ++sequence) {
        // The sample is recorded after the tick, so it holds the state that tick produced.
        // Sequence n therefore sits at index n - 1 until the history overflows.
        session->tick();
        session->record_network_prediction(sequence);
    }
    return session;
}

Vec3 offset(Vec3 p, double dx) {
    return {p.x + dx, p.y, p.z};
}

// Compares exactly, because the tests must tell an untouched position from one moved by a tiny
// amount.
bool same(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST(NetworkPrediction, ErrorsAreKeptReplayedOrSnapped) {
    struct Case {
        double error;
        bool moves, history_emptied, eased;
    };
    // Below 0.1 the prediction is kept, above it the later samples are replayed and the eye eases
    // over, and beyond about 4 cells the player snaps and the history is dropped.
    const std::vector<Case> cases{
        {0.1 - 1e-9, false, false, false},  // 0.1 itself rounds either way at x 256
        {0.11, true, false, true},
        {4.01, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto session = standing_session(20);
        const Vec3 before = session->player().position;
        const Vec3 predicted = session->prediction_history()[9].player.position;  // sequence 10
        const Vec3 server = offset(predicted, c.error);
        ASSERT_TRUE(session->reconcile_authoritative(10, server, {}));
        if (c.moves) {
            // The player stands still, so replaying samples 11 to 20 from the server position
            // carries the whole error to the present.
            EXPECT_NEAR(session->player().position.x, before.x + c.error, 1e-9);
        } else {
            EXPECT_TRUE(same(session->player().position, before));
        }
        EXPECT_EQ(session->prediction_history().empty(), c.history_emptied);
        if (!c.history_emptied) {
            EXPECT_EQ(session->prediction_history().front().sequence, 10);
            // Sequences 10 to 20 remain. The acknowledged sample stays as the new front, even when
            // the error was too small to move the player.
            EXPECT_EQ(session->prediction_history().size(), 11u);
        }
        EXPECT_EQ(!same(session->eye_position(), session->player().position), c.eased);
        // A sequence already reconciled does nothing; an unknown one is refused.
        EXPECT_TRUE(session->reconcile_authoritative(9, offset(server, 3.0), {}));
        EXPECT_FALSE(session->reconcile_authoritative(99, server, {}));
    }
}

// Either vector with a non-finite part refuses the report. The history still holds 5 samples,
// whereas an accepted sequence 3 would have trimmed it to 3, so the check comes before any change.
TEST(NetworkPrediction, ReconciliationRefusesNonFiniteServerValues) {
    auto session = standing_session(5);
    const Vec3 before = session->player().position;
    EXPECT_FALSE(session->reconcile_authoritative(3, {std::nan(""), 0, 0}, {}));
    EXPECT_FALSE(session->reconcile_authoritative(3, before, {0, INFINITY, 0}));
    EXPECT_TRUE(same(session->player().position, before));
    EXPECT_EQ(session->prediction_history().size(), 5u);
}

// The conceal timer of 0.1 s runs down by 1/60 a tick; six subtractions
// leave a remainder of about 2e-17, so a seventh tick still eases.
TEST(NetworkPrediction, CorrectionEasesWhileTheTimerRuns) {
    auto session = standing_session(10);
    // An error of 0.5 falls in the band that is replayed and eased.
    const Vec3 server = offset(session->prediction_history()[4].player.position, 0.5);
    ASSERT_TRUE(session->reconcile_authoritative(5, server, {}));
    int eased = 0;
    for (int i = 0; i < 20; ++i) {
        session->tick();
        if (!same(session->eye_position(), session->player().position)) ++eased;
    }
    EXPECT_EQ(eased, 7);
}

TEST(NetworkPrediction, HistoryKeepsTheNewest256) {
    // One sample more than the limit pushes out sequence 1, so the index of a sequence shifts by
    // one from here on.
    auto session = standing_session(257);
    ASSERT_EQ(session->prediction_history().size(), 256u);
    EXPECT_EQ(session->prediction_history().front().sequence, 2);
    session->record_network_prediction(257);  // the same sequence again overwrites
    EXPECT_EQ(session->prediction_history().size(), 256u);
}

TEST(NetworkPrediction, FuelReportsWithinASixtyFourthDoNotReplay) {
    auto session = standing_session(0, {6, 66});
    ASSERT_EQ(session->player().jetpack_kind, 1);
    // Ignite and burn some fuel, recording every tick.
    session->set_action_held(TutorialAction::jump, true);
    for (int sequence = 1; sequence <= 40; ++sequence) {
        session->tick();
        session->record_network_prediction(sequence);
    }
    const double live = session->jetpack().fuel;
    const double sampled = session->prediction_history()[19].jetpack.fuel;  // sequence 20
    // Makes sure that fuel was really burnt, otherwise the comparisons below would prove little.
    ASSERT_LT(live, 100.0);
    // The difference of 0.015 is just under 1/64 = 0.015625, so the live fuel is left untouched.
    session->apply_server_jetpack_fuel(sampled + 0.015, 20);
    EXPECT_EQ(session->jetpack().fuel, live);
    // Sequence 20 has been used, so the next report needs 21. It is 5 below that sample, and the
    // live value drops by the same 5 instead of taking the older reported level.
    session->apply_server_jetpack_fuel(session->prediction_history()[20].jetpack.fuel - 5.0, 21);

    EXPECT_EQ(session->jetpack().fuel, live - 5.0);
    session->apply_server_jetpack_fuel(100.0, 21);  // not newer: ignored
    EXPECT_EQ(session->jetpack().fuel, live - 5.0);
}

TEST(NetworkPrediction, HoverJetpackIgnitesAfterATenthOnOneFuel) {
    auto session = standing_session(0, {6, 69});
    // Without a sequence the fuel applies to the live jetpack directly.
    session->apply_server_jetpack_fuel(1.0, std::nullopt);
    session->set_action_held(TutorialAction::hover, true);
    int ignited_at = 0;
    for (int tick = 1; tick <= 20 && ignited_at == 0; ++tick) {
        session->tick();
        // The loop ends at the first ignition. If it never comes, 0 remains and fails the lower
        // bound; 0.1 s is 6 ticks, or 7 when the timer rounds.
        if (session->jetpack().ignited) ignited_at = tick;
    }
    EXPECT_GE(ignited_at, 6);
    EXPECT_LE(ignited_at, 7);
}

TEST(NetworkPrediction, ServerToolKeepsALocalWeaponButTakesOverObjectives) {
    auto session = standing_session(0, {6, 2});
    ASSERT_EQ(session->selected_tool_id(), std::optional<std::uint8_t>(6));
    // The call returns true because the tool is in the toolbar, even though the selection does not
    // change.
    EXPECT_TRUE(session->apply_server_tool(2));  // another weapon: the local choice stays
    EXPECT_EQ(session->selected_tool_id(), std::optional<std::uint8_t>(6));
    EXPECT_FALSE(session->apply_server_tool(17));  // not in the toolbar
    // With this flag set, picking up the intel leaves the weapon selected.
    session->suppress_intel_selection = true;
    session->apply_server_movement_state(0, 0, 16, std::nullopt);  // carries the intel
    EXPECT_EQ(session->selected_tool_id(), std::optional<std::uint8_t>(6));
    // Tool 30 is not among the configured tools, yet it is accepted and takes over the selection.
    EXPECT_TRUE(session->apply_server_tool(30));
    EXPECT_EQ(session->selected_tool_id(), std::optional<std::uint8_t>(30));

    TutorialWorldSession local(floor_map(200, 320, 200, 320, floor_z),
                               tutorial_config({256.5, 256.5, standing_z(floor_z)}));
    EXPECT_FALSE(local.apply_server_tool(17));
}

TEST(NetworkPrediction, MovementStateFollowsItsSequenceMarker) {
    auto session = standing_session(10, {6, 66, 72});
    ASSERT_EQ(session->player().parachute_equipped, 1);
    // Marker 5 writes into the stored sample at index 4, while the disguise shows on the session
    // itself.
    session->apply_server_movement_state(0x04, 0x02, 255, 5);
    EXPECT_EQ(session->prediction_history()[4].jetpack.ignited, 1);
    EXPECT_EQ(session->prediction_history()[4].jetpack.grace_ticks, 2);
    EXPECT_EQ(session->disguise_state(), 1);
    session->apply_server_movement_state(0x00, 0x00, 255, 5);  // not newer: ignored
    EXPECT_EQ(session->disguise_state(), 1);
    EXPECT_EQ(session->prediction_history()[4].jetpack.ignited, 1);
    // A newer marker with cleared bits is accepted and removes the disguise.
    session->apply_server_movement_state(0x00, 0x00, 255, 6);
    EXPECT_EQ(session->disguise_state(), 0);

    // Without a sequence the live parachute follows the server at once, and
    // only when one is worn.
    for (const bool worn : {true, false}) {
        auto live = standing_session(
            0, worn ? std::vector<std::uint8_t>{6, 72} : std::vector<std::uint8_t>{6});
        live->apply_server_movement_state(0x00, 0x01, 255, std::nullopt);
        EXPECT_EQ(live->player().parachute_open, worn ? 1 : 0);
    }
}

TEST(NetworkPrediction, ServerBoundsClassAndSelectionRefuseBadValues) {
    auto session = standing_session(1);
    // A NaN corner and a minimum above the maximum (x 10 against 5) are both refused, so no bounds
    // are set.
    session->set_server_movement_bounds({{0, 0, 0}, {NAN, 512, 240}});
    session->set_server_movement_bounds({{10, 0, 0}, {5, 512, 240}});
    EXPECT_FALSE(session->movement_bounds().has_value());
    session->set_server_movement_bounds({{0, 0, 0}, {300, 300, 240}});
    ASSERT_TRUE(session->movement_bounds().has_value());
    EXPECT_EQ(session->movement_bounds()->maximum.x, 300.0);

    const double walk = session->movement_config().walk_speed;
    session->apply_server_class(0, NAN);  // the configured scale stays
    EXPECT_EQ(session->movement_config().walk_speed, walk);
    session->apply_server_class(0, 2.0);
    EXPECT_GT(session->movement_config().walk_speed, walk);

    const std::vector<std::uint8_t> tools{6, 67};
    // The refused call must not apply part of the selection: tool 67 would bring a jetpack, but
    // the kind stays 0. The same tools with a first argument of 0 give kind 2.
    EXPECT_FALSE(session->apply_server_selection(200, tools, {}, {}, std::nullopt));
    EXPECT_EQ(session->player().jetpack_kind, 0);
    EXPECT_TRUE(session->apply_server_selection(0, tools, {}, {}, std::uint8_t{6}));
    EXPECT_EQ(session->player().jetpack_kind, 2);
    EXPECT_EQ(session->selected_tool_id(), std::optional<std::uint8_t>(6));
}

}  // namespace
}  // namespace quarrion::world
