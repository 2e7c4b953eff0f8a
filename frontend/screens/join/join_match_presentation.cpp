/*
 * Builds the draw lists of the join menu and the connect-by-address screen. Each build checks the
 * context, has build_layer push the screen's commands in paint order, and puts the cover
 * background under them through with_backdrop. Sprites made by asset_sprite take their sampling
 * and hints from join_asset_list, which required() also hands out, so drawing and the asset list
 * share one table. The models are only read: their visual states and texts pick art, brightness
 * and colours. The join_draw functions keep no state between calls.
 */
#include "frontend/screens/join/join_match_presentation.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "frontend/localization/english_text.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

// The second value separates images (0), fonts (1), music (2) and sounds (3). Lookups take the
// first entry whose path matches exactly, so a path should appear once, and an image missing here
// silently gets default sampling. The array size has to move with the rows: too many rows fail to
// compile, while too few leave empty entries at the end.
constexpr std::array<MainMenuAsset, 38> join_asset_list = {{
    {"png/ui/ugc_splash.png", 0, 1, 1, 0.6},
    {"png/ui/splash.png", 0, 1, 2, 0.6},
    {"png/ui/main_menu/frame_3button_menu.png", 0, 1, 2, 0.6},
    {"png/ui/main_menu/frame_nav_bar_small.png", 0, 1, 2, 0.6},
    {"png/ui/common_elements/buttons/button_large_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_right.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/nav_bar/back_icon.png", 0, 1, 2, 0.64},
    {"png/ui/common_elements/frames/ui_frame_large.png", 0, 1, 2, 0.64},
    {"png/ui/server select/server_select_content_frames.png", 0, 1, 2, 0.64},
    {"png/ui/server select/tab_name_frame.png", 0, 1, 2, 0.64},
    {"png/ui/server select/favourite_star.png", 0, 1, 2, 0.64},
    {join_match_assets::favourite_star_button, 0, 1, 2, 0.64},
    {"png/ui/server select/map_placeholder.png", 0, 1, 1, 0.64},
    {"png/ui/common_elements/filter_arrow_up.png", 0, 1, 1, 0.64},
    {"png/ui/common_elements/filter_arrow_down.png", 0, 1, 1, 0.64},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png", 0, 2, 2, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", 0, 2, 2, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_top.png", 0, 1, 1, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_mid.png", 0, 1, 1, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_bottom.png", 0, 1, 1, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png", 0, 2, 2, 1.0},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png", 0, 2, 2, 1.0},
    {"png/ui/common_elements/buttons/button_square.png", 0, 2, 2, 0.6},
    {"png/ui/common_elements/tick.png", 0, 1, 1, 0.64},
    {"fonts/Harrow.ttf", 1, 0, 0, 1.0},
    {"fonts/Edo.ttf", 1, 0, 0, 1.0},
    {"fonts/D750-Sans-Medium.ttf", 1, 0, 0, 1.0},
    {"sounds/menu_confirmA.ogg", 3, 0, 0, 1.0},
    {"sounds/menu_backA.ogg", 3, 0, 0, 1.0},
    {"sounds/menu_scrollA.ogg", 3, 0, 0, 1.0},
    {"music/mainmenu.ogg", 2, 0, 0, 1.0},
}};

// These paths have to match entries of join_asset_list letter for letter. The backdrop goes to
// with_cover_background instead of asset_sprite, so with_backdrop sets its hint scale by hand.
constexpr std::string_view join_backdrop = "png/ui/ugc_splash.png";
constexpr std::string_view join_frame = "png/ui/main_menu/frame_3button_menu.png";
constexpr std::string_view join_nav_bar = "png/ui/main_menu/frame_nav_bar_small.png";
constexpr std::string_view join_logo = "png/ui/splash.png";
constexpr std::string_view join_back_icon = "png/ui/common_elements/nav_bar/back_icon.png";

using menu_draw::harrow_font;
using menu_draw::menu_color;
using menu_draw::small_print_font;

// The frame and the navigation bar both join screens stand on.
void append_join_frame(ui::DrawList& list) {
    list.push(join_draw::asset_sprite(join_frame, {231, 129.5, 339, 253}));
    list.push(join_draw::asset_sprite(join_nav_bar, {230, 520, 340, 68}));
}

void append_join_logo(ui::DrawList& list) {
    // The logo reaches from above the canvas top down to y 186.75, past the frame's top at 129.5,
    // so both screens append it last to keep it over the frame.
    list.push(join_draw::asset_sprite(join_logo, {265.75, -6.75, 293.25, 193.5}));
}

ui::SpriteDrawCommand address_fill(ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand fill = menu_draw::fill(rect, color);
    // Replaces the hint scale menu_draw::fill gives, so the field's border, its inside and the
    // caret all use 1.0.
    fill.hint_scale = 1.0;
    return fill;
}

}  // namespace

std::span<const MainMenuAsset> join_match_assets::required() {
    return join_asset_list;
}

namespace join_draw {

ui::TextDrawCommand label(std::string text, std::string_view font, double size, ui::DrawRect rect,
                          ui::ColorRgba8 color) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.vertical = ui::VerticalTextAlignment::Middle;
    return command;
}

void validate_context(ui::PixelExtent window, std::uint16_t opacity) {
    // Both build methods call this before any command is made, so a bad context throws without a
    // partial list. An opacity of exactly 1000 passes.
    if (window.width <= 0 || window.height <= 0)
        throw std::invalid_argument("join-match presentation requires a valid window extent");
    if (opacity > 1000) throw std::invalid_argument("join-match background opacity exceeds one");
}

ui::SpriteDrawCommand listed_sprite(std::span<const MainMenuAsset> assets, std::string_view texture,
                                    ui::DrawRect rect) {
    ui::SpriteDrawCommand command = menu_draw::sprite(texture, rect);
    for (const MainMenuAsset& asset : assets) {
        if (asset.path != texture) continue;
        // Filter 2 means nearest sampling, anything else linear. The hint class sits one above the
        // mode it selects: class 2 gives mode 1, while classes 1 and 0 both give mode 0.
        command.nearest_filter = asset.filter == 2 ? 1 : 0;
        command.hint_mode = asset.hint_class > 0 ? asset.hint_class - 1 : 0;
        command.hint_scale = asset.hint_scale;
        break;
    }
    return command;
}

ui::SpriteDrawCommand asset_sprite(std::string_view texture, ui::DrawRect rect) {
    return listed_sprite(join_asset_list, texture, rect);
}

void append_back_item(ui::DrawList& list, double left, double bottom, double height,
                      WidgetVisualState state) {
    // Focused, normal and disabled all draw at 700 per mille, so keyboard focus alone does not
    // light this item.
    const std::uint16_t brightness =
        state == WidgetVisualState::hovered || state == WidgetVisualState::pressed ? 1000 : 700;
    // The bottom argument counts up from the lower edge of a 600-unit canvas, so y is flipped
    // here: with bottom 32 and height 26 the caption's top is 600 - 32 - 26 = 542, the top of the
    // menu model's back widget. The icon below comes to 587 - 32 - 13 = 542 as well.
    ui::TextDrawCommand caption = join_draw::label(
        "BACK", harrow_font, 24, {left + 30, 600 - bottom - height, 78, height}, navigation_text);
    caption.transform = ui::TextTransform::Uppercase;
    caption.brightness_permille = brightness;
    list.push(std::move(caption));
    ui::SpriteDrawCommand icon =
        asset_sprite(join_back_icon, {left + 3, 587 - bottom - height / 2, 25, 25});
    icon.brightness_permille = brightness;
    list.push(std::move(icon));
}

void append_text_button(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                        WidgetVisualState state, double size, bool wrap, std::string_view icon) {
    // Only hover and press have art of their own. Focused and normal look the same, and disabled
    // uses the normal pieces at 700 per mille.
    const std::string_view prefix = state == WidgetVisualState::hovered   ? "hover_"
                                    : state == WidgetVisualState::pressed ? "press_"
                                                                          : "";
    const std::uint16_t brightness = state == WidgetVisualState::disabled ? 700 : 1000;
    const std::string base = "png/ui/common_elements/buttons/button_large_" + std::string(prefix);
    // Neighbouring pieces overlap by one unit, which leaves no gap between them. For x 269 and
    // width 262 they span 269 to 306, 305 to 496 and 495 to 532, one unit past the rectangle's
    // right edge at 531.
    const ui::DrawRect pieces[3] = {{rect.x, rect.y, 37, rect.height},
                                    {rect.x + 36, rect.y, rect.width - 71, rect.height},
                                    {rect.x + rect.width - 36, rect.y, 37, rect.height}};
    const char* names[3] = {"left.png", "mid.png", "right.png"};
    for (int i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece = asset_sprite(base + names[i], pieces[i]);
        // Holds for every piece, whatever filter its table entry asks for.
        piece.nearest_filter = 1;
        piece.brightness_permille = brightness;
        list.push(std::move(piece));
    }
    // A pressed button's icon and label sink by two units while its three pieces stay put.
    const double offset = state == WidgetVisualState::pressed ? 2 : 0;
    double shift = 0;
    if (!icon.empty()) {
        // The icon's centre lies one unit above the button's middle, since -8.36 plus half of
        // 14.72 is -1.
        ui::SpriteDrawCommand mark = asset_sprite(
            icon, {rect.x + 4.64, rect.y + rect.height / 2 - 8.36 + offset, 14.72, 14.72});
        mark.brightness_permille = brightness;
        list.push(std::move(mark));
        // Half the icon's width. The text box keeps its width and only moves, so the centred label
        // shifts right by 7.36.
        shift = 7.36;
    }
    ui::TextDrawCommand text = join_draw::label(
        std::string(label), harrow_font, size,
        {rect.x + 14 + shift, rect.y + 4 + offset, rect.width - 28, rect.height - 8},
        menu_draw::button_label_color);
    text.horizontal = ui::HorizontalTextAlignment::Center;
    text.transform = ui::TextTransform::Uppercase;
    text.brightness_permille = brightness;
    if (wrap) {
        // Wrapping replaces the caller's size with one of two steps: a button 58 high leaves 50
        // and gets 36, one 30 high leaves 22 and gets 18. A height of exactly 38 still gets 18.
        text.size = rect.height - 8 > 30 ? 36 : 18;
        text.wrap = ui::TextWrap::Wrap;
        text.line_spacing = 2;
    }
    list.push(std::move(text));
}

ui::DrawList with_backdrop(const ui::PixelExtent& window, std::uint16_t opacity,
                           ui::DrawList layer) {
    ui::DrawList list = with_cover_background(join_backdrop, window.width, window.height, opacity,
                                              std::move(layer));
    // Relies on with_cover_background putting the backdrop sprite first; std::get throws
    // std::bad_variant_access if command 0 is of another kind. The 0.6 repeats the backdrop's
    // entry in join_asset_list, so the two have to change together.
    ui::SpriteDrawCommand& backdrop = std::get<ui::SpriteDrawCommand>(list.mutable_commands()[0]);
    backdrop.hint_scale = 0.6;
    return list;
}

}  // namespace join_draw

ui::DrawList JoinMatchPresentation::build(const JoinMatchMenuModel& model,
                                          const JoinMatchPresentationContext& context) const {
    join_draw::validate_context(context.window, context.background_opacity);
    return join_draw::with_backdrop(context.window, context.background_opacity, build_layer(model));
}

ui::DrawList JoinMatchPresentation::build_layer(const JoinMatchMenuModel& model) const {
    ui::DrawList list;
    // Exactly what gets pushed: 2 for the frame and bar, 3 buttons of 3 pieces and a label each, 2
    // for the back item and 1 for the logo.
    list.reserve(17);
    append_join_frame(list);
    const auto controls = model.controls();
    // Goes by position, not by style: the model has to keep the three route buttons first and the
    // back item fourth.
    for (std::size_t i = 0; i < 3 && i < controls.size(); ++i) {
        const JoinMatchControl& control = controls[i];
        join_draw::append_text_button(list, menu_draw::canvas_rect(control.widget.bounds),
                                      control.label, model.visual_state(control.widget.id), 36,
                                      false, {});
    }
    // The back item is placed by these numbers and not by its widget's bounds, so moving one means
    // moving the other, or clicks no longer match the drawing.
    if (controls.size() > 3)
        join_draw::append_back_item(list, 248, 32, 26, model.visual_state(controls[3].widget.id));
    append_join_logo(list);
    return list;
}

ui::DrawList DirectConnectPresentation::build(const DirectConnectMenuModel& model,
                                              const JoinMatchPresentationContext& context) const {
    join_draw::validate_context(context.window, context.background_opacity);
    return join_draw::with_backdrop(context.window, context.background_opacity, build_layer(model));
}

ui::DrawList DirectConnectPresentation::build_layer(const DirectConnectMenuModel& model) const {
    ui::DrawList list;
    list.reserve(30);
    append_join_frame(list);
    // Focus outranks hover, so a focused field keeps its bright border while the pointer is over
    // it.
    const ui::ColorRgba8 border = model.input_focused()   ? ui::ColorRgba8{230, 202, 68, 255}
                                  : model.input_hovered() ? ui::ColorRgba8{154, 145, 82, 255}
                                                          : ui::ColorRgba8{82, 80, 56, 255};
    // The border is a larger fill under the field, showing 3 units on each side (267 to 270, 175
    // to 178). It has to be pushed first, or it would cover the field.
    list.push(address_fill({267, 175, 270, 100}, border));
    list.push(address_fill({270, 178, 264, 94}, {38, 38, 32, 255}));

    ui::TextDrawCommand heading = join_draw::label("SERVER_LOCATION", small_print_font, 12,
                                                   {280, 184, 244, 20}, {230, 202, 68, 255});
    heading.transform = ui::TextTransform::Uppercase;
    list.push(std::move(heading));

    // The typed address holds only the model's address characters, so it is
    // drawn as written; the placeholder is a key.
    const std::string_view endpoint = model.endpoint();
    // Keeps the last 23 characters, so the end where the caret stands stays in view; a
    // 30-character address loses its first 7 on screen only.
    const std::string_view shown =
        endpoint.size() > 23 ? endpoint.substr(endpoint.size() - 23) : endpoint;
    list.push(endpoint.empty() ? join_draw::label("IP:PORT OR HOSTNAME", small_print_font, 20,
                                                  {280, 205, 244, 44}, {151, 146, 119, 255})
                               : join_draw::label(literal_text(shown), small_print_font, 20,
                                                  {280, 205, 244, 44}, menu_color));
    if (!endpoint.empty() && model.input_focused()) {
        // The caret is placed by a fixed 10.25 units per character, not by measuring the text, so
        // it depends on this font at size 20. Five characters put it at 332.25 and the full 23 at
        // 516.75, still under the 522 cap.
        const double x = std::min(281 + 10.25 * static_cast<double>(shown.size()), 522.0);
        list.push(address_fill({x, 215, 2, 28}, menu_color));
    }
    // The two buttons and the gap between them fill the same 269 to 531 span as one route button
    // of the join menu: 127 + 8 + 127 = 262.
    join_draw::append_text_button(list, {269, 292, 127, 58}, "CONNECT", model.connect_state(), 25,
                                  false, {});
    join_draw::append_text_button(list, {404, 292, 127, 58}, "FAVORITE", model.favourite_state(),
                                  18, false, {});
    join_draw::append_back_item(list, 248, 32, 26, model.back_state());
    // error() also carries messages that are not errors; message_is_error() picks their colour. A
    // message outranks the hint for an empty address, because both are drawn in the same
    // rectangle.
    if (!model.error().empty()) {
        // The message may carry a parser's words about the typed text: it is
        // shown as written.
        ui::TextDrawCommand message =
            join_draw::label(literal_text(model.error()), small_print_font, 11, {249, 352, 302, 28},
                             model.message_is_error() ? ui::ColorRgba8{255, 130, 100, 255}
                                                      : ui::ColorRgba8{188, 231, 116, 255});
        message.horizontal = ui::HorizontalTextAlignment::Center;
        list.push(std::move(message));
    } else if (endpoint.empty()) {
        // CONNECT and FAVORITE are drawn disabled above: why, where their
        // outcome would be said.
        ui::TextDrawCommand reason =
            join_draw::label(literal_text("Type an address to connect or to save a favourite."),
                             small_print_font, 11, {249, 352, 302, 28}, {151, 146, 119, 255});
        reason.horizontal = ui::HorizontalTextAlignment::Center;
        list.push(std::move(reason));
    }
    append_join_logo(list);
    return list;
}

}  // namespace quarrion::frontend
