#pragma once
// Small builders of the draw commands the in-match menus share: canvas-space
// sprites, plain tinted fills, texts and the large three-piece button.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend::menu_draw {

inline constexpr std::string_view white_texture = "png/high/white.png";
inline constexpr std::string_view harrow_font = "fonts/Harrow.ttf";
inline constexpr std::string_view small_print_font = "fonts/D750-Sans-Medium.ttf";
inline constexpr std::string_view edo_font = "fonts/Edo.ttf";

// The menus' text colour, the dark labels of the large buttons, and black.
inline constexpr ui::ColorRgba8 menu_color{244, 236, 187, 255};
inline constexpr ui::ColorRgba8 button_label_color{20, 20, 20, 255};
inline constexpr ui::ColorRgba8 black{0, 0, 0, 255};
inline constexpr ui::ColorRgba8 white{255, 255, 255, 255};

ui::DrawRect to_draw_rect(ui::Rect rect);

// Bounds in eighths of a canvas pixel as a canvas rectangle.
ui::DrawRect canvas_rect(ui::Rect subpixels);

// A canvas-space sprite with an opaque white tint and full brightness.
ui::SpriteDrawCommand sprite(std::string_view asset, ui::DrawRect rect);

// The same sprite, nearest-filtered when asked.
ui::SpriteDrawCommand filtered_sprite(std::string_view asset, ui::DrawRect rect, bool nearest);

// The plain white image over the rectangle, nearest-filtered, in the colour.
ui::SpriteDrawCommand fill(ui::DrawRect rect, ui::ColorRgba8 color);

// A one-line canvas-space text centred on its line, at scale 1 and full
// brightness; callers set alignment, fit and case.
ui::TextDrawCommand text(std::string text, std::string_view font, double size, ui::DrawRect rect,
                         ui::ColorRgba8 color);

// The width of an end piece of the large button of the given height.
double large_button_cap(double height);

// The three pieces "png/ui/common_elements/buttons/button_large_" + state
// prefix ("", "hover_" or "press_") + "left", "mid", "right" + ".png".
void append_large_button(ui::DrawList& list, ui::DrawRect rect, std::string_view prefix,
                         std::uint16_t brightness);

// The notice a click leaves on a screen, along the bottom edge under the
// navigation bar on a dark band of its own; nothing for an empty text.
void append_notice(ui::DrawList& list, std::string_view text);

}  // namespace quarrion::frontend::menu_draw
