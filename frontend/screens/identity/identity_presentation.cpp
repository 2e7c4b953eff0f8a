/*
 * Draws the sign-in screen as a flat list of sprite and text commands, rebuilt from the model on
 * each call with no state kept in between. build() checks its context, pushes background, frame
 * and title, then branches on the model's phase: the form with its two fields and one message
 * line, or the recovery code with its advice. The visible controls follow in either phase, so the
 * model decides which buttons show. Commands are pushed back to front; a field's border, for
 * instance, must come before the fill that covers its middle.
 */
#include "frontend/screens/identity/identity_presentation.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

constexpr ui::ColorRgba8 warm_text{236, 214, 114, 255};
constexpr ui::ColorRgba8 error_text{255, 112, 94, 255};
using menu_draw::canvas_rect;
using menu_draw::filtered_sprite;

// Normal, hover and press rows of left, middle and right pieces.
constexpr std::array<std::array<std::string_view, 3>, 3> button_assets{{
    {"png/ui/common_elements/buttons/button_large_left.png",
     "png/ui/common_elements/buttons/button_large_mid.png",
     "png/ui/common_elements/buttons/button_large_right.png"},
    {"png/ui/common_elements/buttons/button_large_hover_left.png",
     "png/ui/common_elements/buttons/button_large_hover_mid.png",
     "png/ui/common_elements/buttons/button_large_hover_right.png"},
    {"png/ui/common_elements/buttons/button_large_press_left.png",
     "png/ui/common_elements/buttons/button_large_press_mid.png",
     "png/ui/common_elements/buttons/button_large_press_right.png"},
}};

// The player's own words are shown as typed, never looked up.
ui::TextDrawCommand literal_label(std::string_view words, ui::DrawRect rect, double size,
                                  ui::ColorRgba8 color, ui::HorizontalTextAlignment horizontal,
                                  std::uint8_t lines = 1) {
    ui::TextDrawCommand command;
    command.text = literal_text(words);
    command.font = std::string(main_menu_assets::button_font);
    command.rect = rect;
    command.size = size;
    command.line_spacing = 2;
    command.max_lines = lines;
    // A text of several lines is broken at its words; one that could only
    // shrink would be drawn in a single line too small to read.
    if (lines > 1) command.wrap = ui::TextWrap::Wrap;
    command.horizontal = horizontal;
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.fit = ui::TextFit::Shrink;
    command.color = color;
    return command;
}

// Draws one labelled input, back to front. An empty value is replaced by the placeholder in the
// same colour as typed text, so nothing but the words tells the two apart.
void push_field(ui::DrawList& list, std::string_view label, std::string_view value,
                std::string_view placeholder, ui::Rect bounds, bool focused) {
    const ui::DrawRect r = canvas_rect(bounds);
    // The caption lies outside the bounds, 17 high and starting 19 above them, which leaves a gap
    // of 2. The username bounds start at 2240 / 8 = 280, so its caption runs from 261 to 278.
    list.push(literal_label(label, {r.x, r.y - 19, r.width, 17}, 16, warm_text,
                            ui::HorizontalTextAlignment::Left));
    // The border is a filled rectangle as large as the field. The fill pushed after it is inset by
    // 3 on each side, which leaves a frame 3 wide in the focus colour.
    ui::SpriteDrawCommand border = filtered_sprite(menu_draw::white_texture, r, true);
    border.color = focused ? ui::ColorRgba8{238, 217, 122, 255} : ui::ColorRgba8{42, 48, 34, 255};
    border.opacity_permille = focused ? 900 : 780;
    list.push(border);
    ui::SpriteDrawCommand inner = filtered_sprite(
        menu_draw::white_texture, {r.x + 3, r.y + 3, r.width - 6, r.height - 6}, true);
    inner.color = {17, 20, 15, 255};
    inner.opacity_permille = 940;
    list.push(inner);
    list.push(literal_label(value.empty() ? placeholder : value,
                            {r.x + 10, r.y + 2, r.width - 20, r.height - 4}, 20,
                            {240, 235, 198, 255}, ui::HorizontalTextAlignment::Left));
}

}  // namespace

ui::DrawList IdentityPresentation::build(const IdentityMenuModel& model,
                                         const IdentityPresentationContext& context) {
    // Checked before anything is pushed, so a bad context gives the exception and no partial list.
    if (context.extent.width < 1 || context.extent.height < 1 || context.background_opacity > 1000)
        throw std::invalid_argument("identity presentation context is invalid");
    ui::DrawList list;
    list.push(cover_background_sprite(main_menu_assets::background, context.extent,
                                      context.background_opacity));
    list.push(filtered_sprite("png/ui/main_menu/frame_main_menu.png", {230, 126, 340, 464}, false));
    list.push(filtered_sprite("png/ui/splash.png", {266, 22, 293, 194}, false));
    const auto centre = ui::HorizontalTextAlignment::Center;
    list.push(literal_label("PLAYER IDENTITY", {255, 222, 290, 32}, 25, warm_text, centre));
    // status() is not drawn beside a recovery code, but error() is, below the advice and in up to
    // six small lines.
    if (model.phase() == IdentityPhase::recovery_code) {
        list.push(
            literal_label("SAVE YOUR RECOVERY CODE", {258, 275, 284, 30}, 22, warm_text, centre));
        list.push(literal_label(model.recovery_code(), {252, 319, 296, 36}, 19, menu_draw::white,
                                centre));
        list.push(literal_label(
            "This is the only password-reset method. Store it outside the game folder.",
            {265, 365, 270, 64}, 14, menu_draw::white, centre, 3));
        if (!model.error().empty())
            list.push(literal_label(model.error(), {245, 500, 310, 84}, 12, error_text, centre, 6));
    } else {
        push_field(list, "USERNAME", model.username(), "Player name",
                   IdentityMenuModel::username_bounds(),
                   model.focused_field() == IdentityField::username);
        // The field gets the masked text, so the password itself does not enter the draw list.
        push_field(list, "PASSWORD", model.masked_password(), "Password",
                   IdentityMenuModel::password_bounds(),
                   model.focused_field() == IdentityField::password);
        // One message at a time: an error hides the status, and the status hides the standing
        // hint. They share one strip, so two at once would overlap.
        if (!model.error().empty())
            list.push(literal_label(model.error(), {255, 542, 290, 36}, 14, error_text, centre, 2));
        else if (!model.status().empty())
            list.push(literal_label(model.status(), {255, 542, 290, 36}, 14, warm_text, centre, 2));
        else
            list.push(literal_label("SIGN IN, REGISTER, OR PLAY AS GUEST", {255, 548, 290, 24}, 14,
                                    warm_text, centre));
    }
    for (const IdentityControl& control : model.controls()) {
        if (!control.visible) continue;
        const ui::DrawRect r = canvas_rect(control.bounds);
        // The end pieces take 36 each out of the width: 262 leaves 190. Below 72 the clamp gives
        // 0, which keeps a negative width out of the middle piece.
        const double middle = std::max(r.width - 72, 0.0);
        const WidgetVisualState state = model.visual_state(control.id);
        // A disabled control uses row 0 and is told apart by the lower brightness set below.
        const std::size_t row = state == WidgetVisualState::hovered   ? 1
                                : state == WidgetVisualState::pressed ? 2
                                                                      : 0;
        // Neighbouring pieces overlap by one unit, which leaves no gap at the joins. At a width of
        // 262 they cover 0 to 37, 36 to 227 and 226 to 263, so the right end reaches one unit past
        // the bounds.
        const std::array<ui::DrawRect, 3> pieces{{{r.x, r.y, 37, r.height},
                                                  {r.x + 36, r.y, middle + 1, r.height},
                                                  {r.x + 36 + middle, r.y, 37, r.height}}};
        for (std::size_t i = 0; i < 3; ++i) {
            ui::SpriteDrawCommand piece = filtered_sprite(button_assets[row][i], pieces[i], true);
            piece.brightness_permille = state == WidgetVisualState::disabled ? 600 : 1000;
            list.push(piece);
        }
        // Buttons narrower than 150 canvas units, or 1200 subpixels in the model's bounds, start
        // from the smaller text size.
        list.push(literal_label(control.label, {r.x + 8, r.y + 3, r.width - 16, r.height - 6},
                                r.width < 150 ? 23 : 28, {20, 20, 20, 255}, centre));
    }
    return list;
}

}  // namespace quarrion::frontend
