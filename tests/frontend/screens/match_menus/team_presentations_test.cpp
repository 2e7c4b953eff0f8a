/*
 * Builds draw lists for the scoreboard and the change team screen and checks them by searching for
 * texts and sprites. The helpers turn drawn coordinates back into a side and a row, so the layout
 * test can speak of rows. Player and team names carry the prefix LITERAL| in the list, which keeps
 * them apart from the texts that are keys.
 */
#include "frontend/screens/match_menus/team_presentations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/team_state.h"
#include "tests/frontend/screens/draw_list_probe.h"
#include "tests/frontend/screens/roster_fixture.h"

namespace quarrion::frontend {
namespace {

using test::sprites_of;
using test::texts_of;

using test::teams;

// The row a name is drawn on, from its baseline, and the side from its x.
struct Placement {
    int side = -1;
    int row = -1;
};

Placement placed(const ui::DrawList& list, const std::string& name, double y0, double rh) {
    const auto texts = texts_of(list, "LITERAL|" + name);
    if (texts.size() != 1) return {};
    const ui::TextDrawCommand& t = texts[0];
    // Inverts the layout: the first baseline is y0 + 178, and adding 0.5 before the cut rounds to
    // the nearest row. With y0 53 and rows of 16.4375, a baseline at 444.6875 gives 213.6875 /
    // 16.4375 = 13. The middle of the 800 wide screen parts the sides.
    return {t.rect.x < 400 ? 0 : 1, static_cast<int>((t.rect.y - y0 - 178.0) / rh + 0.5)};
}

ui::DrawList scoreboard(const ChangeTeamServerState& state) {
    return ScoreboardPresentation{}.build(state, "SCORES", {800, 600}, std::nullopt, 0);
}

TEST(TeamPresentations, ExtraRowsSplitSpectatorsAndABigTeamsOverflow) {
    struct Expect {
        std::string name;
        int side;
        int row;
    };
    struct Case {
        std::size_t first, second, spectators;
        std::vector<Expect> expect;
    };
    // Six spectators split 3 and 3. With 14 players on the left only two rows are free there, so
    // five split 2 and 3. With 20 the left is full, and the right takes six extra rows from 10 to
    // 15, spectators first, then a17 to a20.
    const std::vector<Case> cases = {
        {3, 5, 6, {{"s1", 0, 13}, {"s3", 0, 15}, {"s4", 1, 13}, {"s6", 1, 15}, {"b5", 1, 4}}},
        {14, 2, 5, {{"s1", 0, 14}, {"s2", 0, 15}, {"s3", 1, 13}, {"s5", 1, 15}}},
        {20, 3, 2, {{"a16", 0, 15}, {"s1", 1, 10}, {"s2", 1, 11}, {"a17", 1, 12}, {"a20", 1, 15}}},
    };
    const double rh = 263.0 / 16.0;
    for (const Case& c : cases) {
        const ui::DrawList list = scoreboard(teams(c.first, c.second, c.spectators));
        for (const Expect& e : c.expect) {
            const Placement p = placed(list, e.name, 53, rh);
            EXPECT_EQ(p.side, e.side) << c.first << "/" << c.second << " " << e.name;
            EXPECT_EQ(p.row, e.row) << c.first << "/" << c.second << " " << e.name;
        }
    }
    // An overflow player of the first team keeps its team's icon and colours.
    const ui::DrawList big = scoreboard(teams(20, 3, 2));
    EXPECT_EQ(sprites_of(big, "png/ui/in_game_menus/select_class/soldier_icon_team1.png").size(),
              20u);
}

TEST(TeamPresentations, TheChangeTeamScreenNeverShowsSpectatorsOrOverflow) {
    ChangeTeamMenuModel model;
    // The first team has 18 players: 16 fit, and the last two and the spectators must not spill to
    // the other side as they do on the scoreboard.
    model.configure(teams(18, 1, 3));
    const ui::DrawList list = ChangeTeamPresentation{}.build(model, {800, 600});
    EXPECT_TRUE(texts_of(list, "LITERAL|s1").empty());
    EXPECT_TRUE(texts_of(list, "LITERAL|a17").empty());
    EXPECT_EQ(texts_of(list, "LITERAL|a16").size(), 1u);
}

TEST(TeamPresentations, RowsShowScoresIconsAndServerColours) {
    ChangeTeamServerState state = teams(3, 0, 0);
    state.team1_color = {10, 20, 30};
    state.team1_players[0].score = -5;
    state.team1_players[0].name = "SCORES";  // a name equal to a key stays a name
    state.team1_players[1].class_id = 200;
    state.team1_players[1].dominated = true;
    state.team1_players[2].dead = true;
    const ui::DrawList list = scoreboard(state);
    const auto negative = texts_of(list, "-5");
    ASSERT_EQ(negative.size(), 1u);
    // The server colour is mixed with white, 60 to 40: 10 * 0.6 + 102 = 108, and likewise 114 and
    // 120.
    EXPECT_EQ(negative[0].color, (ui::ColorRgba8{108, 114, 120, 255}));
    EXPECT_EQ(texts_of(list, "LITERAL|SCORES").size(), 1u);
    EXPECT_EQ(texts_of(list, "0").size(), 5u);  // two scores and three pings
    const auto dead = texts_of(list, "LITERAL|a3");
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].color, (ui::ColorRgba8{255, 0, 0, 255}));
    // No class icon for an unknown class: the relationship icon sits 2.38 below the row top.
    const auto dominated = sprites_of(list, "png/ui/in_game_menus/select_class/dominated.png");
    ASSERT_EQ(dominated.size(), 1u);
    // a2 and a3 tie at 0 and a1 fell to -5, so a2 comes first and its row starts at 219.
    EXPECT_DOUBLE_EQ(dominated[0].rect.y, 53 + 166 + 2.38);  // sorted to the top
    EXPECT_EQ(dominated[0].color, (ui::ColorRgba8{137, 179, 44, 255}));
    // Three players but one class icon: class 200 has none, and the dead a3 does not show one
    // either.
    EXPECT_EQ(sprites_of(list, "png/ui/in_game_menus/select_class/soldier_icon_team1.png").size(),
              1u);
}

TEST(TeamPresentations, ScoreAndLimitMoveTheNameBox) {
    ChangeTeamServerState state;
    state.team2_name = "Greens";
    state.team2_score = 120;
    state.score_limit = 200;
    // Without a score the first team's name box is 180 wide; the second team, which shows 120/200,
    // gets 155, starting 52 to the right of the score.
    state.team1_shows_score = false;
    const ui::DrawList list = scoreboard(state);
    const auto score = texts_of(list, "120/200");
    ASSERT_EQ(score.size(), 1u);
    EXPECT_DOUBLE_EQ(score[0].rect.x, 415);
    const auto name = texts_of(list, "LITERAL|Greens");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_DOUBLE_EQ(name[0].rect.x, 467);
    EXPECT_DOUBLE_EQ(name[0].rect.width, 155);
    const auto first = texts_of(list, "LITERAL|Blue Team");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_DOUBLE_EQ(first[0].rect.width, 180);
    EXPECT_TRUE(texts_of(list, "0/200").empty());
}

TEST(TeamPresentations, ScoreboardTitleAndResultLine) {
    ChangeTeamServerState state;
    state.team1_name = "{1}";
    state.team2_name = "Reds";
    state.team2_score = 3;
    // Outcome 2 with no given winner lets the scores decide, and Reds lead 3 to 0. The name {1}
    // comes through as written, and the whole sentence is drawn as a literal.
    const ui::DrawList list =
        ScoreboardPresentation{}.build(state, "GAME_MODE_TDM", {800, 600}, std::uint8_t{2}, 0);
    const auto title = texts_of(list, "GAME_MODE_TDM");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].transform, ui::TextTransform::None);
    EXPECT_EQ(texts_of(list, "LITERAL|Reds destroyed {1} base!").size(), 1u);
    EXPECT_EQ(texts_of(scoreboard(state), "SCORES").at(0).transform, ui::TextTransform::Uppercase);
    EXPECT_TRUE(sprites_of(scoreboard(state), "png/ui/in_game_menus/score_text_frame.png").empty());
}

TEST(TeamPresentations, ButtonsShowStateJoinLabelsAndKeys) {
    ChangeTeamServerState state;
    state.team1_name = "TEAM1_COLOR";
    // Teams are numbered 2 and 3, so this is the first team, whose button is drawn dimmed.
    state.local_team = 2;
    state.spectators_allowed = true;
    ChangeTeamMenuModel model;
    model.configure(state);
    model.pointer_move(ui::Point{600, 490});  // over Team2
    const ui::DrawList list = ChangeTeamPresentation{}.build(model, {800, 600});
    const auto join = texts_of(list, "LITERAL|Join Blue");
    ASSERT_EQ(join.size(), 1u);
    EXPECT_EQ(join[0].brightness_permille, 650);  // the player's own team
    EXPECT_EQ(sprites_of(list, "png/ui/common_elements/buttons/button_large_hover_mid.png").size(),
              1u);
    EXPECT_EQ(texts_of(list, "SPECTATE").at(0).size, 28);
    for (const char* key :
         {"png/ui/icons/key1.png", "png/ui/icons/key2.png", "png/ui/icons/key3.png"}) {
        EXPECT_EQ(sprites_of(list, key).size(), 1u) << key;
    }
    EXPECT_EQ(texts_of(list, "CHANGE TEAM").size(), 1u);

    const TextLookup translated = [](std::string_view key) {
        return key == "JOIN_TEAM" ? std::string("Rejoindre {0} !") : std::string(key);
    };
    EXPECT_EQ(retail_join_team_label(translated, "Bleu"), "Rejoindre Bleu !");
    // A translation without a placeholder gets the name appended after a space, so the name is not
    // lost.
    EXPECT_EQ(retail_join_team_label([](std::string_view) { return std::string("Team"); }, "X"),
              "Team X");
    // With no lookup the built-in English text is used, and a name that looks like a placeholder
    // is not filled again.
    EXPECT_EQ(retail_join_team_label({}, "{0}"), "Join {0}");
}

}  // namespace
}  // namespace quarrion::frontend
