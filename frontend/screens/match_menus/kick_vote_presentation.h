#pragma once
// Draws the kick vote menu from its model, on top of the game view. Stateless.
#include "ui/draw_list.h"

namespace quarrion::frontend {

class KickVoteMenuModel;

class KickVoteMenuPresentation {
public:
    // Empty while the menu is closed.
    ui::DrawList build(const KickVoteMenuModel& model) const;
};

}  // namespace quarrion::frontend
