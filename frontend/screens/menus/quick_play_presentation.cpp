/*
 * Draws the quick play screen from its model and names the assets it needs. The build call checks
 * the window extent and opacity, then puts the cover background behind a layer laid out in fixed
 * canvas pixels, so only the background depends on the window size. The layer runs from frame and
 * panels through the playlist table and the selected playlist's details to the status line and
 * controls. Selection, hover and control states are read from the model, whose hit areas repeat
 * this layout in units of an eighth of a pixel, so moving a row or button means changing both.
 */
#include "frontend/screens/menus/quick_play_presentation.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

// The size is spelled out, so it has to change with the list: too many entries fail to compile,
// too few leave empty ones at the end. The twelve letterbox images cover every result of
// quick_play_mode_image_asset, and a new image there needs an entry here.
constexpr std::array<MainMenuAsset, 36> quick_play_asset_list = {{
    {"png/ui/ugc_splash.png", 0, 1},
    {"png/ui/common_elements/frames/ui_frame_large.png", 0, 1},
    {"png/ui/common_elements/panels/ui_panel_frame.png", 0, 1},
    {"png/ui/common_elements/panels/subtitle_bg.png", 0, 1},
    {"png/high/white.png", 0, 2},
    {"png/ui/common_elements/buttons/highlight_line.png", 0, 1},
    {"png/ui/common_elements/buttons/highlight_glow.png", 0, 1},
    {"png/ui/common_elements/nav_bar/back_icon.png", 0, 1},
    {"png/ui/common_elements/buttons/button_large_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 0, 2},
    {"png/ui/game_loading/letterbox_images/letterbox_random.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_multiplegamemodes.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_zombie.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_tdm.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_diamondmine.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_multihill.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_occupation.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_demolition.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_classic.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_ctf.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_territory.png", 0, 1},
    {"png/ui/game_loading/letterbox_images/letterbox_vip_gangster.png", 0, 1},
    {"fonts/Harrow.ttf", 1, 0},
    {"fonts/Edo.ttf", 1, 0},
    {"fonts/D750-Sans-Medium.ttf", 1, 0},
    {"fonts/Harrow.ttf", 1, 0},
    {"sounds/menu_confirmA.ogg", 3, 0},
    {"sounds/menu_backA.ogg", 3, 0},
    {"sounds/menu_scrollA.ogg", 3, 0},
}};

// The nine button pieces in asset-table order: plain, hover, press sets.
constexpr std::array<std::string_view, 9> quick_play_button_assets = {
    "png/ui/common_elements/buttons/button_large_left.png",
    "png/ui/common_elements/buttons/button_large_mid.png",
    "png/ui/common_elements/buttons/button_large_right.png",
    "png/ui/common_elements/buttons/button_large_hover_left.png",
    "png/ui/common_elements/buttons/button_large_hover_mid.png",
    "png/ui/common_elements/buttons/button_large_hover_right.png",
    "png/ui/common_elements/buttons/button_large_press_left.png",
    "png/ui/common_elements/buttons/button_large_press_mid.png",
    "png/ui/common_elements/buttons/button_large_press_right.png",
};

constexpr ui::ColorRgba8 qp_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 qp_gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 qp_olive{59, 68, 25, 255};
// The even and odd stripes count from zero, so the first row of both the playlist table and the
// map list takes the even colour.
constexpr ui::ColorRgba8 qp_stripe_even{57, 53, 44, 255};
constexpr ui::ColorRgba8 qp_stripe_odd{24, 21, 14, 255};
constexpr ui::ColorRgba8 qp_hover{175, 172, 161, 255};
constexpr ui::ColorRgba8 qp_white{255, 255, 255, 255};

// All text of this screen goes through here: it is centred vertically in its rectangle and shrinks
// to fit, so a long title cannot run into the next column.
ui::TextDrawCommand qp_text(std::string text, std::string_view font, ui::DrawRect rect, double size,
                            ui::HorizontalTextAlignment horizontal, bool upper = false,
                            ui::ColorRgba8 color = qp_cream) {
    ui::TextDrawCommand command;
    command.text = std::move(text);
    command.font = std::string(font);
    command.rect = rect;
    command.size = size;
    command.horizontal = horizontal;
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.transform = upper ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.fit = ui::TextFit::Shrink;
    command.color = color;
    return command;
}

constexpr auto qp_left = ui::HorizontalTextAlignment::Left;
constexpr auto qp_centre = ui::HorizontalTextAlignment::Center;

ui::SpriteDrawCommand qp_bar(ui::DrawRect rect, ui::ColorRgba8 tint) {
    return menu_draw::fill(rect, tint);
}

// Draws a heading bar with up to seven striped items under it. The heading is drawn even when the
// items are held back or there are none.
void append_quick_play_category(ui::DrawList& list, std::string_view title,
                                std::span<const std::string_view> items, bool show_items) {
    list.push(qp_bar({411, 231, 320, 26}, qp_olive));
    list.push(
        qp_text(std::string(title), menu_draw::small_print_font, {425, 231, 292, 26}, 12, qp_left));
    if (!show_items) return;
    // Longer lists are cut without a mark. The seventh item starts at 231 + 26 * 7 = 413 - 26 =
    // 387 and ends at 413, inside the panel that ends at 449.
    const std::size_t shown = std::min<std::size_t>(items.size(), 7);
    for (std::size_t k = 0; k < shown; ++k) {
        // The heading itself takes the first 26 pixels, hence k + 1: item 0 lies at 257, item 1 at
        // 283.
        const double y = 231 + 26.0 * static_cast<double>(k + 1);
        list.push(qp_bar({411, y, 320, 26}, k % 2 == 0 ? qp_stripe_even : qp_stripe_odd));
        list.push(qp_text(std::string(items[k]), menu_draw::small_print_font, {425, y, 292, 26}, 11,
                          qp_left));
    }
}

// Draws one of the two large buttons at a fixed height; x is its left edge. The tint colours only
// the art and the label has its own colour, while the brightness applies to both.
void append_quick_play_button(ui::DrawList& list, double x, std::string_view label,
                              WidgetVisualState state, ui::ColorRgba8 tint,
                              ui::ColorRgba8 label_color) {
    // The offset selects a set of three in quick_play_button_assets: 0 plain, 3 hover, 6 press. A
    // disabled button uses the plain set and is told apart by its brightness of 700 alone.
    const std::size_t set = state == WidgetVisualState::hovered   ? 3
                            : state == WidgetVisualState::pressed ? 6
                                                                  : 0;
    const std::uint16_t brightness = state == WidgetVisualState::disabled ? 700 : 1000;
    // Neighbouring pieces overlap by one pixel so that no gap opens between them. With x at 60
    // they cover 60 to 92, 91 to 362 and 361 to 393, 333 pixels in all.
    const ui::DrawRect pieces[3] = {
        {x, 456, 32, 50}, {x + 31, 456, 271, 50}, {x + 301, 456, 32, 50}};
    for (std::size_t i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece =
            menu_draw::filtered_sprite(quick_play_button_assets[set + i], pieces[i], true);
        piece.color = tint;
        piece.brightness_permille = brightness;
        list.push(std::move(piece));
    }
    // A pressed label sits 2 pixels lower, while the three pieces stay where they are.
    ui::TextDrawCommand text =
        qp_text(std::string(label), menu_draw::harrow_font,
                {x + 14, state == WidgetVisualState::pressed ? 462.0 : 460.0, 304, 42}, 30,
                qp_centre, true, label_color);
    text.brightness_permille = brightness;
    list.push(std::move(text));
}

// Gives the line shown above the playlists, or an empty view when there is nothing to say, as
// before the first search. The views point at literals, so they stay valid after the call.
std::string_view quick_play_status(const QuickPlayMenuModel& model) {
    switch (model.search_state()) {
        case QuickPlaySearchState::searching:
            return "SEARCHING_FOR_PUBLIC_MATCH";
        case QuickPlaySearchState::failed:
            return "SERVER_SEARCH_FAILED";
        case QuickPlaySearchState::unavailable:
            return "NETWORK_UNAVAILABLE";
        case QuickPlaySearchState::finished:
            // This depends on the selected row, so moving the selection after a finished search
            // can show or hide the line without a new search.
            if (!model.selected().chosen_server()) return "No servers available for this playlist.";
            return {};
        default:
            return {};
    }
}

}  // namespace

// The span refers to a constant table and stays valid for the whole run.
std::span<const MainMenuAsset> quick_play_assets::required() {
    return quick_play_asset_list;
}

// Picks one picture per playlist, trying the most specific rule first. A playlist whose only mode
// is tdm gets the tdm picture; one with tdm and ctf gets the picture for several modes.
std::string_view quick_play_mode_image_asset(const QuickPlayPlaylistDefinition& definition) {
    struct Image {
        std::string_view mode;
        std::string_view file;
    };
    static constexpr Image single[] = {
        {"zom", "png/ui/game_loading/letterbox_images/letterbox_zombie.png"},
        {"tdm", "png/ui/game_loading/letterbox_images/letterbox_tdm.png"},
        {"dia", "png/ui/game_loading/letterbox_images/letterbox_diamondmine.png"},
        {"dem", "png/ui/game_loading/letterbox_images/letterbox_demolition.png"},
        {"vip", "png/ui/game_loading/letterbox_images/letterbox_vip_gangster.png"},
        {"mh", "png/ui/game_loading/letterbox_images/letterbox_multihill.png"},
        {"oc", "png/ui/game_loading/letterbox_images/letterbox_occupation.png"},
        {"tc", "png/ui/game_loading/letterbox_images/letterbox_territory.png"},
    };
    // The title is tested before the modes, so this playlist keeps its own picture whatever modes
    // it lists.
    if (definition.title_key == "RANDOM")
        return "png/ui/game_loading/letterbox_images/letterbox_random.png";
    // Only a lone mode can stand for the whole playlist. An empty mode list, like a longer one,
    // goes on to the general picture.
    if (definition.modes.size() == 1) {
        const std::string_view mode = definition.modes[0];
        // This mode is kept out of the table because its picture also depends on the classic flag.
        if (mode == "ctf")
            return definition.classic ? "png/ui/game_loading/letterbox_images/letterbox_classic.png"
                                      : "png/ui/game_loading/letterbox_images/letterbox_ctf.png";
        for (const Image& image : single)
            if (image.mode == mode) return image.file;
    }
    // A single mode that the table does not know ends here too, so the result is never empty.
    return "png/ui/game_loading/letterbox_images/letterbox_multiplegamemodes.png";
}

ui::DrawList QuickPlayPresentation::build(const QuickPlayMenuModel& model,
                                          const QuickPlayPresentationContext& context) {
    // A window without area is refused before anything is drawn; a minimised window must therefore
    // be handled by the caller.
    if (context.width < 1 || context.height < 1)
        throw std::invalid_argument("Quick Play presentation requires a valid window extent");
    // Opacity is counted in thousandths: 1000 is fully opaque and accepted, 1001 throws.
    if (context.background_opacity > 1000)
        throw std::invalid_argument("Quick Play background opacity exceeds one");
    return with_cover_background(main_menu_assets::background, context.width, context.height,
                                 context.background_opacity, build_layer(model));
}

// Builds the screen without its background, in canvas pixels. Bars and panels are pushed before
// the text that lies on them, and that order has to be kept.
ui::DrawList QuickPlayPresentation::build_layer(const QuickPlayMenuModel& model) {
    ui::DrawList list;
    list.reserve(96);
    list.push(
        menu_draw::sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5.5, 750, 589}));
    // Two columns, at x 56 and 401, each with a tall panel for the lists and a low one that holds
    // a button. The low panels span 452 to 506 and the buttons 456 to 506.
    for (const ui::DrawRect panel :
         {ui::DrawRect{56, 95, 340, 354}, ui::DrawRect{401, 95, 340, 354},
          ui::DrawRect{56, 452, 340, 54}, ui::DrawRect{401, 452, 340, 54}})
        list.push(menu_draw::sprite("png/ui/common_elements/panels/ui_panel_frame.png", panel));
    list.push(
        qp_text("PUBLIC_MATCH", menu_draw::harrow_font, {120, 25, 560, 50}, 42, qp_left, true));
    for (const ui::DrawRect bar : {ui::DrawRect{66, 105, 320, 40}, ui::DrawRect{411, 105, 320, 40}})
        list.push(menu_draw::sprite("png/ui/common_elements/panels/subtitle_bg.png", bar));
    list.push(qp_text("PLAYLISTS", menu_draw::edo_font, {80, 105, 292, 40}, 22, qp_centre));
    // The three headings start near the columns filled below: the title at 80, the latency and the
    // player count at exactly 264 and 324.
    list.push(qp_text("MODE", menu_draw::edo_font, {79, 135, 185, 30}, 13, qp_left));
    list.push(qp_text("PING", menu_draw::edo_font, {264, 135, 60, 30}, 13, qp_left));
    list.push(qp_text("PLAYERS", menu_draw::edo_font, {324, 135, 70, 30}, 13, qp_left));

    const std::span<const QuickPlayPlaylistRow> rows = model.rows();
    for (std::size_t i = 0; i < rows.size() && i < quick_play_playlist_count; ++i) {
        const QuickPlayPlaylistRow& row = rows[i];
        // This must match row_hit_test, which counts in eighths: 175 * 8 = 1400 and 24 * 8 = 192.
        // Row 10 starts at 415 and ends at 439, within the panel.
        const double y = 175 + 24.0 * static_cast<double>(i);
        list.push(qp_bar({66, y, 320, 24}, i % 2 == 0 ? qp_stripe_even : qp_stripe_odd));
        // The hover bar covers the stripe completely, so it goes after the stripe and before the
        // text.
        if (model.hovered_row() == i) list.push(qp_bar({66, y, 320, 24}, qp_hover));
        // Selection and hover are independent, and a row can show both.
        if (model.selected_row() == i) {
            list.push(menu_draw::sprite("png/ui/common_elements/buttons/highlight_line.png",
                                        {66, y, 320, 24}));
            // The glow reaches 8 pixels past the row on each side and 3.6 above and below: 320 +
            // 16 = 336 wide, 24 + 7.2 = 31.2 high.
            list.push(menu_draw::sprite("png/ui/common_elements/buttons/highlight_glow.png",
                                        {58, y - 3.6, 336, 31.2}));
        }
        list.push(qp_text(std::string(row.definition->title_key), menu_draw::small_print_font,
                          {80, y, 172, 24}, 12, qp_left));
        // Presence is tested, not the value, so a latency of 0 ms is still printed. Without a
        // chosen server the cell stays blank.
        if (row.chosen_latency_ms)
            list.push(qp_text(std::to_string(*row.chosen_latency_ms), menu_draw::small_print_font,
                              {264, y, 52, 24}, 11, qp_left));
        if (!row.occupancy.empty())
            list.push(
                qp_text(row.occupancy, menu_draw::small_print_font, {324, y, 52, 24}, 11, qp_left));
    }

    // The model's constructor gives every row a definition, so this holds before any search has
    // run.
    const QuickPlayPlaylistDefinition& selected = *model.selected().definition;
    list.push(qp_text(std::string(selected.title_key), menu_draw::edo_font, {425, 105, 292, 40}, 22,
                      qp_centre));
    list.push(menu_draw::sprite(quick_play_mode_image_asset(selected), {411, 155, 320, 66}));
    if (selected.rules.empty()) {
        append_quick_play_category(list, "MAPS", selected.maps, true);
    } else {
        // With rules present the map names are held back, because the bar for the rules takes y
        // 257, where the first map would be.
        append_quick_play_category(list, "MAPS", selected.maps, false);
        list.push(qp_bar({411, 257, 320, 26}, qp_olive));
        list.push(
            qp_text("GAME_RULES", menu_draw::small_print_font, {425, 257, 292, 26}, 12, qp_left));
    }
    // Between the title and the playlists' panel: the playlists fill their
    // panel to its border.
    if (const std::string_view status = quick_play_status(model); !status.empty())
        list.push(qp_text(std::string(status), menu_draw::small_print_font, {66, 75, 320, 18}, 10,
                          qp_centre));

    // The left edges 60 and 405 and the top at 456 are the hit areas' 480, 3240 and 3648 divided
    // by 8.
    append_quick_play_button(list, 60, "REFRESH",
                             model.visual_state(QuickPlayFixedControl::refresh), qp_white,
                             menu_draw::button_label_color);
    if (model.primary_kind() == QuickPlayPrimaryKind::start)
        append_quick_play_button(list, 405, "START_GAME",
                                 model.visual_state(QuickPlayFixedControl::primary), qp_white,
                                 menu_draw::button_label_color);

    // Back is enabled in every state, so it has just two looks: bright under the pointer, whether
    // pressed or not, and dimmed otherwise.
    const WidgetVisualState back = model.visual_state(QuickPlayFixedControl::back);
    const std::uint16_t lit =
        back == WidgetVisualState::hovered || back == WidgetVisualState::pressed ? 1000 : 700;
    // The icon and the label form one target: its hit area runs from 54 to 132 across and from 541
    // to 573 down, enclosing both.
    ui::SpriteDrawCommand icon =
        menu_draw::sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 544.5, 25, 25});
    icon.color = qp_gold;
    icon.brightness_permille = lit;
    list.push(std::move(icon));
    ui::TextDrawCommand label =
        qp_text("BACK", menu_draw::harrow_font, {84, 541, 48, 32}, 24, qp_left, true, qp_gold);
    // The label takes the icon's brightness so that the two light up together.
    label.brightness_permille = lit;
    list.push(std::move(label));
    return list;
}

}  // namespace quarrion::frontend
