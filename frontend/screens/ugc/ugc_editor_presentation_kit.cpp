/*
 * Builds the draw commands shared by the map editor's menus and lists the assets they preload. The
 * append helpers turn a rectangle and a state into sprites and text at the end of a caller's draw
 * list, so the order of the pushes is the paint order: frames and faces first, labels and icons
 * over them. The finished layer then goes to prepend_background, which puts the cover picture
 * beneath it. Nothing is kept between calls; the state that picks a face, tint or brightness is
 * passed in each time. The context should pass check_context before it is used to draw.
 */
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {
namespace {

// The large button's nine slices: normal, hover and press faces.
constexpr const auto& button_assets = create_match_presentation_assets::button_assets;

// Named once because the preload list and append_back both use it; a changed path then reaches
// both.
constexpr std::string_view back_icon = "png/ui/common_elements/nav_bar/back_icon.png";
constexpr std::string_view header_frame =
    "png/ui/settings/settings_common/settings_matchsettings_frame.png";
constexpr std::string_view editor_square_button =
    "png/ui/common_elements/buttons/button_square.png";

// The editor screens' list: the large frame and panels, the buttons, the
// fonts and cues of the menus, then the settings panel's frames and bars.
constexpr std::array<MainMenuAsset, 32> editor_assets{{
    {"png/ui/ugc_splash.png", 0, 1},
    {ugc_editor_kit::large_frame, 0, 1},
    {ugc_editor_kit::panel_frame, 0, 1},
    {ugc_editor_kit::highlight_line, 0, 2},
    {ugc_editor_kit::highlight_glow, 0, 2},
    {editor_square_button, 0, 2},
    {back_icon, 0, 1},
    {button_assets[0], 0, 2},
    {button_assets[1], 0, 2},
    {button_assets[2], 0, 2},
    {button_assets[3], 0, 2},
    {button_assets[4], 0, 2},
    {button_assets[5], 0, 2},
    {button_assets[6], 0, 2},
    {button_assets[7], 0, 2},
    {button_assets[8], 0, 2},
    {ugc_editor_assets::title_font, 1, 1},
    {ugc_editor_assets::row_font, 1, 1},
    {ugc_editor_assets::header_font, 1, 1},
    {"sounds/menu_confirmA.ogg", 3, 1},
    {"sounds/menu_backA.ogg", 3, 1},
    {"png/ui/settings/in_game_settings_frame.png", 0, 1},
    {"png/ui/settings/in_game_settings_content_frame.png", 0, 1},
    {header_frame, 0, 1},
    {ugc_editor_kit::collapse_minus, 0, 2},
    {ugc_editor_kit::arrow_up, 0, 2},
    {ugc_editor_kit::arrow_left, 0, 2},
    {ugc_editor_kit::arrow_right, 0, 2},
    {"png/ui/settings/settings_common/settings_bullet_slider.png", 0, 2},
    {"png/ui/common_elements/scroll_bar/scroll_bar_top.png", 0, 1},
    {"png/ui/common_elements/scroll_bar/scroll_bar_mid.png", 0, 1},
    {"png/ui/common_elements/scroll_bar/scroll_bar_bottom.png", 0, 1},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run and callers
// may keep it.
std::span<const MainMenuAsset> ugc_editor_assets::required() {
    return editor_assets;
}

namespace ugc_editor_kit {

// The last argument, false, selects smooth filtering; button_sprite passes true for point
// sampling.
ui::SpriteDrawCommand frame_sprite(std::string_view texture, ui::DrawRect rect) {
    return menu_draw::filtered_sprite(texture, rect, false);
}

ui::SpriteDrawCommand button_sprite(std::string_view texture, ui::DrawRect rect) {
    return menu_draw::filtered_sprite(texture, rect, true);
}

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    list.push(menu_draw::fill(rect, color));
}

// Text is centred vertically and shrinks to fit the rectangle, so a long title or label gets
// smaller and size acts as an upper limit. The content is copied into a string here before it is
// handed on.
ui::TextDrawCommand text(std::string_view content, ui::DrawRect rect, double size,
                         ui::HorizontalTextAlignment alignment, ui::TextTransform transform,
                         std::string_view font, std::uint16_t colour_scale, ui::ColorRgba8 color) {
    ui::TextDrawCommand command = menu_draw::text(std::string(content), font, size, rect, color);
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.horizontal = alignment;
    command.transform = transform;
    command.fit = ui::TextFit::Shrink;
    command.scale = 1.0;
    command.brightness_permille = colour_scale;
    return command;
}

void append_panel(ui::DrawList& list, ui::DrawRect panel, ui::DrawRect header,
                  std::string_view title, bool centred, double header_text_width) {
    list.push(frame_sprite(panel_frame, panel));
    list.push(frame_sprite(header_frame, header));
    // Zero or less means the width comes from the header, with 14 units of margin on each side: a
    // header 300 wide leaves 272 for the title. A positive width replaces that, but the text still
    // starts 14 units in.
    const double width = header_text_width > 0 ? header_text_width : header.width - 28;
    list.push(
        text(title, {header.x + 14, header.y, width, header.height}, 19,
             centred ? ui::HorizontalTextAlignment::Center : ui::HorizontalTextAlignment::Left,
             ui::TextTransform::None, ugc_editor_assets::header_font));
}

void append_back(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                 WidgetVisualState state) {
    // A press moves the label and the icon down together by one unit.
    const double drop = state == WidgetVisualState::pressed ? 1 : 0;
    const bool lit = state == WidgetVisualState::hovered || state == WidgetVisualState::focused ||
                     state == WidgetVisualState::pressed;
    // Normal and disabled both fall to 700, so a disabled back control looks the same as an idle
    // one.
    const std::uint16_t scale = lit ? 1000 : 700;
    list.push(text(label, {rect.x + 35, rect.y + drop, rect.width - 35, rect.height}, 22,
                   ui::HorizontalTextAlignment::Left, ui::TextTransform::Uppercase,
                   ugc_editor_assets::title_font, scale, {232, 207, 78, 255}));
    ui::SpriteDrawCommand icon =
        frame_sprite(back_icon, {rect.x + 2.5, rect.y + 3.5 + drop, 25, 25});
    icon.brightness_permille = scale;
    list.push(std::move(icon));
}

void append_button(ui::DrawList& list, ui::DrawRect rect, std::string_view label,
                   WidgetVisualState state, double text_size) {
    // The end caps keep an 18:29 ratio to the height, rounded down to whole units: a height of 58
    // gives caps of 36. The rectangle should be at least two caps wide, or the middle slice runs
    // out of width.
    const double cap = std::floor(rect.height * 18 / 29);
    // Index of the face's first slice in button_assets, which holds three slices per face: 0
    // normal, 3 hover, 6 press. Disabled uses the normal face and is told apart by its lower
    // brightness.
    const std::size_t face =
        state == WidgetVisualState::pressed                                          ? 6
        : state == WidgetVisualState::hovered || state == WidgetVisualState::focused ? 3
                                                                                     : 0;
    const std::uint16_t scale = state == WidgetVisualState::disabled ? 700 : 1000;
    // Each slice is one unit wider than its share so that neighbours overlap and no seam shows. At
    // 200 by 58 from x = 0 they span 0 to 37, 36 to 165 and 164 to 201.
    const ui::DrawRect slices[3] = {{rect.x, rect.y, cap + 1, rect.height},
                                    {rect.x + cap, rect.y, rect.width - 2 * cap + 1, rect.height},
                                    {rect.x + rect.width - cap, rect.y, cap + 1, rect.height}};
    for (std::size_t i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand slice = button_sprite(button_assets[face + i], slices[i]);
        slice.brightness_permille = scale;
        list.push(std::move(slice));
    }
    // Only the label sinks on a press; the slices stay in place and the press face shows the rest.
    const double drop = state == WidgetVisualState::pressed ? 2 : 0;
    list.push(text(label, {rect.x + 10, rect.y + 3 + drop, rect.width - 20, rect.height - 6},
                   text_size, ui::HorizontalTextAlignment::Center, ui::TextTransform::Uppercase,
                   ugc_editor_assets::title_font, scale, {20, 20, 20, 255}));
}

void append_square_button(ui::DrawList& list, ui::DrawRect rect, std::string_view icon,
                          bool enabled) {
    // The face comes first so that the icon lands on top of it. Both fill the same rectangle and
    // take the same tint.
    for (const std::string_view texture : {editor_square_button, icon}) {
        ui::SpriteDrawCommand sprite = button_sprite(texture, rect);
        sprite.color = enabled ? white : control_grey;
        sprite.brightness_permille = enabled ? 1000 : 700;
        list.push(std::move(sprite));
    }
}

// Commands already in `out` stay ahead of the picture, so it covers them; pass an empty list to
// have it at the very bottom. The layer is taken by value because its commands are moved out.
void prepend_background(ui::DrawList& out, ui::DrawList layer,
                        const UgcEditorPresentationContext& context) {
    out.reserve(out.size() + layer.size() + 1);
    // The casts need a positive size: a width of -1 would turn into 4294967295. check_context
    // rules that out.
    out.push(cover_background_sprite(
        "png/ui/ugc_splash.png",
        {static_cast<std::uint32_t>(context.width), static_cast<std::uint32_t>(context.height)},
        context.background_opacity));
    for (ui::DrawCommand& command : layer.mutable_commands())
        out.push(std::move(command));
}

// Opacity is unsigned and so needs only the upper bound; 0 and 1000 both pass. The player name is
// not checked.
void check_context(const UgcEditorPresentationContext& context) {
    if (context.width < 1 || context.height < 1 || context.background_opacity > 1000)
        throw std::invalid_argument("invalid UGC editor presentation context");
}

}  // namespace ugc_editor_kit
}  // namespace quarrion::frontend
