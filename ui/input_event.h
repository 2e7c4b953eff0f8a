#pragma once
#include <chrono>
#include <cstdint>

namespace quarrion::ui {

// A semantic key event for menu models, made from key presses only; pointer
// input reaches the models as canvas points through separate operations.
enum class InputEventKind : std::uint32_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    Next = 4,
    Previous = 5,
    Activate = 6,
    Back = 7
};

enum class InputPhase : std::uint32_t { Press = 0, Repeat = 1, Release = 2 };

struct InputEvent {
    InputEventKind kind = InputEventKind::Activate;
    InputPhase phase = InputPhase::Press;
};

// Two clicks on one row at most this far apart are a double click, which
// opens what the row names; a slower second click only selects it again.
inline constexpr std::chrono::milliseconds double_click_interval{500};

}  // namespace quarrion::ui
