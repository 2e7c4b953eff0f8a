#pragma once
#include "ui/draw_list.h"

namespace quarrion::ui {

// Appends a copy of every source command moved sideways: canvas-space sprites
// and texts by canvas_dx, window-space ones by window_dx (a sprite's clip moves
// with it, its source never), name plates by window_dx on x_offset. Used for
// the horizontal screen slides; nothing vertical changes.
void append_translated(DrawList& target, const DrawList& source, double canvas_dx,
                       double window_dx);

// The one command moved as append_translated moves it.
DrawCommand translated(const DrawCommand& command, double canvas_dx, double window_dx);

}  // namespace quarrion::ui
