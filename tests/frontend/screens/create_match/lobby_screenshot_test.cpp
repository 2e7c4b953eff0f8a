// The create-match pages and the friends-and-lobby screen drawn by the
// OpenGL backend in a real window over placeholder pictures: the settings
// page, occupation's rules, the maps page, a lobby of nine players with chat,
// and the friends screen with friends, an invitation and a lobby from
// hand-made snapshots. Each frame is also written as a PNG, to
// QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {

// Draws the screens in one 800 by 600 window size, which the pixel regions in the tests depend on:
// another size would move the rows away from them. The tests check each capture in two ways, by
// counting bright pixels inside a region and by looking for a given text where the draw list puts
// it.
class LobbyScreens : public testing::ScreenCaptureFixture {
protected:
    LobbyScreens() : ScreenCaptureFixture(800, 600, "Quarrion lobby screens") {}

    // Stores the built list before shooting it, because expect_text_in_place needs the list that
    // belongs to the capture. The next call replaces it, so texts must be checked before another
    // page is shot.
    render::BackbufferCapture shoot_page(const CreateMatchMenuModel& model, const std::string& name,
                                         std::string_view status = {}) {
        page = CreateMatchPresentation().build(model.presentation(), {{800, 600}, 1000, status});
        return shoot(page, name);
    }
    ui::DrawList page;  // the last page shot
    // Counts pixels whose channels add up to more than 30 of 765, so near-black is left out: (10,
    // 10, 10) sums to 30 and does not count, (11, 10, 10) does.
    static int drawn(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 30; });
    }
    // Light letters over the dark rows and panels.
    static int lettered(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        // The higher limit leaves out dim row backgrounds: a grey of 167 sums to 501 and counts, a
        // grey of 166 sums to 498 and does not.
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 500; });
    }
};

TEST_F(LobbyScreens, TheCreateMatchPages) {
    CreateMatchConfiguration oc;
    // Mode 7 is occupation here; it decides which rules and maps the later pages list.
    oc.mode_id = 7;
    CreateMatchMenuModel model(oc);
    model.set_players({{0, "Host", "TEAM_NEUTRAL", true, true, false}});
    auto c = shoot_page(model, "create_match_settings", "Starting a private local Quarrion server");
    // The window has 480,000 pixels, so this asks for a little over a fifth of them to be lit. It
    // catches a blank or mostly black frame without tying the test to exact pictures.
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000);
    EXPECT_GT(lettered(c, 410, 155, 698, 357), 200) << "the six settings rows";
    expect_text_in_place(c, page, "Starting a private local Quarrion server");
    expect_text_in_place(c, page, "Host");

    // The same model moves from page to page, so the host and the mode set above stay in force.
    // The counted region grows with the page: it ends at 357 for the settings, 389 for the rules
    // and 415 for the maps.
    model.open_page(CreateMatchPage::rules);
    c = shoot_page(model, "create_match_rules_oc");
    EXPECT_GT(lettered(c, 410, 155, 698, 389), 200) << "occupation's rules";
    expect_text_in_place(c, page, "RULES");

    model.open_page(CreateMatchPage::maps);
    c = shoot_page(model, "create_match_maps");
    EXPECT_GT(lettered(c, 410, 155, 698, 415), 200) << "occupation's maps";
}

TEST_F(LobbyScreens, ALobbyOfNinePlayersWithChat) {
    CreateMatchMenuModel model;
    std::vector<CreateMatchPlayer> players;
    const char* teams[] = {"TEAM1_COLOR", "TEAM2_COLOR", "TEAM_NEUTRAL"};
    // Ids start at 1 while i starts at 0. The teams repeat in threes, so Players 1, 4 and 7 share
    // the first colour; the first two flags are set for Player 1 and the last one for Player 5.
    for (std::uint64_t i = 0; i < 9; ++i)
        players.push_back(
            {i + 1, "Player " + std::to_string(i + 1), teams[i % 3], i == 0, i == 0, i == 4});
    model.set_players(players);
    model.set_member_management_enabled(true);
    std::vector<CreateMatchChatLine> chat;
    for (int i = 0; i < 32; ++i)
        chat.push_back(
            {"Player " + std::to_string(i % 9 + 1), "ready when you are " + std::to_string(i)});
    model.set_chat_lines(chat);
    const auto c = shoot_page(model, "create_match_lobby");
    EXPECT_GT(lettered(c, 66, 155, 200, 355), 200) << "eight names on the first page";
    // The first and the last name of a page of eight; the ninth player is left for a second page,
    // which gives the pager something to do.
    expect_text_in_place(c, page, "Player 1");
    expect_text_in_place(c, page, "Player 8");
    EXPECT_GT(lettered(c, 66, 398, 386, 473), 100) << "the last chat lines";
    EXPECT_GT(drawn(c, 186, 367, 276, 387), 100) << "the pager";
}

TEST_F(LobbyScreens, FriendsWithAnInvitationAndALobby) {
    using Clock = std::chrono::steady_clock;
    FriendsLobbyMenuModel model;
    model.set_identity("me");
    model.set_service_status(true, {});
    FriendsLobbySnapshot snapshot;
    const char* presences[] = {"online", "offline", "in_game"};
    // The three presences repeat, so each is shown by two of the six friends.
    for (int i = 0; i < 6; ++i) {
        FriendsLobbyFriend row;
        row.account_id = std::to_string(i);
        row.display_name = "Friend " + std::to_string(i);
        row.presence = presences[i % 3];
        snapshot.friends.push_back(row);
    }
    // A pending request rather than a friend, so it adds no seventh row to the friends tab that is
    // captured below.
    FriendsLobbyFriend asker;
    asker.account_id = "9";
    asker.display_name = "Asker";
    asker.friendship_status = "pending";
    asker.direction = "incoming";
    snapshot.friends.push_back(asker);
    snapshot.invitations = {{"inv", "L2", "Weekend match", "Friend 2"}};
    // The owner id matches the identity set above, so the player sees a lobby of their own, with
    // one of its 12 places taken.
    snapshot.lobby = FriendsLobby{"L1", "me", "My lobby", "waiting", {}, 12, {{"me", "Me"}}};
    // Entering and applying the snapshot use the same fixed time, so the frame does not depend on
    // the real clock.
    model.enter(Clock::time_point{});
    model.apply_snapshot(snapshot, Clock::time_point{});
    // With nothing selected yet, a step down selects the first friend, so the buttons are drawn
    // for a chosen row.
    model.move_selection(1);
    const ui::DrawList list = FriendsLobbyPresentation().build(model, {800, 600, 1000});
    const auto c = shoot(list, "friends_lobby");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000);
    EXPECT_GT(lettered(c, 58, 183, 394, 330), 200) << "six friend rows";
    expect_text_in_place(c, list, "Friend 0");
    expect_text_in_place(c, list, "Friend 5");
    EXPECT_GT(lettered(c, 414, 149, 732, 187), 50) << "the invitation row";
    expect_text_in_place(c, list, "Weekend match");
    EXPECT_GT(drawn(c, 404, 464, 742, 512), 5'000) << "both buttons";
}

}  // namespace
}  // namespace quarrion::frontend
