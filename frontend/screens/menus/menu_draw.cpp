/*
 * Fills in draw commands for the menus, each builder starting from a default command and setting
 * only what it is responsible for. The sprite builders stack: filtered_sprite and fill both start
 * from sprite, so a change there reaches every one of them. The append functions push several
 * commands onto the caller's list, and their order is the drawing order.
 */
#include "frontend/screens/menus/menu_draw.h"

#include "frontend/localization/english_text.h"

namespace quarrion::frontend::menu_draw {

ui::DrawRect to_draw_rect(ui::Rect rect) {
    return {static_cast<double>(rect.x), static_cast<double>(rect.y),
            static_cast<double>(rect.width), static_cast<double>(rect.height)};
}

// Dividing by 8.0 keeps the fraction: 100 subpixels become 12.5 units, where an integer division
// would lose the half.
ui::DrawRect canvas_rect(ui::Rect subpixels) {
    return {subpixels.x / 8.0, subpixels.y / 8.0, subpixels.width / 8.0, subpixels.height / 8.0};
}

ui::SpriteDrawCommand sprite(std::string_view asset, ui::DrawRect rect) {
    ui::SpriteDrawCommand command;
    command.asset = std::string(asset);
    command.rect = rect;
    return command;
}

ui::SpriteDrawCommand filtered_sprite(std::string_view asset, ui::DrawRect rect, bool nearest) {
    ui::SpriteDrawCommand command = sprite(asset, rect);
    // Written in both cases, so the command's own default never decides the filter.
    command.nearest_filter = nearest ? 1 : 0;
    return command;
}

ui::SpriteDrawCommand fill(ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand command = sprite(white_texture, rect);
    command.nearest_filter = 1;
    command.color = color;
    return command;
}

ui::TextDrawCommand text(std::string text, std::string_view font, double size, ui::DrawRect rect,
                         ui::ColorRgba8 color) {
    ui::TextDrawCommand command;
    command.text = std::move(text);
    command.font = std::string(font);
    command.size = size;
    command.rect = rect;
    command.color = color;
    command.vertical = ui::VerticalTextAlignment::LineCenter;
    return command;
}

// The cap grows with the height, so the end pieces keep nearly the same proportions: a height of
// 97 gives 61, and 48.5 gives 31.
double large_button_cap(double height) {
    return 1.0 + height * 60.0 / 97.0;
}

void append_large_button(ui::DrawList& list, ui::DrawRect rect, std::string_view prefix,
                         std::uint16_t brightness) {
    const double cap = large_button_cap(rect.height);
    const std::string base = "png/ui/common_elements/buttons/button_large_" + std::string(prefix);
    // The pieces meet edge to edge without overlapping. The rectangle must be wider than two caps,
    // or the middle piece's width drops to zero or below.
    const ui::DrawRect pieces[3] = {{rect.x, rect.y, cap, rect.height},
                                    {rect.x + cap, rect.y, rect.width - 2.0 * cap, rect.height},
                                    {rect.x + rect.width - cap, rect.y, cap, rect.height}};
    const char* names[3] = {"left.png", "mid.png", "right.png"};
    for (int i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece = sprite(base + names[i], pieces[i]);
        piece.brightness_permille = brightness;
        list.push(std::move(piece));
    }
}

void append_notice(ui::DrawList& list, std::string_view notice) {
    if (notice.empty()) return;
    // Where no screen draws, on a band that reads over any background (an
    // outline in the text's own colour blurs small type into one shape).
    constexpr ui::DrawRect band{60, 574, 680, 22};
    // The band goes in before the text so that it lies beneath it.
    list.push(fill(band, {16, 18, 22, 200}));
    ui::TextDrawCommand line =
        text(literal_text(notice), small_print_font, 13,
             {band.x + 6, band.y, band.width - 12, band.height}, {244, 236, 187, 255});
    line.horizontal = ui::HorizontalTextAlignment::Center;
    list.push(std::move(line));
}

}  // namespace quarrion::frontend::menu_draw
