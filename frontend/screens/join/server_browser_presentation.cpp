/*
 * Turns the model and the context of one frame into a list of draw commands at fixed layout
 * coordinates. build checks the window and the opacity and puts a backdrop behind build_layer,
 * which lays out the frames, the controls, the table and the panel of the selected server. The
 * order of the pushes matters, since backgrounds go in before the text and marks that belong on
 * them. Nothing is kept between calls: hover and press come from the pointer in the context each
 * time. The scroll position and the row capacity are also read from the context, not from the
 * model.
 */
#include "frontend/screens/join/server_browser_presentation.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "frontend/localization/english_text.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_columns.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

namespace controls = server_browser_controls;
using join_draw::asset_sprite;
using join_draw::label;
using menu_draw::edo_font;
using menu_draw::harrow_font;
using menu_draw::menu_color;
using menu_draw::small_print_font;

// Each table row draws at most this many commands: five cells of two, the
// highlight, the star and the four pieces of the padlock.
constexpr std::size_t commands_per_row = 16;
// Room for what is drawn once per build, such as frames, headers, tabs and buttons. It only feeds
// the reserve in build_layer.
constexpr std::size_t browser_fixed_commands = 60;

constexpr double table_top = server_table::top;
constexpr double table_row_height = server_table::row_height;
constexpr ui::ColorRgba8 sorted_header_color{247, 210, 51, 255};
constexpr ui::ColorRgba8 even_row_color{72, 68, 54, 255};
constexpr ui::ColorRgba8 odd_row_color{47, 45, 36, 255};
constexpr std::string_view square_button = "png/ui/common_elements/buttons/button_square.png";

// Looks only at where the pointer is now, so a button held down and dragged into the zone also
// reads as pressed. Without a pointer each zone is normal.
WidgetVisualState zone_state(const ServerBrowserPresentationContext& context, ui::Rect zone) {
    if (!context.pointer || !zone.contains(*context.pointer)) return WidgetVisualState::normal;
    return context.pointer_down ? WidgetVisualState::pressed : WidgetVisualState::hovered;
}

// label sets the colour, and this adds the horizontal alignment. Callers change the colour,
// wrapping or transform on the returned command before they push it.
ui::TextDrawCommand browser_text(std::string text, std::string_view font, double size,
                                 ui::DrawRect rect, ui::HorizontalTextAlignment horizontal) {
    ui::TextDrawCommand command = label(std::move(text), font, size, rect, menu_color);
    command.horizontal = horizontal;
    return command;
}

// Draws the square and then the arrow in the same 20 by 20 place, so the arrow must be pushed
// second. Only hovered and pressed have a square of their own; other states use the plain one.
void append_source_arrow(ui::DrawList& list, double x, std::string_view arrow,
                         WidgetVisualState state) {
    const std::string_view square = state == WidgetVisualState::hovered
                                        ? "png/ui/common_elements/buttons/button_square_hover.png"
                                    : state == WidgetVisualState::pressed
                                        ? "png/ui/common_elements/buttons/button_square_press.png"
                                        : square_button;
    ui::SpriteDrawCommand frame = asset_sprite(square, {x, 96, 20, 20});
    // Nearest filtering keeps the edges of the small button art hard when it is scaled.
    frame.nearest_filter = 1;
    list.push(std::move(frame));
    ui::SpriteDrawCommand mark = asset_sprite(arrow, {x, 96, 20, 20});
    mark.nearest_filter = 1;
    list.push(std::move(mark));
}

// Draws a square with an arrow over it, both in one place. A button that cannot scroll further is
// dimmed to 700 of 1000 and still drawn, so the bar keeps its shape.
void append_scroll_button(ui::DrawList& list, ui::Rect at, std::string_view arrow, bool live) {
    const ui::DrawRect rect = menu_draw::to_draw_rect(at);
    for (const std::string_view texture : {square_button, arrow}) {
        ui::SpriteDrawCommand piece = asset_sprite(texture, rect);
        piece.nearest_filter = 1;
        piece.brightness_permille = live ? 1000 : 700;
        list.push(std::move(piece));
    }
}

ui::SpriteDrawCommand table_fill(ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand fill = menu_draw::fill(rect, color);
    fill.hint_scale = 1.0;
    return fill;
}

// Draws the cells first, then the highlight over them, then the star and the padlock, so the
// highlight does not tint the marks. The row is the position in the whole shown list and only
// picks the shade; the caller has already turned it into y.
void append_table_row(ui::DrawList& list, const ServerBrowserEntry& entry, std::size_t row,
                      double y, bool selected, bool hovered) {
    for (const ServerBrowserColumn& column : server_browser_columns()) {
        const double left = column.left;
        // One unit narrower than the column, which leaves a thin gap between neighbouring cells.
        // As the shade follows the list position, the stripes move with their rows when the table
        // scrolls.
        list.push(table_fill({left, y, column.width - 1.0, table_row_height},
                             row % 2 == 0 ? even_row_color : odd_row_color));
        // The text box is 4 units narrower than the column, so a long text ends before the next
        // one starts.
        ui::TextDrawCommand cell = browser_text(column.cell_text(entry), small_print_font, 10,
                                                {left, y, column.width - 4.0, table_row_height},
                                                ui::HorizontalTextAlignment::Left);
        // Each column says how its own text is fitted to the cell.
        cell.fit = column.fit;
        list.push(std::move(cell));
    }
    if (selected || hovered) {
        // The + 1 counts both edges as part of the table, as the header height below does.
        constexpr double table_width = server_table::right - server_table::left + 1;
        ui::SpriteDrawCommand highlight =
            table_fill({server_table::left, y, table_width, table_row_height}, menu_draw::white);
        // Lies over the text, so it must stay translucent. The selected row gets twice the
        // strength of a hovered one, 392 against 196 of 1000.
        highlight.opacity_permille = selected ? 392 : 196;
        list.push(std::move(highlight));
    }
    // The star covers x 156 to 168 and the padlock x 138 to 147, so a row can carry both without
    // overlap.
    if (entry.favourite)
        list.push(asset_sprite("png/ui/server select/favourite_star.png", {156, y + 3, 12, 11}));
    // The padlock is built from plain fills. The body starts at y + 8, two posts 2 wide stand on
    // it at x 139 and 144, and the bar from 139 to 146 joins their tops. Move the four together.
    if (entry.password_required) {
        list.push(table_fill({138, y + 8, 9, 7}, menu_color));
        list.push(table_fill({139, y + 4, 2, 4}, menu_color));
        list.push(table_fill({144, y + 4, 2, 4}, menu_color));
        list.push(table_fill({139, y + 3, 7, 2}, menu_color));
    }
}

}  // namespace

// Shows the humans against the maximum and adds the rest behind a plus: 5 players of whom 3 are
// human, with a maximum of 16, give "3/16 +2".
std::string server_browser_player_text(std::uint16_t players, std::uint16_t human_players,
                                       std::uint16_t max_players) {
    // A human count above the player count is cut down to it, so the rest cannot be negative: 7
    // humans of 5 players read as 5 with no plus part.
    const std::uint16_t humans = std::min(human_players, players);
    std::string text = std::to_string(humans) + "/" + std::to_string(max_players);
    if (const int others = players - humans; others != 0) text += " +" + std::to_string(others);
    return text;
}

// Draws the headers, the rows in view and the scroll bar. The model gives the rows and their
// order, the context the part of them in view.
void append_server_table(ui::DrawList& list, const ServerBrowserModel& model,
                         const ServerBrowserPresentationContext& context) {
    const auto indices = model.visible_indices();
    for (const ServerBrowserColumn& column : server_browser_columns()) {
        const double left = column.left;
        const bool sorted = model.sort_column() == column.key;
        list.push(label(std::string(column.header), edo_font, 10,
                        {left, server_table::header_top, static_cast<double>(column.width),
                         server_table::header_bottom - server_table::header_top + 1.0},
                        sorted ? sorted_header_color : menu_color));
        // The arrow sits 15 units in from the right edge of the sorted column. An empty table has
        // no order to show, so it gets no arrow.
        if (sorted && !indices.empty())
            list.push(asset_sprite(model.sort_descending()
                                       ? "png/ui/common_elements/filter_arrow_down.png"
                                       : "png/ui/common_elements/filter_arrow_up.png",
                                   {left + column.width - 15, 173, 9, 7}));
    }

    const std::size_t count = indices.size();
    // build_layer refuses a capacity of 0, but this function raises it to 1 for a caller that
    // comes here directly.
    const std::size_t capacity = std::max<std::size_t>(context.visible_row_capacity, 1);
    const std::size_t max_first = count > capacity ? count - capacity : 0;
    // The list may be shorter than the context's scroll position assumes, so the start is limited
    // here again. With 40 rows, a capacity of 15 and a wanted start of 30, rows 25 to 39 are
    // drawn.
    const std::size_t first = std::min(context.first_visible_row, max_first);
    const std::size_t end = std::min(count, first + capacity);

    // Looked up once before the loop, because the search builds and compares an identifier for
    // each row it passes.
    const std::optional<std::size_t> selected = model.selected_visible_row();
    std::optional<std::size_t> hovered;
    // The hit counts rows from the top of the table, so first is added to get the list position.
    // The test against end ignores the empty space under a short list: with 3 rows, a hit on row 5
    // hovers nothing.
    if (context.pointer)
        if (const std::optional<ServerTableHit> hit = hit_server_table(*context.pointer);
            hit && hit->part == ServerTableHit::Part::row && first + hit->row < end)
            hovered = first + hit->row;
    const auto servers = model.servers();
    // An empty optional equals no row, so without a selection or a hover the comparisons are
    // false. The selected row is not hovered as well, which keeps a single highlight on it.
    for (std::size_t r = first; r < end; ++r)
        append_table_row(list, servers[indices[r]], r,
                         table_top + table_row_height * static_cast<double>(r - first),
                         selected == r, selected != r && hovered == r);

    // Each button is bright only while there are rows left in its direction.
    append_scroll_button(list, server_table::scroll_up,
                         "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png", first > 0);
    append_scroll_button(list, server_table::scroll_down,
                         "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png",
                         first < max_first);
    // The thumb appears only when some rows do not fit.
    if (max_first > 0) {
        // Caps of 6 units above and below the stretched middle.
        const double t = server_table::thumb_y(first, max_first);
        const double x = server_table::thumb_left;
        const double w = server_table::thumb_width;
        // The two caps take 12 units, so the three pieces together come to exactly thumb_height.
        const double middle = server_table::thumb_height - 12;
        list.push(
            asset_sprite("png/ui/common_elements/scroll_bar/scroll_bar_top.png", {x, t, w, 6}));
        list.push(asset_sprite("png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
                               {x, t + 6, w, middle}));
        list.push(asset_sprite("png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
                               {x, t + 6 + middle, w, 6}));
    }
}

// The full screen: the layer with the backdrop behind it. The window and the opacity are checked
// before the layer is built.
ui::DrawList ServerBrowserPresentation::build(
    const ServerBrowserModel& model, const ServerBrowserPresentationContext& context) const {
    join_draw::validate_context(context.window, context.background_opacity);
    return join_draw::with_backdrop(context.window, context.background_opacity,
                                    build_layer(model, context));
}

// The screen without its backdrop. A caller that uses it directly also goes without the check of
// the window and the opacity.
ui::DrawList ServerBrowserPresentation::build_layer(
    const ServerBrowserModel& model, const ServerBrowserPresentationContext& context) const {
    // Thrown before anything is laid out, so no partial list comes back.
    if (context.visible_row_capacity == 0)
        throw std::invalid_argument("server browser must expose at least one visible row");
    ui::DrawList list;
    // An estimate to avoid regrowth while pushing: 15 rows give 16 * 15 + 60 = 300 commands.
    list.reserve(commands_per_row * context.visible_row_capacity + browser_fixed_commands);
    list.push(asset_sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589}));
    list.push(
        asset_sprite("png/ui/server select/server_select_content_frames.png", {31, 5, 739, 589}));
    ui::TextDrawCommand title = browser_text("PLAY_ONLINE", harrow_font, 46, {177, 18, 450, 55},
                                             ui::HorizontalTextAlignment::Center);
    title.transform = ui::TextTransform::Uppercase;
    list.push(std::move(title));
    join_draw::append_back_item(list, 54, 27, 32, zone_state(context, controls::back));

    list.push(
        browser_text("NETWORK", edo_font, 14, {71, 93, 80, 25}, ui::HorizontalTextAlignment::Left));
    // The caption's box, x 165 to 275, lies between the two arrows, which take 144 to 164 and 277
    // to 297. A wider caption box would run under them.
    ui::TextDrawCommand source =
        browser_text(std::string(localization_key(model.source())), harrow_font, 19,
                     {165, 90, 110, 28}, ui::HorizontalTextAlignment::Center);
    source.transform = ui::TextTransform::Uppercase;
    list.push(std::move(source));
    append_source_arrow(list, 144, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png",
                        zone_state(context, controls::previous_source));
    append_source_arrow(list, 277, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png",
                        zone_state(context, controls::next_source));

    // Both captions are right-aligned and end 21 units before their ticks: 519 and 540 here, 696
    // and 717 for the full servers. Moving one means moving its tick too.
    list.push(browser_text("EMPTY_SERVERS", edo_font, 14, {400, 92, 119, 28},
                           ui::HorizontalTextAlignment::Right));
    list.push(browser_text("FULL_SERVERS", edo_font, 14, {577, 92, 119, 28},
                           ui::HorizontalTextAlignment::Right));
    // Only the tick depends on the setting.
    if (model.show_empty_servers())
        list.push(asset_sprite("png/ui/common_elements/tick.png", {540, 91, 23, 27}));
    if (model.show_full_servers())
        list.push(asset_sprite("png/ui/common_elements/tick.png", {717, 91, 23, 27}));

    if (model.region_tabs_visible()) {
        for (std::size_t i = 0; i < controls::region_tab_count; ++i) {
            // The tab's index is used as the region's value, so the tabs stand in enum order and
            // region_tab_count must not exceed the number of regions.
            const auto region = static_cast<ServerBrowserRegion>(i);
            const ui::DrawRect place = menu_draw::to_draw_rect(controls::region_tab(i));
            const bool chosen = region == model.region();
            // Pushed before the caption so that it lies behind it. It reaches 2 units beyond the
            // tab at the left and the top.
            if (chosen)
                list.push(asset_sprite("png/ui/server select/tab_name_frame.png",
                                       {place.x - 2, place.y - 2, place.width + 5, 35}));
            ui::TextDrawCommand tab = browser_text(std::string(localization_key(region)), edo_font,
                                                   14, place, ui::HorizontalTextAlignment::Center);
            if (chosen) tab.color = join_draw::navigation_text;
            list.push(std::move(tab));
        }
    }

    append_server_table(list, model, context);

    // An empty status adds no command.
    if (!context.status_text.empty())
        list.push(browser_text(context.status_text, small_print_font, 11, {76, 470, 200, 30},
                               ui::HorizontalTextAlignment::Left));
    join_draw::append_text_button(list, menu_draw::to_draw_rect(controls::refresh), "REFRESH",
                                  zone_state(context, controls::refresh), 18, true, {});
    // Points into the model, which is const here, so it holds for the rest of the build. Null
    // means nothing is selected, and then the favourite button ignores the pointer and is drawn
    // disabled.
    const ServerBrowserEntry* selected = model.selected();
    join_draw::append_text_button(
        list, menu_draw::to_draw_rect(controls::favourite), "FAVORITE",
        selected ? zone_state(context, controls::favourite) : WidgetVisualState::disabled, 18, true,
        join_match_assets::favourite_star_button);

    // The panel of the chosen server: map name, picture, description and the connect button. The
    // description falls back to the mode's title when the server has none.
    if (selected) {
        // The map name is the server's own text and not a key, so it goes through literal_text,
        // unlike fixed captions such as "CONNECT".
        list.push(browser_text(literal_text(selected->map), edo_font, 18, {542, 132, 192, 25},
                               ui::HorizontalTextAlignment::Center));
        const std::string_view picture = context.map_preview.empty()
                                             ? "png/ui/server select/map_placeholder.png"
                                             : std::string_view(context.map_preview);
        ui::SpriteDrawCommand map = asset_sprite(picture, {542, 162, 192, 192});
        // Pictures from this folder are turned a quarter; others, the placeholder among them, stay
        // upright. The folder name in the path decides, so moving the previews means changing this
        // text.
        if (picture.find("game_loading/map_previews/") != std::string_view::npos)
            map.rotation_degrees = 90;
        list.push(std::move(map));
        // A sentence: wrapped in its box, where squeezed onto one line it
        // would be too small to read.
        ui::TextDrawCommand description = browser_text(
            selected->mode_description.empty() ? selected->mode_title : selected->mode_description,
            small_print_font, 11, {547, 359, 184, 70}, ui::HorizontalTextAlignment::Left);
        description.wrap = ui::TextWrap::Wrap;
        list.push(std::move(description));
        // A selected server that cannot be joined still shows its map and description, but the
        // button is left out instead of drawn disabled.
        if (model.can_connect())
            join_draw::append_text_button(list, menu_draw::to_draw_rect(controls::connect),
                                          "CONNECT", zone_state(context, controls::connect), 26,
                                          false, {});
    } else {
        // FAVORITE is drawn disabled above: its reason, where the chosen
        // server's map would be.
        ui::TextDrawCommand reason = browser_text(
            "Select a server in the list to see its map, connect to it or make it a favourite.",
            small_print_font, 13, {547, 200, 184, 90}, ui::HorizontalTextAlignment::Center);
        reason.wrap = ui::TextWrap::Wrap;
        list.push(std::move(reason));
    }
    return list;
}

}  // namespace quarrion::frontend
