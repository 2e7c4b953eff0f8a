#pragma once
// The status box of the menu screens and the match loading screen.
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

// A dark panel with the message (its first line, at most 240 code points)
// and, when the box is tall enough, the title. Draws nothing for an empty
// message or an area that is not finite, not positive or too small once kept
// inside the canvas margin.
void append_menu_status(ui::DrawList& list, ui::DrawRect area, std::string_view title,
                        std::string_view message, ui::ColorRgba8 accent);

}  // namespace quarrion::frontend
