/*
 * Builds the draw list of the kick vote menu from the model's current state and changes nothing in
 * it. The frame and the shared player lists go in first, then the reason bar and the kick button,
 * then the open drop-down, and last the marks over the hovered and chosen rows. The marks take
 * their place from the bounds stored by the hit test, so the list position used here has to agree
 * with the numbers there.
 */
#include "frontend/screens/match_menus/kick_vote_presentation.h"

#include <string>

#include "frontend/screens/match_menus/kick_vote_menu.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {
namespace {

using menu_draw::black;
using menu_draw::fill;
using menu_draw::sprite;
using menu_draw::to_draw_rect;

constexpr ui::ColorRgba8 reason_field{34, 32, 33, 255};
constexpr ui::ColorRgba8 row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 row_dark{24, 21, 14, 255};
constexpr std::string_view buttons = "png/ui/common_elements/buttons/";

ui::TextDrawCommand menu_text(std::string text, std::string_view font, double size,
                              ui::DrawRect rect, ui::HorizontalTextAlignment horizontal,
                              bool upper) {
    ui::TextDrawCommand command =
        menu_draw::text(std::move(text), font, size, rect, menu_draw::menu_color);
    command.horizontal = horizontal;
    // Text longer than its rectangle is scaled to the width, so translated labels and reasons stay
    // inside their boxes.
    command.fit = ui::TextFit::ScaleToWidth;
    if (upper) command.transform = ui::TextTransform::Uppercase;
    return command;
}

std::string_view colour_word(std::uint8_t team) {
    // Forms part of the sprite file name; any team other than the two playing ones gives "white".
    return team == first_team_id ? "blue" : team == second_team_id ? "green" : "white";
}

void append_row_mark(ui::DrawList& list, const KickVoteRosterHit& hit, std::string_view kind,
                     double half_width, double half_height) {
    const double cx = hit.bounds.x + hit.bounds.width / 2.0;
    const double cy = hit.bounds.y + hit.bounds.height / 2.0;
    // The height depends on the kind and must be twice the half height passed in, 16 for 8 and 25
    // for 12.5, or the mark would sit off the row's centre.
    const double height = kind == "hover_scoreboard_" ? 16.0 : 25.0;
    list.push(sprite(
        std::string(buttons) + std::string(kind) + std::string(colour_word(hit.row.team)) + ".png",
        {cx - half_width, cy - half_height, half_width * 2.0, height}));
}

}  // namespace

ui::DrawList KickVoteMenuPresentation::build(const KickVoteMenuModel& model) const {
    ui::DrawList list;
    if (!model.visible) return list;
    list.reserve(200);
    list.push(sprite("png/ui/in_game_menus/change_team_content_frames.png", {49, 62, 702, 476}));
    list.push(menu_text("SELECT_PLAYER_TO_KICK", menu_draw::harrow_font, 46, {100, 78, 600, 58},
                        ui::HorizontalTextAlignment::Center, true));
    // Offset 26 and height 263 put the first row's top at 26 + 166 = 192 with rows of 263 / 16 =
    // 16.4375, the row height the hit test uses. Changing either number moves the drawn rows away
    // from the clickable ones.
    append_retail_player_lists(list, model.state, 26, 263, true);

    // Repeats the numbers of reason_bar; the field inside leaves a black border of 4 at the top,
    // left and bottom.
    list.push(fill({84, 481, 200, 30}, black));
    list.push(fill({88, 485, 168, 22}, reason_field));
    const bool on_button =
        model.pointer && KickVoteMenuModel::reason_button.contains(*model.pointer);
    // The pressed look needs the pointer on the button as well, so dragging off shows the plain
    // sprite while the press is still held.
    const std::string_view suffix = !on_button                    ? ""
                                    : model.reason_button_pressed ? "_press"
                                                                  : "_hover";
    const ui::DrawRect button = to_draw_rect(KickVoteMenuModel::reason_button);
    list.push(
        sprite(std::string(buttons) + "button_square" + std::string(suffix) + ".png", button));
    list.push(sprite("png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", button));
    list.push(menu_text(std::string(retail_kick_reason_key(model.reason)), menu_draw::harrow_font,
                        18, {98, 481, 148, 30}, ui::HorizontalTextAlignment::Left, true));

    const bool armed = model.selected_row.has_value();
    const bool on_kick = model.pointer && KickVoteMenuModel::kick_button.contains(*model.pointer);
    // Without a chosen row the button shows neither hover nor press and is dimmed to 700 permille,
    // matching the model, which arms it only when a row is chosen.
    const std::string_view prefix = !armed || !on_kick   ? ""
                                    : model.kick_pressed ? "press_"
                                                         : "hover_";
    const std::uint16_t brightness = armed ? 1000 : 700;
    menu_draw::append_large_button(list, to_draw_rect(KickVoteMenuModel::kick_button), prefix,
                                   brightness);
    ui::TextDrawCommand kick =
        menu_text("KICK_PLAYER", menu_draw::harrow_font, 28, {344, 478, 110, 37},
                  ui::HorizontalTextAlignment::Center, true);
    kick.color = menu_draw::button_label_color;
    kick.brightness_permille = brightness;
    list.push(std::move(kick));

    if (model.reason_list_open) {
        // Three rows of 20, directly under the bar; the height must follow the number of reasons
        // in the loop.
        list.push(fill({84, 512, 200, 60}, black));
        for (std::size_t i = 0; i < 3; ++i) {
            const ui::DrawRect row = to_draw_rect(KickVoteMenuModel::reason_row(i));
            list.push(fill(row, i % 2 == 1 ? row_dark : row_grey));
            // Both the row under the pointer and the current reason are highlighted. An empty
            // hovered_reason equals no index.
            if (model.hovered_reason == i || static_cast<std::size_t>(model.reason) == i) {
                list.push(sprite(std::string(buttons) + "highlight_line.png", row));
            }
            list.push(menu_text(std::string(retail_kick_reason_key(static_cast<KickVoteReason>(i))),
                                menu_draw::small_print_font, 11, {98, row.y, 172, 20},
                                ui::HorizontalTextAlignment::Left, false));
        }
    }
    // 156.5 gives the full row width of 313. The chosen mark is 321 wide, 4 more on each side, and
    // is pushed later, so it lies over the hover mark when both are on one row.
    if (model.hovered_row) append_row_mark(list, *model.hovered_row, "hover_scoreboard_", 156.5, 8);
    if (model.selected_row) {
        append_row_mark(list, *model.selected_row, "highlight_scoreboard_", 160.5, 12.5);
    }
    return list;
}

}  // namespace quarrion::frontend
