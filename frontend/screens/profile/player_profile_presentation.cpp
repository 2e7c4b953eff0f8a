/*
 * Turns the profile screen's model and a per-frame context into one list of draw commands, without
 * changing the model. build() is the entry point, and the local helpers append sprites, fills or
 * text to the list it passes them. Commands are pushed back to front: background, frame, tabs,
 * scrollbar, rows or a status line, the filter with its open list, then the two bottom buttons, so
 * moving a step changes what covers what. The inventory tab stops after the tab strip. The left
 * edge of the rows, x 162, is repeated as a number in several helpers.
 */
#include "frontend/screens/profile/player_profile_presentation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

namespace assets = player_profile_presentation_assets;
using ControlState = PlayerProfilePresentationContext::ControlState;

constexpr ui::ColorRgba8 profile_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 profile_gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 row_light{57, 53, 44, 255};
constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
constexpr ui::ColorRgba8 profile_black{0, 0, 0, 255};
constexpr ui::ColorRgba8 filter_field{34, 32, 33, 255};
constexpr ui::ColorRgba8 header_red{162, 58, 30, 255};
constexpr ui::ColorRgba8 scroll_track{73, 63, 7, 255};
constexpr ui::ColorRgba8 level_track{86, 100, 21, 255};
constexpr ui::ColorRgba8 level_fill{137, 179, 45, 255};

constexpr auto align_left = ui::HorizontalTextAlignment::Left;
constexpr auto align_centre = ui::HorizontalTextAlignment::Center;
constexpr auto align_right = ui::HorizontalTextAlignment::Right;

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand fill = menu_draw::fill(rect, color);
    fill.nearest_filter = 0;
    list.push(std::move(fill));
}

// Text shrinks to fit its rectangle by default; a caller that wants another fit changes the
// command afterwards, as build() does for the player name.
void profile_text(ui::DrawList& list, std::string text, ui::DrawRect rect, std::string_view font,
                  double size, ui::HorizontalTextAlignment horizontal, bool upper = false,
                  ui::ColorRgba8 color = profile_cream) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.horizontal = horizontal;
    command.transform = upper ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.fit = ui::TextFit::Shrink;
    list.push(std::move(command));
}

void append_red_header(ui::DrawList& list, double y, double w) {
    list.push(menu_draw::filtered_sprite("png/ui/common_elements/header/red_header_left.png",
                                         {162, y, 24, 20}, true));
    solid(list, {186, y, w - 48, 20}, header_red);
    list.push(menu_draw::filtered_sprite("png/ui/common_elements/header/red_header_right.png",
                                         {162 + w - 24, y, 24, 20}, true));
}

// A disabled button has both layers tinted down from 255 to 179. The state still picks the
// picture, so enabled and state are independent. rect is a copy, and the two units added for a
// press move the base and the icon together.
void append_square_button(ui::DrawList& list, ui::DrawRect rect, std::string_view icon,
                          ControlState state, bool enabled) {
    const std::uint8_t g = enabled ? 255 : 179;
    const ui::ColorRgba8 tint{g, g, g, 255};
    std::string_view base = "png/ui/common_elements/buttons/button_square.png";
    if (state == ControlState::pressed) {
        base = "png/ui/common_elements/buttons/button_square_press.png";
        rect.y += 2;
    } else if (state == ControlState::hover) {
        base = "png/ui/common_elements/buttons/button_square_hover.png";
    }
    for (const std::string_view layer : {base, icon}) {
        ui::SpriteDrawCommand sprite = menu_draw::filtered_sprite(layer, rect, true);
        sprite.color = tint;
        list.push(std::move(sprite));
    }
}

// total and visible are counted in rows, and first is the index of the top one. Example for a bar
// at y 185 of height 260 with 20 rows, 13 visible and first 7: the track is 212, the thumb
// floor(13 * 212 / 20) = 137, and its top 185 + 25 + 75 = 285, the lowest it goes.
void append_scrollbar(ui::DrawList& list, ui::DrawRect rect, std::uint64_t total,
                      std::uint64_t visible, std::uint64_t first) {
    const double x = rect.x, y = rect.y, h = rect.height;
    solid(list, rect, profile_black);
    const double track = std::max(h - 48, 0.0);
    solid(list, {x + 1, y + 24, 20, track}, scroll_track);
    const std::uint64_t unseen = visible < total ? total - visible : 0;
    append_square_button(list, {x, y, 22, 22}, assets::arrow_up, ControlState::normal, first != 0);
    append_square_button(list, {x, y + h - 22, 22, 22}, assets::arrow_down, ControlState::normal,
                         visible < total && first < unseen);
    // Below 40 there is no room for the two 20-unit thumb ends, and std::clamp below needs its
    // lower bound of 40 not to exceed the track.
    if (track < 40) return;
    const double thumb = total == 0 ? track
                                    : std::clamp(std::floor(static_cast<double>(visible) * track /
                                                            static_cast<double>(total)),
                                                 40.0, track);
    // first is limited to the number of scroll steps, so an index past the end cannot push the
    // thumb out of the bar. When nothing is unseen the division is skipped.
    const double top = unseen == 0
                           ? y + 25
                           : y + 25 +
                                 (track - thumb) * static_cast<double>(std::min(first, unseen)) /
                                     static_cast<double>(unseen);
    const std::string_view pieces = "png/ui/common_elements/scroll_bar/";
    list.push(menu_draw::filtered_sprite(std::string(pieces) + "scrollbar_top.png",
                                         {x + 1, top, 20, 20}, true));
    if (thumb > 40)
        list.push(menu_draw::filtered_sprite(std::string(pieces) + "scrollbar_mid.png",
                                             {x + 1, top + 20, 20, thumb - 40}, true));
    list.push(menu_draw::filtered_sprite(std::string(pieces) + "scrollbar_bottom.png",
                                         {x + 1, top + thumb - 20, 20, 20}, true));
}

// Three sprites that overlap by one unit, which leaves no gap at the joins: at a width of 240 they
// cover 0 to 38, 37 to 204 and 203 to 241.
void append_profile_button(ui::DrawList& list, ui::DrawRect r, std::string_view label,
                           ControlState state) {
    const std::string_view prefix = state == ControlState::pressed ? "press_"
                                    : state == ControlState::hover ? "hover_"
                                                                   : "";
    const std::string stem = "png/ui/common_elements/buttons/button_large_" + std::string(prefix);
    list.push(menu_draw::sprite(stem + "left.png", {r.x, r.y, 38, r.height}));
    list.push(menu_draw::sprite(stem + "mid.png", {r.x + 37, r.y, r.width - 73, r.height}));
    list.push(menu_draw::sprite(stem + "right.png", {r.x + r.width - 37, r.y, 38, r.height}));
    const double drop = state == ControlState::pressed ? 2 : 0;
    profile_text(list, std::string(label), {r.x + 14, r.y + 4 + drop, r.width - 28, r.height - 8},
                 assets::title_font, 36, align_centre, true, menu_draw::button_label_color);
}

// Each column is half the row, less a margin of a twenty-fourth of that half at both sides. For w
// 444 the margin is 9.25, so the texts start at 171.25 and 393.25.
void append_two_column_text(ui::DrawList& list, double y, double w, std::string left,
                            std::string right, std::string_view font, bool upper) {
    const double half = w / 2, inset = half / 24;
    profile_text(list, std::move(left), {162 + inset, y, half - 2 * inset - 1, 20}, font, 11,
                 align_left, upper);
    profile_text(list, std::move(right), {162 + half + inset, y, half - 2 * inset, 20}, font, 11,
                 align_left, upper);
}

// Draws the rows from the model's scroll position on, 20 units each: a category heading, a label
// with a plain value, or a label with a bar for progress or level.
void append_rows(ui::DrawList& list, const PlayerProfileMenuModel& model,
                 const PlayerProfilePresentationContext& context) {
    const bool summary = model.selected_tab() == PlayerProfileTab::player_stats;
    const std::span<const PlayerProfileRow> rows = model.displayed_rows();
    const std::uint64_t count = rows.size();
    // PLAYER_STATS spends one of the 13 lines on its column heading, which leaves 12 for rows.
    // This has to agree with the model's visible_row_capacity(), or the scroll range and the drawn
    // rows drift apart.
    const std::uint64_t capacity = summary ? 12 : 13;
    // The heading counts as a row here: 12 summary rows just fit, and a 13th makes the list
    // scroll.
    const bool scrolls = summary ? count + 1 > 13 : count > 13;
    // A scrolling list ends at 606 and leaves the bar at 614 free. A full-width one ends at 638
    // and paints over the bar, which build() draws first.
    const double w = scrolls ? 444 : 476;
    if (summary) {
        append_red_header(list, 185, w);
        append_two_column_text(list, 185, w, "CLASS / MODE", "RANK", assets::tab_font, true);
    }
    // Clamped first, so that count - first cannot wrap around when the scroll position lies past
    // the end.
    const std::uint64_t first = std::min(model.first_visible_row(), count);
    const std::uint64_t drawn = std::min(count - first, capacity);
    // The column heading counts as stripe 0, so the first summary row is dark. Adding first below
    // ties a stripe to its row, and the colours move along as the list scrolls.
    const std::uint64_t shift = summary ? 1 : 0;
    for (std::uint64_t k = 0; k < drawn; ++k) {
        const PlayerProfileRow& row = rows[first + k];
        const double y = (summary ? 208.0 : 185.0) + 20.0 * static_cast<double>(k);
        if (row.kind == PlayerProfileRowKind::category) {
            append_red_header(list, y, w);
            profile_text(list, row.label, {162 + w / 48, y, w / 2 - w / 24, 20}, assets::tab_font,
                         11, align_left);
            continue;
        }
        solid(list, {162, y, w, 20}, (shift + first + k) % 2 == 0 ? row_light : row_dark);
        if (!row.progress && !row.level) {
            append_two_column_text(list, y, w, row.label, row.value, assets::row_font, false);
            continue;
        }
        append_two_column_text(list, y, w, row.label, {}, assets::row_font, false);
        const double bx = 162 + w / 2 + 2, bw = w / 2 - 5;
        double fraction = row.progress.value_or(0.0);
        // A level wins over a progress value. With thresholds 1000 and 3000 and a value of 1500
        // the bar is filled to 500 / 2000 = 0.25; equal thresholds give an empty bar in place of a
        // division by zero.
        if (row.level) {
            const double span = row.level->end_threshold - row.level->start_threshold;
            fraction = span == 0 ? 0 : (row.level->value - row.level->start_threshold) / span;
        }
        // std::clamp would let a NaN through, so a fraction that is not finite becomes an empty
        // bar first.
        fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        solid(list, {bx, y + 2, bw, 16}, level_track);
        if (fraction > 0) solid(list, {bx, y + 2, bw * fraction, 16}, level_fill);
        if (row.level) {
            profile_text(list,
                         literal_text(context.level_label + " " + std::to_string(row.level->level)),
                         {bx + (w / 2) / 24, y, 92, 20}, assets::row_font, 11, align_left);
            profile_text(list,
                         player_profile_number_text(row.level->value) + " / " +
                             player_profile_number_text(row.level->end_threshold),
                         {bx + bw - 100, y, 100 - (w / 2) / 24, 20}, assets::row_font, 11,
                         align_right);
        } else if (!row.value.empty()) {
            profile_text(list, row.value, {bx + bw - 100, y, 96, 20}, assets::row_font, 11,
                         align_right);
        }
    }
}

}  // namespace

// The rectangles are the struct's member defaults. The tab positions, the row area and the
// filter's inner parts are written as numbers in the drawing code, so changing a default for one
// of those needs the same change there.
PlayerProfileLayout player_profile_classic_layout() {
    return {};
}

// 12.0 gives 12, 0.5 gives 0.5, and 1234567.5 gives 1.23457e+06, since the general format changes
// to an exponent once six digits cannot hold the whole part.
std::string player_profile_number_text(double value) {
    // Within the 64-bit range a whole figure is an integer; beyond it, and
    // for the curve's end at the largest double, it is written out.
    if (std::isfinite(value) && value == std::floor(value)) {
        // The bound lies just under 2^63, about 9.223e18; casting a double beyond that range to a
        // 64-bit integer is undefined.
        if (std::fabs(value) < 9.2e18) return std::to_string(static_cast<std::int64_t>(value));
        return fixed_notation_text(value, 0);
    }
    char buffer[64];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return written.ec == std::errc{} ? std::string(buffer, written.ptr) : std::string("0");
}

ui::DrawList PlayerProfilePresentation::build(const PlayerProfileMenuModel& model,
                                              const PlayerProfilePresentationContext& context) {
    if (context.width < 1 || context.height < 1 || context.background_alpha > 1000)
        throw std::invalid_argument("invalid player profile presentation context");
    const PlayerProfileLayout layout = player_profile_classic_layout();
    ui::DrawList list;
    list.reserve(150);
    list.push(cover_background_sprite(
        main_menu_assets::background,
        {static_cast<std::uint32_t>(context.width), static_cast<std::uint32_t>(context.height)},
        context.background_alpha));
    const bool inventory = model.selected_tab() == PlayerProfileTab::inventory;
    list.push(menu_draw::sprite("png/ui/common_elements/frames/ui_frame_small.png",
                                inventory ? ui::DrawRect{28, 28, 744, 543} : layout.frame));
    list.push(menu_draw::sprite("png/ui/settings/tab_frames/player_profile_stats_bg.png",
                                inventory ? ui::DrawRect{50, 137, 700, 343} : layout.stats_panel));
    profile_text(list, "PLAYER_PROFILE", layout.title, assets::title_font, 46, align_centre, true);

    const std::span<const PlayerProfileTabDefinition> tabs = player_profile_tab_definitions();
    // Five tabs are spaced 396 / 4 = 99 apart and start at 155, 254, 353, 452 and 551. The spacing
    // divides by the count less one, so there must be at least two tabs.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const double x =
            std::floor(155.0 +
                       static_cast<double>(i) * 396.0 / static_cast<double>(tabs.size() - 1) + 48) -
            48;
        const bool selected = tabs[i].tab == model.selected_tab();
        list.push(menu_draw::sprite(selected
                                        ? "png/ui/settings/tab_frames/generic_tab_active.png"
                                        : "png/ui/settings/tab_frames/generic_tab_inactive.png",
                                    {x, 102, 96, 33}));
        // Inside the tab's border, which a full-width name would cover.
        profile_text(list, std::string(tabs[i].name), {x + 6, 106, 84, 24}, assets::tab_font, 16,
                     align_centre, false, selected ? profile_gold : profile_cream);
    }
    if (inventory) return list;

    const bool summary = model.selected_tab() == PlayerProfileTab::player_stats;
    // The summary heading is counted in to match the 13 visible lines: 20 rows give 21 against 13,
    // eight scroll steps, the same as 20 rows against the 12 that fit.
    const std::uint64_t shown = model.displayed_rows().size();
    append_scrollbar(list, summary ? layout.summary_scrollbar : layout.scrollbar,
                     summary ? shown + 1 : shown, 13, model.first_visible_row());

    const PlayerProfileData* data = model.data();
    switch (model.state()) {
        case PlayerProfileMenuState::loading:
            profile_text(list, "CONNECTING_PLEASE_WAIT", {180, 280, 440, 40}, assets::tab_font, 18,
                         align_centre);
            break;
        case PlayerProfileMenuState::failed:
            profile_text(list,
                         context.load_failed ? literal_text("The profile could not be loaded.")
                                             : std::string("PROFILE_NOT_FOUND"),
                         {180, 280, 440, 40}, assets::tab_font, 18, align_centre);
            break;
        case PlayerProfileMenuState::ready:
            if (!data) break;
            // Nothing may be pushed between this call and the line that alters the fit: that line
            // takes the last command in the list and expects it to be text.
            profile_text(list, literal_text(data->player_name), layout.player_name,
                         assets::title_font, 26, align_left);
            // A long name keeps the title's size and ends in an ellipsis.
            std::get<ui::TextDrawCommand>(list.mutable_commands().back()).fit =
                ui::TextFit::Ellipsis;
            if (summary)
                profile_text(list,
                             literal_text(context.kill_death_label + ": " +
                                          fixed_notation_text(data->kill_death_ratio, 3)),
                             layout.kill_death_ratio, assets::row_font, 11, align_right);
            append_rows(list, model, context);
            break;
    }

    if (model.filter_visible()) {
        const std::span<const std::string_view> filters =
            player_profile_tab_definition(model.selected_tab()).filters;
        const std::uint64_t filter = model.selected_filter();
        // Index 0 is every category and index n is filters[n - 1]; an index past the end also
        // reads ALL instead of reaching outside the span.
        const std::string label =
            filter == 0 || filter > filters.size() ? "ALL" : std::string(filters[filter - 1]);
        solid(list, layout.filter, profile_black);
        solid(list, {424, 147, 168, 22}, filter_field);
        profile_text(list, label, {434, 143, 148, 30}, assets::title_font, 14, align_left, true);
        append_square_button(list, {594, 147, 22, 22}, assets::arrow_down, context.filter_state,
                             true);
        if (model.filter_open()) {
            const std::size_t entries = filters.size() + 1;
            const double height = 20.0 * static_cast<double>(entries);
            solid(list, {420, 174, 200, height}, profile_black);
            for (std::size_t j = 0; j < entries; ++j) {
                const double y = 174 + 20.0 * static_cast<double>(j);
                solid(list, {420, y, 200, 20}, j % 2 == 0 ? row_light : row_dark);
                profile_text(list, j == 0 ? std::string("ALL") : std::string(filters[j - 1]),
                             {434, y, 172, 20}, assets::row_font, 11, align_left);
            }
            // The entries are all visible, so both arrows are dim and a thumb fills the track;
            // with four entries or fewer the track is at most 32 and has no thumb. Pushed last,
            // the bar covers the right end of the stripes.
            append_scrollbar(list, {598, 174, 22, height}, entries, entries, 0);
        }
    }
    append_profile_button(list, layout.back_button, "CANCEL", context.back_state);
    append_profile_button(list, layout.achievements_button, "ACHIEVEMENTS",
                          context.achievements_state);
    return list;
}

}  // namespace quarrion::frontend
