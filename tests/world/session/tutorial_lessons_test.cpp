/*
 * Drives the lesson stages with made-up times and positions, without a world. The course runs
 * towards smaller x: time ends the intro, the smallest x seen ends the three walking lessons, and
 * the last two stages move only by external events. A jump or crouch seen earlier moves the
 * matching threshold to a larger x, so that lesson ends sooner.
 */
#include "world/session/tutorial_lessons.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::world {
namespace {

using Stage = TutorialLessonStage;

// Walks a fresh course to `stage` by ticks that report the given x.
TutorialLessons at_stage(Stage stage, bool jumped, bool crouched) {
    TutorialLessons lessons;
    // Three seconds end the intro in one tick, and x 500 is far from the thresholds. The jump and
    // crouch flags are given here alone, so later stages must remember them.
    lessons.tick(3.0, 500.0, jumped, crouched);
    if (stage >= Stage::jump) lessons.tick(0.0, 135.0, false, false);
    if (stage >= Stage::crouch) lessons.tick(0.0, 99.0, false, false);
    // x was already 99 on the tick before, which moved only from jump to crouch: a tick advances
    // one stage at most, so a second is needed.
    if (stage >= Stage::shooting) lessons.tick(0.0, 99.0, false, false);
    EXPECT_EQ(lessons.stage(), stage);
    return lessons;
}

TEST(TutorialLessons, IntroEndsAfterThreeSeconds) {
    TutorialLessons lessons;
    EXPECT_FALSE(lessons.tick(2.9, 200.0, false, false));
    EXPECT_TRUE(lessons.tick(0.1, 200.0, false, false));
    EXPECT_EQ(lessons.stage(), Stage::basic_controls);
    // The stage's clock starts again when the stage changes.
    EXPECT_EQ(lessons.elapsed(), 0.0);
}

TEST(TutorialLessons, CourseThresholdsDependOnWhatWasSeen) {
    struct Case {
        Stage stage;
        bool jumped, crouched;
        // An x that must not end the stage, and a smaller one that must. The first row shows the
        // limit is inclusive: 135.01 stays, 135.0 moves on.
        double stays, advances;
    };
    const std::vector<Case> cases{
        {Stage::basic_controls, false, false, 135.01, 135.0},
        {Stage::jump, false, false, 120.0, 119.0},
        {Stage::jump, true, false, 128.5, 128.0},  // a jump in the intro counts
        {Stage::crouch, false, false, 99.5, 99.0},
        {Stage::crouch, false, true, 108.5, 108.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        TutorialLessons lessons;
        lessons.tick(3.0, 500.0, c.jumped, c.crouched);
        if (c.stage >= Stage::jump) lessons.tick(0.0, 135.0, false, false);
        // The smallest x is kept, so this setup must not go below the crouch cases' own stays
        // values, 99.5 and 108.5.
        if (c.stage >= Stage::crouch) lessons.tick(0.0, c.jumped ? 128.0 : 119.0, false, false);
        ASSERT_EQ(lessons.stage(), c.stage);
        EXPECT_FALSE(lessons.tick(0.0, c.stays, false, false));
        EXPECT_TRUE(lessons.tick(0.0, c.advances, false, false));
        EXPECT_EQ(static_cast<int>(lessons.stage()), static_cast<int>(c.stage) + 1);
    }
}

TEST(TutorialLessons, WalkingBackKeepsProgress) {
    TutorialLessons lessons = at_stage(Stage::jump, false, false);
    // 121 is short of the 119 that ends the jump lesson, and stepping back to 400 must not replace
    // it as the smallest.
    lessons.tick(0.0, 121.0, false, false);
    lessons.tick(0.0, 400.0, false, false);
    EXPECT_EQ(lessons.smallest_x(), 121.0);
    EXPECT_TRUE(lessons.tick(0.0, 119.0, false, false));
}

TEST(TutorialLessons, ExternalEventsMoveOnlyTheirStage) {
    TutorialLessons lessons = at_stage(Stage::shooting, false, false);
    EXPECT_FALSE(lessons.tick(100.0, 0.0, true, true));  // shooting never ends by ticking
    // An event naming a stage other than the current one is refused and changes nothing.
    EXPECT_FALSE(lessons.advance_external(Stage::climb));
    EXPECT_TRUE(lessons.advance_external(Stage::shooting));
    EXPECT_EQ(lessons.stage(), Stage::climb);
    EXPECT_FALSE(lessons.advance_external(Stage::shooting));
    EXPECT_TRUE(lessons.advance_external(Stage::climb));
    EXPECT_EQ(lessons.stage(), Stage::complete);
    // The last stage has no successor, so even an event that names it is refused.
    EXPECT_FALSE(lessons.advance_external(Stage::complete));
}

TEST(TutorialLessons, KeysAndLoadouts) {
    EXPECT_EQ(TutorialLessons::message_keys(Stage::intro).front(), "TUTORIAL_INTRO");
    EXPECT_EQ(TutorialLessons::message_keys(Stage::climb)[2], "TUTORIAL_CLIMB3");
    // The stages run from 0 to 6; a value past the end gives an empty list.
    EXPECT_TRUE(TutorialLessons::message_keys(static_cast<Stage>(7)).empty());
    EXPECT_TRUE(TutorialLessons::loadout(Stage::crouch).empty());
    // Copied into a vector to compare contents and order together.
    const auto climb = TutorialLessons::loadout(Stage::climb);
    EXPECT_EQ(std::vector<std::uint8_t>(climb.begin(), climb.end()),
              (std::vector<std::uint8_t>{17, 5, 2}));
    EXPECT_EQ(TutorialLessons::loadout(Stage::shooting).size(), 1u);
}

TEST(TutorialLessons, TowerTop) {
    // The edge is inclusive both ways: z 200 and a distance of 9.5 still count. Smaller z is
    // higher, so 150 passes and 200.5 is too low.
    EXPECT_TRUE(TutorialLessons::on_tower_top(118.5, 51.5, 200.0));
    EXPECT_TRUE(TutorialLessons::on_tower_top(118.5 + 9.5, 51.5, 150.0));
    EXPECT_FALSE(TutorialLessons::on_tower_top(118.5, 51.5, 200.5));
    EXPECT_FALSE(TutorialLessons::on_tower_top(118.5 + 9.6, 51.5, 150.0));
}

}  // namespace
}  // namespace quarrion::world
