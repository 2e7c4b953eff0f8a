// The in-match menus drawn by the OpenGL backend in a real window over
// placeholder pictures: class selection in both looks with its item popup,
// change team in both looks, a scoreboard whose team overflows its column and
// the kick vote with its reason list open. Each frame is also written as a
// PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "frontend/screens/match_menus/class_selection_setup.h"
#include "frontend/screens/match_menus/kick_vote_menu.h"
#include "frontend/screens/match_menus/kick_vote_presentation.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::placeholder_color;

class MenuScreens : public testing::ScreenCaptureFixture {
protected:
    MenuScreens() : ScreenCaptureFixture(800, 600, "Quarrion menu screens") {}

    TextLookup lookup() {
        return [this](std::string_view key) { return text.localized(key); };
    }

    // Pixels of the frame that are not the black clear colour.
    static int drawn(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 30; });
    }
    // Pixels of light text over the dark rows.
    static int lettered(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 400; });
    }
};

TeamRosterPlayer row(std::string name, std::uint8_t id, std::int32_t score) {
    TeamRosterPlayer player;
    player.name = std::move(name);
    player.player_id = id;
    player.score = score;
    player.class_id = static_cast<std::uint8_t>(1 + id % 4);
    player.ping = static_cast<std::uint16_t>(20 + id);
    return player;
}

// Teams of the given sizes, with spectators after them.
ChangeTeamServerState teams(std::size_t first, std::size_t second, std::size_t spectators) {
    ChangeTeamServerState state;
    std::uint8_t id = 0;
    for (std::size_t i = 0; i < first; ++i, ++id)
        state.team1_players.push_back(row("Blue " + std::to_string(i), id, 40 - int(i)));
    for (std::size_t i = 0; i < second; ++i, ++id)
        state.team2_players.push_back(row("Green " + std::to_string(i), id, 30 - int(i)));
    for (std::size_t i = 0; i < spectators; ++i, ++id)
        state.spectators.push_back(row("Watcher " + std::to_string(i), id, 0));
    state.team1_score = 7;
    state.team2_score = 5;
    state.score_limit = 10;
    state.local_team = first_team_id;
    return state;
}

TEST_F(MenuScreens, ClassSelectionInBothLooksWithTheItemPopup) {
    for (const bool in_game : {false, true}) {
        ClassSelectionMenuModel model;
        const std::vector<std::uint8_t> classes{1, 2, 3, 4, 5, 6};
        model.configure(classes, first_team_id, 1, {}, false, in_game);
        const Clock::time_point t0 = Clock::time_point{} + 10s;
        model.pointer_move(ui::Point{171 + 20, 294 + 20}, t0);
        ClassSelectionAppearance look = class_selection_icons(model, {});
        look.localize = [this](std::string_view key) { return text.localized(key); };
        const ui::DrawList list =
            ClassSelectionPresentation{}.build(model, extent, in_game, look, t0 + 600ms);
        const auto c = shoot(list, in_game ? "class_selection_in_game" : "class_selection_joining");
        EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000) << in_game;
        // The popup's frame over the item row.
        const ui::ColorRgba8 frame =
            placeholder_color("png/ui/in_game_menus/select_class/item_info_frame.png");
        EXPECT_GT(count(c, 0, 300, 800, 600, frame, 6), 500) << in_game;
        // The title is lettered over the window-wide card background.
        const int top = in_game ? 37 : 16;
        EXPECT_GT(count(c, 182, top, 622, top + 59, {244, 236, 187, 255}, 40), 300) << in_game;
    }
}

TEST_F(MenuScreens, ChangeTeamInBothLooks) {
    for (const bool joining : {true, false}) {
        ChangeTeamServerState state = teams(5, 4, 2);
        state.joining = joining;
        ChangeTeamMenuModel model;
        model.configure(state);
        const auto c = shoot(ChangeTeamPresentation(lookup()).build(model, extent),
                             joining ? "change_team_joining" : "change_team_in_game");
        EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000) << joining;
        // Both team columns list their names.
        EXPECT_GT(lettered(c, 130, 185, 260, 290), 50) << joining;
        EXPECT_GT(lettered(c, 465, 185, 600, 290), 50) << joining;
        // Each join label is lettered inside its button, none above it.
        for (const ChangeTeamAction team : {ChangeTeamAction::Team1, ChangeTeamAction::Team2}) {
            const ui::Rect b = ChangeTeamMenuModel::bounds(team, joining);
            const ui::ColorRgba8 ink{20, 20, 20, 255};
            EXPECT_GT(count(c, b.x, b.y, b.x + b.width, b.y + b.height, ink, 12), 100) << joining;
            EXPECT_EQ(count(c, b.x, b.y - 8, b.x + b.width, b.y, ink, 12), 0) << joining;
        }
    }
}

TEST_F(MenuScreens, AScoreboardWithAnOverflowingTeam) {
    const ChangeTeamServerState state = teams(19, 3, 2);
    const auto c =
        shoot(ScoreboardPresentation(lookup()).build(state, "CTF", extent, std::nullopt, 0),
              "scoreboard_overflow");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000);
    // The blue overflow continues at the bottom of the green column, below
    // the spectators, in the first team's colour.
    EXPECT_GT(WindowTextFixture::count(c, 460, 430, 560, 485,
                                       [](int r, int, int b) { return b > 150 && b > r + 60; }),
              30);
}

TEST_F(MenuScreens, TheKickVoteWithItsReasonListOpen) {
    KickVoteMenuModel model;
    model.open(teams(3, 2, 5));
    const ui::Point button{KickVoteMenuModel::reason_button.x + 5,
                           KickVoteMenuModel::reason_button.y + 5};
    model.pointer_press(button);
    EXPECT_FALSE(model.pointer_release(button));
    ASSERT_TRUE(model.reason_list_open);
    const auto c = shoot(KickVoteMenuPresentation().build(model), "kick_vote_reasons");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 50'000);
    const ui::Rect last = KickVoteMenuModel::reason_row(2);
    EXPECT_GT(drawn(c, last.x, last.y, last.x + last.width, last.y + last.height), 50)
        << "the third reason row is drawn";
}

}  // namespace
}  // namespace quarrion::frontend
