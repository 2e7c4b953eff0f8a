/*
 * Turns the leaderboard model and a context into a draw list, keeping no state of its own.
 * build_list works out one grid through leaderboard_grid_layout and uses it for headers, rows and
 * scrollbars alike, so these line up. The order of the commands matters: backdrop and frame come
 * first, then the table, and the dropdowns last so that an open list lies over the rows. Apart
 * from the backdrop, which is sized from the window, positions come from the fixed layout or the
 * grid. The functions at the end give the leaderboard_draw helpers their public names.
 */
#include "frontend/screens/leaderboard/leaderboard_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend::leaderboard_draw {

namespace {

namespace assets = leaderboard_presentation_assets;

constexpr ui::ColorRgba8 cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 back_label{162, 144, 54, 255};
constexpr ui::ColorRgba8 header_cell{162, 58, 30, 255};
// Picked by position on the screen, not by row index, so the pattern stays put while the rows
// scroll.
constexpr std::array<ui::ColorRgba8, 2> stripes{{{57, 53, 44, 255}, {24, 21, 14, 255}}};
constexpr ui::ColorRgba8 hover_fill{175, 172, 161, 255};
constexpr ui::ColorRgba8 black{0, 0, 0, 255};
constexpr ui::ColorRgba8 scroll_track{73, 63, 7, 255};
constexpr ui::ColorRgba8 dropdown_bar{34, 32, 33, 255};
constexpr ui::ColorRgba8 disabled_tint{86, 86, 86, 255};
constexpr ui::ColorRgba8 back_icon_tint{179, 179, 179, 255};
// Both the width of the name column and the limit to which fitted_name shortens a name.
constexpr double name_width = 143.0;
constexpr double row_height = 25.0;

// Header widths for text size 11, used when the context cannot measure text. The array size is
// written out, so a new key needs it raised too; a key that is not listed gets an estimate in
// fallback_width.
constexpr std::array<std::pair<std::string_view, double>, 32> header_widths{{
    {"LEADERBOARD_RANK", 24},
    {"LEADERBOARD_NAME", 26},
    {"LEADERBOARD_TOTAL", 29},
    {"LEADERBOARD_KILLS", 26},
    {"LEADERBOARD_DEATHS", 34},
    {"LEADERBOARD_KDR", 17},
    {"LEADERBOARD_WINS", 22},
    {"LEADERBOARD_LOSSES", 34},
    {"LEADERBOARD_HEADSHOT", 47},
    {"LEADERBOARD_MELEE", 31},
    {"LEADERBOARD_ASSIST", 29},
    {"LEADERBOARD_RETRIBUTION", 58},
    {"LEADERBOARD_DEFENCE", 42},
    {"LEADERBOARD_SURVIVAL", 43},
    {"LEADERBOARD_DESTROY", 39},
    {"LEADERBOARD_REPAIR", 31},
    {"LEADERBOARD_ASSAULT", 39},
    {"LEADERBOARD_DEFEND", 36},
    {"LEADERBOARD_ESCORT", 34},
    {"LEADERBOARD_OCCUPY", 36},
    {"LEADERBOARD_CLAIM", 28},
    {"LEADERBOARD_CONTROL", 43},
    {"LEADERBOARD_CONTEST", 41},
    {"LEADERBOARD_BOMB", 26},
    {"LEADERBOARD_CARRY", 27},
    {"LEADERBOARD_CAPTURE", 40},
    {"LEADERBOARD_UNCOVER", 43},
    {"LEADERBOARD_STEAL", 28},
    {"LEADERBOARD_LASTMANSTANDING", 94},
    {"LEADERBOARD_KILLSURVIVOR", 67},
    {"LEADERBOARD_KILLSASLASTMAN", 88},
    {"LEADERBOARD_FIRST", 23},
}};

// A measured width that is negative, infinite or NaN is dropped in favour of the table, since it
// would spread into the column widths in grid_pass. 11 is the size build_list draws the headers
// with.
double header_width(std::string_view key, const LeaderboardPresentationContext& context) {
    if (context.header_text_width) {
        const double measured = context.header_text_width(key, 11);
        if (std::isfinite(measured) && measured >= 0) return measured;
    }
    return fallback_header_width(key);
}

ui::SpriteDrawCommand nearest(std::string_view asset, ui::DrawRect rect) {
    return menu_draw::filtered_sprite(asset, rect, true);
}

ui::TextDrawCommand text(std::string words, std::string_view font, double size, ui::DrawRect rect) {
    ui::TextDrawCommand command = menu_draw::text(std::move(words), font, size, rect, cream);
    command.line_spacing = 1;
    command.fit = ui::TextFit::ScaleToWidth;
    return command;
}

// One computation of the grid, with or without the vertical scrollbar;
// headers holds each column's header width.
LeaderboardGridLayout grid_pass(const LeaderboardDefinition& definition,
                                const std::vector<double>& headers, bool vertical,
                                std::uint64_t wanted_first_stat) {
    LeaderboardGridLayout layout;
    layout.width = vertical ? 688 : 720;
    layout.has_vertical_scrollbar = vertical;
    const std::size_t stats = definition.stat_columns();
    const double rank_width = std::max(headers[0] + 25, 50.0);
    const double area = std::max(layout.width - rank_width - name_width, 0.0);
    std::vector<double> widths(stats);
    double sum = 0, widest = 0;
    for (std::size_t k = 0; k < stats; ++k) {
        // The 25 covers the 21 units that the header text leaves free in its cell, 10 on the left
        // and 11 on the right for the sort marker, plus 4 spare.
        widths[k] = headers[k + 2] + 25;
        sum += widths[k];
        widest = std::max(widest, widths[k]);
    }
    std::size_t visible = 0;
    // Everything fits: the spare width is shared out in whole units. With the table's widths and
    // no vertical scrollbar, the general board's six stat columns need 312 of 527 units, so each
    // grows by floor(215 / 6) = 35.
    if (stats > 0 && area - sum >= 0) {
        visible = stats;
        const double grow = std::floor((area - sum) / static_cast<double>(stats));
        for (double& width : widths)
            width += grow;
    } else if (stats > 0) {
        // Too wide: equal columns, as many as fit at the widest one's width. Seven columns of 100
        // in 527 units give 5 visible ones, each 105 wide, and the last takes the remaining 107.
        visible = widest > 1 ? static_cast<std::size_t>(std::floor(area / widest)) : stats;
        // At least one column stays visible even if it is wider than the area; this also keeps the
        // division below from having a zero divisor.
        visible = std::clamp<std::size_t>(visible, 1, stats);
        std::fill(widths.begin(), widths.end(), std::floor(area / static_cast<double>(visible)));
    }
    layout.visible_stat_columns = visible;
    layout.has_horizontal_scrollbar = visible < stats;
    // The horizontal scrollbar costs one row, which is also why the vertical one below is 25
    // shorter.
    layout.visible_rows = layout.has_horizontal_scrollbar ? 11 : 12;
    const double vertical_height = layout.has_horizontal_scrollbar ? 305 : 330;
    layout.vertical_scrollbar = {738, 145, 22, vertical ? vertical_height : 0};
    layout.horizontal_scrollbar = {layout.x + rank_width + name_width, 484, area, 22};
    // The first number is the column's index in the definition, not its place on the screen; the
    // headers, the sort marker and append_body look their data up by it.
    layout.columns.push_back({0, {layout.x, layout.y, rank_width, row_height}});
    layout.columns.push_back({1, {layout.x + rank_width, layout.y, name_width, row_height}});
    // The visible stat columns follow; the last one reaches the table's right
    // edge (which also hands it what the growth's rounding left over).
    const std::uint64_t first =
        visible == 0 ? 0 : std::min<std::uint64_t>(wanted_first_stat, stats - visible);
    double x = layout.x + rank_width + name_width;
    for (std::size_t j = 0; j < visible; ++j) {
        const std::size_t k = static_cast<std::size_t>(first) + j;
        const double w = j + 1 == visible ? layout.x + layout.width - x : widths[k];
        layout.columns.push_back({2 + k, {x, layout.y, w, row_height}});
        x += w;
    }
    return layout;
}

// A loading board shows only the waiting text and a failed one draws nothing here; rows appear in
// the ready state alone.
void append_body(ui::DrawList& list, const LeaderboardMenuModel& model,
                 const LeaderboardGridLayout& grid, const LeaderboardPresentationContext& context) {
    if (model.state() == LeaderboardLoadState::loading) {
        ui::TextDrawCommand waiting =
            text("CONNECTING_PLEASE_WAIT", menu_draw::edo_font, 18, {30, 300, 740, 0});
        waiting.horizontal = ui::HorizontalTextAlignment::Center;
        waiting.vertical = ui::VerticalTextAlignment::Baseline;
        waiting.fit = ui::TextFit::None;
        list.push(std::move(waiting));
        return;
    }
    if (model.state() != LeaderboardLoadState::ready) return;
    const std::span<const LeaderboardRow> rows = model.rows();
    // Capped so that rows.size() - first cannot wrap; a scroll position past the end draws no
    // rows.
    const std::size_t first = std::min<std::uint64_t>(model.first_visible_row(), rows.size());
    const std::size_t count = std::min(grid.visible_rows, rows.size() - first);
    const std::optional<std::size_t> hovered = model.hovered_row();
    const std::optional<std::size_t> selected = model.selected_row();
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t index = first + j;
        const LeaderboardRow& row = rows[index];
        const double top = grid.y + row_height * static_cast<double>(j + 1);
        for (std::size_t c = 0; c < grid.columns.size(); ++c) {
            const ui::DrawRect cell = grid.columns[c].rect;
            const bool last = c + 1 == grid.columns.size();
            solid(list, {cell.x, top, last ? cell.width : cell.width - 1, row_height},
                  stripes[j % 2]);
        }
        const ui::DrawRect whole{grid.x, top, grid.width, row_height};
        // The hover colour goes over the stripes and their gaps, the selection over the hover, and
        // the texts come last so that neither hides them.
        if (hovered == index) solid(list, whole, hover_fill);
        if (selected == index) append_selection(list, whole);
        for (const LeaderboardVisibleColumn& column : grid.columns) {
            std::string words;
            if (column.index == 0)
                words = std::to_string(row.rank);
            else if (column.index == 1)
                words = literal_text(retail_fitted_player_name(row.name, context));
            else if (column.index - 2 < row.values.size())
                words = row.values[column.index - 2];
            // The same insets as in the header, so a value starts right under its title.
            list.push(
                text(std::move(words), menu_draw::small_print_font, 11,
                     {column.rect.x + 10, top, std::max(column.rect.width - 21, 0.0), row_height}));
        }
    }
}

// A scrollbar's thumb position along its track: 0 at the start, 1 at the end.
double thumb_fraction(std::uint64_t first, std::uint64_t scrollable) {
    // Without this a bar with nothing to scroll would divide 0 by 0. Otherwise 3 of 12 steps gives
    // 0.25, and a position beyond the end counts as the end.
    if (scrollable == 0) return 0.0;
    return static_cast<double>(std::min(first, scrollable)) / static_cast<double>(scrollable);
}

void append_horizontal_scrollbar(ui::DrawList& list, const LeaderboardMenuModel& model,
                                 const LeaderboardGridLayout& grid, std::size_t stats) {
    const ui::DrawRect r = grid.horizontal_scrollbar;
    const std::uint64_t first = model.first_visible_stat_column();
    const std::size_t visible = grid.visible_stat_columns;
    // Cannot wrap: build_list calls this only when fewer stat columns are visible than exist.
    const std::uint64_t more = stats - visible;
    solid(list, r, black);
    solid(list, {r.x + 24, r.y + 1, r.width - 48, 20}, scroll_track);
    append_square_button(list, {r.x, r.y, 22, 22}, assets::arrow_left, first != 0);
    append_square_button(list, {r.x + r.width - 22, r.y, 22, 22}, assets::arrow_right,
                         first < more);
    const double track = r.width - 48;
    // The thumb takes the visible share of the track but at least 7 units. With a track of 479 and
    // 5 of 7 columns visible it is 342 long and has 137 left to move in, so one step of the two is
    // 68.5.
    const double thumb = std::max(
        7.0, std::floor(static_cast<double>(visible) * track / static_cast<double>(stats)));
    const double p = r.x + 23 + std::max(track - thumb, 0.0) * thumb_fraction(first, more);
    list.push(nearest(assets::thumb_left, {p, r.y + 1, 3.75, 20}));
    list.push(nearest(assets::thumb_hmid, {p + 3.75, r.y + 1, std::max(thumb - 7.5, 0.0), 20}));
    list.push(nearest(assets::thumb_right, {p + thumb - 3.75, r.y + 1, 3.75, 20}));
}

void append_vertical_scrollbar(ui::DrawList& list, const LeaderboardMenuModel& model,
                               const LeaderboardGridLayout& grid) {
    const ui::DrawRect r = grid.vertical_scrollbar;
    const std::uint64_t first = model.first_visible_row();
    const std::uint64_t rows = model.rows().size();
    const std::uint64_t visible = grid.visible_rows;
    const std::uint64_t more = rows > visible ? rows - visible : 0;
    solid(list, r, black);
    solid(list, {r.x + 1, r.y + 24, 20, r.height - 48}, scroll_track);
    append_square_button(list, {r.x, r.y, 22, 22}, assets::arrow_up, first != 0);
    append_square_button(list, {r.x, r.y + r.height - 22, 22, 22}, assets::arrow_down,
                         rows >= visible && first < rows - visible);
    const double track = r.height - 48;
    // With 100 rows, 12 visible and a track of 282, the thumb is floor(33.84) = 33 long.
    const double thumb =
        std::max(7.0, std::floor(static_cast<double>(visible) * track / static_cast<double>(rows)));
    // At first row 44, half of the 88 possible steps, that thumb has covered half of its 249 units
    // of travel, 124.5.
    const double q =
        r.y + 24 +
        std::max(track - thumb, 0.0) * (rows != visible ? thumb_fraction(first, more) : 0.0);
    list.push(nearest(assets::thumb_top, {r.x + 1, q, 20, 3.75}));
    if (thumb > 7.5) list.push(nearest(assets::thumb_mid, {r.x + 1, q + 3.75, 20, thumb - 7.5}));
    list.push(nearest(assets::thumb_bottom, {r.x + 1, q + thumb - 3.75, 20, 3.75}));
}

// A dropdown's open list under its box: one striped row per choice.
template <typename Label>
void append_dropdown_list(ui::DrawList& list, ui::DrawRect box, std::size_t count,
                          std::size_t selected, const Label& label) {
    const double top = box.y + box.height + 1;
    solid(list, {box.x, top, box.width, 20.0 * static_cast<double>(count)}, black);
    for (std::size_t i = 0; i < count; ++i) {
        const ui::DrawRect row{box.x, top + 20.0 * static_cast<double>(i), box.width, 20};
        solid(list, row, stripes[i % 2]);
        if (i == selected) append_selection(list, row);
        list.push(text(std::string(label(i)), menu_draw::small_print_font, 11,
                       {box.x + 14, row.y, box.width - 28, 20}));
    }
}

// Indexed by the value of LeaderboardScope, so the order has to follow that enum.
constexpr std::array<std::string_view, 3> scope_labels{"GLOBAL", "LOCAL", "FRIENDS"};

}  // namespace

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    list.push(menu_draw::fill(rect, color));
}

// The glow is 5% wider and 30% taller than the row and is moved by half of each to stay centred: a
// 720 by 25 row gets a glow of 756 by 32.5, shifted 18 left and 3.75 up.
void append_selection(ui::DrawList& list, ui::DrawRect rect) {
    list.push(nearest(assets::highlight_line, rect));
    list.push(
        nearest(assets::highlight_glow, {rect.x - 0.025 * rect.width, rect.y - 0.15 * rect.height,
                                         1.05 * rect.width, 1.3 * rect.height}));
}

// enabled changes only the tint of the button and its icon; the model itself decides what a
// command does.
void append_square_button(ui::DrawList& list, ui::DrawRect rect, std::string_view icon,
                          bool enabled) {
    for (const std::string_view asset : {assets::square_button, icon}) {
        ui::SpriteDrawCommand sprite = nearest(asset, rect);
        if (!enabled) sprite.color = disabled_tint;
        list.push(std::move(sprite));
    }
}

void append_dropdown(ui::DrawList& list, ui::DrawRect rect, std::string_view label, bool enabled) {
    solid(list, rect, black);
    solid(list, {rect.x + 4, rect.y + 4, rect.width - 22, 12}, dropdown_bar);
    append_square_button(list, {rect.x + rect.width - 16, rect.y + 4, 12, 12}, assets::arrow_down,
                         enabled);
    ui::TextDrawCommand words = text(std::string(label), menu_draw::harrow_font, 14,
                                     {rect.x + 14, rect.y, rect.width - 42, 20});
    words.transform = ui::TextTransform::Uppercase;
    list.push(std::move(words));
}

double fallback_width(std::string_view key) {
    for (const auto& [name, width] : header_widths)
        if (name == key) return width;
    // A key missing from the table is estimated at 5.5 units per byte, so ten ASCII characters
    // give 55.
    return 5.5 * static_cast<double>(key.size());
}

// Whether a vertical scrollbar is needed depends on how many rows fit, which is 11 or 12 depending
// on the horizontal one, which in turn depends on the width. Over 12 rows it is certain from the
// start. With exactly 12, the first pass may find a horizontal scrollbar and only 11 places, so a
// second pass repeats the work in the narrower table. A third is not needed: less width cannot
// make the horizontal scrollbar go away.
LeaderboardGridLayout grid_layout(const LeaderboardMenuModel& model,
                                  const LeaderboardPresentationContext& context) {
    const LeaderboardDefinition& definition = leaderboard_definition(model.selected_type());
    // Each header is measured once for both passes.
    std::vector<double> headers;
    headers.reserve(definition.columns.size());
    for (const std::string_view key : definition.columns)
        headers.push_back(header_width(key, context));
    const std::size_t rows = model.rows().size();
    const std::uint64_t first = model.first_visible_stat_column();
    LeaderboardGridLayout layout = grid_pass(definition, headers, rows > 12, first);
    if (layout.has_horizontal_scrollbar && !layout.has_vertical_scrollbar &&
        rows > layout.visible_rows)
        layout = grid_pass(definition, headers, true, first);
    return layout;
}

std::string fitted_name(std::string_view name, const LeaderboardPresentationContext& context) {
    const auto fits = [&](std::string_view candidate) {
        const double width = context.name_text_width(candidate, 11);
        return std::isfinite(width) && width <= name_width;
    };
    // This test has to come before any call of fits, which uses the callback unchecked.
    if (!context.name_text_width) return std::string(name);
    const double whole = context.name_text_width(name, 11);
    // A width that is not finite counts as unknown and keeps the name whole, while fits treats it
    // as too wide for a shortened candidate.
    if (!std::isfinite(whole) || whole <= name_width) return std::string(name);
    std::string_view kept = name;
    // Drops one UTF-8 character per round and measures again with the dots. Bytes of the form
    // 10xxxxxx continue a character, so the cut moves back to its first byte: "Zoë" loses both
    // bytes of the last letter and becomes "Zo...".
    while (!kept.empty()) {
        std::size_t end = kept.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            --end;
        kept = kept.substr(0, end);
        std::string candidate = std::string(kept) + "...";
        if (fits(candidate)) return candidate;
    }
    // Reached when no candidate fits, not even the dots alone.
    return "...";
}

ui::DrawList build_list(const LeaderboardMenuModel& model,
                        const LeaderboardPresentationContext& context) {
    if (context.width < 1 || context.height < 1 || context.opacity > 1000)
        throw std::invalid_argument("invalid leaderboard presentation context");
    const LeaderboardClassicLayout classic = leaderboard_classic_layout();
    const LeaderboardGridLayout grid = leaderboard_grid_layout(model, context);
    const LeaderboardDefinition& definition = leaderboard_definition(model.selected_type());
    ui::DrawList list;
    list.reserve(grid.visible_rows * grid.columns.size() + 24);

    list.push(cover_background_sprite(
        assets::backdrop,
        {static_cast<std::uint32_t>(context.width), static_cast<std::uint32_t>(context.height)},
        context.opacity));
    list.push(menu_draw::filtered_sprite(assets::frame, classic.panel, false));
    ui::TextDrawCommand title = text("LEADERBOARD", menu_draw::harrow_font, 46, classic.title);
    title.horizontal = ui::HorizontalTextAlignment::Center;
    title.transform = ui::TextTransform::Uppercase;
    list.push(std::move(title));
    // The cells pushed next cover most of these end pieces; 2 units stay visible on the left and 1
    // on the right.
    list.push(nearest(assets::header_left, {grid.x - 2, grid.y, 25, 25}));
    list.push(nearest(assets::header_right, {grid.x + grid.width - 24, grid.y, 25, 25}));

    for (std::size_t c = 0; c < grid.columns.size(); ++c) {
        const LeaderboardVisibleColumn& column = grid.columns[c];
        const ui::DrawRect cell = column.rect;
        const bool last = c + 1 == grid.columns.size();
        solid(list, {cell.x, cell.y, last ? cell.width : cell.width - 1, cell.height}, header_cell);
        // column.index leads to the right key even when the stat columns are scrolled: with a
        // first stat column of 2, the third cell shows definition column 4.
        list.push(text(std::string(definition.columns[column.index]), menu_draw::edo_font, 11,
                       {cell.x + 10, cell.y, std::max(cell.width - 21, 0.0), cell.height}));
        std::string_view indicator = assets::filter_down_white;
        if (model.sorted_column() == column.index) {
            if (model.sort_direction() == LeaderboardSortDirection::ascending)
                indicator = assets::filter_up;
            else if (model.sort_direction() == LeaderboardSortDirection::descending)
                indicator = assets::filter_down;
        }
        // Starts where the header text's box ends, 11 units before the cell's edge, and leaves 3
        // units free after it.
        list.push(nearest(indicator, {cell.x + cell.width - 11, cell.y + 9, 8, 7}));
    }

    append_body(list, model, grid, context);
    const std::size_t stats = definition.stat_columns();
    if (grid.has_horizontal_scrollbar && stats > 0)
        append_horizontal_scrollbar(list, model, grid, stats);
    // An empty board is skipped because the thumb's length divides by the number of rows.
    if (grid.has_vertical_scrollbar && !model.rows().empty())
        append_vertical_scrollbar(list, model, grid);

    const ui::DrawRect back = classic.back_button;
    ui::SpriteDrawCommand icon = nearest(assets::back_icon, {back.x - 9.5, back.y + 3, 24, 24});
    icon.color = back_icon_tint;
    list.push(std::move(icon));
    // Built with menu_draw::text directly because the helper text above sets the cream colour; the
    // line spacing and fit it would set follow by hand.
    ui::TextDrawCommand back_text =
        menu_draw::text("BACK", menu_draw::harrow_font, 24,
                        {back.x + 29, back.y, back.width - 29, back.height}, back_label);
    back_text.line_spacing = 1;
    back_text.fit = ui::TextFit::ScaleToWidth;
    back_text.transform = ui::TextTransform::Uppercase;
    list.push(std::move(back_text));

    const bool enabled = model.selectors_enabled();
    append_dropdown(list, classic.type_dropdown, definition.title_key, enabled);
    if (model.open_dropdown() == LeaderboardDropdown::type)
        append_dropdown_list(list, classic.type_dropdown, leaderboard_type_count,
                             static_cast<std::size_t>(model.selected_type()),
                             [](std::size_t i) { return leaderboard_definitions()[i].title_key; });
    const auto scope = static_cast<std::size_t>(model.selected_scope());
    append_dropdown(list, classic.scope_dropdown, scope < 3 ? scope_labels[scope] : "GLOBAL",
                    enabled);
    if (model.open_dropdown() == LeaderboardDropdown::scope)
        append_dropdown_list(list, classic.scope_dropdown, leaderboard_scope_count, scope,
                             [](std::size_t i) { return scope_labels[i]; });
    return list;
}

}  // namespace quarrion::frontend::leaderboard_draw

namespace quarrion::frontend {

// The same for each board and window: the braces give the struct's default member values.
LeaderboardClassicLayout leaderboard_classic_layout() {
    return {};
}

double fallback_header_width(std::string_view key) {
    return leaderboard_draw::fallback_width(key);
}

LeaderboardGridLayout leaderboard_grid_layout(const LeaderboardMenuModel& model,
                                              const LeaderboardPresentationContext& context) {
    return leaderboard_draw::grid_layout(model, context);
}

std::string retail_fitted_player_name(std::string_view name,
                                      const LeaderboardPresentationContext& context) {
    return leaderboard_draw::fitted_name(name, context);
}

// Throws std::invalid_argument for a width or height below 1 or an opacity above 1000.
ui::DrawList LeaderboardPresentation::build(const LeaderboardMenuModel& model,
                                            const LeaderboardPresentationContext& context) const {
    return leaderboard_draw::build_list(model, context);
}

}  // namespace quarrion::frontend
