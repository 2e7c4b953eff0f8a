// The create-match effects on a started frontend.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_social_client.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

using Impl = NativeFrontendModule::Impl;

TEST(NativeFrontendCreateMatch, PageChangesRestartTheShellWithoutASlide) {
    SettingsRun run;
    Impl& impl = run.start();
    impl.create_match_room->create_match_presentation =
        impl.create_match_room->create_match_menu.presentation();
    impl.create_match_room->create_match_menu.open_page(CreateMatchPage::rules);
    impl.create_match_room->create_match_menu.open_page(CreateMatchPage::maps);
    impl.create_match_room->consume_create_match_effects(
        impl.create_match_room->create_match_menu.presentation());
    EXPECT_EQ(impl.create_match_room->create_match_pages.active(), 1002U);
    EXPECT_FALSE(impl.create_match_room->create_match_pages.previous());
    EXPECT_EQ(impl.create_match_room->create_match_pages.active_offset(), 0.0);
    EXPECT_TRUE(impl.create_match_room->create_match_pages.accepts_input());
    EXPECT_FALSE(impl.create_match_room->create_match_presentation);
    EXPECT_TRUE(impl.create_match_room->create_match_menu.take_effects().empty())
        << "every effect was drained";
}

TEST(NativeFrontendCreateMatch, RoutesAndLobbyActionsReportTheirRefusals) {
    SettingsRun run;
    Impl& impl = run.start();
    struct Case {
        const char* name;
        CreateMatchEffect effect;
        bool cleanup_pending = false;
        bool launching = false;
        bool starting = false;
        std::string status;
    };
    const auto route = [](std::uint8_t value) {
        return CreateMatchRouteEffect{static_cast<CreateMatchRoute>(value), {}};
    };
    const std::vector<Case> cases = {
        {"local, cleanup", route(2), true, false, false,
         "Finishing the previous server cleanup. Try Local Match again in a moment."},
        {"local, cleanup and launch", route(2), true, true, false,
         "A match is already starting. Use Back to cancel it first."},
        {"local, starting", route(2), false, false, true,
         "A match is already starting. Use Back to cancel it first."},
        {"local without a server bundle", route(2), false, false, false,
         "The complete Quarrion server bundle is missing. Put it in server/ beside "
         "QuarrionClient.exe."},
        {"join without a lobby", route(3), false, false, false,
         "The hosted match is no longer available. Waiting for the lobby to update."},
        {"chat", CreateMatchChatEffect{"hello"}, false, false, false,
         "Could not send lobby chat. Please retry."},
        {"member", CreateMatchMemberEffect{7, 1}, false, false, false,
         "The member action could not be queued. Refresh the lobby and retry."},
        {"cue", CreateMatchSoundEffect{static_cast<CreateMatchSound>(5)}, false, false, false, ""},
    };
    impl.create_match_room->create_match_menu.set_match_join_available(true, true);
    for (const Case& c : cases) {
        impl.status_message.clear();
        impl.hosting_room->local_server_cleanup_pending = c.cleanup_pending;
        impl.hosting_room->local_server_launching = c.launching;
        impl.hosting_room->local_match_starting = c.starting;
        impl.create_match_room->create_match_menu.queue_effect(c.effect);
        impl.create_match_room->consume_create_match_effects(std::nullopt);
        EXPECT_EQ(impl.status_message, c.status) << c.name;
    }
    EXPECT_FALSE(impl.create_match_room->create_match_menu.match_join_available())
        << "the last join was refused";

    impl.create_match_room->create_match_menu.queue_effect(route(1));
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_EQ(impl.status_message, "") << "with a social client a lobby is asked for";
    impl.social_room->social_client.reset();
    impl.create_match_room->create_match_menu.queue_effect(route(1));
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_EQ(impl.status_message,
              "Online lobbies are unavailable. Use Local Match to play on this computer.");
}

TEST(NativeFrontendCreateMatch, BackPopsOrWaitsForTheLobbyRequestAndInvitesOpenTheLobbyScreen) {
    SettingsRun run;
    Impl& impl = run.start();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));

    impl.social_room->lobby_request_in_flight = true;
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchRouteEffect{CreateMatchRoute::leave, {}});
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_TRUE(impl.social_room->leave_after_lobby_request);
    EXPECT_EQ(impl.status_message, "Finishing the lobby request, then leaving...");
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);

    impl.social_room->social_client.reset();
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchRouteEffect{CreateMatchRoute::leave, {}});
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu) << "no social client: pop";

    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchPlatformActionEffect{static_cast<CreateMatchPlatformAction>(1)});
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchPlatformActionEffect{CreateMatchPlatformAction::invite_friends});
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::FriendsLobby);
    EXPECT_TRUE(impl.social_room->friends_lobby_menu.entered());

    // A full stack refuses the push: the lobby screen is left again.
    impl.social_room->friends_lobby_menu.leave();
    while (impl.navigation.push_instant(FrontendScreen::CreateMatch)) {
    }
    ASSERT_EQ(impl.navigation.depth(), shell_limits::navigation_depth);
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchPlatformActionEffect{CreateMatchPlatformAction::invite_friends});
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
    EXPECT_FALSE(impl.social_room->friends_lobby_menu.entered());
}

TEST(NativeFrontendCreateMatch, TheInvitedLobbyScreensInputGuardFollowsTheFrontendClock) {
    SettingsRun run;
    Impl& impl = run.start();
    // A clock of the test's own, long before the real one.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    impl.frontend_clock = [&now] { return now; };
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));
    impl.create_match_room->create_match_menu.queue_effect(
        CreateMatchPlatformActionEffect{CreateMatchPlatformAction::invite_friends});
    impl.create_match_room->consume_create_match_effects(std::nullopt);
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::FriendsLobby);

    // The screen's clicks are timed by the same clock.
    const ui::Rect back = impl.social_room->friends_lobby_menu.layout().back_button;
    const ui::Point centre{back.x + back.width / 2, back.y + back.height / 2};
    const auto click = [&] {
        impl.social_room->friends_lobby_menu.pointer_press(centre, impl.frontend_clock());
        return impl.social_room->friends_lobby_menu.pointer_release(centre, impl.frontend_clock());
    };
    now += std::chrono::milliseconds(100);
    EXPECT_FALSE(click()) << "inside the guard the click is dropped";
    now += std::chrono::milliseconds(60);
    const std::optional<FriendsLobbyIntent> intent = click();
    ASSERT_TRUE(intent) << "past the guard it counts";
    EXPECT_EQ(intent->kind, FriendsLobbyActionKind::back);
}

}  // namespace
}  // namespace quarrion::frontend
