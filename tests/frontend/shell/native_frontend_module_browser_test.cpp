// The server browser on a started frontend: refreshes scripted through the
// refresh starter, taken by the tick, and the browser screen's clicks, each
// screen reached from the main menu as a player reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/https_server.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

using Impl = NativeFrontendModule::Impl;

// Every refresh the frontend starts, finished when the test says so.
struct ScriptedRefreshes {
    // Entry i here and promise i in outcomes belong to the same refresh, because the starter
    // appends to both in one call. A test's index is therefore the order in which the frontend
    // started its refreshes, counted from 0.
    std::vector<BrowserRoom::BrowserRefreshJob> jobs;
    // A promise takes one result, so finishing the same index twice throws std::future_error.
    // Growing the vector moves the promises but leaves the futures already handed out valid, since
    // both ends share a state on the heap.
    std::vector<std::promise<BrowserRoom::BrowserRefreshOutcome>> outcomes;

    // The returned starter captures this object by address, so the object must neither move nor
    // die while a frontend can still call the starter.
    BrowserRoom::BrowserRefreshStarter starter() {
        return [this](BrowserRoom::BrowserRefreshJob job) {
            // The job is kept whole, with its request, stop token and ports, so tests can look at
            // what was asked and watch the token long after the refresh began.
            jobs.push_back(std::move(job));
            outcomes.emplace_back();
            // The future stays unready until finish or set_exception is called on the promise,
            // which makes the refresh look like one still running for as many ticks as the test
            // wants.
            return outcomes.back().get_future();
        };
    }
    // Ends refresh number index with the given answer; the frontend takes it on a later tick, not
    // here. An index that was never started throws from at, so a missing refresh ends the test
    // instead of reading past the vector.
    void finish(std::size_t index, std::vector<network::DiscoveredServer> servers,
                std::string error = {}) {
        // The outcome carries the job's own request back, generation and source included. That is
        // how an answer can be recognised as outdated when a newer request has been made
        // meanwhile.
        outcomes.at(index).set_value(
            {jobs.at(index).request, std::move(servers), std::move(error)});
    }
};

network::DiscoveredServer server(std::string host, std::string name, std::uint16_t players = 4) {
    network::DiscoveredServer found;
    found.endpoint = {std::move(host), 32887};
    found.name = std::move(name);
    found.map = "Harbor";
    found.mode = "ctf";
    found.players = players;
    found.max_players = 16;
    return found;
}

// A started frontend whose refreshes the test finishes, unless it runs the
// real ones; its texts are the built-in English ones, its settings folder its
// own. The driver clicks, types and presses keys in its window.
struct BrowserRun {
    // Builds and starts the frontend from a copy of run.config, so a test must change the config
    // and write its settings files before this call. The returned reference is good as long as the
    // driver lives.
    const Impl& start(bool scripted = true) {
        NativeFrontendConfig config = run.config;
        if (scripted) {
            auto stand_ins = std::make_shared<FrontendStandIns>();
            stand_ins->browser_refresh = refreshes.starter();
            config.stand_ins = std::move(stand_ins);
        }
        driver = std::make_unique<FrontendDriver>(std::move(config));
        // An EXPECT and not an ASSERT, because an ASSERT can only return from a function without a
        // result. A failed start is recorded and the test goes on.
        EXPECT_TRUE(driver->start());
        return driver->impl();
    }
    // A left click at a design point once the screens stopped sliding; a
    // `clicks` of 2 is the second press of a double click, as the window
    // counts it.
    bool click_at(float x, float y, std::uint8_t clicks = 1) {
        // A screen that is still sliding would take the click at the wrong place or not at all, so
        // a screen that does not come to rest makes the click fail.
        if (!driver->settle()) return false;
        // The design point is passed as a 1 by 1 rectangle to find its place in the window.
        // Without such a place the result is false, which the ASSERT around the call reports.
        const std::optional<WindowPoint> at = window_centre(driver->impl(), {x, y, 1.0F, 1.0F});
        return at && click_window(driver->port, driver->ticker(), *at, clicks);
    }
    // One of the join screen's ways into a match, by its label, from the main
    // menu's JOIN MATCH or from the join screen itself; true once the screen
    // it opens stopped sliding.
    bool open(std::string_view route) {
        // After BACK the player may already stand on the join screen, where there is no JOIN_MATCH
        // to click; that step is skipped there. The chain stops at the first click that fails.
        const bool joining = driver->screen() == FrontendScreen::JoinMatch;
        return (joining || driver->click_text("JOIN_MATCH")) && driver->click_text(route) &&
               driver->settle();
    }

    // Holds the config and the settings folder, which tests fill before start and read again
    // afterwards.
    SettingsRun run;
    ScriptedRefreshes refreshes;
    // Declared last so that it is destroyed first: the frontend goes away while the starter's
    // captured object, the promises and the settings folder still exist.
    std::unique_ptr<FrontendDriver> driver;
};

// Follows the generation number through a burst of clicks: opening the browser asks for generation
// 1 and three presses ask for 2, 3 and 4, yet only jobs 1 and 4 are ever started.
TEST(NativeFrontendBrowser, RefreshesWhileOneRunsCollapseIntoOneAndOldOutcomesAreDropped) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    // An ASSERT, since the lines below index into jobs and would read past the end of an empty
    // vector.
    ASSERT_EQ(browser.refreshes.jobs.size(), 1U);
    EXPECT_EQ(browser.refreshes.jobs[0].request.generation, 1U);
    EXPECT_EQ(browser.refreshes.jobs[0].server_list_url, impl.config.server_list_url);
    EXPECT_EQ(impl.browser_room->view().browser_status, "GETTING_SERVER_LIST");

    // The presses come while job 0 is unfinished, so they start nothing by themselves; they only
    // raise the number that the next job will carry.
    for (int press = 0; press < 3; ++press)
        ASSERT_TRUE(browser.click_at(300, 480));  // the refresh button
    ASSERT_TRUE(browser.driver->tick());
    EXPECT_EQ(browser.refreshes.jobs.size(), 1U) << "the first refresh still runs";

    // This answers generation 1 while 4 is the newest. One tick both takes the outdated answer and
    // starts the waiting refresh, which is why a single tick is enough before the count is
    // checked.
    browser.refreshes.finish(0, {server("old.example", "Old")});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(browser.refreshes.jobs.size(), 2U) << "exactly one more refresh";
    EXPECT_EQ(browser.refreshes.jobs[1].request.generation, 4U) << "for the newest request";
    EXPECT_TRUE(impl.browser_room->view().server_browser.servers().empty())
        << "the older generation is dropped";
    EXPECT_TRUE(impl.browser_room->view().server_browser.refreshing());
    // The status still tells of a running refresh, so the dropped answer must not have replaced it
    // with a count of received servers.
    EXPECT_EQ(impl.browser_room->view().browser_status, "GETTING_SERVER_LIST");

    // Job 1 carries the newest generation, so its servers are kept. The second tick gives a
    // wrongly remembered press the chance to start a third job.
    browser.refreshes.finish(1, {server("a.example", "Alpha"), server("b.example", "Beta")});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_TRUE(browser.driver->tick());
    EXPECT_EQ(browser.refreshes.jobs.size(), 2U);
    EXPECT_FALSE(impl.browser_room->view().server_browser.refreshing());
    ASSERT_EQ(impl.browser_room->view().server_browser.servers().size(), 2U);
    EXPECT_EQ(impl.browser_room->view().browser_status, "Received 2 servers");

    // A refresh of another source started while one runs outdates it too.
    ASSERT_TRUE(browser.click_at(300, 480));  // refresh
    // The refresh click above started job 2 for the internet source; this click changes the source
    // while it runs. The status changes at once, but the LAN job has to wait for job 2 to end.
    ASSERT_TRUE(browser.click_at(150, 100));  // previous source: LAN
    EXPECT_EQ(impl.browser_room->view().browser_status, "QUERYING_LOCAL_SERVERS");
    browser.refreshes.finish(2, {server("c.example", "Gamma")});
    ASSERT_TRUE(browser.driver->tick());
    // Four jobs in all: the opening one, the one for the collapsed presses, the internet refresh
    // and now the LAN refresh that waited behind it.
    ASSERT_EQ(browser.refreshes.jobs.size(), 4U);
    EXPECT_EQ(browser.refreshes.jobs[3].request.source, ServerBrowserSource::local_network);
    EXPECT_EQ(browser.refreshes.jobs[3].lan_ports, (std::vector<std::uint16_t>{27015, 32887}));
    // Gamma answered a question about another source, so it must not appear under LAN, and Alpha
    // and Beta from the earlier list must be gone as well.
    EXPECT_TRUE(impl.browser_room->view().server_browser.servers().empty());
}

// A refresh that a newer one or leaving the browser outdates is asked to stop
// through the token it runs under, and whatever it ends with is dropped.
TEST(NativeFrontendBrowser, ANewerRefreshOrLeavingTheBrowserStopsTheRunningOne) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    // Ticks until the screen takes input, at most 240 times, so a slide that never ends fails the
    // test instead of hanging it. An ASSERT in here leaves the lambda but not the test.
    const auto settle = [&] {
        for (int i = 0; i < 240 && !impl.navigation.shell().accepts_input(); ++i)
            ASSERT_TRUE(browser.driver->tick());
        ASSERT_TRUE(impl.navigation.shell().accepts_input());
    };
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    settle();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);
    ASSERT_EQ(browser.refreshes.jobs.size(), 1U);
    // A default std::stop_token has no source behind it and could never be stopped, so this shows
    // that the job was given a token the frontend can really use.
    EXPECT_TRUE(browser.refreshes.jobs[0].stop.stop_possible());
    EXPECT_FALSE(browser.refreshes.jobs[0].stop.stop_requested());

    ASSERT_TRUE(browser.click_at(300, 480));  // refresh while one runs
    // The stop is asked for at the click itself, before the old refresh has ended and before its
    // replacement exists.
    EXPECT_TRUE(browser.refreshes.jobs[0].stop.stop_requested());
    browser.refreshes.finish(0, {server("old.example", "Old")});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(browser.refreshes.jobs.size(), 2U);
    // If the new job shared the stop state of the old one, it would be cancelled before it began.
    EXPECT_FALSE(browser.refreshes.jobs[1].stop.stop_requested()) << "a fresh token";
    EXPECT_TRUE(impl.browser_room->view().server_browser.servers().empty());

    ASSERT_TRUE(browser.click_at(50, 540));  // back
    ASSERT_NE(impl.navigation.active(), FrontendScreen::ServerBrowser);
    ASSERT_TRUE(browser.driver->tick());
    // Leaving must stop the running job even though no newer refresh replaces it.
    EXPECT_TRUE(browser.refreshes.jobs[1].stop.stop_requested());

    // Back in the browser, a refresh waits for the stopped one; leaving again
    // forgets it, and the stopped one's cancellation is neither shown nor
    // printed.
    settle();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    settle();
    // At this point job 1 is stopped but unfinished, and the refresh from reopening the browser is
    // queued behind it. Going back must drop that queued refresh too.
    ASSERT_TRUE(browser.click_at(50, 540));
    ASSERT_TRUE(browser.driver->tick());
    // The stopped job ends with an error text, as a cancelled request would. Stderr is captured
    // around the ticks that take it, to show that the text is not reported as a list failure.
    browser.refreshes.finish(1, {}, "public server list request cancelled");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(browser.driver->tick());
    // The tick before takes the cancelled outcome; one more gives a refresh that was still queued
    // time to start, which would make the job count 3.
    ASSERT_TRUE(browser.driver->tick());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(browser.refreshes.jobs.size(), 2U) << "the queued refresh is forgotten";
    EXPECT_EQ(printed.find("[browser] server list error"), std::string::npos) << printed;
    // The text is the one set when the browser was reopened. A failure shown for the cancelled job
    // would have replaced it.
    EXPECT_EQ(impl.browser_room->view().browser_status, "GETTING_SERVER_LIST");
}

// Runs the real refresh tasks against two local servers, one HTTPS list and one LAN peer, so the
// path from the network answer to the browser entry is covered without a scripted outcome.
TEST(NativeFrontendBrowser, RefreshesFromTheLoopbackListAndFromLanPeers) {
    quarrion::testing::HttpsServer list(quarrion::testing::ServerScheme::https);
    list.set_routes({{"/serverlist/",
                      {{"body", R"({"value":[{"ip":"10.0.0.5","port":27015,"name":"Listed",)"
                                R"("players":3,"max_players":16,"game_mode":"ctf"}]})"}}}});
    const quarrion::testing::FakeLanResponder peer(
        {R"({"name":"Peer","map":"m","game_mode":"CCTF","players_current":1})"});
    // A port of 0 would mean that the responder has no port to be asked on, and the LAN half could
    // not work.
    ASSERT_NE(peer.port(), 0);
    BrowserRun browser;
    browser.run.config.server_list_url = list.url("/serverlist/");
    // The list server uses its own certificate authority, so the frontend has to be given that
    // file for the HTTPS connection to be accepted.
    browser.run.config.ca_file = list.ca_file().string();
    // The single port narrows discovery to this test's peer, so other servers running on the usual
    // ports cannot add entries.
    browser.run.config.lan_discovery_ports = {peer.port()};
    browser.run.config.lan_discovery_broadcast = false;  // this computer only
    const Impl& impl = browser.start(false);             // the real refresh tasks
    // Waits for a running refresh and lets one tick take its result. A future whose result was
    // already taken is no longer valid and must not be waited on. The list is returned as a copy,
    // so the next refresh cannot change it.
    const auto refreshed = [&] {
        // The screen's own ticks may have taken a quick answer already.
        if (impl.browser_room->view().browser_refresh.valid())
            impl.browser_room->view().browser_refresh.wait();
        EXPECT_TRUE(browser.driver->tick());
        EXPECT_FALSE(impl.browser_room->view().server_browser.refreshing());
        return impl.browser_room->view().server_browser.servers();
    };

    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    auto entries = refreshed();
    ASSERT_EQ(entries.size(), 1U) << impl.browser_room->view().browser_status;
    EXPECT_EQ(entries[0].identifier(), "zhq://10.0.0.5:27015");
    EXPECT_EQ(entries[0].mode, "ctf");
    EXPECT_EQ(entries[0].players, 3);
    // One visit to the browser asks the list once; the ticks in between must not repeat the
    // request.
    EXPECT_EQ(list.requests().size(), 1U);

    ASSERT_TRUE(browser.click_at(150, 100));  // previous source: LAN
    entries = refreshed();
    ASSERT_EQ(entries.size(), 1U) << impl.browser_room->view().browser_status;
    // The peer's answer names neither an address nor a port, so both parts of this identifier come
    // from where the peer was reached.
    EXPECT_EQ(entries[0].identifier(), "zhq://127.0.0.1:" + std::to_string(peer.port()));
    // The peer sent CCTF in capitals; entries carry the mode in lower case.
    EXPECT_EQ(entries[0].mode, "cctf");
    EXPECT_EQ(peer.queries(), 1U);
}

TEST(NativeFrontendBrowser, ServersBecomeEntriesMarkedFromTheFavouritesFile) {
    BrowserRun browser;
    // The comment line and the malformed line must not keep the valid identifier between them from
    // being read.
    browser.run.own.write("server_favorites.txt",
                          "# mine\nzhq://b.example:32887\nnot an identifier\n");
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));  // which refreshes the list
    // Both names are traps for the text lookup: LITERAL| is the mark for text shown as it stands,
    // and QUIT is a key of the built-in texts. Neither may be interpreted when a server uses it as
    // its name.
    network::DiscoveredServer plain = server("a.example", "LITERAL|QUIT");
    plain.query_port = 0;
    network::DiscoveredServer hosted = server("b.example", "QUIT");
    hosted.query_port = 27016;
    hosted.mode = "Capture The Flag";  // unknown spellings are team deathmatch
    network::DiscoveredServer steam = server("c.example", "Steam");
    steam.steam_host_id = 76561198000000001ULL;
    steam.endpoint.host.clear();  // a match reached through Steam only
    browser.refreshes.finish(0, {plain, hosted, steam});
    ASSERT_TRUE(browser.driver->tick());

    const auto entries = impl.browser_room->view().server_browser.servers();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].query_port, 32887) << "a query port of 0 takes the game port";
    EXPECT_EQ(entries[1].query_port, 27016);
    EXPECT_FALSE(entries[0].history) << "never joined in this run";
    EXPECT_FALSE(entries[0].favourite);
    EXPECT_TRUE(entries[1].favourite);
    EXPECT_EQ(entries[0].mode, "ctf");
    EXPECT_EQ(entries[0].mode_title, "CTF_TITLE");
    EXPECT_EQ(entries[1].mode, "tdm");
    EXPECT_EQ(entries[2].identifier(), "steam:76561198000000001");
    // Names are shown as the server sent them, never looked up as keys.
    std::vector<std::string> shown;
    // Each drawn text is passed through the same lookup the screen uses, so the comparison is made
    // on what a player would read. A name taken for a key would turn up as Quit.
    const ui::DrawList drawn =
        impl.build_screen_draw_list(FrontendScreen::ServerBrowser, {800, 600});
    for (const ui::DrawCommand& command : drawn.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            shown.push_back(impl.localized_text(text->text));
    // The prefix has to survive: a server name that was passed on unmarked would lose it in the
    // lookup and be shown as QUIT alone.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "LITERAL|QUIT"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "QUIT"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Quit"), shown.end());
}

// Each case ends one refresh in a different way and compares the status, the list and the printed
// line. An error is shown and printed only if the refresh brought no servers.
TEST(NativeFrontendBrowser, FailedAndThrowingRefreshesReportTheirTextAsAnArgument) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    struct Case {
        const char* name;
        bool throws;
        std::string error;
        std::size_t servers;
        std::string status;
    };
    // The first text holds %s and %n so that it would come out changed, or worse, if it were used
    // as a format string. The last case has an error and a server, and there the server counts.
    const Case cases[] = {
        {"failed", false, "list refused %s%n", 0, "SERVER_SEARCH_FAILED"},
        {"threw", true, "socket closed", 0, "SERVER_SEARCH_FAILED"},
        {"partial", false, "list truncated", 1, "Received 1 server"},
    };
    // The first refresh is the one opening the browser starts.
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    // The index serves for the case and for the job, which works because each case starts exactly
    // one refresh: opening the browser for case 0, a click for the others.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (i > 0) ASSERT_TRUE(browser.click_at(300, 480));  // refresh
        if (c.throws) {
            // The exception is stored in the future and thrown again when the tick takes the
            // result, so the tick has to catch it; otherwise it would escape from the frontend.
            browser.refreshes.outcomes.at(i).set_exception(
                std::make_exception_ptr(std::runtime_error(c.error)));
        } else {
            std::vector<network::DiscoveredServer> found;
            if (c.servers) found.push_back(server("a.example", "Alpha"));
            browser.refreshes.finish(i, found, c.error);
        }
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(browser.driver->tick());
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(impl.browser_room->view().browser_status, c.status) << c.name;
        EXPECT_FALSE(impl.browser_room->view().server_browser.refreshing()) << c.name;
        EXPECT_EQ(impl.browser_room->view().server_browser.servers().size(), c.servers) << c.name;
        const std::string line = "[browser] server list error: " + c.error + "\n";
        // The line has to be present exactly when the case has no servers. For the partial case
        // the same comparison demands that it is absent.
        EXPECT_EQ(printed.find(line) != std::string::npos, c.servers == 0) << c.name << printed;
    }
}

// Clicks are aimed at single pixels of the table: rows start at y 191 and are 18 high, so the row
// is (y - 191) / 18 rounded down.
TEST(NativeFrontendBrowser, ClicksSelectConnectSortAndFilter) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));  // which refreshes the list
    // Beta comes first so that sorting by name visibly changes the order, and it has 0 players so
    // that the filter for empty servers has something to hide.
    browser.refreshes.finish(0, {server("127.0.0.2", "Beta", 0), server("127.0.0.1", "Alpha")});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(impl.browser_room->view().server_browser.visible_indices().size(), 2U);

    // No column at x 600 and the rows start at y 191: nothing changes.
    ASSERT_TRUE(browser.click_at(600, 170, 2));
    EXPECT_FALSE(impl.browser_room->view().server_browser.selected());
    EXPECT_FALSE(impl.live_match.active_request);
    EXPECT_EQ(browser.refreshes.jobs.size(), 1U);
    EXPECT_EQ(
        impl.browser_room->view()
            .server_browser.servers()[impl.browser_room->view().server_browser.visible_indices()[0]]
            .name,
        "Beta");

    // The click sorts by name, so from here on row 0 is Alpha and row 1 is Beta, whatever order
    // the list sent.
    ASSERT_TRUE(browser.click_at(100, 170));  // the name column
    EXPECT_EQ(
        impl.browser_room->view()
            .server_browser.servers()[impl.browser_room->view().server_browser.visible_indices()[0]]
            .name,
        "Alpha");
    // y 209 is the first line of row 1: (209 - 191) / 18 = 1, which is Beta.
    ASSERT_TRUE(browser.click_at(100, 191 + 18));
    ASSERT_TRUE(impl.browser_room->view().server_browser.selected());
    EXPECT_EQ(impl.browser_room->view().server_browser.selected()->name, "Beta");
    EXPECT_FALSE(impl.live_match.active_request) << "a single click only selects";
    // y 208 is the last line of row 0: 17 / 18 rounds down to 0, so the double click joins Alpha
    // although Beta is selected.
    ASSERT_TRUE(browser.click_at(100, 191 + 17, 2));
    ASSERT_TRUE(impl.live_match.active_request) << "a double click connects";
    EXPECT_EQ(impl.live_match.active_request->identifier, "zhq://127.0.0.1:32887");
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->map, "Harbor");
    // Escape leaves the loading screen for the browser and gives the join up.
    ASSERT_TRUE(browser.driver->settle() && browser.driver->press_key_settled(scancode::escape));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);
    // Beta selected again; a double click below the last row joins neither.
    ASSERT_TRUE(browser.click_at(100, 191 + 18 + 2));
    ASSERT_EQ(impl.browser_room->view().server_browser.selected()->name, "Beta");
    // y 227 gives row 2, one past the two servers. It must neither join the selected Beta nor pick
    // the nearest row.
    ASSERT_TRUE(browser.click_at(100, 191 + 2 * 18, 2));  // below the last row
    EXPECT_FALSE(impl.live_match.active_request);
    ASSERT_TRUE(browser.click_at(600, 470));  // the connect button
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.2") << "the selected server";
    ASSERT_TRUE(browser.driver->settle() && browser.driver->press_key_settled(scancode::escape));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);

    // Beta with 0 players is hidden and Alpha with 4 remains, so one row is left.
    ASSERT_TRUE(browser.click_at(540, 100));  // hide empty servers
    EXPECT_FALSE(impl.browser_room->view().server_browser.show_empty_servers());
    EXPECT_EQ(impl.browser_room->view().server_browser.visible_indices().size(), 1U);
    // Neither server is full, so this filter has no row to remove here; only its switch is
    // checked.
    ASSERT_TRUE(browser.click_at(720, 100));  // hide full servers
    EXPECT_FALSE(impl.browser_room->view().server_browser.show_full_servers());
}

// A click on the bar sets the position from its height alone, whatever row was first before. The
// cases therefore jump both down and up.
TEST(NativeFrontendBrowser, AClickOnTheScrollBarBringsTheThumbThere) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));  // which refreshes the list
    std::vector<network::DiscoveredServer> found;
    for (int i = 0; i < 20; ++i)  // five rows more than the table shows
        found.push_back(server("127.0.0." + std::to_string(i + 1), "Server " + std::to_string(i)));
    browser.refreshes.finish(0, std::move(found));
    ASSERT_TRUE(browser.driver->tick());
    // Kept as a reference, so the checks below read the model as it is after each click.
    const ServerBrowserModel& model = impl.browser_room->view().server_browser;
    ASSERT_EQ(model.visible_indices().size(), 20U);
    // 20 servers less the 15 rows the table shows leaves 5 as the furthest first row.
    ASSERT_EQ(model.maximum_first_visible_row(), 5U);

    // The ends and two points between: y 440 reaches the last position 5, y 190 the first, and 300
    // and 400 land on whole rows 2 and 4.
    const struct {
        double y;
        std::size_t first_row;
    } cases[] = {{440, 5}, {300, 2}, {190, 0}, {400, 4}};
    for (const auto& c : cases) {
        ASSERT_TRUE(browser.click_at(522, static_cast<float>(c.y)));
        EXPECT_EQ(model.first_visible_row(), c.first_row) << "a click at y " << c.y;
    }
    // The arrows still step one row.
    ASSERT_TRUE(browser.click_at(520, 170));
    EXPECT_EQ(model.first_visible_row(), 3U);
}

// Goes through the choices that are written to the settings folder and checks the file next to the
// state in memory, also while the file cannot be written.
TEST(NativeFrontendBrowser, SourceRegionAndFavouriteClicksPersistBesideTheSettings) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    // The browser opens on the whole list, refreshing it.
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    // The same height carries the region tabs on the official source, so a click here would choose
    // a region if hidden tabs still took clicks.
    ASSERT_TRUE(browser.click_at(100, 130));  // no region tabs on the internet source
    EXPECT_EQ(browser.refreshes.jobs.size(), 1U) << "no refresh but the opening one";
    EXPECT_FALSE(fs::exists(browser.run.own / "server_region.txt"));
    browser.refreshes.finish(0, {});
    ASSERT_TRUE(browser.driver->tick());

    // The opening refresh has ended, so the new source starts its job at the click instead of
    // queueing it.
    ASSERT_TRUE(browser.click_at(280, 100));  // next source: official
    ASSERT_EQ(browser.refreshes.jobs.size(), 2U);
    EXPECT_EQ(browser.refreshes.jobs[1].request.source, ServerBrowserSource::official);
    ASSERT_TRUE(browser.click_at(175, 130));  // the gap between two tabs
    EXPECT_EQ(browser.refreshes.jobs.size(), 2U);
    ASSERT_TRUE(browser.click_at(310, 130));  // the third tab
    EXPECT_EQ(impl.browser_room->view().server_browser.region(), ServerBrowserRegion::europe);
    // The region is saved at the click, while its refresh is still waiting behind job 1; the
    // outcome of a refresh has no part in it.
    EXPECT_EQ(testing::read_file(browser.run.own / "server_region.txt"), "europe\n");
    ASSERT_EQ(browser.refreshes.jobs.size(), 2U) << "queued behind the running refresh";
    network::DiscoveredServer official = server("o.example", "Official");
    official.official = true;
    browser.refreshes.finish(1, {});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(browser.refreshes.jobs.size(), 3U);
    // The waiting refresh must ask for the region chosen last, not for the one that was active
    // when job 1 began.
    EXPECT_EQ(browser.refreshes.jobs[2].request.region, ServerBrowserRegion::europe);
    browser.refreshes.finish(2, {official});
    ASSERT_TRUE(browser.driver->tick());

    // y 195 lies in row 0, the only server. The favourite button acts on the selected one, so it
    // has to be selected first.
    ASSERT_TRUE(browser.click_at(100, 195));
    ASSERT_TRUE(browser.click_at(420, 480));  // favourite
    EXPECT_TRUE(impl.browser_room->view().server_browser.selected()->favourite);
    EXPECT_TRUE(impl.browser_room->view().favourites.contains("zhq://o.example:32887"));
    const fs::path file = browser.run.own / "server_favorites.txt";
    // Loading the file afresh must give the same set as memory, which is what the next start would
    // see.
    EXPECT_EQ(FavoriteServerStore(file).load(), impl.browser_room->view().favourites);

    // A store that cannot write changes neither the star nor the set, and
    // says so each time: the file never lost what memory still shows.
    const fs::path moved = browser.run.own / "kept.txt";
    fs::rename(file, moved);
    // A directory under the file's name makes every write to it fail, on all platforms and
    // whatever rights the test runs with.
    fs::create_directory(file);
    // Clicked twice, because a star changed in memory alone would flip on the first failed click
    // and flip back on the second; the checks run after each.
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(browser.click_at(420, 480));
        EXPECT_TRUE(impl.browser_room->view().server_browser.selected()->favourite);
        EXPECT_TRUE(impl.browser_room->view().favourites.contains("zhq://o.example:32887"));
        EXPECT_EQ(impl.browser_room->view().favourite_notice,
                  "could not persist server_favorites.txt");
    }
    // With the old file back in place the same click works again and takes the star away, so an
    // earlier failure leaves nothing blocked.
    fs::remove(file);
    fs::rename(moved, file);
    ASSERT_TRUE(browser.click_at(420, 480));
    EXPECT_FALSE(impl.browser_room->view().server_browser.selected()->favourite);
    EXPECT_TRUE(impl.browser_room->view().favourites.empty());
    fs::remove(file);
    // The other direction: now the star is off, and a failed write must not turn it on.
    fs::create_directory(file);
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(browser.click_at(420, 480));
        EXPECT_FALSE(impl.browser_room->view().server_browser.selected()->favourite);
        EXPECT_TRUE(impl.browser_room->view().favourites.empty()) << "not kept in memory alone";
        EXPECT_EQ(impl.browser_room->view().favourite_notice,
                  "could not persist server_favorites.txt");
        // The notice is also looked for among the drawn texts, since a message kept in the view
        // but not drawn would tell the player nothing. It may stand inside a longer text, hence
        // the search.
        bool said = false;
        const ui::DrawList list =
            impl.build_screen_draw_list(FrontendScreen::ServerBrowser, {800, 600});
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                said = said || text->text.find("could not persist server_favorites.txt") !=
                                   std::string::npos;
        EXPECT_TRUE(said) << "the browser says why the star did not change";
    }

    ASSERT_TRUE(browser.click_at(140, 100));  // previous source: internet
    EXPECT_EQ(impl.browser_room->view().server_browser.source(), ServerBrowserSource::internet);
}

TEST(NativeFrontendBrowser, ARegionTheFileCannotTakeIsSaidOnTheScreenAndTheLog) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::ServerBrowser);
    // The directory takes the file's name before a region is chosen, so the first save already
    // fails.
    fs::create_directory(browser.run.own / "server_region.txt");
    // Region tabs take clicks on the official source, not on the internet source the browser opens
    // with.
    ASSERT_TRUE(browser.click_at(280, 100));  // next source: official
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(browser.click_at(310, 130));  // the third tab
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[browser] could not save the server region\n"), std::string::npos) << err;
    // Unlike a favourite, which stays as it was when its file cannot be written, the region still
    // changes for this run.
    EXPECT_EQ(impl.browser_room->view().server_browser.region(), ServerBrowserRegion::europe)
        << "the browser keeps the region it shows";
    EXPECT_TRUE(fs::is_directory(browser.run.own / "server_region.txt")) << "nothing written";
    bool said = false;
    const ui::DrawList list =
        impl.build_screen_draw_list(FrontendScreen::ServerBrowser, {800, 600});
    // Only the beginning is compared, because the text goes on after the colon.
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            said = said || text->text.starts_with("LITERAL|The server region could not be saved: ");
    EXPECT_TRUE(said) << "the notice is drawn on the browser";
}

TEST(NativeFrontendBrowser, TheAddressScreensFavouriteIsKeptOnlyWhenTheFileTakesIt) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    const fs::path file = browser.run.own / "server_favorites.txt";
    // The address typed on its screen, kept by FAVORITE.
    ASSERT_TRUE(browser.open("BUTTON_CONNECT_IP"));
    ASSERT_TRUE(browser.driver->settle() && browser.driver->type_text("a.example:1"));
    // Clicks FAVORITE and returns the message with its error flag. The text is copied into a
    // string, so a later click cannot change a result already taken. EXPECT is used because the
    // lambda returns a value.
    const auto favourite = [&] {
        EXPECT_TRUE(browser.click_at(467, 321));  // FAVORITE
        return std::pair{std::string(impl.browser_room->view().direct_connect.error()),
                         impl.browser_room->view().direct_connect.message_is_error()};
    };
    fs::create_directory(file);
    // The second click tells whether the first left something behind: an address kept in memory
    // alone would now be answered with the message for a known favourite.
    for (int click = 0; click < 2; ++click) {
        EXPECT_EQ(favourite(),
                  std::pair(std::string("could not persist server_favorites.txt"), true))
            << "click " << click;
        EXPECT_TRUE(impl.browser_room->view().favourites.empty());
    }
    fs::remove(file);
    EXPECT_EQ(favourite(), std::pair(std::string("Added to your favourites."), false));
    // Adding an address twice is no error and must not write a second entry; the set and the file
    // are compared next.
    EXPECT_EQ(favourite(), std::pair(std::string("Already in your favourites."), false));
    EXPECT_EQ(FavoriteServerStore(file).load(), impl.browser_room->view().favourites);

    // No more than the file gives back at the next start: a frontend that
    // starts with a full file refuses one more.
    BrowserRun full;
    std::string lines;
    // The number in the host makes every identifier different, so none fall together in the set
    // and the count reaches the limit exactly.
    for (std::size_t i = 0; i < FavoriteServerStore::max_entries; ++i)
        lines += "zhq://s" + std::to_string(i) + ".example:1\n";
    const fs::path full_file = full.run.own.write("server_favorites.txt", lines);
    const Impl& again = full.start();
    ASSERT_EQ(again.browser_room->view().favourites.size(), FavoriteServerStore::max_entries);
    ASSERT_TRUE(full.open("BUTTON_CONNECT_IP"));
    ASSERT_TRUE(full.driver->settle() && full.driver->type_text("one-more.example:1"));
    ASSERT_TRUE(full.click_at(467, 321));  // FAVORITE
    const std::string message(again.browser_room->view().direct_connect.error());
    EXPECT_TRUE(again.browser_room->view().direct_connect.message_is_error());
    EXPECT_NE(message.find("512"), std::string::npos) << message;
    // Refused in memory as well as in the file: an entry that the next start could not load must
    // not seem to be kept.
    EXPECT_FALSE(again.browser_room->view().favourites.contains("zhq://one-more.example:1"));
    EXPECT_EQ(FavoriteServerStore(full_file).load().size(), FavoriteServerStore::max_entries);
}

// The two servers differ in whether a preview exists for their map, so one selection shows the
// picture and the other falls back to the placeholder.
TEST(NativeFrontendBrowser, TheSelectedServersMapPictureIsShownInPlaceOfThePlaceholder) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("SERVER_BROWSER"));  // which refreshes the list
    network::DiscoveredServer known = server("a.example", "Known");
    known.map = "Atlantis";
    network::DiscoveredServer unknown = server("b.example", "Unknown");
    unknown.map = "Nowhere Special";
    browser.refreshes.finish(0, {known, unknown});
    ASSERT_TRUE(browser.driver->tick());
    // Finds the picture by its place, x 542, y 162 and width 192, and not by its asset, since the
    // asset is what the test compares. It returns a copy because the draw list ends with the call.
    const auto map_image = [&]() -> std::optional<ui::SpriteDrawCommand> {
        const ui::DrawList drawn =
            impl.build_screen_draw_list(FrontendScreen::ServerBrowser, {800, 600});
        for (const ui::DrawCommand& command : drawn.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                if (sprite->rect.x == 542 && sprite->rect.y == 162 && sprite->rect.width == 192)
                    return *sprite;
        return std::nullopt;
    };
    EXPECT_FALSE(map_image()) << "nothing without a selection";
    for (const int row : {0, 1}) {
        // y 193 for row 0 and y 211 for row 1, two pixels below the top of each row.
        ASSERT_TRUE(browser.click_at(100, 191 + 18 * row + 2));
        ASSERT_TRUE(impl.browser_room->view().server_browser.selected());
        // The expectation follows the server that is really selected, so the test does not depend
        // on how the table orders the two.
        const bool atlantis =
            impl.browser_room->view().server_browser.selected()->map == "Atlantis";
        const std::optional<ui::SpriteDrawCommand> image = map_image();
        ASSERT_TRUE(image) << row;
        EXPECT_EQ(image->asset, atlantis ? "png/ui/game_loading/map_previews/Atlantis.png"
                                         : "png/ui/server select/map_placeholder.png");
        // Map previews are drawn turned by 90 degrees; the placeholder is drawn upright.
        EXPECT_EQ(image->rotation_degrees, atlantis ? 90.0 : 0.0);
    }
}

// Quick play uses the same refresh starter as the browser, so the job indices here count its
// searches: the opening one, REFRESH, and one for each reopening.
TEST(NativeFrontendBrowser, QuickPlaySearchesRunOneAtATimeAndOnlyTheCurrentOneLands) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("PUBLIC_MATCH"));
    ASSERT_EQ(browser.refreshes.jobs.size(), 1U) << "opening quick play searches";
    EXPECT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::searching);

    // The screen's search fails when it finds nothing.
    browser.refreshes.finish(0, {}, "unreachable");
    ASSERT_TRUE(browser.driver->tick());
    EXPECT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::failed);

    // REFRESH searches again.
    ASSERT_TRUE(browser.click_at(226, 481));
    ASSERT_EQ(browser.refreshes.jobs.size(), 2U);
    EXPECT_EQ(browser.refreshes.jobs[1].request.generation, 2U);
    EXPECT_FALSE(browser.refreshes.jobs[1].stop.stop_requested());
    // BACK leaves while it runs: the search stops. Quick play opened again
    // searches anew, after the outdated search, whose answer is dropped.
    const auto reopen = [&] {
        ASSERT_TRUE(browser.click_at(93, 557));  // BACK
        ASSERT_NE(impl.navigation.active(), FrontendScreen::PublicMatch);
        ASSERT_TRUE(browser.open("PUBLIC_MATCH"));
    };
    reopen();
    // Still two jobs: the new search waits, because job 1 has been told to stop but has not
    // answered yet.
    EXPECT_EQ(browser.refreshes.jobs.size(), 2U);
    EXPECT_TRUE(browser.refreshes.jobs[1].stop.stop_requested()) << "the outdated search stops";
    browser.refreshes.finish(1, {server("127.0.0.9", "Outdated")});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(browser.refreshes.jobs.size(), 3U);
    EXPECT_EQ(browser.refreshes.jobs[2].request.generation, 3U) << "for the newest search";
    EXPECT_FALSE(browser.refreshes.jobs[2].stop.stop_requested());
    EXPECT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::searching);
    // The outdated server plays ctf, the mode the first playlist takes further down, so it would
    // be found in this row if its answer were used.
    EXPECT_TRUE(impl.browser_room->view().quick_play.rows()[0].responses.empty())
        << "the outdated answer files nothing";

    reopen();
    EXPECT_TRUE(browser.refreshes.jobs[2].stop.stop_requested()) << "leaving stops the search";
    // An empty answer is enough to free the place; only then does the fourth search start.
    browser.refreshes.finish(2, {});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(browser.refreshes.jobs.size(), 4U);

    // A chosen server starts its match: the first playlist's, by Enter.
    network::DiscoveredServer chosen = server("127.0.0.1", "Chosen");
    chosen.map = "Atlantis";
    browser.refreshes.finish(3, {chosen});
    ASSERT_TRUE(browser.driver->tick());
    ASSERT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::finished);
    // The first playlist is selected without a click, so Enter starts it at once.
    ASSERT_EQ(impl.browser_room->view().quick_play.selected_row(), 0U);
    ASSERT_TRUE(browser.driver->settle() && browser.driver->press_key(scancode::return_key));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->port, 32887);
    EXPECT_EQ(impl.live_match.active_request->map, "Atlantis");
}

// One answer with four servers shows which are filed under a playlist, which one is chosen and
// what of it reaches the match request.
TEST(NativeFrontendBrowser, AQuickPlaySearchFilesTheListAndTheStartLoadsTheChosenServer) {
    BrowserRun browser;
    const Impl& impl = browser.start();
    ASSERT_TRUE(browser.open("PUBLIC_MATCH"));
    ASSERT_EQ(browser.refreshes.jobs.size(), 1U);
    // With 16 of 16 players this server is counted as a response but must not be chosen.
    network::DiscoveredServer full = server("full.example", "Full", 16);
    full.mode = "tc";
    full.map = "Alcatraz";
    network::DiscoveredServer open = server("127.0.0.1", "Open", 5);
    open.mode = "tc";
    open.map = "Alcatraz";
    open.ping_ms = 31;
    open.identifier = "tc-open";
    // A copy of the good server, alike in all but the port, so the missing port alone explains why
    // it is left out.
    network::DiscoveredServer broken = open;  // no game port: refused
    broken.endpoint.port = 0;
    browser.refreshes.finish(0, {full, open, broken, server("ctf.example", "Flags")});
    ASSERT_TRUE(browser.driver->tick());
    EXPECT_EQ(impl.browser_room->view().quick_play.search_state(), QuickPlaySearchState::finished);
    const QuickPlayPlaylistRow& tc = impl.browser_room->view().quick_play.rows()[8];
    // Two of the four: the full and the open server. The one without a port is refused and the ctf
    // one does not belong in this row.
    ASSERT_EQ(tc.responses.size(), 2U);
    ASSERT_NE(tc.chosen_server(), nullptr);
    EXPECT_EQ(tc.chosen_server()->host, "127.0.0.1");
    EXPECT_EQ(tc.occupancy, "5/16");
    // The latency is that of the chosen server, its ping of 31, and not a figure for the whole
    // row.
    EXPECT_EQ(tc.chosen_latency_ms, 31U);

    ASSERT_TRUE(browser.click_at(226, 379));  // the ninth playlist's row
    ASSERT_EQ(impl.browser_room->view().quick_play.selected_row(), 8U);
    ASSERT_TRUE(browser.driver->settle() && browser.driver->press_key(scancode::return_key));
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->host, "127.0.0.1");
    EXPECT_EQ(impl.live_match.active_request->port, 32887);
    EXPECT_EQ(impl.live_match.active_request->map, "Alcatraz");
    // The identifier sent with the server goes along to the match request, beside the host and the
    // port.
    EXPECT_EQ(impl.live_match.active_request->server_id, "tc-open");
}

// Each case starts a new frontend on a settings folder of its own, so nothing chosen in one case
// reaches the next.
TEST(NativeFrontendBrowser, TheSettingsFolderGivesTheRegionTheFavouritesAndTheModeTitles) {
    struct Case {
        const char* region_text;
        ServerBrowserRegion region;
    };
    // The region is the first word of the file, compared with regard to case: "europe" with a line
    // end is read, "Europe" falls back to us_west, and "australia extra" gives australia.
    const Case cases[] = {{"europe\n", ServerBrowserRegion::europe},
                          {"Europe", ServerBrowserRegion::us_west},
                          {"australia extra", ServerBrowserRegion::australia}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region_text);
        BrowserRun browser;
        browser.run.own.write("server_region.txt", c.region_text);
        browser.run.own.write("server_favorites.txt", "zhq://b.example:32887\n");
        // The text file replaces one message with a wording of its own, so finding that wording
        // later proves that the lookup goes through the loaded language and not the built-in
        // texts.
        browser.run.config.localization_dir = browser.run.own.write(
            "localization.json", R"({"schema_version": 1, "locales": {"en": {"strings": {)"
                                 R"("RECEIVED_N_SERVERS": "{0} servers found"}}}})");
        const Impl& impl = browser.start();
        EXPECT_EQ(impl.browser_room->view().server_browser.region(), c.region);
        EXPECT_TRUE(impl.browser_room->is_favorite_server("zhq://b.example:32887"));
        EXPECT_FALSE(impl.browser_room->is_favorite_server("zhq://a.example:32887"));
        // The key is not a mode; it merely shows which table the titles are looked up in. The {0}
        // stays because a title is not filled with arguments.
        EXPECT_EQ(impl.browser_room->view().server_browser.mode_title("RECEIVED_N_SERVERS"),
                  "{0} servers found")
            << "titles come from the active language";

        // Outside a live match no server is the current one: the settings
        // opened from the main menu and closed by DONE change no favourite.
        EXPECT_FALSE(impl.browser_room->live_favourite());
        EXPECT_EQ(impl.browser_room->live_server_name(), "");
        // Opening and closing the settings must leave the favourites alone, since there is no live
        // server that a change could be meant for.
        ASSERT_TRUE(browser.driver->click_main_menu(MainMenuAction::settings));
        ASSERT_TRUE(browser.driver->click_text("DONE") && browser.driver->settle());
        EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
        EXPECT_TRUE(impl.browser_room->is_favorite_server("zhq://b.example:32887"));
    }
}

}  // namespace
}  // namespace quarrion::frontend
