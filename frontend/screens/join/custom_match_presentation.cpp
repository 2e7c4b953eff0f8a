/*
 * Turns the state of a CustomMatchMenuModel into a ui::DrawList and keeps nothing between calls.
 * build() checks the window and opacity, has build_layer() lay out the controls, then puts that
 * layer over the splash backdrop; build_layer() alone gives the same controls without the
 * backdrop. Commands are appended back to front, so a panel goes in before its header, rows and
 * text. Positions are fixed canvas units, mostly from one layout table, and the window size goes
 * only into the backdrop call.
 */
#include "frontend/screens/join/custom_match_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "frontend/localization/english_text.h"
#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

// squad_sprite() hands this table to the lookup with each texture name, so a texture drawn by
// build_layer() belongs here, including the nine button_large pieces whose names are put together
// at run time. The array size is written out: a 27th entry does not compile until it is raised,
// and a removed one leaves a default entry at the end unless it is lowered.
constexpr std::array<MainMenuAsset, 26> custom_match_asset_list = {{
    {"png/ui/ugc_splash.png", 0, 1, 1, 0.6},
    {"png/ui/common_elements/frames/ui_frame_large.png", 0, 1, 2, 0.64},
    {"png/ui/common_elements/panels/ui_panel_frame.png", 0, 1, 2, 0.64},
    {"png/ui/settings/settings_common/settings_matchsettings_frame.png", 0, 1, 2, 0.64},
    {"png/ui/common_elements/nav_bar/back_icon.png", 0, 1, 2, 0.64},
    {"png/ui/common_elements/buttons/highlight_line.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/highlight_glow.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_square.png", 0, 2, 2, 0.6},
    {"png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", 0, 2, 2, 1.0},
    {"png/high/white.png", 0, 2, 1, 1.0},
    {"png/ui/common_elements/buttons/button_large_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_right.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", 0, 2, 1, 0.6},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 0, 2, 1, 0.6},
    {"fonts/Harrow.ttf", 1, 0, 0, 1.0},
    {"fonts/Edo.ttf", 1, 0, 0, 1.0},
    {"fonts/D750-Sans-Medium.ttf", 1, 0, 0, 1.0},
    {"fonts/Harrow.ttf", 1, 0, 0, 1.0},
    {"music/mainmenu.ogg", 2, 0, 0, 1.0},
    {"sounds/menu_confirmA.ogg", 3, 0, 0, 1.0},
    {"sounds/menu_backA.ogg", 3, 0, 0, 1.0},
}};

// Each group is x, y, width, height and is matched to the struct's fields by position alone, so
// swapping two still compiles. The rectangles depend on each other: rows sit 10 units inside their
// panels (66 against 56, 320 wide in 340), and the details panel ends at 95 + 354 = 449, just
// above the join panel at 452. Moving a panel means moving its header, rows or button too.
constexpr CustomMatchClassicLayout custom_match_layout{
    {25, 5, 750, 589},   {120, 25, 560, 50},  {54, 541, 78, 32},   {56, 95, 340, 413},
    {66, 105, 320, 40},  {242, 114, 130, 24}, {66, 155, 320, 25},  {401, 95, 340, 354},
    {411, 105, 320, 40}, {411, 155, 320, 25}, {401, 452, 340, 54}, {405, 456, 332, 50},
};

constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
constexpr ui::ColorRgba8 row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 squad_navigation_text{232, 207, 78, 255};
constexpr ui::ColorRgba8 status_text_color{146, 141, 111, 255};
constexpr ui::ColorRgba8 friends_text_color{146, 241, 141, 255};
constexpr ui::ColorRgba8 selector_frame{0, 0, 0, 255};
constexpr ui::ColorRgba8 selector_fill{34, 32, 33, 255};
constexpr std::string_view panel_frame = "png/ui/common_elements/panels/ui_panel_frame.png";
// Eleven rows of 25 units run from 155 to 155 + 11 * 25 = 430, inside the details panel that ends
// at 449; a twelfth would end at 455 and stick out. Section headings count as rows.
constexpr std::size_t max_detail_rows = 11;

using custom_match_assets::header_font;
using custom_match_assets::row_font;
using custom_match_assets::title_font;
using menu_draw::menu_color;

ui::SpriteDrawCommand squad_sprite(std::string_view texture, ui::DrawRect rect) {
    return join_draw::listed_sprite(custom_match_asset_list, texture, rect);
}

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand fill = menu_draw::fill(rect, color);
    fill.hint_mode = 0;
    fill.hint_scale = 1.0;
    list.push(std::move(fill));
}

// Text is centred vertically, so callers can pass a whole row or button as the box. Localization
// keys go in bare, while a lobby's own strings are put through literal_text() by the caller first.
ui::TextDrawCommand squad_text(std::string text, ui::DrawRect rect, double size,
                               ui::ColorRgba8 color, ui::HorizontalTextAlignment horizontal,
                               bool uppercase, std::string_view font,
                               std::uint16_t brightness = 1000) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.horizontal = horizontal;
    command.transform = uppercase ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.line_spacing = 1.0;
    command.brightness_permille = brightness;
    return command;
}

// An empty title, as when no lobby is selected, still draws the header art and leaves out only the
// text, so the panel keeps its shape.
void append_panel(ui::DrawList& list, ui::DrawRect panel, ui::DrawRect header,
                  const std::string& title) {
    list.push(squad_sprite(panel_frame, panel));
    list.push(
        squad_sprite("png/ui/settings/settings_common/settings_matchsettings_frame.png", header));
    if (!title.empty())
        list.push(squad_text(title, {header.x + 14, header.y, header.width - 28, header.height}, 19,
                             menu_color, ui::HorizontalTextAlignment::Left, false, header_font));
}

// x and width come from the given panel, but y comes from the lobby list's first row. This serves
// both panels because first_row and first_detail_row both start at 155, which puts the message at
// 195; if they ever differ, the details message follows the list.
void append_status_message(ui::DrawList& list, ui::DrawRect panel, std::string_view key) {
    const CustomMatchClassicLayout& layout = custom_match_layout;
    list.push(squad_text(std::string(key),
                         {panel.x + 20, layout.first_row.y + 40, panel.width - 40, 70}, 15,
                         status_text_color, ui::HorizontalTextAlignment::Center, false, row_font));
}

// One friend gives "(1 FRIEND)", three give "(3 FRIENDS)". The caller leaves the column out for
// zero.
std::string friends_suffix(std::uint16_t friends) {
    return "(" + std::to_string(friends) + (friends == 1 ? " FRIEND)" : " FRIENDS)");
}

void append_lobby_rows(ui::DrawList& list, const CustomMatchMenuModel& model,
                       const CustomMatchClassicLayout& layout) {
    const auto lobbies = model.lobbies();
    const std::size_t first = model.first_visible_row();
    // Covers an empty list and a scroll position past the end. It must stay ahead of the
    // subtraction below, which is unsigned: with first above the size it would wrap, and the loop
    // would read beyond the lobbies.
    if (first >= lobbies.size()) {
        if (!model.status_localization_key().empty())
            append_status_message(list, layout.list_panel, model.status_localization_key());
        return;
    }
    // The last page may be short: with 30 lobbies and first at 29, one row is drawn.
    const std::size_t visible = std::min(custom_match_limits::visible_rows, lobbies.size() - first);
    const std::optional<std::size_t> selected = model.selected_index();
    const ui::DrawRect& row = layout.first_row;
    for (std::size_t i = 0; i < visible; ++i) {
        const CustomMatchLobbyRecord& lobby = lobbies[first + i];
        const double y = row.y + 25.0 * static_cast<double>(i);
        // Stripes go by the row on the screen, not by the lobby, so the top row stays grey while
        // the list scrolls.
        solid(list, {row.x, y, row.width, 25}, i % 2 == 1 ? row_dark : row_grey);
        // The selection is an index into the whole list, hence first + i. With no selection the
        // comparison is false for every row, and a selected lobby scrolled out of view gets no
        // highlight.
        if (selected == first + i) {
            list.push(squad_sprite("png/ui/common_elements/buttons/highlight_line.png",
                                   {row.x, y, row.width, 25}));
            // The glow spreads evenly around the row: for a width of 320 it starts 8 units to the
            // left and is 336 wide, and it reaches 3.75 above and below the 25 units of height.
            list.push(squad_sprite("png/ui/common_elements/buttons/highlight_glow.png",
                                   {row.x - 0.025 * row.width, y - 3.75, 1.05 * row.width, 32.5}));
        }
        // The column positions are absolute and do not follow row.x, so moving first_row sideways
        // shifts the stripes and highlight but not the texts.
        list.push(squad_text(literal_text(lobby.title), {80, y, 145, 25}, 11, menu_color,
                             ui::HorizontalTextAlignment::Left, false, row_font));
        // Zero counts are left blank here and in the friends column; the player count is drawn
        // even at 0.
        if (lobby.secondary_count != 0)
            list.push(squad_text(std::to_string(lobby.secondary_count), {201, y, 25, 25}, 10,
                                 menu_color, ui::HorizontalTextAlignment::Center, false, row_font));
        if (lobby.friends != 0)
            list.push(squad_text(literal_text(friends_suffix(lobby.friends)), {241, y, 90, 25}, 10,
                                 friends_text_color, ui::HorizontalTextAlignment::Center, false,
                                 row_font));
        list.push(squad_text(std::to_string(lobby.players) + "/" + std::to_string(lobby.capacity),
                             {346, y, 25, 25}, 10, menu_color, ui::HorizontalTextAlignment::Center,
                             false, row_font));
    }
}

// One details section; the row counter runs on across both sections.
void append_preview_rows(ui::DrawList& list, std::string_view heading,
                         const std::vector<std::string>& lines, std::size_t& n) {
    // n is both the next row to fill and the number of rows used. With four info lines the first
    // call fills rows 0 to 4 and leaves n at 5, so the rules heading lands at 155 + 5 * 25 = 280.
    const ui::DrawRect& row = custom_match_layout.first_detail_row;
    // A section without lines gets no heading and leaves n alone, so the next section takes its
    // place.
    if (lines.empty() || n >= max_detail_rows) return;
    // Captures n by reference, so each call gives the y of the current row, also after ++n.
    const auto row_y = [&] { return row.y + 25.0 * static_cast<double>(n); };
    solid(list, {row.x, row_y(), row.width, 25}, row_dark);
    list.push(squad_text(std::string(heading), {row.x + 14, row_y(), row.width - 28, 25}, 12,
                         menu_color, ui::HorizontalTextAlignment::Left, false, header_font));
    ++n;
    for (const std::string& line : lines) {
        if (n >= max_detail_rows) break;
        solid(list, {row.x, row_y(), row.width, 25}, n % 2 == 1 ? row_dark : row_grey);
        list.push(squad_text(literal_text(line), {row.x + 14, row_y(), row.width - 28, 25}, 11,
                             menu_color, ui::HorizontalTextAlignment::Left, false, row_font));
        ++n;
    }
}

}  // namespace

const CustomMatchClassicLayout& custom_match_classic_layout() {
    return custom_match_layout;
}

std::span<const MainMenuAsset> custom_match_assets::required() {
    return custom_match_asset_list;
}

ui::DrawList CustomMatchPresentation::build(const CustomMatchMenuModel& model,
                                            const CustomMatchPresentationContext& context) const {
    // Checked before any drawing is built. The opacity is unsigned, so only its upper bound needs
    // a test.
    if (context.window.width <= 0 || context.window.height <= 0 ||
        context.background_opacity > 1000)
        throw std::invalid_argument("invalid Custom Match presentation context");
    ui::DrawList list =
        with_cover_background("png/ui/ugc_splash.png", context.window.width, context.window.height,
                              context.background_opacity, build_layer(model));
    // Relies on with_cover_background() placing the backdrop as command 0, ahead of the layer;
    // std::get throws std::bad_variant_access if that command is not a sprite. The backdrop does
    // not pass through squad_sprite(), so its hints are set by hand, 0.6 being the value in the
    // splash's table entry as well.
    ui::SpriteDrawCommand& backdrop = std::get<ui::SpriteDrawCommand>(list.mutable_commands()[0]);
    backdrop.hint_scale = 0.6;
    backdrop.hint_flag = 1;
    return list;
}

ui::DrawList CustomMatchPresentation::build_layer(const CustomMatchMenuModel& model) const {
    const CustomMatchClassicLayout& layout = custom_match_layout;
    const auto controls = model.controls();
    // Uses the kind's numeric value as an index, so model.controls() must list the controls in the
    // order of CustomMatchControlKind.
    const auto state_of = [&](CustomMatchControlKind kind) {
        return model.visual_state(controls[static_cast<std::size_t>(kind)].widget.id);
    };
    ui::DrawList list;
    list.reserve(128);
    list.push(squad_sprite("png/ui/common_elements/frames/ui_frame_large.png", layout.frame));
    list.push(squad_text("SQUAD_LIST", layout.title, 44, menu_color,
                         ui::HorizontalTextAlignment::Center, true, title_font));

    const WidgetVisualState back = state_of(CustomMatchControlKind::back);
    // Only the pointer brightens the back item; a merely focused one stays at 700.
    const std::uint16_t back_brightness =
        back == WidgetVisualState::hovered || back == WidgetVisualState::pressed ? 1000 : 700;
    // Pressing moves the text and the icon down together by one unit.
    const double p = back == WidgetVisualState::pressed ? 1 : 0;
    list.push(squad_text(
        "BACK", {layout.back.x + 30, layout.back.y + p, layout.back.width - 30, layout.back.height},
        24, squad_navigation_text, ui::HorizontalTextAlignment::Left, true,
        main_menu_assets::button_font, back_brightness));
    // The icon fills the space the text leaves free: it spans 56.5 to 81.5 and the text starts at
    // 84. Its 25 units of height leave 3.5 above and below in the 32 of the item.
    ui::SpriteDrawCommand icon =
        squad_sprite("png/ui/common_elements/nav_bar/back_icon.png",
                     {layout.back.x + 2.5, layout.back.y + 3.5 + p, 25, 25});
    icon.color = squad_navigation_text;
    icon.brightness_permille = back_brightness;
    list.push(std::move(icon));

    append_panel(list, layout.list_panel, layout.list_header, "AVAILABLE_SQUADS");

    const WidgetVisualState source = state_of(CustomMatchControlKind::source);
    const std::uint16_t source_brightness = source == WidgetVisualState::disabled ? 700 : 1000;
    // The arrow's position is absolute and tied to the selector at (242, 114). The dark fill below
    // runs from 246 to 350, and the arrow from 352 to 368 leaves the same 4 units of frame on the
    // right. A change to source_selector needs 352, 118 and 119 changed too.
    const double arrow_top = source == WidgetVisualState::pressed ? 119 : 118;
    const ui::DrawRect& selector = layout.source_selector;
    solid(list, selector, selector_frame);
    solid(list, {selector.x + 4, selector.y + 4, 104, 16}, selector_fill);
    // Both textures share one rectangle, so the square has to come first for the arrow to lie on
    // top.
    for (const std::string_view texture :
         {std::string_view("png/ui/common_elements/buttons/button_square.png"),
          std::string_view("png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png")}) {
        ui::SpriteDrawCommand piece = squad_sprite(texture, {352, arrow_top, 16, 16});
        piece.brightness_permille = source_brightness;
        list.push(std::move(piece));
    }
    list.push(squad_text(std::string(localization_key(model.source())),
                         {selector.x + 14, selector.y, 84, selector.height}, 12, menu_color,
                         ui::HorizontalTextAlignment::Left, true, row_font, source_brightness));

    append_lobby_rows(list, model, layout);

    const CustomMatchLobbyRecord* lobby = model.selected_lobby();
    append_panel(list, layout.details_panel, layout.details_header,
                 lobby ? literal_text(lobby->title) : std::string());
    // Without a selected lobby, or before its details are ready, a message takes the place of the
    // rows, and its key tells the two cases apart.
    if (lobby && lobby->details_ready()) {
        std::size_t n = 0;
        append_preview_rows(list, "GAME_INFO", lobby->game_info, n);
        append_preview_rows(list, "GAME_RULES", lobby->game_rules, n);
    } else {
        append_status_message(list, layout.details_panel,
                              lobby ? "LOBBY_DETAILS_UNAVAILABLE" : "SELECT_MATCH_LOBBY");
    }

    list.push(squad_sprite(panel_frame, layout.join_panel));
    const WidgetVisualState join = state_of(CustomMatchControlKind::join);
    // Focus borrows the hover art, so keyboard and pointer look alike here. A disabled button
    // keeps the normal art and differs only by its brightness of 700.
    const std::string_view look =
        join == WidgetVisualState::pressed                                         ? "press_"
        : join == WidgetVisualState::hovered || join == WidgetVisualState::focused ? "hover_"
                                                                                   : "";
    const std::uint16_t join_brightness = join == WidgetVisualState::disabled ? 700 : 1000;
    const double offset = join == WidgetVisualState::pressed ? 2 : 0;
    const ui::DrawRect& button = layout.join_button;
    // The end caps keep the proportion 18 to 29 at any height: 50 * 18 / 29 is 31.03, floored to
    // 31, and the middle piece stretches over the rest.
    const double c = std::floor(button.height * 18 / 29);
    const std::string base = "png/ui/common_elements/buttons/button_large_" + std::string(look);
    // Each piece is one unit wider than its share, so neighbours overlap and no seam shows: the
    // left one covers 405 to 437 while the middle starts at 436.
    const ui::DrawRect pieces[3] = {
        {button.x, button.y, c + 1, button.height},
        {button.x + c, button.y, button.width - 2 * c + 1, button.height},
        {button.x + button.width - c, button.y, c + 1, button.height}};
    const char* names[3] = {"left.png", "mid.png", "right.png"};
    for (int i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece = squad_sprite(base + names[i], pieces[i]);
        piece.hint_mode = 0;
        piece.brightness_permille = join_brightness;
        list.push(std::move(piece));
    }
    // Only the label shifts when pressed, by 2 units; the button art stays in place and changes
    // texture instead.
    ui::TextDrawCommand label = squad_text(
        "JOIN_SQUAD", {button.x + 14, button.y + 4 + offset, button.width - 28, button.height - 8},
        18, menu_draw::button_label_color, ui::HorizontalTextAlignment::Center, true,
        main_menu_assets::button_font);
    label.max_lines = 2;
    label.line_spacing = 2.0;
    list.push(std::move(label));
    return list;
}

}  // namespace quarrion::frontend
