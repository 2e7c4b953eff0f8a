/*
 * Checks the session's bookkeeping around the simulation: which chunks are queued for remeshing,
 * how drains empty, how look angles are bounded, when stages are entered while walking, and how
 * often a fire renews its light. Changes made by calls and ticks collect in the session until a
 * take_ call hands them over and clears them. Several tests therefore drain first and then act, so
 * that what they read comes from that one action.
 */
#include "world/session/tutorial_world_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "tests/world/session/session_fixtures.h"
#include "world/lighting/static_light_field.h"

namespace quarrion::world {
namespace {

using namespace session_test;

// Keeps the order of the queue, which the column test compares, and gives pairs that a std::set
// can sort.
std::vector<std::pair<std::uint32_t, std::uint32_t>> keys(const std::vector<ChunkKey>& chunks) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const ChunkKey& key : chunks)
        out.emplace_back(key.x, key.y);
    return out;
}

// With no terrain and no ticks, the queued chunks come from the test's own marks alone.
TutorialWorldSession empty_session() {
    return TutorialWorldSession(std::make_shared<VxlMap>(), tutorial_config({256, 256, 100}));
}

TEST(TutorialWorldSessionDirtyChunks, ColumnsQueueTheirChunkAndEdgeNeighbours) {
    using Keys = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        std::uint32_t x, y;
        Keys expected;
    };
    // Chunks are 16 columns wide. Column 15 is the last of chunk 0, so chunk 1, whose faces border
    // it, is queued too. (31, 47) is last on both axes and adds two sides and a diagonal. 511 ends
    // the map and has no further neighbour; columns outside the map queue nothing.
    const std::vector<Case> cases{
        {15, 0, {{0, 0}, {1, 0}}},
        {16, 16, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},  // the diagonal comes last
        {31, 47, {{1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        {20, 16, {{1, 1}, {1, 0}}},
        {511, 511, {{31, 31}}},
        {0, 0, {{0, 0}}},
        {512, 0, {}},
        {0, 0xFFFFFFFFu, {}},
    };
    // One session serves every case, as each drain leaves the queue empty for the next.
    TutorialWorldSession session = empty_session();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        session.mark_dirty(c.x, c.y);
        EXPECT_EQ(keys(session.take_dirty_chunks()), c.expected);
    }
}

TEST(TutorialWorldSessionDirtyChunks, EachChunkOncePerDrain) {
    TutorialWorldSession session = empty_session();
    for (int i = 0; i < 3; ++i)
        session.mark_dirty(100, 100);
    // Columns 100 and 101 both lie inside chunk 6, away from its edges, so four marks make one
    // entry.
    session.mark_dirty(101, 100);
    EXPECT_EQ(session.take_dirty_chunks().size(), 1u);
    EXPECT_TRUE(session.take_dirty_chunks().empty());
    // Draining also forgets that the chunk was queued, or a later change to it would be lost.
    session.mark_dirty(100, 100);
    EXPECT_EQ(session.take_dirty_chunks().size(), 1u);
}

TEST(TutorialWorldSessionDirtyChunks, LightMarksItsReachPlusOne) {
    TutorialWorldSession session = empty_session();
    // Radius 5 at column 37 reaches columns 31..43: chunks 1 and 2 on each axis.
    session.mark_light_dirty(StaticLight{37, 37, 100, {255, 0, 0, 255}, 5.0f});
    // A set, because the order of the chunks does not matter here.
    std::set<std::pair<std::uint32_t, std::uint32_t>> got;
    for (auto key : keys(session.take_dirty_chunks()))
        got.insert(key);
    const std::set<std::pair<std::uint32_t, std::uint32_t>> expected{
        {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    EXPECT_EQ(got, expected);
}

TEST(TutorialWorldSession, DrainsAreEmptyTheSecondTime) {
    auto map = floor_map(240, 272, 240, 272, 100);
    TutorialWorldSession session(map, tutorial_config({256.5, 256.5, standing_z(100)}));
    session.spawn_entity(3, {250.5, 250.5, 99.0}, 0, 4);
    session.mark_dirty(5, 5);
    // 200 ticks are more than the intro's 3 s, so exactly one stage is entered. The player stands
    // still at x 256, far from the threshold of the next.
    for (int i = 0; i < 200; ++i)
        session.tick();
    EXPECT_FALSE(session.take_entity_events().empty());
    EXPECT_FALSE(session.take_dirty_chunks().empty());
    EXPECT_EQ(session.take_entered_stage(), (std::pair<std::uint16_t, std::uint16_t>{1, 1}));
    EXPECT_TRUE(session.take_entity_events().empty());
    EXPECT_TRUE(session.take_dirty_chunks().empty());
    // The stage number stays readable after the drain; only the flag for a new entry drops to 0.
    EXPECT_EQ(session.take_entered_stage(), (std::pair<std::uint16_t, std::uint16_t>{1, 0}));
    EXPECT_TRUE(session.take_weapon_actions().empty());
    EXPECT_TRUE(session.take_falling_components().empty());
    EXPECT_FALSE(session.take_inventory_event().has_value());
    EXPECT_EQ(session.ticks_simulated(), 200u);
}

TEST(TutorialWorldSession, SpawnLookGivesClampedAngles) {
    struct Case {
        Vec3 look;
        double yaw, pitch;  // |yaw|: looking along +x is 180 or -180 by the zero's sign
    };
    // Looking straight down or up would be 90 degrees and is held at 89.9. The last row looks down
    // along +x at equal parts, giving 45.
    const std::vector<Case> cases{
        {{0, 0, 1}, 180.0, 89.9}, {{0, 0, -1}, 180.0, -89.9}, {{-1, 0, 0}, 0.0, 0.0},
        {{0, -1, 0}, 90.0, 0.0},  {{1, 0, 1}, 180.0, 45.0},
    };
    for (const Case& c : cases) {
        TutorialSessionConfig config = tutorial_config({256, 256, 100});
        config.spawn_look_direction = c.look;
        TutorialWorldSession session(std::make_shared<VxlMap>(), config);
        EXPECT_NEAR(std::abs(session.yaw()), c.yaw, 1e-9);
        EXPECT_NEAR(session.pitch(), c.pitch, 1e-9);
    }
}

TEST(TutorialWorldSession, LookAnglesWrapAndRefuseNonFinite) {
    TutorialWorldSession session = empty_session();
    // 540 is reduced by full turns to the lower end, -180, whereas 180 below is already in range
    // and stays as it is.
    session.set_look_angles(540.0, 0.0);
    EXPECT_EQ(session.yaw(), -180.0);
    session.set_look_angles(180.0, 120.0);
    EXPECT_EQ(session.yaw(), 180.0);
    EXPECT_EQ(session.pitch(), 89.9);
    // A yaw that is not a number leaves the old 180 in place, so it can't spread into later
    // angles.
    session.set_look_angles(std::nan(""), 0.0);
    EXPECT_EQ(session.yaw(), 180.0);
    session.set_look_angles(179.0, 0.0);
    // 179 + 2 = 181, which wraps to -179.
    session.apply_look_delta(2.0, 0.0);
    EXPECT_NEAR(session.yaw(), -179.0, 1e-9);
}

// Walks the course on a generated floor: every stage is entered at the
// threshold of its lesson, within one tick of walking.
TEST(TutorialWorldSessionCourse, WalkingEntersStagesAtTheirThresholds) {
    struct Run {
        bool jump_and_crouch;
        std::vector<double> stage_x;  // where stages 2, 3 and 4 begin
    };
    // The same limits as in the lesson tests: having jumped moves 119 to 128, and having crouched
    // moves 99 to 108.
    const std::vector<Run> runs{{false, {135, 119, 99}}, {true, {135, 128, 108}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.jump_and_crouch);
        auto map = floor_map(60, 200, 30, 80, 62);
        TutorialWorldSession session(map, tutorial_config({150.5, 51.5, standing_z(62)}));
        std::vector<std::pair<int, double>> entered;
        std::vector<std::uint8_t> stage4_tools;
        for (int tick = 0; tick < 60 * 60 && entered.size() < 4; ++tick) {
            // Walking starts as the intro's 3 s run out, so the first stage is entered near the
            // spawn at x 150.
            if (tick == 180) session.set_action_held(TutorialAction::forward, true);
            if (run.jump_and_crouch && tick == 20) {
                // Pressed and released before one tick runs. The second run's 128 is reached only
                // if the session still counts that tap as a jump.
                session.set_action_held(TutorialAction::jump, true);
                session.set_action_held(TutorialAction::jump, false);
            }
            if (run.jump_and_crouch) session.set_action_held(TutorialAction::crouch, tick == 100);
            session.tick();
            // Drained on every tick, as a later stage would otherwise hide an earlier one and the
            // recorded x would be late.
            const auto [stage, flag] = session.take_entered_stage();
            if (flag) entered.emplace_back(stage, session.player().position.x);
        }
        ASSERT_EQ(entered.size(), 4u);
        EXPECT_EQ(entered[0].first, 1);
        EXPECT_GT(entered[0].second, 140.0);  // the intro ends by time alone
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(entered[i + 1].first, static_cast<int>(i) + 2);
            EXPECT_LE(entered[i + 1].second, run.stage_x[i]);
            // A stage begins on the first tick at or past its limit, so the overshoot is less than
            // one tick of walking, which 0.3 allows for.
            EXPECT_GT(entered[i + 1].second, run.stage_x[i] - 0.3);
        }
        EXPECT_EQ(session.equipped_tool(), TutorialTool::pistol);
        EXPECT_EQ(session.unlocked_tools(), std::vector<TutorialTool>{TutorialTool::pistol});
    }
}

// A standing fire refreshes its light when its countdown is no longer above 0:
// after 15 steps of 1/60 a small remainder is left, so the 16th refreshes.
TEST(TutorialWorldSessionPatchLights, StandingFireRefreshesEveryQuarterSecond) {
    auto map = floor_map(90, 110, 90, 110, 100);
    TutorialWorldSession session(map, tutorial_config({95.5, 95.5, standing_z(100)}));
    ASSERT_NE(session.spawn_entity(28, {100.5, 100.5, 99.5}, 0, 4), 0u);
    // Clears whatever the spawn queued, so that the chunks found after the next tick come from the
    // new light.
    session.take_dirty_chunks();
    session.tick();
    ASSERT_EQ(session.static_lights().lights().size(), 1u);
    EXPECT_EQ(session.static_lights().lights()[0].radius, 3.0f);
    EXPECT_FALSE(session.take_dirty_chunks().empty());
    std::vector<int> refreshed;
    // Counted from the tick that created the light. Draining each time makes a non-empty queue the
    // sign of a refresh on that very tick.
    for (int tick = 1; tick <= 40; ++tick) {
        session.tick();
        if (!session.take_dirty_chunks().empty()) refreshed.push_back(tick);
    }
    // Each refresh starts the countdown anew, so the second comes 16 ticks after the first; a
    // third would fall at 48, past the end of the loop.
    EXPECT_EQ(refreshed, (std::vector<int>{16, 32}));
}

}  // namespace
}  // namespace quarrion::world
