#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// The stage machine of the tutorial course: time, progress along the course
// (which runs towards smaller x) and two events reported by the session move
// it forwards, one stage at a time.
namespace quarrion::world {

enum class TutorialLessonStage : std::uint8_t {
    intro = 0,
    basic_controls = 1,
    jump = 2,
    crouch = 3,
    shooting = 4,
    climb = 5,
    complete = 6,
};

class TutorialLessons {
public:
    // Whether the stage changed.
    bool tick(double dt, double player_x, bool jumped, bool crouched);
    // Shooting ends by shooting, climbing by climbing; any other call, or a
    // stage that does not match, changes nothing.
    bool advance_external(TutorialLessonStage from);
    void enter(TutorialLessonStage stage);

    TutorialLessonStage stage() const { return stage_; }
    double elapsed() const { return elapsed_; }
    double smallest_x() const { return smallest_x_; }
    bool jump_seen() const { return jump_seen_ != 0; }
    bool crouch_seen() const { return crouch_seen_ != 0; }

    // Localisation keys of the stage's messages; empty for an unknown stage.
    static std::span<const std::string_view> message_keys(TutorialLessonStage stage);
    // Tool ids the tutorial toolbar offers in the stage, in toolbar order.
    static std::span<const std::uint8_t> loadout(TutorialLessonStage stage);
    // Within 9.5 cells of the tower's axis and at or above height 200.
    static bool on_tower_top(double x, double y, double z);

private:
    bool advance_to(TutorialLessonStage next);

    TutorialLessonStage stage_ = TutorialLessonStage::intro;
    double elapsed_ = 0.0;
    double smallest_x_ = 1000.0;
    std::uint8_t jump_seen_ = 0;
    std::uint8_t crouch_seen_ = 0;
};

}  // namespace quarrion::world
