// The join screens as a newcomer uses them through the window: the join
// menu, the server browser over a loopback HTTPS list and a LAN responder,
// connect by address, and joins that reach a loopback protocol 168 peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_driver.h"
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

// The name is pasted in unescaped, so a quote or backslash in it would break the body. Map, mode
// and the limit of 16 are fixed, which lets a test expect "Harbor" and "ctf" in the join request.
// The caller adds the commas and the enclosing value array.
std::string list_row(const std::string& name, std::uint16_t port, int players,
                     bool password = false) {
    return R"({"ip":"127.0.0.1","port":)" + std::to_string(port) + R"(,"name":")" + name +
           R"(","map":"Harbor","players":)" + std::to_string(players) +
           R"(,"max_players":16,"game_mode":"ctf","password":)" + (password ? "true" : "false") +
           "}";
}

// A started frontend over the fixture tree whose list and LAN query point at
// the test's loopback servers, opening `fixture_screen` over the main menu
// when one is named, as the client's command line can; it is driven through
// its window only.
struct JoinRun : OwnProgramFolder, FrontendDriver {
    // OwnProgramFolder comes first among the bases, so it is built before the driver and destroyed
    // after it. The driver starts unopened because the config must be complete before open() takes
    // it. Tests declare the list server ahead of the run, so it is still there while the frontend
    // is running.
    explicit JoinRun(const quarrion::testing::HttpsServer& list, std::uint16_t lan_port = 1,
                     std::optional<std::string> fixture_screen = std::nullopt)
        : FrontendDriver(Unopened{}) {
        NativeFrontendConfig config = fixture_program().config();
        // Settings go into this run's own folder, so one run does not start from what another
        // saved.
        config.settings_file = folder / "settings.toml";
        config.server_list_url = list.url("/serverlist/");
        // The list is served over https by a test server, so the frontend is given that server's
        // own CA file.
        config.ca_file = list.ca_file().string();
        config.lan_discovery_ports = {lan_port};
        config.lan_discovery_broadcast = false;  // this computer only
        config.fixture_screen = std::move(fixture_screen);
        open(std::move(config));
        start();
        // The member impl hides the base's function of the same name, hence the qualified call.
        // The pointer stays null until this last step.
        impl = &FrontendDriver::impl();
    }
    // A click at a canvas point with the given count, as the window reports it.
    bool click_canvas(double x, double y, std::uint8_t clicks = 1) {
        // Settling comes first because a sliding screen would have its controls somewhere else
        // than the given point.
        if (!settle_screens(*impl, ticker())) return false;
        // A rectangle of no width and height has its centre at the point itself, so this serves as
        // a plain canvas to window conversion. Without a result there is nothing to click and the
        // helper returns false.
        const std::optional<WindowPoint> at = window_centre(*impl, {x, y, 0, 0});
        if (!at) return false;
        return click_window(port, ticker(), *at, clicks);
    }
    // Waits until no refresh is running and the count is exact; a finished refresh with another
    // count does not end the wait. It counts the servers received, not those left by a filter, so
    // a hidden row still counts here but not in visible_names().
    bool refreshed(std::size_t servers) {
        return tick_until([&] {
            return !impl->browser_room->view().server_browser.refreshing() &&
                   impl->browser_room->view().server_browser.servers().size() == servers;
        });
    }
    // Where the settled screen draws the text, or none.
    std::optional<ui::DrawRect> settled_text_rect(std::string_view label) {
        // A sliding screen draws its texts moved sideways.
        if (!settle_screens(*impl, ticker())) return std::nullopt;
        return drawn_text(*impl, label);
    }
    bool double_click_text(std::string_view label) {
        // The position is looked up once, and both presses go to the middle of that rectangle. A
        // text that is not drawn gives false without any click.
        const std::optional<ui::DrawRect> rect = settled_text_rect(label);
        // The window reports the first press of a double click as a single one.
        return rect && click_canvas(rect->x + rect->width / 2, rect->y + rect->height / 2, 1) &&
               click_canvas(rect->x + rect->width / 2, rect->y + rect->height / 2, 2);
    }
    // Each step needs the one before it, and the chain stops at the first that fails. The browser
    // is not settled on return, so callers wait for refreshed() and settle before they look for
    // texts.
    bool open_browser() {
        return click_text("JOIN_MATCH") && settle_screens(*impl, ticker()) &&
               impl->navigation.active() == FrontendScreen::JoinMatch &&
               click_text("SERVER_BROWSER");
    }
    std::vector<std::string> visible_names() const {
        std::vector<std::string> names;
        // The visible indices point into the full server list and carry both the sort order and
        // the filter, so names come out in the order the table shows.
        for (const std::size_t i : impl->browser_room->view().server_browser.visible_indices())
            names.push_back(impl->browser_room->view().server_browser.servers()[i].name);
        return names;
    }

    // Const, so a test can read the frontend's state through it but has to change that state
    // through the window.
    const NativeFrontendModule::Impl* impl = nullptr;
};

TEST(JoinScreens, ANewcomerBrowsesSortsFiltersStarsAndJoinsAListedServer) {
    // The peer starts before the list is written because Alpha's row carries its port. Only Alpha
    // is joined, so the other rows can name ports 2 and 3 with nothing behind them.
    Protocol168TestServer game;
    ASSERT_TRUE(game.start(quarrion::testing::handshake_steps(HandshakeScript{})));
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    // The rows come in the order Charlie, Alpha, QUIT, so a sort by name visibly changes it, and
    // QUIT has no players, so the empty-servers tick has a row to hide.
    list.set_routes({{"/serverlist/",
                      {{"body", "{\"value\":[" + list_row("Charlie", 2, 5) + "," +
                                    list_row("Alpha", game.port(), 3) + "," +
                                    list_row("QUIT", 3, 0) + "]}"}}}});
    const quarrion::testing::FakeLanResponder peer(
        {R"({"name":"Lan Peer","map":"m","game_mode":"tdm","players_current":1})"});
    // The run is configured with this port, so the LAN part would have nothing to reach without a
    // real one.
    ASSERT_NE(peer.port(), 0);
    JoinRun join(list, peer.port());
    const NativeFrontendModule::Impl& impl = *join.impl;

    ASSERT_TRUE(join.open_browser());
    ASSERT_TRUE(join.refreshed(3)) << impl.browser_room->view().browser_status;
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);
    // The marker in the label tells a server's own name apart from a text key that happens to be
    // spelled the same.
    EXPECT_TRUE(join.settled_text_rect("LITERAL|QUIT")) << "a server named QUIT is drawn as named";

    ASSERT_TRUE(join.click_text("NAME"));
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Alpha", "Charlie", "QUIT"}));
    // QUIT with 0 players drops out, while Charlie with 5 and Alpha with 3 stay in their sorted
    // order.
    ASSERT_TRUE(join.click_canvas(551, 104));  // the empty-servers tick
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Alpha", "Charlie"}));

    // FAVORITE is drawn disabled until a server is chosen, and says why.
    const std::string_view why =
        "Select a server in the list to see its map, connect to it or make it a favourite.";
    EXPECT_TRUE(join.settled_text_rect(why));
    ASSERT_TRUE(join.click_text("LITERAL|Alpha"));
    // An assert rather than an expectation, since the selected server is dereferenced further
    // down.
    ASSERT_TRUE(impl.browser_room->view().server_browser.selected());
    EXPECT_FALSE(join.settled_text_rect(why)) << "the chosen server's map takes the reason's place";
    ASSERT_TRUE(join.click_text("FAVORITE"));
    // The port is only known at run time, so the address is put together here. The same string is
    // expected in the favourites file and later as the identifier of the join request.
    const std::string alpha = "zhq://127.0.0.1:" + std::to_string(game.port());
    // The file is read while the frontend is still running, so the favourite has to be on disk
    // once the click returns, not only at shutdown.
    std::ifstream favourites(join.folder / "server_favorites.txt");
    std::stringstream saved;
    saved << favourites.rdbuf();
    EXPECT_NE(saved.str().find(alpha), std::string::npos) << saved.str();
    EXPECT_TRUE(impl.browser_room->view().server_browser.selected()->favourite);

    // One source back is the local network, where the responder answers.
    ASSERT_TRUE(join.click_canvas(154, 106));
    EXPECT_EQ(impl.browser_room->view().server_browser.source(),
              ServerBrowserSource::local_network);
    // One server instead of three also shows that the LAN answer replaced the list and was not
    // added to it. The peer reports one player, so the empty-servers filter would not hide it.
    ASSERT_TRUE(join.refreshed(1)) << impl.browser_room->view().browser_status;
    EXPECT_EQ(join.visible_names(), (std::vector<std::string>{"Lan Peer"}));
    ASSERT_TRUE(join.click_canvas(287, 106));  // and forward to the whole list
    // Three again, although QUIT may be hidden, because refreshed() counts before the filter.
    ASSERT_TRUE(join.refreshed(3)) << impl.browser_room->view().browser_status;

    ASSERT_TRUE(join.double_click_text("LITERAL|Alpha"));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->identifier, alpha);
    // Map and mode are the values from Alpha's list row, so the request carries over what the
    // browser knew about the server.
    EXPECT_EQ(impl.live_match.active_request->map, "Harbor");
    EXPECT_EQ(impl.live_match.active_request->mode, "ctf");
    // The request alone exists right after the double click; this wait lets the join run against
    // the loopback peer until it is held up for the world map.
    EXPECT_TRUE(join.tick_until([&] { return impl.live_match.world_map_waiting; }))
        << impl.status_message;
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
}

TEST(JoinScreens, APasswordServerOpensThePromptAndAnAddressStartsAJoin) {
    HandshakeScript locked;
    // The script given to the peer carries a password that the test never enters, so the join is
    // expected to stop at the prompt.
    locked.password = "pw";
    Protocol168TestServer game;
    ASSERT_TRUE(game.start(quarrion::testing::handshake_steps(locked)));
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes(
        {{"/serverlist/",
          {{"body", "{\"value\":[" + list_row("Locked", game.port(), 2, true) + "]}"}}}});
    {
        // The inner scope ends this run with its prompt open, so the second run below starts anew
        // from the main menu. The list server lives outside the scope and serves both.
        JoinRun join(list);
        ASSERT_TRUE(join.open_browser());
        ASSERT_TRUE(join.refreshed(1)) << join.impl->browser_room->view().browser_status;
        ASSERT_TRUE(join.double_click_text("LITERAL|Locked"));
        ASSERT_TRUE(join.impl->live_match.active_request);
        EXPECT_TRUE(join.tick_until([&] { return join.impl->live_match.password_prompt_open; }))
            << join.impl->status_message;
    }

    JoinRun join(list);
    const NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(join.click_text("JOIN_MATCH"));
    ASSERT_TRUE(join.click_text("BUTTON_CONNECT_IP"));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::DirectConnect);
    // The address goes in as one text event, with no click on the field first, so the screen has
    // to take typing as soon as it is open.
    WindowEvent typed = event_of(WindowEventType::text_input);
    typed.text = "127.0.0.1:1";
    join.port.queued = {typed};
    ASSERT_TRUE(join.tick());
    // Nothing typed is left in the queue for the ticks that the next click runs.
    join.port.queued.clear();
    EXPECT_EQ(impl.browser_room->view().direct_connect.endpoint(), "127.0.0.1:1");
    ASSERT_TRUE(join.click_text("CONNECT"));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->port, 1);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
}

TEST(JoinScreens, TheCustomMatchScreenStaysOfflineAndBackLeavesIt) {
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    // The LAN port is spelled out with its default value only to reach the third argument.
    JoinRun join(list, 1, "custom_match");
    const NativeFrontendModule::Impl& impl = *join.impl;
    // The screen need not be active as soon as the run is built, so the test ticks until it is.
    ASSERT_TRUE(
        join.tick_until([&] { return impl.navigation.active() == FrontendScreen::CustomMatch; }));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    EXPECT_TRUE(join.settled_text_rect("MATCHMAKING_OFFLINE"));
    // No lobby search stands behind it: the keys that switch the source and
    // join find nothing to search or open, and the screen stays offline.
    for (const std::uint32_t key : {scancode::left, scancode::return_key}) {
        ASSERT_TRUE(tap_window_key(join.port, join.ticker(), key));
        EXPECT_EQ(impl.browser_room->view().custom_match.discovery_state(),
                  CustomMatchDiscoveryState::offline);
        EXPECT_TRUE(impl.browser_room->view().custom_match.lobbies().empty());
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::CustomMatch) << "join opens nothing";
    }
    EXPECT_TRUE(join.settled_text_rect("MATCHMAKING_OFFLINE"));
    EXPECT_TRUE(join.settled_text_rect("FRIENDS")) << "the source switched without a search";
    ASSERT_TRUE(join.click_text("BACK"));
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    // The screen was opened over the main menu, so that is where going back leads.
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
}

// A list row with a value for every column of the table.
std::string table_row(const std::string& name, std::uint16_t port, int players,
                      const std::string& map, const std::string& mode, int ping) {
    return R"({"ip":"127.0.0.1","port":)" + std::to_string(port) + R"(,"name":")" + name +
           R"(","map":")" + map + R"(","players":)" + std::to_string(players) +
           R"(,"max_players":16,"game_mode":")" + mode + R"(","ping":)" + std::to_string(ping) +
           "}";
}

// The texts the browser draws in the rows under a header, top to bottom,
// each without its literal marker.
std::vector<std::string> cells_under(const NativeFrontendModule::Impl& impl,
                                     std::string_view header) {
    std::vector<std::string> cells;
    // The header's place defines the column. If it is not drawn the result is empty, which a
    // comparison with expected cells then reports.
    const std::optional<ui::DrawRect> head = drawn_text(impl, header);
    if (!head) return cells;
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const ui::DrawList list = impl.build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)});
    std::vector<std::pair<double, std::string>> found;
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        // A text belongs to the column only if its left edge equals the header's exactly, it
        // starts at or below the header's bottom edge, and it starts no lower than 460. A change
        // in cell alignment or table height has to be followed here.
        if (!text || text->space != ui::CoordinateSpace::Canvas || text->rect.x != head->x ||
            text->rect.y < head->y + head->height || text->rect.y > 460)
            continue;
        std::string_view line = text->text;
        // Only the marker in front is removed. Text keys such as CTF_TITLE carry none and are
        // returned as keys, not as the title a player reads.
        if (line.starts_with(literal_prefix)) line.remove_prefix(literal_prefix.size());
        found.emplace_back(text->rect.y, std::string(line));
    }
    // The order of draw commands need not be the order on screen, so the cells are sorted by
    // height first; two at the same height fall back to text order.
    std::sort(found.begin(), found.end());
    for (auto& [y, text] : found)
        cells.push_back(std::move(text));
    return cells;
}

TEST(JoinScreens, EachHeaderSortsItsColumnAndEachColumnDrawsItsOwnCells) {
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    // The values make the columns disagree: players 5, 9, 1 give Charlie, Alpha, Bravo, while the
    // maps Cove, Atoll, Bay give Bravo, Charlie, Alpha. A header wired to the wrong column would
    // therefore show.
    list.set_routes({{"/serverlist/",
                      {{"body", "{\"value\":[" + table_row("Alpha", 2, 5, "Cove", "ctf", 90) + "," +
                                    table_row("Bravo", 3, 9, "Atoll", "tc", 60) + "," +
                                    table_row("Charlie", 4, 1, "Bay", "tdm", 30) + "]}"}}}});
    JoinRun join(list);
    const NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(join.open_browser());
    ASSERT_TRUE(join.refreshed(3)) << impl.browser_room->view().browser_status;
    ASSERT_TRUE(settle_screens(impl, join.ticker()));

    // Each server's cells from the left: name, players, map, mode, ping.
    const std::map<std::string, std::vector<std::string>> cells = {
        {"Alpha", {"Alpha", "5/16", "Cove", "CTF_TITLE", "90"}},
        {"Bravo", {"Bravo", "9/16", "Atoll", "TC_TITLE", "60"}},
        {"Charlie", {"Charlie", "1/16", "Bay", "TDM_TITLE", "30"}}};
    // The order must match the cell lists above, since the position of a header is used as the
    // index into them.
    const std::string_view headers[] = {"NAME", "PLAYERS", "MAP", "MODE", "PING"};
    struct Case {
        const char* header;
        std::vector<std::string> names;
    };
    // The modes sort by their titles as they read ("Capture the Flag", "Team
    // Deathmatch!", "Territory Control"), not by their keys; a second click
    // on a header reverses its order.
    const Case cases[] = {
        {"NAME", {"Alpha", "Bravo", "Charlie"}},    {"NAME", {"Charlie", "Bravo", "Alpha"}},
        {"PLAYERS", {"Charlie", "Alpha", "Bravo"}}, {"MAP", {"Bravo", "Charlie", "Alpha"}},
        {"MODE", {"Alpha", "Charlie", "Bravo"}},    {"PING", {"Charlie", "Bravo", "Alpha"}},
        {"PING", {"Alpha", "Bravo", "Charlie"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_TRUE(join.click_text(c.header));
        EXPECT_EQ(join.visible_names(), c.names);
        for (std::size_t column = 0; column < std::size(headers); ++column) {
            // The expected column is read off in the new row order, so each row must move as a
            // whole. After PLAYERS, for example, that column must read 1/16, 5/16, 9/16 and MAP
            // must read Bay, Cove, Atoll.
            std::vector<std::string> expected;
            for (const std::string& name : c.names)
                expected.push_back(cells.at(name)[column]);
            EXPECT_EQ(cells_under(impl, headers[column]), expected) << "under " << headers[column];
        }
    }
}

TEST(JoinScreens, LeftAndRightStepTheRegionTabWhileTheTabsShow) {
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes({{"/serverlist/", {{"body", "{\"value\":[]}"}}}});
    JoinRun join(list);
    const NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(join.open_browser());
    ASSERT_TRUE(join.refreshed(0));
    // Press and release are given a tick each, so the frontend sees them one after the other. If
    // the first tick fails the second is skipped, but the queue is emptied either way.
    const auto press = [&](std::uint32_t code) {
        platform::WindowEvent down = event_of(platform::WindowEventType::key_down);
        down.scancode = code;
        platform::WindowEvent up = down;
        up.type = platform::WindowEventType::key_up;
        join.port.queued = {down};
        bool ok = join.tick();
        join.port.queued = {up};
        ok = ok && join.tick();
        join.port.queued.clear();
        return ok;
    };
    // The file is absent until a region is chosen, so its existence shows whether a key press
    // reached the tabs.
    const fs::path saved = join.folder / "server_region.txt";
    ASSERT_TRUE(press(scancode::right));
    EXPECT_FALSE(fs::exists(saved)) << "the whole list has no region tabs";
    EXPECT_FALSE(join.settled_text_rect("US_EAST"));

    ASSERT_TRUE(join.click_canvas(287, 106));  // the next source: the official servers
    ASSERT_EQ(impl.browser_room->view().server_browser.source(), ServerBrowserSource::official);
    struct Case {
        std::uint32_t key;
        const char* tab;
        const char* file;
    };
    // Each case starts from the tab the last one left: right to US_EAST, left back to US_WEST,
    // left again to AUSTRALIA, right to US_WEST. Reordering them would change the expected tabs.
    const Case cases[] = {{scancode::right, "US_EAST", "us_east\n"},
                          {scancode::left, "US_WEST", "us_west\n"},
                          {scancode::left, "AUSTRALIA", "australia\n"},
                          {scancode::right, "US_WEST", "us_west\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_TRUE(press(c.key));
        // Read straight after the key press, before the refresh is waited for, so saving the
        // choice must not depend on the list's answer.
        EXPECT_EQ(testing::read_file(saved), c.file);
        ASSERT_TRUE(join.refreshed(0)) << "the region's list is asked for";
        const std::optional<ui::DrawRect> tab = join.settled_text_rect(c.tab);
        ASSERT_TRUE(tab);
        // The frame is recognised by its image and by starting 2 units left of the tab's text, so
        // a text at x 100 needs a frame at 98. A frame round another tab does not count.
        bool framed = false;  // the chosen tab stands in its frame
        const platform::WindowExtent drawable = impl.window.drawable_extent();
        const ui::DrawList drawn =
            impl.build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                         static_cast<std::int32_t>(drawable.height)});
        for (const ui::DrawCommand& command : drawn.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                framed = framed || (sprite->asset.ends_with("tab_name_frame.png") &&
                                    sprite->rect.x == tab->x - 2);
        EXPECT_TRUE(framed);
    }
}

TEST(JoinScreens, TheTableShowsTheRowsItsHeightHoldsAndScrollsToTheLast) {
    std::string rows;
    // Gives Server A to Server T on ports 2 to 21 with pings 10 to 29; the comma goes before every
    // row but the first, which keeps the JSON array valid.
    for (int i = 0; i < 20; ++i)
        rows += (i ? "," : "") + table_row("Server " + std::string(1, static_cast<char>('A' + i)),
                                           static_cast<std::uint16_t>(i + 2), 3, "Harbor", "tdm",
                                           10 + i);
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes({{"/serverlist/", {{"body", "{\"value\":[" + rows + "]}"}}}});
    JoinRun join(list);
    const NativeFrontendModule::Impl& impl = *join.impl;
    ASSERT_TRUE(join.open_browser());
    ASSERT_TRUE(join.refreshed(20)) << impl.browser_room->view().browser_status;
    ASSERT_TRUE(settle_screens(impl, join.ticker()));
    std::vector<std::string> names = cells_under(impl, "NAME");
    // With the first row at 191, the fifteenth starts at 191 + 14 * 18 = 443 and a sixteenth would
    // start at 461, just past the limit in cells_under().
    ASSERT_EQ(names.size(), 15U) << "fifteen rows of 18 units between y 191 and 460";
    EXPECT_EQ(names.front(), "Server A");
    ASSERT_TRUE(join.click_canvas(522, 440));  // the bottom of the bar
    names = cells_under(impl, "NAME");
    ASSERT_EQ(names.size(), 15U);
    // Twenty rows less the fifteen that fit leave five scrolled off, A to E, so F is on top and T,
    // the last, is at the bottom.
    EXPECT_EQ(names.front(), "Server F");
    EXPECT_EQ(names.back(), "Server T");
}

}  // namespace join_screens_test
}  // namespace
}  // namespace quarrion::frontend
