#pragma once
// A menu model driven as its screen drives it, without a window: a key's
// press as the input layer hands it over, and a click as a press and a
// release on one point.
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend::test {

// A key press of this kind, as the input layer maps a key down.
constexpr ui::InputEvent press(ui::InputEventKind kind) {
    return {kind, ui::InputPhase::Press};
}

// A press and a release at one point of a model that answers the pointer in
// canvas subpixels.
template <typename Menu>
void click(Menu& menu, ui::Point point) {
    menu.pointer_press(point);
    menu.pointer_release(point);
}

}  // namespace quarrion::frontend::test
