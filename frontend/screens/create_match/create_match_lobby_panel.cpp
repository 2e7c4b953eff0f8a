// The create-match screen's lobby panel: the lobby's name, the page of
// players with their marks and teams, the team summary and the chat.
#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/screens/create_match/create_match_draw.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"

namespace quarrion::frontend {

namespace create_match_draw {
namespace {

using H = ui::HorizontalTextAlignment;

constexpr ui::ColorRgba8 team1_colour{81, 171, 255, 255};
constexpr ui::ColorRgba8 team2_colour{174, 255, 2, 255};
constexpr ui::ColorRgba8 mark_colour{255, 84, 84, 255};
constexpr ui::ColorRgba8 lobby_name_box{45, 45, 45, 255};
constexpr ui::ColorRgba8 chat_input_box{34, 32, 33, 255};
// Five lines at 15 units each take 75 units of the chat panel's height, so the panel's size limits
// this number.
constexpr std::size_t chat_lines_shown = 5;

// The argument is the same string that is drawn as the player's team label. TEAM_NEUTRAL and
// unknown values share cream.
ui::ColorRgba8 team_colour(std::string_view team) {
    if (team == "TEAM1_COLOR") return team1_colour;
    if (team == "TEAM2_COLOR") return team2_colour;
    return cream;
}

// A lobby's or a player's name keeps its size and ends in an ellipsis where
// it is longer than its box.
void name_text(ui::DrawList& list, const std::string& name, ui::DrawRect rect, double size,
               ui::ColorRgba8 colour) {
    text(list, literal_text(name), rect, size, colour, H::Left);
    // Relies on text having just appended its command: std::get throws if the last command is of
    // another kind.
    std::get<ui::TextDrawCommand>(list.mutable_commands().back()).fit = ui::TextFit::Ellipsis;
}

}  // namespace
}  // namespace create_match_draw

// Works down the panel from the player page through the team summary to the chat, reading the
// record and changing only the draw list.
void append_players(ui::DrawList& list, const CreateMatchMenuPresentation& record) {
    using namespace create_match_draw;
    using H = ui::HorizontalTextAlignment;
    sprite(list, panel_frame, draw_rect(record.players_panel_rect));
    sprite(list, header_frame, draw_rect(record.players_header_rect));
    const ui::Rect name_box = record.lobby_name_rect;
    solid(list, draw_rect(name_box), lobby_name_box);
    name_text(list, record.lobby_name,
              {name_box.x + 4.0, double(name_box.y), name_box.width - 8.0, double(name_box.height)},
              14, cream);

    const std::uint64_t count = record.players.size();
    // Clamping to the count shortens the last page, and a scroll position at or past the count
    // draws no rows.
    const std::uint64_t end =
        std::min(record.player_scroll + CreateMatchMenuModel::players_per_page, count);
    double y = 155;
    for (std::uint64_t k = record.player_scroll; k < end; ++k, y += 25) {
        const CreateMatchPlayer& player = record.players[k];
        // The stripe follows the player's index in the whole list rather than the row on screen,
        // so a player keeps the same shade while scrolling.
        solid(list, {66, y, 320, 25}, k % 2 == 1 ? row_dark : row_grey);
        const ui::ColorRgba8 colour = team_colour(player.team);
        name_text(list, player.name, {80, y, 120, 25}, 12, colour);
        if (player.owner)
            sprite(list, "png/ui/icons/leader_icon.png", {207, y + 5, 15, 15}, mark_colour);
        if (player.in_game)
            text(list, "IN_GAME", {229, y, 42, 25}, 9, mark_colour, H::Left,
                 ui::TextTransform::Uppercase);
        // The label runs from 284 to 357, exactly where the arrow begins, and the arrow ends with
        // the box at 377.
        solid(list, {277, y + 2.5, 100, 20}, black);
        text(list, player.team, {284, y + 2.5, 73, 20}, 9, colour, H::Left,
             ui::TextTransform::Uppercase);
        sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png",
               {357, y + 2.5, 20, 20});
    }

    const ui::Rect summary = record.team_summary_rect;
    const double sx = summary.x, sy = summary.y, sh = summary.height;
    solid(list, draw_rect(summary), settings_panel);
    // The label counts in pages of 8, rounding the total up: at scroll 8 with 17 players it reads
    // 2/3. These literals have to agree with players_per_page.
    if (count > CreateMatchMenuModel::players_per_page)
        text(list,
             std::to_string(record.player_scroll / 8 + 1) + "/" + std::to_string((count + 7) / 8),
             {217, 367, 28, 20}, 10, cream, H::Center);
    constexpr std::array<std::string_view, 3> teams{"TEAM1_COLOR", "TEAM_NEUTRAL", "TEAM2_COLOR"};
    for (std::size_t column = 0; column < teams.size(); ++column) {
        const double c = sx + 14 + 33.0 * static_cast<double>(column);
        const ui::ColorRgba8 colour = team_colour(teams[column]);
        sprite(list, "png/ui/icons/deuce_head_1.png", {c, sy + 3, 14, 14});
        sprite(list, "png/ui/icons/deuce_head_colour_1.png", {c, sy + 3, 14, 14}, colour);
        // Counts over the whole lobby, not just the visible page. A player whose team is none of
        // the three strings appears in no column but still adds to the total on the right.
        const auto members =
            std::ranges::count(record.players, teams[column], &CreateMatchPlayer::team);
        text(list, std::to_string(members), {c + 12, sy, 14, sh}, 9, colour, H::Right);
    }
    sprite(list, "png/ui/icons/playercount_icon.png", {369, sy + 4, 12, 12});
    text(list, std::to_string(count) + " PLAYERS", {290, sy, 70, sh}, 11, white, H::Right);

    const ui::Rect chat_panel = record.chat_panel_rect;
    const double cx = chat_panel.x, cy = chat_panel.y, cw = chat_panel.width;
    sprite(list, panel_frame, draw_rect(chat_panel));
    solid(list, {cx + 6, double(record.chat_input_rect.y), cw - 10, 22}, chat_input_box);
    // The sizes are unsigned, so subtracting with fewer than five lines would wrap to a huge
    // index. With 7 lines the first shown is index 2.
    const std::size_t first = record.chat_lines.size() > chat_lines_shown
                                  ? record.chat_lines.size() - chat_lines_shown
                                  : 0;
    double top = cy + 8;
    for (std::size_t i = first; i < record.chat_lines.size(); ++i, top += 15) {
        const CreateMatchChatLine& line = record.chat_lines[i];
        // A line without an author is shown bare, without the colon.
        const std::string shown = line.author.empty() ? line.text : line.author + ": " + line.text;
        text(list, literal_text(shown), {cx + 10, top, cw - 20, 15}, 9, cream, H::Left);
    }
    // The cursor is added before the empty test, so a focused empty box shows "_" instead of the
    // hint.
    const std::string input = record.chat_input + (record.chat_focused ? "_" : "");
    if (input.empty())
        text(list, "CHAT_MESSAGE", draw_rect(record.chat_input_rect), 11, disabled_grey, H::Left);
    else
        text(list, literal_text(input), draw_rect(record.chat_input_rect), 11, cream, H::Left);
}

}  // namespace quarrion::frontend
