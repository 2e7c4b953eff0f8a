/*
 * Draws a fixed sign-in screen: the background, one panel and two stacked buttons from a constant
 * table. The model parameter is unnamed and unread, so the result depends on the context alone.
 * Commands are pushed back to front, with each label after its three button pieces.
 */
#include "frontend/screens/identity_presentation.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "frontend/screens/main_menu_presentation.h"

namespace quarrion::frontend {

namespace {

struct Choice {
    std::string_view label;
    double y;
};

// Each y is the top of a button 58 high, so the first ends at 308 and the second starts 12 below
// it. The prefix before the bar stays in the text command; nothing here removes it.
constexpr std::array<Choice, 2> choices = {{
    {"LITERAL|Sign in", 250},
    {"LITERAL|Play as guest", 320},
}};

ui::SpriteDrawCommand canvas_sprite(std::string_view asset, ui::DrawRect rect) {
    ui::SpriteDrawCommand command;
    command.asset = std::string(asset);
    command.rect = rect;
    command.nearest_filter = 1;
    return command;
}

}  // namespace

ui::DrawList IdentityPresentation::build(const IdentityMenuModel&,
                                         const IdentityPresentationContext& context) {
    if (context.extent.width < 1 || context.extent.height < 1 || context.background_opacity > 1000)
        throw std::invalid_argument("identity presentation context is invalid");
    ui::DrawList list;
    list.push(cover_background_sprite(main_menu_assets::background, context.extent,
                                      context.background_opacity));
    ui::SpriteDrawCommand panel =
        canvas_sprite("png/ui/main_menu/frame_main_menu.png", {230, 138, 340, 451});
    // Turns off the nearest filter that canvas_sprite() sets; the button pieces keep it.
    panel.nearest_filter = 0;
    list.push(panel);
    for (const Choice& choice : choices) {
        const ui::DrawRect r{269, choice.y, 262, 58};
        list.push(canvas_sprite("png/ui/common_elements/buttons/button_large_left.png",
                                {r.x, r.y, 37, r.height}));
        // Overlaps both ends by one unit: of a width of 262 it covers 36 to 227, and the right end
        // covers 226 to 263.
        list.push(canvas_sprite("png/ui/common_elements/buttons/button_large_mid.png",
                                {r.x + 36, r.y, r.width - 71, r.height}));
        list.push(canvas_sprite("png/ui/common_elements/buttons/button_large_right.png",
                                {r.x + r.width - 36, r.y, 37, r.height}));
        ui::TextDrawCommand text;
        text.text = std::string(choice.label);
        text.font = std::string(main_menu_assets::button_font);
        text.rect = {r.x + 14, r.y + 4, r.width - 28, r.height - 8};
        text.size = 28;
        text.horizontal = ui::HorizontalTextAlignment::Center;
        text.vertical = ui::VerticalTextAlignment::Middle;
        text.transform = ui::TextTransform::Uppercase;
        text.color = {20, 20, 20, 255};
        list.push(text);
    }
    return list;
}

}  // namespace quarrion::frontend
