/*
 * Builds the main menu's draw list back to front: cover picture, frame, name plate, the model's
 * controls in table order, then the logo. Each control's visual state is read from the model once
 * per build and picks its picture set, tint, brightness and pressed offset. Sprites and labels are
 * placed in canvas units, but the cover picture is placed in window pixels, so its helper switches
 * the coordinate space. Nothing is kept between calls, so the list depends only on the model and
 * the context passed in.
 */
#include "frontend/screens/menus/main_menu_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

// The length is spelled out: an extra entry fails to compile, while a missing one leaves a blank
// entry with an empty path at the end. The third value has to agree with the nearest flag given to
// filtered_sprite below: button pieces, tiles and tile icons carry 2 and are drawn nearest, while
// the splash pictures, frames and navigation icons carry 1 and are not.
constexpr std::array<MainMenuAsset, 26> required_assets = {{
    {"png/ui/ugc_splash.png", 0, 1},
    {"png/ui/splash.png", 0, 1},
    {"png/ui/main_menu/frame_main_menu.png", 0, 1},
    {"png/ui/main_menu/frame_player_name.png", 0, 1},
    {"png/ui/common_elements/buttons/button_large_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 0, 2},
    {"png/ui/common_elements/buttons/mm_button_square_default.png", 0, 2},
    {"png/ui/common_elements/buttons/mm_button_square_hover.png", 0, 2},
    {"png/ui/common_elements/buttons/mm_button_square_press.png", 0, 2},
    {"png/ui/icons/icon_tutorial.png", 0, 2},
    {"png/ui/icons/icon_friends.png", 0, 2},
    {"png/ui/icons/icon_leaderboards.png", 0, 2},
    {"png/ui/icons/icon_options.png", 0, 2},
    {"png/ui/common_elements/nav_bar/quit_icon.png", 0, 1},
    {"png/ui/common_elements/nav_bar/back_icon.png", 0, 1},
    {"fonts/D750-Sans-Medium.ttf", 1, 0},
    {"fonts/Harrow.ttf", 1, 0},
    {"music/mainmenu.ogg", 2, 0},
    {"sounds/menu_confirmA.ogg", 3, 0},
}};

// The design canvas the controls are laid out on, in canvas units.
constexpr double canvas_width = 800.0;
constexpr ui::DrawRect canvas_area{0.0, 0.0, canvas_width, 600.0};

// Applied to a disabled tile's background and its icon alike, so the two darken together.
constexpr ui::ColorRgba8 disabled_tile_tint{86, 86, 86, 255};

// The picture set of a tile or wide button: the focus is not drawn, so a
// focused control looks like a normal one.
std::string_view look_suffix(WidgetVisualState state) {
    // An empty result stands for the normal look, and each style spells that differently: tiles
    // replace it with "default", wide buttons leave the word out of the file name. Disabled also
    // ends up here, because it is shown by tint or brightness rather than by a picture of its own.
    switch (state) {
        case WidgetVisualState::hovered:
            return "hover";
        case WidgetVisualState::pressed:
            return "press";
        default:
            return "";
    }
}

using menu_draw::canvas_rect;
using menu_draw::filtered_sprite;

// Builds a label in the button font from a localisation key, on the canvas and centred vertically
// in its box. Text too large for the box shrinks to fit, so callers control the limit through the
// rectangle they pass. The key is copied into the command, which therefore doesn't depend on the
// caller's view staying alive.
ui::TextDrawCommand key_label(std::string_view key, ui::DrawRect rect, double size,
                              ui::HorizontalTextAlignment horizontal, ui::ColorRgba8 color,
                              std::uint16_t brightness) {
    ui::TextDrawCommand text;
    text.text = std::string(key);
    text.font = std::string(main_menu_assets::button_font);
    text.rect = rect;
    text.space = ui::CoordinateSpace::Canvas;
    text.size = size;
    text.horizontal = horizontal;
    text.vertical = ui::VerticalTextAlignment::Middle;
    text.transform = ui::TextTransform::Uppercase;
    text.fit = ui::TextFit::Shrink;
    text.color = color;
    text.brightness_permille = brightness;
    return text;
}

}  // namespace

// The span points at a constant with static storage, so callers may keep it as long as they like.
std::span<const MainMenuAsset> main_menu_assets::required() {
    return required_assets;
}

ui::SpriteDrawCommand cover_background_sprite(std::string_view asset, platform::WindowExtent extent,
                                              std::uint16_t opacity_permille) {
    const double w = extent.width, h = extent.height;
    // Taking the larger ratio covers the window in both directions; the smaller would leave bars.
    // For 1920 x 1080 the ratios are 2.5 and 1.875, so the picture becomes 1920 x 1440 and starts
    // at y = -180, losing 180 pixels at the top and at the bottom.
    const double s = std::max(w / 768.0, h / 576.0);
    ui::SpriteDrawCommand background =
        filtered_sprite(asset, {(w - 768 * s) / 2, (h - 576 * s) / 2, 768 * s, 576 * s}, false);
    // The rectangle above is in window pixels, while the sprite builder makes canvas-space
    // commands. Without this line the picture would be scaled a second time and confined to the
    // canvas.
    background.space = ui::CoordinateSpace::Window;
    background.opacity_permille = opacity_permille;
    return background;
}

// The layer is taken by value because its commands are moved out of it, and they keep their order
// above the background. The sizes are cast to unsigned, so a negative one would turn into a huge
// extent; hence the caller's check.
ui::DrawList with_cover_background(std::string_view asset, std::int32_t width, std::int32_t height,
                                   std::uint16_t opacity_permille, ui::DrawList layer) {
    ui::DrawList list;
    list.reserve(layer.size() + 1);
    list.push(cover_background_sprite(
        asset, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
        opacity_permille));
    for (ui::DrawCommand& command : layer.mutable_commands())
        list.push(std::move(command));
    return list;
}

ui::DrawList MainMenuPresentation::build(const MainMenuModel& model,
                                         const MainMenuPresentationContext& context) {
    // Checked before anything is computed: a zero width or height would make the scale used for
    // the name plate zero, and the room is divided by it.
    if (context.extent.width < 1 || context.extent.height < 1)
        throw std::invalid_argument("main-menu presentation requires a valid window extent");
    if (context.background_opacity > 1000)
        throw std::invalid_argument("main-menu background opacity exceeds one");
    ui::DrawList list;
    // Exactly what one build pushes: background, frame, plate and logo make 4, four tiles of 2
    // commands make 8, four wide buttons of 4 make 16 and two navigation items of 2 make 4. Adjust
    // it when a control gains or loses a command.
    list.reserve(32);
    list.push(cover_background_sprite(main_menu_assets::background, context.extent,
                                      context.background_opacity));
    list.push(filtered_sprite("png/ui/main_menu/frame_main_menu.png", {230, 138, 340, 451}, false));

    ui::PlayerNamePlateDrawRequest plate;
    plate.background = "png/ui/main_menu/frame_player_name.png";
    plate.label_key = "WELCOME";
    plate.player_name = context.player_name;
    plate.font = std::string(main_menu_assets::welcome_font);
    plate.window = {static_cast<std::int32_t>(context.extent.width),
                    static_cast<std::int32_t>(context.extent.height)};
    // The plate grows leftwards with the name from the window's right edge;
    // a long name is cut so that it stays clear of the logo, whose right edge
    // is at 559 on the canvas centred in the window.
    {
        const double w = context.extent.width, h = context.extent.height;
        // The smaller ratio is the scale at which the whole canvas fits the window, unlike the
        // cover rule above.
        const double s = std::min(w / 800.0, h / 600.0);
        // The free width in window pixels between the logo and the plate's right margin. At 1920 x
        // 1080 the scale is 1.8, the canvas starts at 240 and the logo ends at 240 + 1006.2 =
        // 1246.2, which leaves 673.8 less the scaled margin.
        const double room = (w - plate.margin * s) - ((w - 800.0 * s) / 2.0 + 559.0 * s);
        // Back in canvas units, the part of the plate that isn't text and 4 units of spare room
        // come off. The floor of 1 keeps the limit positive when a narrow window leaves no room at
        // all.
        plate.max_text_width =
            std::max(1.0, room / s - (plate.width_base - plate.width_trim) - 4.0);
    }
    list.push(plate);

    const std::string buttons = "png/ui/common_elements/buttons/";
    for (const MainMenuControl& control : model.controls()) {
        const ui::DrawRect r = canvas_rect(control.bounds);
        const WidgetVisualState state = model.visual_state(control.id);
        const std::string_view suffix = look_suffix(state);
        switch (control.style) {
            case MainMenuControlStyle::tile: {
                // A pressed tile sinks by 3 units. Background and icon share this rectangle, so
                // they move as one; the model's bounds, and with them the hit test, stay put.
                const ui::DrawRect tile{r.x, state == WidgetVisualState::pressed ? r.y + 3 : r.y,
                                        r.width, r.height};
                const ui::ColorRgba8 tint = state == WidgetVisualState::disabled
                                                ? disabled_tile_tint
                                                : ui::ColorRgba8{255, 255, 255, 255};
                ui::SpriteDrawCommand background =
                    filtered_sprite(buttons + "mm_button_square_" +
                                        std::string(suffix.empty() ? "default" : suffix) + ".png",
                                    tile, true);
                background.color = tint;
                list.push(std::move(background));
                ui::SpriteDrawCommand icon = filtered_sprite(control.icon, tile, true);
                icon.color = tint;
                list.push(std::move(icon));
                break;
            }
            case MainMenuControlStyle::wide: {
                // The underscore belongs to the state, not to the stem: normal gives
                // "button_large_left.png", hovered gives "button_large_hover_left.png".
                const std::string stem =
                    buttons + "button_large_" + (suffix.empty() ? "" : std::string(suffix) + "_");
                const std::uint16_t brightness = state == WidgetVisualState::disabled ? 700 : 1000;
                // Neighbouring pieces overlap by one unit so that no gap shows at the seams. For a
                // width of 200 they span 0 to 37, 36 to 165 and 164 to 201, so the right end
                // reaches one unit past the bounds. The width must exceed 71, or the middle piece
                // has no positive width.
                const ui::DrawRect pieces[3] = {{r.x, r.y, 37, r.height},
                                                {r.x + 36, r.y, r.width - 71, r.height},
                                                {r.x + r.width - 36, r.y, 37, r.height}};
                const char* const piece_names[3] = {"left.png", "mid.png", "right.png"};
                for (int piece = 0; piece < 3; ++piece) {
                    ui::SpriteDrawCommand sprite =
                        filtered_sprite(stem + piece_names[piece], pieces[piece], true);
                    sprite.brightness_permille = brightness;
                    list.push(std::move(sprite));
                }
                // Only the label drops on a press; the pieces stay in place and change their
                // pictures instead. The label also keeps full brightness when the button is
                // disabled, as only the pieces dim.
                const double drop = state == WidgetVisualState::pressed ? 2 : 0;
                ui::TextDrawCommand text =
                    key_label(control.label, {r.x + 14, r.y + 4 + drop, r.width - 28, r.height - 8},
                              36, ui::HorizontalTextAlignment::Center, {20, 20, 20, 255}, 1000);
                text.max_lines = 2;
                list.push(text);
                break;
            }
            case MainMenuControlStyle::nav_bar: {
                // Hovered and pressed look the same here, and the remaining states, focused and
                // disabled included, share the dimmer look.
                const bool lit =
                    state == WidgetVisualState::hovered || state == WidgetVisualState::pressed;
                const std::uint16_t brightness = lit ? 1000 : 700;
                // The label box ends a margin inside the canvas edge, so
                // that a label wider than the space left of it shrinks
                // instead of touching or running out of the window.
                constexpr double edge_margin = 8;
                // The icon below ends at r.x + 13, so the text starts 14.5 units after it. With
                // r.x at 700 the label starts at 727.5 and may be at most 800 - 8 - 727.5 = 64.5
                // wide, however wide the control is.
                const double label_x = r.x + 27.5;
                list.push(key_label(
                    control.label,
                    {label_x, r.y, std::min(r.width, canvas_width - edge_margin - label_x),
                     r.height},
                    24, ui::HorizontalTextAlignment::Left, {232, 207, 78, 255}, brightness));
                // Centred vertically, with the offset rounded down to a whole unit: a height of 30
                // gives 2 rather than 2.5.
                ui::SpriteDrawCommand icon = filtered_sprite(
                    control.icon, {r.x - 12, r.y + std::floor((r.height - 25) / 2), 25, 25}, false);
                icon.brightness_permille = brightness;
                list.push(icon);
                break;
            }
        }
    }
    // The logo's top reaches 6.75 units above the canvas; what lies there is
    // cut at the canvas edge rather than drawn into a letterbox band.
    ui::SpriteDrawCommand logo =
        filtered_sprite("png/ui/splash.png", {265.75, -6.75, 293.25, 193.5}, false);
    // Clipping leaves the rectangle as it is, so the picture is cut and not squeezed: 186.75 of
    // its 193.5 units remain.
    logo.clip = canvas_area;
    // Pushed last because the logo's lower part overlaps the top of the frame, which starts at y =
    // 138, and has to lie over it.
    list.push(std::move(logo));
    return list;
}

}  // namespace quarrion::frontend
