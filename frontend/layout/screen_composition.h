#pragma once
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The menus' shared background, drawn once and unmoved under sliding screens.
inline constexpr std::string_view shared_background_asset = "png/ui/ugc_splash.png";

// Appends one sliding screen's list moved by its slide offset, leaving out
// the window-space shared background.
void append_transition_layer(ui::DrawList& target, const ui::DrawList& layer, double canvas_dx,
                             double window_dx);

// Appends a list laid out for a window smaller by scale, enlarging its
// window-space sprites and texts about the origin; canvas-space commands and
// name plates are copied unchanged. A scale not above 1 copies everything.
void append_scaled_window_commands(ui::DrawList& target, const ui::DrawList& source, double scale);
// The same, moving the source's commands so that their texts are not copied.
void append_scaled_window_commands(ui::DrawList& target, ui::DrawList&& source, double scale);

}  // namespace quarrion::frontend
