// The create-match effects on a started frontend.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_social_client.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/signed_in_inventory.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

using Impl = NativeFrontendModule::Impl;

TEST(NativeFrontendCreateMatch, PageChangesRestartTheShellWithoutASlide) {
    // The rules page opened from its row, left by BACK, then the maps page
    // opened from the map's row: each change restarts the page shell.
    FrontendDriver app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_EQ(app.screen(), FrontendScreen::CreateMatch);
    const CreateMatchRoom& room = *app.impl().create_match_room;
    // A click on a row's value focuses the row; Enter opens its page.
    constexpr std::uint32_t enter_key = 40;
    ASSERT_TRUE(app.click_text("DEFAULT"));
    ASSERT_TRUE(app.press_key(enter_key));
    ASSERT_EQ(room.view().menu.page(), CreateMatchPage::rules) << app.words();
    ASSERT_TRUE(app.click_text("BACK")) << app.words();
    ASSERT_EQ(room.view().menu.page(), CreateMatchPage::settings);
    ASSERT_TRUE(app.click_text("AncientEgypt"));
    ASSERT_TRUE(app.press_key(enter_key));
    ASSERT_EQ(room.view().menu.page(), CreateMatchPage::maps);
    const FrontendShellModel& pages = room.view().pages;
    EXPECT_EQ(pages.active(), 1002U);
    EXPECT_FALSE(pages.previous());
    EXPECT_EQ(pages.active_offset(), 0.0);
    EXPECT_TRUE(pages.accepts_input());
    EXPECT_FALSE(room.view().presentation);
    // A copy of the screen's model holds what the frontend left undrained.
    CreateMatchMenuModel left = room.view().menu;
    EXPECT_TRUE(left.take_effects().empty()) << "every effect was drained";
}

CreateMatchRouteEffect local_route(std::uint8_t value) {
    return CreateMatchRouteEffect{static_cast<CreateMatchRoute>(value), {}};
}

TEST(NativeFrontendCreateMatch, RoutesAndLobbyActionsReportTheirRefusals) {
    SettingsRun run;
    Impl& impl = run.start();
    struct Case {
        const char* name;
        CreateMatchEffect effect;
        std::string status;
    };
    // Each case's text differs from the one before it, so each is the
    // case's own; the silent cue comes first, on the empty line of a start.
    const std::vector<Case> cases = {
        {"cue", CreateMatchSoundEffect{static_cast<CreateMatchSound>(5)}, ""},
        {"local without a server bundle", local_route(2),
         "The complete Quarrion server bundle is missing. Put it in server/ beside "
         "QuarrionClient.exe."},
        {"join without a lobby", local_route(3),
         "The hosted match is no longer available. Waiting for the lobby to update."},
        {"chat", CreateMatchChatEffect{"hello"}, "Could not send lobby chat. Please retry."},
        {"member", CreateMatchMemberEffect{7, 1},
         "The member action could not be queued. Refresh the lobby and retry."},
    };
    impl.create_match_room->show_lobby_match_join(true, true);
    ASSERT_EQ(impl.create_match_room->view().notice, "") << "a start writes no status";
    for (const Case& c : cases) {
        impl.create_match_room->carry_out_create_match_effect(c.effect);
        EXPECT_EQ(impl.create_match_room->view().notice, c.status) << c.name;
    }
    EXPECT_FALSE(impl.create_match_room->view().menu.match_join_available())
        << "the last join was refused";

    const std::string last = impl.create_match_room->view().notice;
    impl.create_match_room->carry_out_create_match_effect(local_route(1));
    EXPECT_EQ(impl.create_match_room->view().notice, last)
        << "with a social client a lobby is asked for";
    // Signed out, the player has no social client until the next sign-in.
    impl.social_room->sign_out_social();
    impl.create_match_room->carry_out_create_match_effect(local_route(1));
    EXPECT_EQ(impl.create_match_room->view().notice,
              "Online lobbies are unavailable. Use Local Match to play on this computer.");
}

// The stand-in server of each start: the first and the third start hold
// without a status until the test creates "release-<start>", the second
// reports ready at once; each writes "started-<start>" as it runs and, once
// released, ends on the client's shutdown line. Neither the shutdown line
// nor a SIGTERM ends a held server before its release: the client's stop
// waits for it and then kills it.
constexpr std::string_view counted_fake_server_body = R"sh(trap '' TERM
run=$(( $(cat runs 2>/dev/null || echo 0) + 1 ))
echo "$run" > runs
if [ "$run" = 2 ]; then
  port=$(sed -n 's/^port = //p' "$2")
  mode=$(sed -n 's/^default_mode = "\(.*\)"$/\1/p' "$2")
  printf '{"schema_version":1,"session":"%s","port":%s,"mode":"%s","state":"ready"}' \
    "$ZHQ_NATIVE_HOST_SESSION" "$port" "$mode" > "$ZHQ_NATIVE_HOST_STATUS.tmp"
  mv "$ZHQ_NATIVE_HOST_STATUS.tmp" "$ZHQ_NATIVE_HOST_STATUS"
fi
echo started > "started-$run"
while [ ! -e "release-$run" ]; do sleep 0.05; done
IFS= read -r line
)sh";

TEST(NativeFrontendCreateMatch, LocalMatchWaitsWhileAStartRunsOrTheLastServerIsClosing) {
    // LOCAL MATCH starts a server from the create-match screen; while it
    // starts, while a canceled start winds down and while the clean-up of a
    // server the player left holds a start begun meanwhile, LOCAL MATCH is
    // refused with the reason.
    quarrion::testing::TempDir folder;
    const std::filesystem::path bundle = folder / "bundle";
    quarrion::testing::write_fake_local_server(bundle, counted_fake_server_body);
    NativeFrontendConfig config = fixture_program().config();
    config.executable_dir = folder.path();
    config.local_server_bundle = bundle;
    FrontendDriver app(std::move(config));
    app.paced = true;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_EQ(app.screen(), FrontendScreen::CreateMatch);
    Impl& impl = app.frontend->implementation();
    const HostingRoom& hosting = *impl.hosting_room;
    constexpr std::uint32_t escape_key = 41;
    constexpr std::string_view starting =
        "A match is already starting. Use Back to cancel it first.";
    const auto local_match_says = [&] {
        impl.create_match_room->carry_out_create_match_effect(local_route(2));
        return impl.create_match_room->view().notice;
    };
    // BACK on the loading screen; a join that failed on its own has left it
    // already.
    const auto back_to_create_match = [&] {
        if (app.screen() == FrontendScreen::GameLoading && !app.press_key(escape_key)) return false;
        return app.tick_until([&] { return app.screen() == FrontendScreen::CreateMatch; }) &&
               app.settle();
    };

    // The first start holds on the loading screen.
    ASSERT_TRUE(app.click_text("LOCAL MATCH"));
    ASSERT_TRUE(app.tick_until([&] { return std::filesystem::exists(bundle / "started-1"); }));
    ASSERT_TRUE(hosting.match_starting());
    EXPECT_FALSE(hosting.server_cleanup_pending());
    EXPECT_EQ(local_match_says(), starting) << "local, starting";

    // Canceled, its worker waits for its server to stop: that is clean-up.
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(back_to_create_match()) << app.words();
    ASSERT_TRUE(hosting.server_cleanup_pending());
    EXPECT_FALSE(hosting.server_launching());
    EXPECT_EQ(local_match_says(),
              "Finishing the previous server cleanup. Try Local Match again in a moment.")
        << "local, cleanup";
    quarrion::testing::write_file(bundle / "release-1", "");
    ASSERT_TRUE(app.tick_until([&] { return !hosting.server_cleanup_pending(); }));

    // The second start's server is ready; the player leaves its loading
    // screen, and its clean-up waits for the server to stop while a third
    // start (a lobby's or the map creator's, which take no LOCAL MATCH
    // refusal) begins.
    ASSERT_TRUE(app.click_text("LOCAL MATCH"));
    ASSERT_TRUE(app.tick_until([&] { return hosting.holds_local_server(); })) << app.words();
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(back_to_create_match()) << app.words();
    ASSERT_TRUE(app.tick_until([&] { return !hosting.holds_local_server(); }));
    ASSERT_TRUE(hosting.server_cleanup_pending());
    const RoomResult launched =
        impl.hosting_room->start_local_match(CreateMatchConfiguration{}, false);
    ASSERT_TRUE(hosting.server_launching()) << launched.error;
    ASSERT_TRUE(hosting.server_cleanup_pending());
    EXPECT_EQ(local_match_says(), starting) << "local, cleanup and launch";

    for (const char* release : {"release-2", "release-3"})
        quarrion::testing::write_file(bundle / release, "");
    ASSERT_TRUE(app.settle());
    ASSERT_TRUE(back_to_create_match()) << app.words();
    EXPECT_TRUE(app.tick_until([&] { return !hosting.server_cleanup_pending(); }));
}

// A social service that answers at once, except the making of a lobby, which
// waits until the test lets it go (or the client stops).
class HeldLobbyCreation {
public:
    SocialRoom::SocialTransport transport() {
        return [this](const network::EmberlineSocialRequest& request, std::stop_token stop) {
            network::EmberlineSocialResult result;
            result.request = request;
            result.has_lobby = true;
            result.has_invitations = true;
            if (request.kind == network::EmberlineSocialRequestKind::create_lobby) {
                std::unique_lock lock(mutex);
                ++creations;
                changed.notify_all();
                changed.wait(lock, stop, [&] { return released; });
                result.error = "internal_error";
                result.message = "The service failed.";
                result.http_status = 500;
            }
            return result;
        };
    }
    bool wait_for_creation() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return creations > 0; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable_any changed;
    int creations = 0;
    bool released = false;
};

// A signed-in player asks for an online lobby and presses BACK before the
// service has made it: the screen stays until the request is done.
TEST(NativeFrontendCreateMatch, BackWhileTheLobbyIsBeingMadeWaitsForTheRequest) {
    HeldLobbyCreation social;
    const SignedInInventory service;
    const testing::TempDir own;
    NativeFrontendConfig config = SignedInApp::config(service, own, {});
    auto stand_ins = std::make_shared<FrontendStandIns>();
    stand_ins->social_transport = [&social] { return social.transport(); };
    config.stand_ins = std::move(stand_ins);
    FrontendDriver app(std::move(config));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(load_signed_in_collection(app));
    const Impl& impl = app.impl();
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_EQ(app.screen(), FrontendScreen::CreateMatch);
    ASSERT_TRUE(app.click_text("START_GAME")) << app.words();
    ASSERT_TRUE(social.wait_for_creation()) << impl.create_match_room->view().notice;
    ASSERT_TRUE(impl.social_room->lobby_request_running());
    ASSERT_TRUE(app.click_text("LEAVE_LOBBY")) << app.words();
    EXPECT_TRUE(impl.social_room->leaving_after_lobby_request());
    EXPECT_EQ(impl.create_match_room->view().notice,
              "Finishing the lobby request, then leaving...");
    EXPECT_EQ(app.screen(), FrontendScreen::CreateMatch);
    social.release();
}

TEST(NativeFrontendCreateMatch, BackPopsWithoutASocialClientAndInvitesOpenTheLobbyScreen) {
    SettingsRun run;
    Impl& impl = run.start();
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::MainMenu));
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));

    // Signed out, the player has no social client until the next sign-in.
    impl.social_room->sign_out_social();
    impl.create_match_room->carry_out_create_match_effect(
        CreateMatchRouteEffect{CreateMatchRoute::leave, {}});
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu) << "no social client: pop";

    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));
    impl.create_match_room->carry_out_create_match_effect(
        CreateMatchPlatformActionEffect{static_cast<CreateMatchPlatformAction>(1)});
    impl.create_match_room->carry_out_create_match_effect(
        CreateMatchPlatformActionEffect{CreateMatchPlatformAction::invite_friends});
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::FriendsLobby);
    EXPECT_TRUE(impl.social_room->view().friends_lobby.entered());

    // A full stack refuses the push: the lobby screen is left again.
    impl.social_room->submit_social_intent({FriendsLobbyActionKind::back, {}, {}});
    ASSERT_FALSE(impl.social_room->view().friends_lobby.entered());
    while (impl.navigation.push_instant(FrontendScreen::CreateMatch)) {
    }
    ASSERT_EQ(impl.navigation.depth(), shell_limits::navigation_depth);
    impl.create_match_room->carry_out_create_match_effect(
        CreateMatchPlatformActionEffect{CreateMatchPlatformAction::invite_friends});
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::CreateMatch);
    EXPECT_FALSE(impl.social_room->view().friends_lobby.entered());
}

TEST(NativeFrontendCreateMatch, TheInvitedLobbyScreensInputGuardFollowsTheFrontendClock) {
    // A clock of the test's own, long before the real one.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&now] { return now; };
    FrontendDriver app(config);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_TRUE(app.click_text("INVITE"));
    ASSERT_TRUE(app.settle());
    ASSERT_EQ(app.screen(), FrontendScreen::FriendsLobby);

    // The screen's clicks are timed by the same clock: BACK inside the
    // guard is dropped, past it BACK leaves the screen.
    now += std::chrono::milliseconds(100);
    ASSERT_TRUE(app.click_text("BACK"));
    EXPECT_EQ(app.screen(), FrontendScreen::FriendsLobby)
        << "inside the guard the click is dropped";
    now += std::chrono::milliseconds(60);
    ASSERT_TRUE(app.click_text("BACK"));
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(app.screen(), FrontendScreen::CreateMatch) << "past the guard it counts";
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(NativeFrontendCreateMatch, EveryRowOfTheSettingsPageIsReadWhole) {
    // The newcomer's first lobby: each row's name and value, the longest
    // mode's title among them, is drawn whole in its box.
    struct Reader : FrontendDriver {
        using FrontendDriver::shell;  // the text drawing measures what it draws
    } app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.click_main_menu(MainMenuAction::create_match));
    ASSERT_TRUE(app.settle());
    ASSERT_EQ(app.screen(), FrontendScreen::CreateMatch);
    Impl& impl = app.shell();
    EXPECT_NE(app.words().find("MODE TDM_TITLE"), std::string::npos) << app.words();
    // In every window the player may have: the glyphs are drawn at the
    // window's pixels, so each size measures them anew.
    for (const platform::WindowExtent size :
         {platform::WindowExtent{800, 600}, {1280, 800}, {1920, 1080}}) {
        app.port.drawable = size;
        ASSERT_TRUE(app.tick());
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const CreateMatchMenuPresentation view = impl.create_match_room->view().menu.presentation();
        ASSERT_FALSE(view.rows.empty());
        const ui::DrawList list = app.drawn();
        std::size_t read = 0;
        for (const CreateMatchRowPresentation& row : view.rows)
            for (const std::string& content : {row.label, row.value}) {
                if (content.empty()) continue;
                for (const ui::DrawCommand& command : list.commands()) {
                    const auto* text = std::get_if<ui::TextDrawCommand>(&command);
                    if (!text || text->text != content) continue;
                    const FittedText fitted = impl.text.fitted_text(*text);
                    ASSERT_TRUE(fitted.raster.raster) << content;
                    // A row's name is drawn in capitals: the letters, not their
                    // case, say whether it is whole.
                    EXPECT_EQ(upper(fitted.raster.raster->text),
                              upper(impl.localized_text(content)))
                        << content << " is cut short";
                    ++read;
                }
            }
        EXPECT_GE(read, view.rows.size());
    }
}

}  // namespace
}  // namespace quarrion::frontend
