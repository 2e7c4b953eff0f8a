// The join screens as a newcomer uses them through the window: the join
// menu, the server browser over a loopback HTTPS list and a LAN responder,
// connect by address, and joins that reach a loopback protocol 168 peer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/shell/menus/browser_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/https_server.h"

namespace quarrion::frontend {
namespace {
namespace join_screens_test {

using namespace shell_fixture;
using quarrion::testing::HandshakeScript;
using quarrion::testing::Protocol168TestServer;

std::string list_row(const std::string& name, std::uint16_t port, int players,
                     bool password = false) {
    return R"({"ip":"127.0.0.1","port":)" + std::to_string(port) + R"(,"name":")" + name +
           R"(","map":"Harbor","players":)" + std::to_string(players) +
           R"(,"max_players":16,"game_mode":"ctf","password":)" + (password ? "true" : "false") +
           "}";
}

// A started frontend over the fixture tree whose list and LAN query point at
// the test's loopback servers; it is driven through its window only.
struct JoinRun {
    explicit JoinRun(const quarrion::testing::HttpsServer& list, std::uint16_t lan_port = 1) {
        run.config.server_list_url = list.url("/serverlist/");
        run.config.ca_file = list.ca_file().string();
        run.config.lan_discovery_ports = {lan_port};
        run.config.lan_discovery_broadcast = false;  // this computer only
        impl = &run.start();
    }
    bool tick() { return run.frontend->tick(presenting_tick(++ticks)) == 0; }
    TickFunction ticker() {
        return [this] { return tick(); };
    }
    // Ticks until `done`; false when a tick ends the run or the time is up.
    bool tick_until(const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done())
            if (!tick() || std::chrono::steady_clock::now() > deadline) return false;
        return true;
    }
    bool click_text(std::string_view label) {
        return click_drawn_text(run.port, *impl, ticker(), label);
    }
    // A click at a canvas point with the given count, as the window reports it.
    bool click_canvas(double x, double y, std::uint8_t clicks = 1) {
        if (!settle_screens(*impl, ticker())) return false;
        const std::optional<WindowPoint> at = window_centre(*impl, {x, y, 0, 0});
        if (!at) return false;
        return click_window(run.port, ticker(), *at, clicks);
    }
    bool refreshed(std::size_t servers) {
        return tick_until([&] {
            return !impl->browser_room->server_browser.refreshing() &&
                   impl->browser_room->server_browser.servers().size() == servers;
        });
    }
    // Where the settled screen draws the text, or none.
    std::optional<ui::DrawRect> text_rect(std::string_view label) {
        // A sliding screen draws its texts moved sideways.
        if (!settle_screens(*impl, ticker())) return std::nullopt;
        return drawn_text(*impl, label);
    }
    bool double_click_text(std::string_view label) {
        const std::optional<ui::DrawRect> rect = text_rect(label);
        // The window reports the first press of a double click as a single one.
        return rect && click_canvas(rect->x + rect->width / 2, rect->y + rect->height / 2, 1) &&
               click_canvas(rect->x + rect->width / 2, rect->y + rect->height / 2, 2);
    }
    bool open_browser() {
        return click_text("JOIN_MATCH") && settle_screens(*impl, ticker()) &&
               impl->navigation.active() == FrontendScreen::JoinMatch &&
               click_text("SERVER_BROWSER");
    }
    std::vector<std::string> visible_names() const {
        std::vector<std::string> names;
        for (const std::size_t i : impl->browser_room->server_browser.visible_indices())
            names.push_back(impl->browser_room->server_browser.servers()[i].name);
        return names;
    }

    SettingsRun run;
    NativeFrontendModule::Impl* impl = nullptr;
    std::uint64_t ticks = 0;
};

TEST(JoinScreens, ANewcomerBrowsesSortsFiltersStarsAndJoinsAListedServer) {
    Protocol168TestServer game;
    ASSERT_TRUE(game.start(quarrion::testing::handshake_steps(HandshakeScript{})));
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes({{"/serverlist/",
                      {{"body", "{\"value\":[" + list_row("Charlie", 2, 5) + "," +
                                    list_row("Alpha", game.port(), 3) + "," +
                                    list_row("QUIT", 3, 0) + "]}"}}}});
    const quarrion::testing::FakeLanResponder peer(
        {R"({"name":"Lan Peer","map":"m","game_mode":"tdm","players_current":1})"});
    ASSERT_NE(peer.port(), 0);
    JoinRun join(list, peer.port());
    NativeFrontendModule::Impl& impl = *join.impl;

    ASSERT_TRUE(join.open_browser());
    ASSERT_TRUE(join.refreshed(3)) << impl.browser_room->browser_status;
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);
    EXPECT_TRUE(join.text_rect("LITERAL|QUIT")) << "a server named QUIT is drawn as named";

    ASSERT_TRUE(join.click_text("NAME"));
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Alpha", "Charlie", "QUIT"}));
    ASSERT_TRUE(join.click_canvas(551, 104));  // the empty-servers tick
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Alpha", "Charlie"}));

    ASSERT_TRUE(join.click_text("LITERAL|Alpha"));
    ASSERT_TRUE(impl.browser_room->server_browser.selected());
    ASSERT_TRUE(join.click_text("FAVORITE"));
    const std::string alpha = "zhq://127.0.0.1:" + std::to_string(game.port());
    std::ifstream favourites(join.run.own / "server_favorites.txt");
    std::stringstream saved;
    saved << favourites.rdbuf();
    EXPECT_NE(saved.str().find(alpha), std::string::npos) << saved.str();
    EXPECT_TRUE(impl.browser_room->server_browser.selected()->favourite);

    // One source back is the local network, where the responder answers.
    ASSERT_TRUE(join.click_canvas(154, 106));
    EXPECT_EQ(impl.browser_room->server_browser.source(), ServerBrowserSource::local_network);
    ASSERT_TRUE(join.refreshed(1)) << impl.browser_room->browser_status;
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Lan Peer"}));
    ASSERT_TRUE(join.click_canvas(287, 106));  // and forward to the whole list
    ASSERT_TRUE(join.refreshed(3)) << impl.browser_room->browser_status;

    ASSERT_TRUE(join.double_click_text("LITERAL|Alpha"));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->identifier, alpha);
    EXPECT_EQ(impl.live_match.active_request->map, "Harbor");
    EXPECT_EQ(impl.live_match.active_request->mode, "ctf");
    EXPECT_TRUE(join.tick_until([&] { return impl.live_match.world_map_waiting; }))
        << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
}

TEST(JoinScreens, APasswordServerOpensThePromptAndAnAddressStartsAJoin) {
    HandshakeScript locked;
    locked.password = "pw";
    Protocol168TestServer game;
    ASSERT_TRUE(game.start(quarrion::testing::handshake_steps(locked)));
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes(
        {{"/serverlist/",
          {{"body", "{\"value\":[" + list_row("Locked", game.port(), 2, true) + "]}"}}}});
    {
        JoinRun join(list);
        ASSERT_TRUE(join.open_browser());
        ASSERT_TRUE(join.refreshed(1)) << join.impl->browser_room->browser_status;
        ASSERT_TRUE(join.double_click_text("LITERAL|Locked"));
        ASSERT_TRUE(join.impl->live_match.active_request);
        EXPECT_TRUE(join.tick_until([&] { return join.impl->live_match.password_prompt_open; }))
            << join.impl->status_message;
    }

    JoinRun join(list);
    NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(join.click_text("JOIN_MATCH"));
    ASSERT_TRUE(join.click_text("BUTTON_CONNECT_IP"));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::DirectConnect);
    WindowEvent typed = event_of(WindowEventType::text_input);
    typed.text = "127.0.0.1:1";
    join.run.port.queued = {typed};
    ASSERT_TRUE(join.tick());
    join.run.port.queued.clear();
    EXPECT_EQ(impl.browser_room->direct_connect_menu.endpoint(), "127.0.0.1:1");
    ASSERT_TRUE(join.click_text("CONNECT"));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->port, 1);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
}

TEST(JoinScreens, TheCustomMatchScreenStaysOfflineAndBackLeavesIt) {
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    JoinRun join(list);
    NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    ASSERT_TRUE(impl.navigation.push(FrontendScreen::CustomMatch));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    EXPECT_TRUE(join.text_rect("MATCHMAKING_OFFLINE"));
    // A refresh has nothing behind it: it ends at once, failed and empty.
    impl.browser_room->custom_match_menu.set_network_available(true);
    impl.browser_room->consume_custom_match_intent(
        impl.browser_room->custom_match_menu.request_refresh());
    EXPECT_EQ(impl.browser_room->custom_match_menu.discovery_state(),
              CustomMatchDiscoveryState::unavailable);
    EXPECT_TRUE(impl.browser_room->custom_match_menu.lobbies().empty());
    impl.browser_room->consume_custom_match_intent(
        impl.browser_room->custom_match_menu.request_create());
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::CustomMatch) << "create opens nothing";
    ASSERT_TRUE(join.click_text("BACK"));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
}

}  // namespace join_screens_test
}  // namespace
}  // namespace quarrion::frontend
