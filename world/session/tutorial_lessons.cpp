/*
 * Moves the tutorial from stage to stage and supplies each stage's message keys and tools. The
 * early stages end by time or by how far the player has come towards smaller x, checked on each
 * tick; shooting and climb wait for the session to call advance_external. Both ways go through
 * advance_to and enter. The lookups and the tower test are static and touch no stage state.
 */
#include "world/session/tutorial_lessons.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarrion::world {
namespace {

// message_keys and loadout return spans over these constant arrays, so a span stays valid for the
// whole run.
constexpr std::array<std::string_view, 1> intro_keys{"TUTORIAL_INTRO"};
constexpr std::array<std::string_view, 3> basic_keys{
    "TUTORIAL_BASIC_CONTROLS_1", "TUTORIAL_BASIC_CONTROLS_2", "TUTORIAL_BASIC_CONTROLS_3"};
constexpr std::array<std::string_view, 2> jump_keys{"TUTORIAL_JUMP_1", "TUTORIAL_JUMP_2"};
constexpr std::array<std::string_view, 2> crouch_keys{"TUTORIAL_CROUCH_1", "TUTORIAL_CROUCH_2"};
constexpr std::array<std::string_view, 3> shooting_keys{
    "TUTORIAL_SHOOTING_1", "TUTORIAL_SHOOTING_2", "TUTORIAL_SHOOTING_3"};
constexpr std::array<std::string_view, 3> climb_keys{"TUTORIAL_CLIMB1", "TUTORIAL_CLIMB2",
                                                     "TUTORIAL_CLIMB3"};
constexpr std::array<std::string_view, 3> complete_keys{
    "TUTORIAL_COMPLETE_1", "TUTORIAL_COMPLETE_2", "TUTORIAL_COMPLETE_3"};

constexpr std::array<std::uint8_t, 1> pistol_only{17};
constexpr std::array<std::uint8_t, 3> climbing_tools{17, 5, 2};

constexpr double tower_x = 118.5;
constexpr double tower_y = 51.5;
constexpr double tower_reach = 9.5;
constexpr double tower_top_z = 200.0;

}  // namespace

bool TutorialLessons::advance_to(TutorialLessonStage next) {
    enter(next);
    return true;
}

// Progress and the seen flags are recorded in every stage, then at most one stage is left per
// call. A player already at x 110 in basic_controls with a jump seen needs one tick to reach jump
// and another to reach crouch.
bool TutorialLessons::tick(double dt, double player_x, bool jumped, bool crouched) {
    elapsed_ += dt;
    smallest_x_ = std::min(smallest_x_, player_x);
    jump_seen_ |= jumped ? 1 : 0;
    crouch_seen_ |= crouched ? 1 : 0;
    switch (stage_) {
        case TutorialLessonStage::intro:
            if (elapsed_ >= 3.0) return advance_to(TutorialLessonStage::basic_controls);
            break;
        case TutorialLessonStage::basic_controls:
            if (smallest_x_ <= 135.0) return advance_to(TutorialLessonStage::jump);
            break;
        case TutorialLessonStage::jump:
            // A seen jump ends the stage at x 128. Without one the player has to get to 119, so a
            // missing jump delays the course but does not block it.
            if (smallest_x_ <= (jump_seen_ ? 128.0 : 119.0))
                return advance_to(TutorialLessonStage::crouch);
            break;
        case TutorialLessonStage::crouch:
            if (smallest_x_ <= (crouch_seen_ ? 108.0 : 99.0))
                return advance_to(TutorialLessonStage::shooting);
            break;
        default:
            break;
    }
    return false;
}

bool TutorialLessons::advance_external(TutorialLessonStage from) {
    if (from != stage_) return false;
    if (from == TutorialLessonStage::shooting) return advance_to(TutorialLessonStage::climb);
    if (from == TutorialLessonStage::climb) return advance_to(TutorialLessonStage::complete);
    return false;
}

// Only the clock restarts. smallest_x_ and the seen flags carry over, so a crouch made in an
// earlier stage still counts.
void TutorialLessons::enter(TutorialLessonStage stage) {
    stage_ = stage;
    elapsed_ = 0.0;
}

std::span<const std::string_view> TutorialLessons::message_keys(TutorialLessonStage stage) {
    switch (stage) {
        case TutorialLessonStage::intro:
            return intro_keys;
        case TutorialLessonStage::basic_controls:
            return basic_keys;
        case TutorialLessonStage::jump:
            return jump_keys;
        case TutorialLessonStage::crouch:
            return crouch_keys;
        case TutorialLessonStage::shooting:
            return shooting_keys;
        case TutorialLessonStage::climb:
            return climb_keys;
        case TutorialLessonStage::complete:
            return complete_keys;
    }
    return {};
}

std::span<const std::uint8_t> TutorialLessons::loadout(TutorialLessonStage stage) {
    switch (stage) {
        case TutorialLessonStage::shooting:
            return pistol_only;
        case TutorialLessonStage::climb:
        case TutorialLessonStage::complete:
            return climbing_tools;
        default:
            return {};
    }
}

bool TutorialLessons::on_tower_top(double x, double y, double z) {
    // Height grows as z falls, hence the <=. Offsets of 7 and 6 cells give a distance of 9.22 and
    // count; 7 and 7 give 9.90 and do not.
    return std::hypot(x - tower_x, y - tower_y) <= tower_reach && z <= tower_top_z;
}

}  // namespace quarrion::world
