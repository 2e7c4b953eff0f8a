/*
 * Checks how health changes in a tutorial session and what follows from them. A local session
 * applies damage and healing itself and handles a death on the next tick, whereas a live one takes
 * its health from the server and dies or respawns at once. Health changes are also queued as
 * entity events, which the tests drain to see whether one was reported. Death also releases held
 * actions and stops blast pushes.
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

// The player starts on the ground in the middle of a flat floor. The flag chooses between
// server-driven health and local health.
std::unique_ptr<TutorialWorldSession> session_at(bool live) {
    TutorialSessionConfig config = tutorial_config({130.5, 130.5, standing_z(floor_z)});
    config.network_authoritative = live;
    config.initial_airborne = 0;
    config.tool_ids = {6, 66};
    return std::make_unique<TutorialWorldSession>(floor_map(100, 160, 100, 160, floor_z), config);
}

// Taking the events empties the queue, so the result covers just the time since the last call.
// Events of other kinds are drained and dropped as well.
std::vector<double> health_events(TutorialWorldSession& session) {
    std::vector<double> values;
    for (const EntityEvent& event : session.take_entity_events())
        if (event.kind == 8) values.push_back(event.value);
    return values;
}

TEST(SessionHealth, HealAndDamageReportWhatChanged) {
    struct Step {
        bool damage;
        double amount;
        double result, health;
        bool queued, death_pending;
    };
    // From 100: down to 90, heal 30 gains 10, heal at 100 gains nothing, then
    // 150 damage at 40 takes 40 and leaves death pending; the dead take no more.
    const std::vector<Step> steps{
        {true, 10.0, 10.0, 90.0, true, false},   {false, 30.0, 10.0, 100.0, true, false},
        {false, 30.0, 0.0, 100.0, false, false}, {true, 60.0, 60.0, 40.0, true, false},
        {false, -5.0, 0.0, 40.0, false, false},  {true, NAN, 0.0, 40.0, false, false},
        {true, 150.0, 40.0, 0.0, true, true},    {true, 150.0, 0.0, 0.0, false, true},
        {false, 20.0, 20.0, 20.0, true, true},
    };
    auto session = session_at(false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        // The return value is the amount that took effect, not the amount asked for: 150 damage at
        // 40 health returns 40.
        const double result =
            s.damage ? session->apply_damage(s.amount, 0) : session->heal(s.amount);
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(session->health(), s.health);
        EXPECT_EQ(health_events(*session).size(), s.queued ? 1u : 0u);
        EXPECT_EQ(session->death_pending(), s.death_pending);
    }
}

TEST(SessionHealth, LocalDeathLeavesAGraveOnTheNextUpdate) {
    auto session = session_at(false);
    session->take_entity_events();
    session->apply_damage(200.0, 0);
    // Damage only marks the death as pending; this tick clears the mark and adds the grave entity.
    session->tick();
    EXPECT_FALSE(session->death_pending());
    ASSERT_EQ(session->entities().size(), 1u);
    EXPECT_EQ(session->entities()[0].kind, 11);
    // Left where the player died (it may settle downwards in the same update).
    EXPECT_EQ(session->entities()[0].home.x, session->player().position.x);
    EXPECT_EQ(session->entities()[0].home.y, session->player().position.y);
}

TEST(SessionHealth, ServerHealthDiesRespawnsAndLatchesTheJetpack) {
    auto session = session_at(true);
    // Both keys are held over one tick so that the death below has input and thrust to clear.
    session->set_action_held(TutorialAction::forward, true);
    session->set_action_held(TutorialAction::jump, true);
    session->tick();
    session->take_entity_events();

    // A NaN report is dropped whole: health stays at 100 and no event is queued.
    session->set_server_health(NAN);
    EXPECT_EQ(session->health(), 100.0);
    EXPECT_TRUE(health_events(*session).empty());

    // A negative report is clamped, so the session and its event both show 0.
    session->set_server_health(-5.0);
    EXPECT_EQ(session->health(), 0.0);
    EXPECT_FALSE(session->alive());
    EXPECT_EQ(health_events(*session), std::vector<double>{0.0});
    EXPECT_FALSE(session->action_held(TutorialAction::forward));
    EXPECT_EQ(session->player().jetpack_thrust, 0);
    // The restart latch of the drop is consumed by the next jetpack step;
    // while dead the jetpack only keeps its fuel.
    session->tick();
    EXPECT_EQ(session->jetpack().restart_cooldown, 0.0);

    // A positive report after death is enough to bring the player back to life.
    session->set_server_health(100.0);
    EXPECT_TRUE(session->alive());
    session->set_server_health(80.0);  // a drop latches the restart cooldown
    // The latch takes effect in the jetpack step, so the cooldown shows 2.0 after this tick.
    session->tick();
    EXPECT_EQ(session->jetpack().restart_cooldown, 2.0);
    session->set_server_health(100.0);  // a rise does not
    for (int i = 0; i < 3; ++i)
        session->tick();
    EXPECT_LT(session->jetpack().restart_cooldown, 2.0);
}

TEST(SessionHealth, BlastPushNeedsABlastingKindAndALivePlayer) {
    auto session = session_at(true);
    // Z + 1 puts the blast near the body centre, since z grows downwards.
    const Vec3 near{session->player().position.x + 1.0, session->player().position.y,
                    session->player().position.z + 1.0};
    EXPECT_FALSE(session->apply_blast_push(0, near).has_value());  // bullets do not push
    std::optional<Vec3> pushed;
    // Stops at the first kind that pushes, so the test does not depend on which numbers are
    // explosive.
    for (std::uint8_t kind = 0; kind < 64 && !pushed; ++kind)
        pushed = session->apply_blast_push(kind, near);
    ASSERT_TRUE(pushed.has_value());
    // The returned vector is the velocity the player ends up with.
    EXPECT_EQ(session->player().velocity, *pushed);
    session->set_server_health(0.0);
    for (std::uint8_t kind = 0; kind < 64; ++kind)
        EXPECT_FALSE(session->apply_blast_push(kind, near).has_value());
}

}  // namespace
}  // namespace quarrion::world
