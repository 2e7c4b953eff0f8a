/*
 * Tests the kick vote menu from roster to drawn output. kick_vote_roster places the players in a
 * grid of two columns with 16 rows, the model turns pointer events on that grid into a selection,
 * a reason and finally a KickVoteRequest, and the presentation builds a draw list from the model.
 * The model is opened before it gets pointer events. Buttons act on the release after a press,
 * while a row is selected by the press alone.
 */
#include "frontend/screens/match_menus/kick_vote_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frontend/screens/match_menus/kick_vote_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"
#include "tests/frontend/screens/roster_fixture.h"

namespace quarrion::frontend {
namespace {

using test::sprites_of;
using test::texts_of;

using test::teams;

// The names of a column, "-" for an empty row.
std::vector<std::string> column(const KickVoteRosterGrid& grid, std::size_t c) {
    std::vector<std::string> names;
    for (const auto& row : grid[c])
        names.push_back(row ? row->name : "-");
    return names;
}

std::vector<std::string> expected(std::vector<std::pair<std::size_t, std::string>> placed) {
    std::vector<std::string> names(16, "-");
    for (auto& [row, name] : placed)
        names[row] = name;
    return names;
}

ui::Point row_point(std::size_t c, std::size_t r) {
    // The centre of a row, cut down to whole pixels: row 1 lies at 216.3125 and gives 216. Rows
    // are 16.4375 high, so the lost fraction never leaves the row.
    return {c == 0 ? 100 : 500, static_cast<int>(199.875 + 16.4375 * static_cast<double>(r))};
}

TEST(KickVoteMenu, RosterFillsTeamsFromTheTopAndOthersFromTheBottom) {
    // The five spectators split 2 and 3, the smaller part on the left, and each group ends on the
    // last row.
    const KickVoteRosterGrid normal = kick_vote_roster(teams(3, 2, 5));
    EXPECT_EQ(column(normal, 0),
              expected({{0, "a1"}, {1, "a2"}, {2, "a3"}, {14, "s1"}, {15, "s2"}}));
    EXPECT_EQ(column(normal, 1),
              expected({{0, "b1"}, {1, "b2"}, {13, "s3"}, {14, "s4"}, {15, "s5"}}));
    EXPECT_EQ(normal[0][14]->team, 0);
    EXPECT_EQ(normal[1][0]->team, 3);

    // The first column is full, so the spectator and the 17th player both go to the right column,
    // spectators before overflow. The overflow player still reports team 2.
    const KickVoteRosterGrid big = kick_vote_roster(teams(17, 1, 1));
    EXPECT_EQ(column(big, 0)[15], "a16");
    EXPECT_EQ(column(big, 1), expected({{0, "b1"}, {14, "s1"}, {15, "a17"}}));
    EXPECT_EQ(big[1][15]->team, 2);
    const KickVoteRosterGrid sixteen = kick_vote_roster(teams(16, 0, 2));
    EXPECT_EQ(column(sixteen, 1), expected({{14, "s1"}, {15, "s2"}}));
}

TEST(KickVoteMenu, RowHitsUseTheRowRectangles) {
    const KickVoteRosterGrid grid = kick_vote_roster(teams(2, 0, 0));
    // Row 0 spans 191.65625 to 208.09375 and the 16 rows end at 454.65625, so 191 and 463 miss.
    // The left column spans x 77 to 390, so 400 misses, and 216 falls in row 1.
    const auto hit = kick_vote_roster_hit(grid, {77, 199});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->row.name, "a1");
    EXPECT_EQ(hit->bounds, (ui::DrawRect{77, 199.875 - 8.21875, 313, 16.4375}));
    EXPECT_EQ(kick_vote_roster_hit(grid, {77, 191}), std::nullopt);
    EXPECT_EQ(kick_vote_roster_hit(grid, {77, 463}), std::nullopt);
    EXPECT_EQ(kick_vote_roster_hit(grid, {400, 199}), std::nullopt);
    EXPECT_EQ(kick_vote_roster_hit(grid, {100, 216}).value().row.name, "a2");
    EXPECT_EQ(kick_vote_roster_hit(grid, {100, 250}), std::nullopt);  // empty row
}

TEST(KickVoteMenu, AKickNeedsASelectedRowAndAClickOnTheButton) {
    KickVoteMenuModel model;
    model.open(teams(3, 2, 0));
    const ui::Point kick{340, 480};
    model.pointer_press(kick);
    EXPECT_EQ(model.pointer_release(kick), std::nullopt);

    model.pointer_press(row_point(1, 1));
    model.pointer_release(row_point(1, 1));
    ASSERT_TRUE(model.selected_row.has_value());
    EXPECT_EQ(model.selected_row->row.player_id, 41);
    model.pointer_press(kick);  // the button keeps the selection
    // The request carries the id of b2 and the default reason. The menu stays open afterwards.
    EXPECT_EQ(model.pointer_release(kick), (KickVoteRequest{41, KickVoteReason::Griefing}));
    EXPECT_TRUE(model.visible);

    model.pointer_press(ui::Point{600, 560});  // empty window
    EXPECT_FALSE(model.selected_row.has_value());
    // After the leading byte each argument takes one byte: 7, 12 as 0x0C and Abuse as 2.
    EXPECT_EQ(encode_initiate_kick(7, 12, KickVoteReason::Abuse),
              (std::array<std::uint8_t, 4>{0x30, 0x07, 0x0C, 0x02}));
    EXPECT_EQ(retail_kick_reason_key(static_cast<KickVoteReason>(3)), "");
}

TEST(KickVoteMenu, ReasonListOpensOnlyByAClickOnItsButton) {
    KickVoteMenuModel model;
    model.open({});
    const ui::Point button{260, 490};
    model.pointer_press(button);
    // Releasing away from the button cancels the click, so press and release must both hit it.
    model.pointer_release(ui::Point{150, 490});
    EXPECT_FALSE(model.reason_list_open);
    model.pointer_press(button);
    model.pointer_release(button);
    ASSERT_TRUE(model.reason_list_open);
    model.pointer_move(ui::Point{100, 535});
    EXPECT_EQ(model.hovered_reason, 1u);
    model.pointer_press(ui::Point{100, 535});
    model.pointer_release(ui::Point{100, 535});
    EXPECT_EQ(model.reason, KickVoteReason::Hacking);
    EXPECT_FALSE(model.reason_list_open);
}

TEST(KickVoteMenu, ARefreshKeepsTheSelectionOnlyForTheSamePlayer) {
    KickVoteMenuModel model;
    ChangeTeamServerState state = teams(3, 0, 0);
    model.open(state);
    model.pointer_press(row_point(0, 2));
    ASSERT_EQ(model.selected_row->row.name, "a3");

    state.team1_players[0].score = 1;  // a1 stays first, a3 stays the third row
    state.team1_players[2].score = 9;  // a3 moves to the top
    // The selection is found again by player, not by row: a3 now leads and the bounds must move to
    // row 0 with it.
    model.set_roster(state);
    ASSERT_TRUE(model.selected_row.has_value());
    EXPECT_EQ(model.selected_row->row.name, "a3");
    EXPECT_DOUBLE_EQ(model.selected_row->bounds.y, 199.875 - 8.21875);

    // The same slot with a different name counts as another player, so the selected and the
    // hovered row are both dropped although the pointer has not moved since.
    state.team1_players[2].name = "newcomer";  // the slot went to someone else
    model.pointer_move(row_point(0, 0));
    model.set_roster(state);
    EXPECT_FALSE(model.selected_row.has_value());
    EXPECT_FALSE(model.hovered_row.has_value());
}

TEST(KickVoteMenu, ARefusalClosesTheOpenMenuHalfASecondLater) {
    KickVoteMenuModel model;
    // A message that arrives while the menu is closed must not start the closing.
    model.notify_localised_message("KICK_NOT_ENOUGH_PLAYERS");
    EXPECT_FALSE(model.closing);
    model.open({});
    // This key lacks the final S. The match is exact, so even a whole second of ticks does not
    // close the menu.
    model.notify_localised_message("KICK_NOT_ENOUGH_PLAYER");
    EXPECT_FALSE(model.tick(1.0));
    model.notify_localised_message("KICK_NOT_ENOUGH_PLAYERS");
    EXPECT_FALSE(model.tick(0.25));
    // NaN must neither close the menu nor spoil the countdown; the two steps of 0.25 still add up
    // to the half second.
    EXPECT_FALSE(model.tick(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(model.tick(0.25));
    EXPECT_FALSE(model.visible);
}

TEST(KickVotePresentation, DrawsNothingClosedAndDimsKickWithoutASelection) {
    KickVoteMenuModel model;
    EXPECT_TRUE(KickVoteMenuPresentation{}.build(model).empty());
    model.open(teams(1, 0, 1));
    model.pointer_move(ui::Point{340, 480});
    const ui::DrawList dim = KickVoteMenuPresentation{}.build(model);
    const auto label = texts_of(dim, "KICK_PLAYER");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].brightness_permille, 700);
    const auto mid = sprites_of(dim, "png/ui/common_elements/buttons/button_large_mid.png");
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0].brightness_permille, 700);
    EXPECT_TRUE(test::texts_of(dim, "KICK_REASON_GRIEFING").size() == 1);
}

TEST(KickVotePresentation, ReasonListMarksTheHoveredAndTheChosenEntry) {
    KickVoteMenuModel model;
    model.open(teams(0, 0, 1));
    model.reason = KickVoteReason::Abuse;
    model.reason_list_open = true;
    model.pointer_move(ui::Point{100, 515});
    model.pointer_move(row_point(1, 15));  // the spectator at the bottom of column 1
    // Set by hand after the last pointer move, so that a hovered reason and a hovered roster row
    // exist at once. Entries are 20 apart: index 0 has its line at 512, Abuse at index 2 has it at
    // 552.
    model.hovered_reason = 0;
    const ui::DrawList list = KickVoteMenuPresentation{}.build(model);
    const auto lines = sprites_of(list, "png/ui/common_elements/buttons/highlight_line.png");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].rect.y, 512);
    EXPECT_DOUBLE_EQ(lines[1].rect.y, 552);
    EXPECT_EQ(sprites_of(list, "png/ui/common_elements/buttons/hover_scoreboard_white.png").size(),
              1u);
}

TEST(KickVoteMenu, HostileRostersAndPointersNeverBreakTheMenu) {
    std::mt19937 random(33);
    ChangeTeamServerState state;
    // The remainder by 3 spreads the ids as 43, 43 and 42, well above the 16 rows of a column.
    for (int id = 0; id < 128; ++id) {
        TeamRosterPlayer player;
        player.player_id = static_cast<std::uint8_t>(id);
        player.score = static_cast<std::int32_t>(random());
        player.class_id = static_cast<std::uint8_t>(random());
        player.name_style = static_cast<std::uint8_t>(random());
        for (std::size_t i = random() % 300; i > 0; --i) {
            player.name.push_back(static_cast<char>(random()));
        }
        (id % 3 == 0   ? state.team1_players
         : id % 3 == 1 ? state.team2_players
                       : state.spectators)
            .push_back(player);
    }
    KickVoteMenuModel model;
    model.open(state);
    // The extreme values catch overflow in hit tests that subtract or scale coordinates.
    constexpr int low = std::numeric_limits<int>::min();
    constexpr int high = std::numeric_limits<int>::max();
    for (const ui::Point p : {ui::Point{low, low}, ui::Point{high, high}, ui::Point{100, 199},
                              ui::Point{-1, 600}, ui::Point{500, 445}}) {
        model.pointer_move(p);
        model.pointer_press(p);
        model.pointer_release(p);
        model.set_roster(state);
    }
    const ui::DrawList list = KickVoteMenuPresentation{}.build(model);
    const std::vector<std::string_view> fixed = {
        "SELECT_PLAYER_TO_KICK", "Name", "Score", "Ping", "KICK_REASON_GRIEFING", "KICK_PLAYER"};
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        // Skips the menu's own texts and plain numbers; what is left came from the roster or the
        // team names.
        if (text == nullptr || std::find(fixed.begin(), fixed.end(), text->text) != fixed.end() ||
            text->text.find_first_not_of("-0123456789/") == std::string::npos) {
            continue;
        }
        // Names and team names are shown as written, never looked up.
        EXPECT_TRUE(text->text.starts_with("LITERAL|")) << text->text;
    }
    EXPECT_LE(list.size(), 400u);
}

}  // namespace
}  // namespace quarrion::frontend
