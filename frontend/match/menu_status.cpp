/*
 * Builds a small message box as a run of draw commands: a filled panel, thin edge rectangles over
 * it, then the text. The requested area is first fitted to the canvas, and every later position
 * derives from that fitted box, not from the caller's area. All checks come before the first push,
 * so a rejected call leaves the list untouched.
 */
#include "frontend/match/menu_status.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/utf8.h"
#include "frontend/match/overlay_draw.h"

namespace quarrion::frontend {
namespace {

constexpr ui::ColorRgba8 panel_color{27, 30, 1, 255};
constexpr ui::ColorRgba8 border_color{76, 79, 29, 255};
constexpr std::string_view status_font = "fonts/D750-Sans-Medium.ttf";

void fill_rect(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand sprite;
    sprite.asset = "png/high/white.png";
    sprite.rect = rect;
    sprite.color = color;
    list.push(std::move(sprite));
}

void status_text(ui::DrawList& list, std::string text, ui::DrawRect rect, double size,
                 ui::ColorRgba8 color, std::uint8_t lines) {
    ui::TextDrawCommand command;
    command.text = std::move(text);
    command.font = std::string(status_font);
    command.rect = rect;
    command.size = size;
    command.color = color;
    command.wrap = ui::TextWrap::WrapToFit;
    command.max_lines = lines;
    command.line_spacing = 0.0;
    command.vertical = ui::VerticalTextAlignment::Top;
    command.fit = ui::TextFit::None;
    list.push(std::move(command));
}

}  // namespace

void append_menu_status(ui::DrawList& list, ui::DrawRect area, std::string_view title,
                        std::string_view message, ui::ColorRgba8 accent) {
    if (message.empty()) return;
    // NaN fails every ordered comparison and would slip past the size tests, so finiteness is
    // tested separately.
    if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) ||
        !std::isfinite(area.height) || area.width <= 0.0 || area.height <= 0.0)
        return;
    const double w = std::min(area.width, 784.0);
    const double h = std::min(area.height, 584.0);
    // The box stays between 8 and 792 across: x 700 with width 200 moves to 592. Since w is at
    // most 784, the upper bound never falls below 8.
    const double x = area.x < 8.0 ? 8.0 : std::min(area.x, 792.0 - w);
    const double y = area.y < 8.0 ? 8.0 : std::min(area.y, 592.0 - h);
    if (w < 32.0 || h < 24.0) return;
    const bool show_title = !title.empty() && h >= 54.0;
    fill_rect(list, {x, y, w, h}, panel_color);
    fill_rect(list, {x, y, w, 1.0}, border_color);
    fill_rect(list, {x, y + h - 1.0, w, 1.0}, border_color);
    fill_rect(list, {x, y, 3.0, h}, accent);
    if (show_title)
        status_text(list, core::utf8_code_point_prefix(title, 80),
                    {x + 12.0, y + 5.0, w - 24.0, 14.0}, 11.0, accent, 1);
    const std::string_view first_line = message.substr(0, message.find_first_of("\r\n"));
    // The message starts below the title line when there is one. At h 54 that leaves 28 units for
    // two lines.
    const double k = show_title ? 21.0 : 5.0;
    status_text(list, core::utf8_code_point_prefix(first_line, 240),
                {x + 12.0, y + k, w - 24.0, h - k - 5.0}, 13.0, overlay_cream, show_title ? 2 : 1);
}

}  // namespace quarrion::frontend
