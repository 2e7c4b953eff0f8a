#pragma once
#include "frontend/screens/menus/pause_menu_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The pause menu reads nothing of the window: the match is drawn beneath it.
struct PauseMenuPresentationContext {};

// Stateless: the frame, the title, one three-piece button per shown row and,
// while a message is up, the warning box with its text and buttons.
class PauseMenuPresentation {
public:
    static ui::DrawList build(const PauseMenuModel& model,
                              const PauseMenuPresentationContext& context = {});
};

}  // namespace quarrion::frontend
