#pragma once
// The settings menu's fixed hit areas in canvas pixels, shared by its model,
// its input handling and its presentation snapshot.
#include "ui/draw_list.h"

namespace quarrion::frontend::settings_menu_layout {

inline constexpr ui::Rect tab_bounds[3] = {
    {152, 100, 164, 33}, {316, 100, 164, 33}, {480, 100, 166, 33}};
inline constexpr ui::Rect scrollbar_bounds{614, 143, 22, 273};
inline constexpr ui::Rect scrollbar_track_bounds{615, 167, 20, 225};

}  // namespace quarrion::frontend::settings_menu_layout
