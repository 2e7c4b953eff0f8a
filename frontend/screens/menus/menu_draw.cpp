#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend::menu_draw {

ui::DrawRect to_draw_rect(ui::Rect rect) {
    return {static_cast<double>(rect.x), static_cast<double>(rect.y),
            static_cast<double>(rect.width), static_cast<double>(rect.height)};
}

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

double large_button_cap(double height) {
    return 1.0 + height * 60.0 / 97.0;
}

void append_large_button(ui::DrawList& list, ui::DrawRect rect, std::string_view prefix,
                         std::uint16_t brightness) {
    const double cap = large_button_cap(rect.height);
    const std::string base = "png/ui/common_elements/buttons/button_large_" + std::string(prefix);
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

}  // namespace quarrion::frontend::menu_draw
