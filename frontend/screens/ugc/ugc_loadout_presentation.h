#pragma once
// Draws the map editor's loadout screen from its model: frame, title, the
// library's tabs and item grid with the selection markers, the scroll bar,
// the game-data library's objective panel, the inventory row, SELECT and the
// back control. Stateless; the splash is in window pixels, the rest in
// design-canvas units at the model's own rectangles.
#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class UgcLoadoutPresentation {
public:
    ui::DrawList build(const UgcLoadoutMenuModel& model, ui::PixelExtent extent) const;
};

}  // namespace quarrion::frontend
