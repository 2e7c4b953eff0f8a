// Quick play on a started frontend against the loopback public list: the
// search files the listed servers, and the player's clicks on a playlist and
// START connect to the server it chose.
#include <gtest/gtest.h>

#include <string>

#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/https_server.h"

namespace quarrion::frontend {
namespace {
namespace quick_play_test {

using namespace shell_fixture;
using quarrion::testing::HttpsServer;
using quarrion::testing::ServerScheme;

std::string listed(const std::string& name, std::uint16_t port, int players, int ping,
                   const std::string& mode = "tc", const std::string& map = "Alcatraz") {
    return R"({"ip":"127.0.0.1","port":)" + std::to_string(port) + R"(,"name":")" + name +
           R"(","map":")" + map + R"(","game_mode":")" + mode + R"(","players":)" +
           std::to_string(players) + R"(,"max_players":16,"ping":)" + std::to_string(ping) + "}";
}

// A started frontend whose public list is the test's loopback server.
struct ListedRun : OwnProgramFolder, FrontendDriver {
    // The driver base is built unopened because its config needs the own folder and the list's
    // address and CA file first. The order matters from there: open takes the finished config,
    // start runs the opened frontend, and impl is taken last.
    explicit ListedRun(const HttpsServer& list) : FrontendDriver(Unopened{}) {
        NativeFrontendConfig config = fixture_program().config();
        config.settings_file = folder / "settings.toml";
        config.server_list_url = list.url("/serverlist/");
        config.ca_file = list.ca_file().string();
        open(std::move(config));
        start();
        impl = &FrontendDriver::impl();
    }

    // Hides the base's impl() function, which is why the constructor reaches that one through
    // FrontendDriver. The tests look at the frontend through this const pointer and act on it by
    // clicks and ticks.
    const NativeFrontendModule::Impl* impl = nullptr;
};

TEST(NativeFrontendQuickPlay, ASearchOnTheLoopbackListConnectsToTheChosenServer) {
    quarrion::testing::Protocol168TestServer game;
    ASSERT_TRUE(game.start({}));
    HttpsServer list(ServerScheme::https);
    // A full server, the open one, one no server could be (no port) and a
    // server of another playlist.
    list.set_routes(
        {{"/serverlist/",
          {{"body", R"({"value":[)" + listed("Full", 1, 16, 20) + "," +
                        listed("Open", game.port(), 5, 31) + "," + listed("Broken", 0, 5, 10) +
                        "," + listed("Flags", 2, 3, 10, "ctf", "Atlantis") + "]}"}}}});
    // The game server is started and the routes are set before this, since the list carries the
    // port the game server got and opening the quick play screen already asks for the list.
    ListedRun listed_run(list);
    ListedRun& run = listed_run;
    const NativeFrontendModule::Impl& impl = *listed_run.impl;
    const TickFunction tick = listed_run.ticker();

    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "JOIN_MATCH"));
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "PUBLIC_MATCH"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::PublicMatch);
    ASSERT_TRUE(impl.browser_room->view().quick_play_refresh.valid())
        << "opening quick play searches";
    // The search answers through a future. Waiting for it here and ticking once afterwards keeps
    // the test free of timing: the frontend takes the finished answer up in its tick.
    impl.browser_room->view().quick_play_refresh.wait();
    ASSERT_TRUE(tick());
    ASSERT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::finished)
        << impl.status_message;
    const QuickPlayPlaylistRow& tc = impl.browser_room->view().quick_play.rows()[8];
    // Full, Open and Broken are all tc entries; Broken drops out for its port 0, which leaves two.
    ASSERT_EQ(tc.responses.size(), 2U) << "the server without a port is refused";
    ASSERT_NE(tc.chosen_server(), nullptr);
    EXPECT_EQ(tc.chosen_server()->name, "Open");
    // Full has the lower ping, 20 against 31, but its 16 of 16 places are taken, so the choice
    // falls on Open.
    EXPECT_EQ(tc.chosen_latency_ms, 31U);
    EXPECT_EQ(tc.occupancy, "5/16");
    EXPECT_EQ(impl.browser_room->view().quick_play.rows()[1].responses.size(), 1U)
        << "the CTF playlist";

    // The player picks the TC playlist and presses START.
    ASSERT_TRUE(settle_screens(impl, tick));
    // Rows are 24 high from 175 down, so row 8 begins at 175 + 24 * 8 = 367. The index must stay
    // in step with rows()[8] above and the selected_row check below if the playlists change order.
    const std::optional<WindowPoint> row = window_centre(impl, {66, 175 + 24 * 8, 320, 24});
    ASSERT_TRUE(row);
    ASSERT_TRUE(click_window(run.port, tick, *row));
    EXPECT_EQ(impl.browser_room->view().quick_play.selected_row(), 8U);
    const std::optional<WindowPoint> start = window_centre(impl, {405, 456, 332, 50});
    ASSERT_TRUE(start);
    ASSERT_TRUE(click_window(run.port, tick, *start));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->port, game.port());
    EXPECT_EQ(impl.live_match.active_request->map, "Alcatraz");
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(game.wait_connected()) << "the client connects to the chosen server";
}

// START is shown with the playlists; pressing it while no server was found
// says why on the screen instead of doing nothing.
TEST(NativeFrontendQuickPlay, StartWithoutAServerSaysWhyOnTheScreen) {
    HttpsServer list(ServerScheme::https);
    list.set_routes({{"/serverlist/", {{"status", 503}, {"body", "busy"}}}});
    ListedRun listed_run(list);
    ListedRun& run = listed_run;
    const NativeFrontendModule::Impl& impl = *listed_run.impl;
    const TickFunction tick = listed_run.ticker();

    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "JOIN_MATCH"));
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "PUBLIC_MATCH"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::PublicMatch);
    ASSERT_TRUE(impl.browser_room->view().quick_play_refresh.valid());
    // A search answered with 503 still finishes its future, so the wait returns and the next tick
    // turns the answer into the failed state.
    impl.browser_room->view().quick_play_refresh.wait();
    ASSERT_TRUE(tick());
    ASSERT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::failed);
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "START_GAME"));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::PublicMatch);
    // A START without a chosen server must leave no request behind and keep the player on this
    // screen, where REFRESH is in reach.
    EXPECT_FALSE(impl.live_match.active_request);
    EXPECT_TRUE(drawn_text(impl,
                           "LITERAL|There is no server to start: the server search failed. "
                           "Press REFRESH to search again."));
}

}  // namespace quick_play_test
}  // namespace
}  // namespace quarrion::frontend
