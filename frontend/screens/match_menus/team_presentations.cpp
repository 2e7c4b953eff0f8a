/*
 * Draws the team lists shared by the change team screen, the scoreboard and the kick vote menu,
 * along with the first two screens themselves. Each screen pushes its frame and title, then calls
 * the list drawing with its own vertical offset and height, and adds its buttons or result line
 * afterwards. The list drawing sorts the players into columns and lays out each column from those
 * two numbers, so the screens share one row layout. Nothing is kept between frames.
 */
#include "frontend/screens/match_menus/team_presentations.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frontend/localization/english_text.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/match_result_message.h"
#include "frontend/screens/match_menus/team_state.h"
#include "frontend/screens/menus/menu_draw.h"
#include "world/gameplay/class_catalog.h"

namespace quarrion::frontend {
namespace {

using menu_draw::black;
using menu_draw::button_label_color;
using menu_draw::menu_color;
using menu_draw::sprite;

constexpr std::string_view list_font = menu_draw::small_print_font;
constexpr std::string_view bold_font = "fonts/Tuffy_Bold.ttf";

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The fixed layout and interface colour of one column. The digit picks the emblem files and runs
// against the column order: the first column uses '2' and the second '1'.
struct Side {
    double x0;
    double emblem_x;
    char digit;
    Rgb interface;
};

constexpr std::array<Side, 2> sides = {Side{77, 119, '2', {44, 117, 179}},
                                       Side{412, 637, '1', {137, 179, 44}}};
constexpr Rgb spectator_rgb{194, 194, 194};

ui::ColorRgba8 truncated(Rgb c) {
    const auto channel = [](double v) {
        // Drops the fraction and does not round, so 38.8 becomes 38. The clamp comes before the
        // cast because a value outside the byte range could not be converted properly.
        return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
    };
    return {channel(c.r), channel(c.g), channel(c.b), 255};
}

Rgb scaled_rgb(Rgb c, double factor, double add = 0.0) {
    return {c.r * factor + add, c.g * factor + add, c.b * factor + add};
}

Rgb to_rgb(const std::array<std::uint8_t, 3>& c) {
    return {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
}

// Any marker that is neither the spectators' nor the second team's takes the first team's colour.
Rgb marker_rgb(std::uint8_t marker) {
    if (marker == spectator_team_id) return spectator_rgb;
    return marker == second_team_id ? sides[1].interface : sides[0].interface;
}

ui::TextDrawCommand styled(std::string text, std::string_view font, double size, ui::DrawRect rect,
                           ui::ColorRgba8 color, bool centre, bool upper) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.horizontal =
        centre ? ui::HorizontalTextAlignment::Center : ui::HorizontalTextAlignment::Left;
    // The text stands on the rectangle's y, which is why the callers can pass a height of 0.
    command.vertical = ui::VerticalTextAlignment::Baseline;
    command.transform = upper ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.fit = ui::TextFit::ScaleToWidth;
    return command;
}

// List style: left, on the baseline, as written, size 11.
ui::TextDrawCommand list_text(std::string text, std::string_view font, double x, double y,
                              double width, ui::ColorRgba8 color) {
    return styled(std::move(text), font, 11, {x, y, width, 0}, color, false, false);
}

// Header style: centred on the baseline, upper-cased.
ui::TextDrawCommand header_text(std::string text, double size, ui::DrawRect rect,
                                ui::ColorRgba8 color) {
    return styled(std::move(text), menu_draw::harrow_font, size, rect, color, true, true);
}

// Title style: centred on the line, upper-cased.
ui::TextDrawCommand title_text(std::string text, double size, ui::DrawRect rect,
                               ui::ColorRgba8 color) {
    ui::TextDrawCommand command = header_text(std::move(text), size, rect, color);
    command.vertical = ui::VerticalTextAlignment::LineCenter;
    return command;
}

// Draws one column: emblem, team name and score, headings, then all sixteen rows, with or without
// a player. A row's text colour is chosen in the order dead, highlighted, team row, extra row, so
// a dead player stays red even when highlighted.
void append_side(ui::DrawList& list, const ChangeTeamServerState& state,
                 const RosterColumns& columns, std::size_t column, double y0, double rh) {
    const Side& side = sides[column];
    const Side& other = sides[1 - column];
    const ui::ColorRgba8 interface = truncated(side.interface);
    const bool first = column == 0;
    const std::string digit(1, side.digit);
    const ui::DrawRect emblem{side.emblem_x, y0 + 89.0, 46, 44};
    list.push(sprite("png/ui/icons/deuce_head_" + digit + ".png", emblem));
    // The second sprite has the same rectangle as the first and carries the team's interface
    // colour, so only this layer is tinted.
    ui::SpriteDrawCommand colour =
        sprite("png/ui/icons/deuce_head_colour_" + digit + ".png", emblem);
    colour.color = interface;
    list.push(std::move(colour));

    const bool shows_score = first ? state.team1_shows_score : state.team2_shows_score;
    const bool shows_limit = first ? state.team1_shows_limit : state.team2_shows_limit;
    // The score takes its room from the side facing the middle. In the second column it covers 415
    // to 465 and the name moves from 442 to 467; in the first the name keeps its start at 177 and
    // only gets narrower, ending at 332 before the score at 335.
    const double name_x = shows_score ? (first ? 177.0 : 467.0) : (first ? 177.0 : 442.0);
    const double name_width = shows_score ? 155.0 : 180.0;
    list.push(header_text(literal_text(first ? state.team1_name : state.team2_name), 32,
                          {name_x, y0 + 131.0, name_width, 0}, interface));
    if (shows_score) {
        std::string score = std::to_string(first ? state.team1_score : state.team2_score);
        // The limit is appended to the score, as in "3/10", so it does not appear when the score
        // itself is hidden.
        if (shows_limit) score += "/" + std::to_string(state.score_limit);
        list.push(header_text(std::move(score), 32, {first ? 335.0 : 415.0, y0 + 131.0, 50, 0},
                              interface));
    }
    const double x0 = side.x0;
    list.push(list_text("Name", list_font, x0 + 56.95, y0 + 153.0, 135.85, black));
    list.push(list_text("Score", list_font, x0 + 197.8, y0 + 153.0, 65, black));
    list.push(list_text("Ping", list_font, x0 + 276.05, y0 + 153.0, 47, black));

    const std::uint8_t own_team = first ? first_team_id : second_team_id;
    for (std::size_t r = 0; r < RosterColumns::rows; ++r) {
        // Rows are placed by multiplication, so fractional heights do not add up errors. With y0 =
        // 26 and rh = 16.4375, row 3 has its top at 26 + 166 + 49.3125 = 241.3125. The text
        // baseline is 12 below the top whatever the row height.
        const double top = y0 + 166.0 + static_cast<double>(r) * rh;
        const double baseline = y0 + 178.0 + static_cast<double>(r) * rh;
        // Added to each colour channel to make the alternating stripes, lighter on even rows.
        const double k = r % 2 == 0 ? 28.0 : 8.0;
        const std::optional<RosterExtraEntry> entry = columns.row(column, r);
        // Rows up to the team's size hold its own players. Later ones may hold extra entries,
        // whose marker says where they belong, or nothing, and then the column's own team is used.
        const bool team_row = r < columns.team(column).size();
        const TeamRosterPlayer* p = entry ? &columns.player(*entry) : nullptr;
        const std::uint8_t marker = team_row ? own_team : entry ? entry->marker : own_team;

        // A fifth of the interface colour plus the stripe. For the first column's {44, 117, 179}
        // an even row gives {36.8, 51.4, 63.8}, cut to {36, 51, 63}.
        Rgb background = scaled_rgb(side.interface, 0.2);
        // A living, unhighlighted extra player gets a background in the colour of the marker; dead
        // or highlighted ones keep the column's own. 38.8 is a fifth of the spectators' 194.
        if (entry && !team_row && !p->dead && !p->highlighted) {
            background = marker == spectator_team_id ? Rgb{38.8, 38.8, 38.8}
                                                     : scaled_rgb(marker_rgb(marker), 0.2);
        }
        list.push(menu_draw::fill({x0, top, 313, rh}, truncated(scaled_rgb(background, 1.0, k))));
        // The background has been pushed already, so empty rows still show their stripe.
        if (p == nullptr) continue;

        // These are the colours sent with the match state, not the fixed interface colours used
        // for the emblem, the header and the row backgrounds.
        const Rgb team_rgb = marker == second_team_id  ? to_rgb(state.team2_color)
                             : marker == first_team_id ? to_rgb(state.team1_color)
                                                       : spectator_rgb;
        // Mixes in 40 percent white, as 102 is 0.4 of 255: a channel of 0 becomes 102, 100 becomes
        // 162 and 255 stays 255. Dark team colours thus stay readable on the dark rows. The crown
        // and class icons use it too.
        const ui::ColorRgba8 lightened = truncated(scaled_rgb(team_rgb, 0.6, 102.0));
        // Every living team row shows its lightened server team colour.
        const ui::ColorRgba8 text_color = p->dead          ? ui::ColorRgba8{255, 0, 0, 255}
                                          : p->highlighted ? ui::ColorRgba8{255, 194, 81, 255}
                                          : team_row       ? lightened
                                                           : truncated(marker_rgb(marker));
        // Vertical offsets of the relation and leader icons from the row's top. They centre both
        // at 7.5 (2.38 + 5.12 and 3.02 + 4.48), level with the class icon. The death and crown
        // icons are centred at 8.5, so those branches move both offsets down by 1.
        double o1 = 2.38;
        double o2 = 3.02;
        // Null for a class id the catalogue does not know; the row is then drawn without a class
        // icon.
        const world::ClassDefinition* definition = world::find_class_definition(p->class_id);
        if (p->dead) {
            // The death, crown and class icons differ in size but share the centre x0 + 20.5, for
            // example 10.26 + 10.24 here. A new size needs a new offset to stay in line.
            ui::SpriteDrawCommand icon =
                sprite("png/ui/score_icon_death.png", {x0 + 10.26, top - 1.74, 20.48, 20.48});
            icon.color = {255, 0, 0, 255};
            list.push(std::move(icon));
            o1 = 3.38;
            o2 = 4.02;
        } else if (p->crowned) {
            ui::SpriteDrawCommand icon =
                sprite("png/ui/score_icon_crown.png", {x0 + 11.54, top + 0.82, 17.92, 15.36});
            icon.color = lightened;
            list.push(std::move(icon));
            o1 = 3.38;
            o2 = 4.02;
        } else if (definition != nullptr && (marker == first_team_id || marker == second_team_id)) {
            const std::string_view path = definition->card_icons[marker == second_team_id ? 1 : 0];
            if (!path.empty()) {
                ui::SpriteDrawCommand icon =
                    sprite(path, {x0 + 12.404, top - 0.596, 16.192, 16.192});
                icon.color = lightened;
                list.push(std::move(icon));
            }
        }
        const ui::DrawRect relation{x0 + 36.18, top + o1, 10.24, 10.24};
        if (p->dominating) {
            list.push(sprite("png/ui/in_game_menus/select_class/domination.png", relation));
        } else if (p->dominated) {
            ui::SpriteDrawCommand icon =
                sprite("png/ui/in_game_menus/select_class/dominated.png", relation);
            // Tinted in the colour of the opposite column. Dominating is tested first and wins if
            // both flags are set.
            icon.color = truncated(other.interface);
            list.push(std::move(icon));
        }
        double name_start = x0 + 56.95;
        if (p->leader) {
            // The leader icon is centred on x0 + 56.95, where the name would otherwise start, so
            // the name moves right to make room.
            list.push(sprite("png/ui/icons/leader_icon.png", {x0 + 52.47, top + o2, 8.96, 8.96}));
            name_start = x0 + 66.91;
        }
        const std::string_view font =
            p->name_style >= 6 && p->name_style <= 8 ? bold_font : list_font;
        // The name ends 5 before the score column. That leaves 135.85 normally and 125.89 beside a
        // leader icon, and longer names are scaled down to fit.
        list.push(list_text(literal_text(p->name), font, name_start, baseline,
                            x0 + 197.8 - name_start - 5.0, text_color));
        list.push(list_text(std::to_string(p->score), font, x0 + 197.8, baseline, 50, text_color));
        list.push(list_text(std::to_string(p->ping), font, x0 + 276.05, baseline, 45, text_color));
    }
}

void append_choice_button(ui::DrawList& list, const ChangeTeamMenuModel& model,
                          ChangeTeamAction choice, std::string label, double size) {
    // The button's place depends on whether the player is still joining, so the same flag must be
    // used here as for the pointer handling.
    const ui::DrawRect r =
        menu_draw::to_draw_rect(ChangeTeamMenuModel::bounds(choice, model.state.joining));
    // Pressed takes precedence over hovered, since both can name the same choice.
    const std::string_view prefix = model.pressed == choice   ? "press_"
                                    : model.hovered == choice ? "hover_"
                                                              : "";
    const std::uint16_t brightness = model.enabled(choice) ? 1000 : 650;
    menu_draw::append_large_button(list, r, prefix, brightness);
    // The label rectangle is inset by 14 at the sides and 4 above and below, so that wrapped lines
    // stay clear of the button's edge.
    ui::TextDrawCommand text =
        title_text(std::move(label), size, {r.x + 14.0, r.y + 4.0, r.width - 28.0, r.height - 8.0},
                   button_label_color);
    text.wrap = ui::TextWrap::Wrap;
    text.line_spacing = 2;
    text.max_lines = 0;
    // Wrapped lines are centred as a block only in the middle alignment;
    // on the line centre the first baseline would sit on the label's top edge,
    // above the button.
    text.vertical = ui::VerticalTextAlignment::Middle;
    text.brightness_permille = brightness;
    list.push(std::move(text));
}

}  // namespace

void append_retail_player_lists(ui::DrawList& list, const ChangeTeamServerState& state,
                                double y_offset, double list_height, bool show_extra_rows) {
    const RosterColumns columns = roster_columns(state, show_extra_rows);
    // Divides by the fixed number of rows, not by the number of players, so the rows do not change
    // height as players come and go: 263 gives 16.4375 and 277 gives 17.3125.
    const double rh = list_height / static_cast<double>(RosterColumns::rows);
    append_side(list, state, columns, 0, y_offset, rh);
    append_side(list, state, columns, 1, y_offset, rh);
}

// Takes the centre of the key picture and subtracts half its size of 34.
void append_key_display(ui::DrawList& list, int digit, double centre_x, double centre_y) {
    list.push(sprite("png/ui/icons/key" + std::to_string(digit) + ".png",
                     {centre_x - 17.0, centre_y - 17.0, 34, 34}));
}

std::string retail_join_team_label(const TextLookup& lookup, std::string_view team_name) {
    constexpr std::string_view key = "JOIN_TEAM";
    std::string text = lookup ? lookup(key) : std::string();
    // An unset lookup, an empty answer and the key itself all lead to the English text.
    if (text.empty() || text == key) text = "Join {0}";
    // Only the first placeholder is replaced and the result is not searched again, so a team name
    // containing "{0}" stays as written. A translation without a placeholder gets the name added
    // after a space, so the team is still named.
    if (const std::size_t at = text.find("{0}"); at != std::string::npos) {
        text.replace(at, 3, team_name);
    } else {
        text += ' ';
        text += team_name;
    }
    return text;
}

ui::DrawList ChangeTeamPresentation::build(const ChangeTeamMenuModel& model,
                                           ui::PixelExtent /*window*/) const {
    ui::DrawList list;
    list.reserve(160);
    const ChangeTeamServerState& s = model.state;
    // Asked once and used for both the key pictures and the buttons, so a hidden choice loses both
    // together.
    const bool show1 = model.visible(ChangeTeamAction::Team1);
    const bool show2 = model.visible(ChangeTeamAction::Team2);
    const bool show_spectate = model.visible(ChangeTeamAction::Spectator);
    // Joining uses the large frame with a Back entry and taller rows; during a match the smaller
    // frame is used. The list offset and height, the key positions and the frame belong together
    // in each branch.
    if (s.joining) {
        list.push(sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589}));
        list.push(sprite("png/ui/choose_team/choose_team_content_frames.png", {31, 5, 739, 589}));
        list.push(title_text("CHOOSE TEAM", 46, {182, 16, 440, 59}, menu_color));
        append_retail_player_lists(list, s, 0, 277, false);
        if (show1) append_key_display(list, 1, 93, 120);
        if (show2) append_key_display(list, 2, 707, 120);
        if (show_spectate) append_key_display(list, 3, 458, 481);
        ui::SpriteDrawCommand icon =
            sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 543, 26, 26});
        icon.color = {232, 207, 78, 255};
        icon.brightness_permille = 700;
        list.push(std::move(icon));
        ui::TextDrawCommand back = title_text("Back", 24, {84, 540, 110, 34}, {162, 145, 55, 255});
        back.horizontal = ui::HorizontalTextAlignment::Left;
        list.push(std::move(back));
    } else {
        list.push(
            sprite("png/ui/in_game_menus/change_team_content_frames.png", {49, 62, 702, 476}));
        list.push(title_text("CHANGE TEAM", 46, {180, 78, 440, 58}, menu_color));
        append_retail_player_lists(list, s, 26, 263, false);
        if (show1) append_key_display(list, 1, 93, 145);
        if (show2) append_key_display(list, 2, 707, 145);
        if (show_spectate) append_key_display(list, 3, 464, 496);
    }
    if (show1) {
        append_choice_button(list, model, ChangeTeamAction::Team1,
                             literal_text(retail_join_team_label(lookup, s.team1_name)), 36);
    }
    if (show2) {
        append_choice_button(list, model, ChangeTeamAction::Team2,
                             literal_text(retail_join_team_label(lookup, s.team2_name)), 36);
    }
    if (show_spectate) {
        // The label is smaller while joining, 18 against 28, in line with the different button
        // bounds for that state.
        append_choice_button(list, model, ChangeTeamAction::Spectator, "SPECTATE",
                             s.joining ? 18 : 28);
    }
    return list;
}

ui::DrawList ScoreboardPresentation::build(const ChangeTeamServerState& state, std::string title,
                                           ui::PixelExtent /*window*/,
                                           std::optional<std::uint8_t> outcome,
                                           int winner_team) const {
    ui::DrawList list;
    list.reserve(140);
    ui::SpriteDrawCommand frame =
        sprite("png/ui/in_game_menus/view_scores_content_frames.png", {49, 89, 702, 421});
    frame.opacity_permille = 800;
    list.push(std::move(frame));
    // Must be read before the title is moved into the heading below. Only the exact title "SCORES"
    // keeps the upper-case style; any other, such as a name, is shown as written.
    const bool upper = title == "SCORES";
    ui::TextDrawCommand heading = header_text(std::move(title), 46, {74, 137, 652, 0}, menu_color);
    if (!upper) heading.transform = ui::TextTransform::None;
    list.push(std::move(heading));
    // Extra rows are on, so a team's overflow and players on no team are listed here, unlike on
    // the change team screen.
    append_retail_player_lists(list, state, 53, 263, true);
    // The result strip appears only for a match with an outcome; winner_team alone does not bring
    // it up.
    if (outcome) {
        list.push(sprite("png/ui/in_game_menus/score_text_frame.png", {49, 511, 702, 28}));
        list.push(header_text(
            literal_text(retail_match_result_message(state, outcome, winner_team, lookup)), 14,
            {64, 530, 672, 0}, menu_color));
    }
    return list;
}

}  // namespace quarrion::frontend
