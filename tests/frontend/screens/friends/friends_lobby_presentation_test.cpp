// The friends-and-lobby screen's draw list: tabs with their counts, rows,
// the side panel, buttons, the status box, and outside text drawn as written.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

ui::DrawList draw(const FriendsLobbyMenuModel& model) {
    return FriendsLobbyPresentation().build(model, {800, 600, 1000});
}

TEST(FriendsLobbyPresentation, RefusesAnInvalidContext) {
    const FriendsLobbyMenuModel model;
    for (const FriendsLobbyPresentationContext context :
         {FriendsLobbyPresentationContext{800, 0, 1000},
          FriendsLobbyPresentationContext{0, 600, 1000},
          FriendsLobbyPresentationContext{800, 600, 1001}}) {
        try {
            FriendsLobbyPresentation().build(model, context);
            ADD_FAILURE() << context.width << 'x' << context.height;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid friends/lobby presentation context");
        }
    }
}

TEST(FriendsLobbyPresentation, OutsideTextIsDrawnAsTypedAndTabsCountTheirRows) {
    FriendsLobbyMenuModel model;
    model.set_identity("me");
    model.set_service_status(true, {});
    FriendsLobbySnapshot snapshot;
    FriendsLobbyFriend leader;
    leader.account_id = "1";
    leader.display_name = "LEADERBOARD";
    leader.presence = "offline";
    leader.current_server_id = "s";
    snapshot.friends.push_back(leader);
    for (int i = 0; i < 5; ++i) {
        FriendsLobbyFriend asker;
        asker.account_id = "a" + std::to_string(i);
        asker.friendship_status = "pending";
        asker.direction = "incoming";
        snapshot.friends.push_back(asker);
    }
    snapshot.invitations = {{"i", "L2", "SETTINGS", "QUIT"}};
    model.apply_snapshot(snapshot, {});
    model.move_selection(1);
    const ui::DrawList list = draw(model);
    ASSERT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD")));
    EXPECT_FALSE(test::first_text_of(list, "LEADERBOARD"));
    EXPECT_TRUE(test::first_text_of(list, literal_text("SETTINGS")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("From QUIT")));
    EXPECT_TRUE(test::first_text_of(list, literal_text("Selected: LEADERBOARD")));
    EXPECT_TRUE(test::first_text_of(list, "OFFLINE")) << "offline wins over a server";
    const auto requests = test::first_text_of(list, "REQUESTS (5)");
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->color, (ui::ColorRgba8{215, 189, 83, 255})) << "gold with a count";
    EXPECT_TRUE(test::first_text_of(list, "INVITES (1)"));
    EXPECT_TRUE(test::first_text_of(list, "CONNECTED"));
    EXPECT_TRUE(test::first_text_of(list, "FRIENDS & INVITES"));
    EXPECT_TRUE(!test::sprites_of(list, "png/ui/ugc_splash.png").empty());
}

TEST(FriendsLobbyPresentation, AnErrorWinsTheStatusBoxAndDisabledButtonsUseTheDesaturatedRow) {
    FriendsLobbyMenuModel model;
    model.set_service_status(true, {});
    const auto operation = model.begin({FriendsLobbyActionKind::create_lobby, {}, {}}, {});
    ASSERT_TRUE(operation);
    ui::DrawList list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "Creating your lobby..."));
    EXPECT_TRUE(
        !test::sprites_of(list, "png/ui/common_elements/buttons/button_large_left_desat.png")
             .empty());
    ASSERT_TRUE(model.complete(operation->id, false, "LEADERBOARD\nmore", {}));
    list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "ACTION NEEDS ATTENTION"));
    EXPECT_TRUE(test::first_text_of(list, literal_text("LEADERBOARD"))) << "an error's first line";
    model.set_service_status(false, {});
    list = draw(model);
    EXPECT_TRUE(test::first_text_of(list, "RECONNECTING..."));
}

}  // namespace
}  // namespace quarrion::frontend
