// A match hosted and joined over Steam through the whole frontend, on the
// stand-in Steamworks library: the host tunnel in front of a loopback
// protocol server, and a join that waits for the relays tick by tick while
// the loading screen shows; the host's own wait for the relays, and the
// joins Steam hands over, repeated or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "platform/steam/steam_connect.h"
#include "platform/steam/steamworks_flat.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/generated_world.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

// Two Steam users in one process, each a client with the stand-in library
// beside it: the host's is the build's own, the friend's a copy in a folder
// of his, loaded apart with a state of its own; the two meet through a peers
// folder, as the clients of the stand-in online world do.
struct TwoSteamUsers {
    TwoSteamUsers() {
        std::filesystem::create_directories(friend_folder.path() / "program");
        std::filesystem::copy_file(testing::steam_standin_path(), friend_library());
        friend_user = std::make_unique<testing::SteamStandIn>(friend_library());
        for (const testing::SteamStandIn* user : {&host, friend_user.get()})
            user->call<void>("standin_meet_peers", peers.path().c_str());
        friend_user->call<void>("standin_set_user", friend_id, "Friend");
    }
    std::filesystem::path friend_library() const {
        return friend_folder.path() / "program" / "libsteam_api.so";
    }
    static constexpr std::uint64_t friend_id = 76561197960287931ULL;
    testing::SteamStandIn host;
    const testing::TempDir friend_folder;
    const testing::TempDir peers;
    std::unique_ptr<testing::SteamStandIn> friend_user;
};

// The Steam user's Join Game on the rich presence `connect` of the friend
// `from`, as Steam posts it to the user's client.
void post_join_game(const testing::SteamStandIn& user, std::string_view connect,
                    std::uint64_t from) {
    std::array<char, 264> join{};
    std::memcpy(join.data(), &from, sizeof from);
    std::copy(connect.begin(), connect.end(), join.begin() + 8);
    user.call<void>("standin_post_callback",
                    platform::steamworks::callback_rich_presence_join_requested,
                    static_cast<const void*>(join.data()), 264);
}

TEST(SteamMatch, TheJoinTaskGivesUpOnTheRelaysAfterFifteenSecondsAndReportsALostHost) {
    testing::SteamStandIn standin;
    standin.call<void>("standin_hold_relays", true);
    platform::SteamNetworkingRuntime runtime;
    std::string error;
    ASSERT_TRUE(runtime.start(standin.config(), error)) << error;
    platform::SteamP2PClient client;
    const auto t0 = std::chrono::steady_clock::now();
    // Nobody hosts under this id in the stand-in's relay.
    SteamJoinTask task(12345, 30s, t0);
    EXPECT_EQ(task.advance(runtime, client, t0 + 14s), SteamJoinStep::relays);
    EXPECT_FALSE(client.started());
    EXPECT_EQ(task.advance(runtime, client, t0 + 15s), SteamJoinStep::hello);
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(testing::eventually([&] { return !client.running(); }));
    EXPECT_EQ(task.advance(runtime, client, t0 + 16s), SteamJoinStep::failed);
    EXPECT_EQ(task.error(), "no host answers at that address");
    EXPECT_FALSE(client.started()) << "a failed join stops its tunnel";
}

// A frontend on the fixture program in a program folder of its own, with the
// stand-in library beside it, which the frontend starts Steam from, a server
// bundle whose fake server program reports ready once the test serves its
// port, and a clock of the test's; `prepare` sets up what Steam answers
// before the frontend starts.
class SteamFrontend : public shell_fixture::OwnProgramFolder, public shell_fixture::FrontendDriver {
public:
    explicit SteamFrontend(NativeFrontendConfig config = fixture_program().config(),
                           const std::function<void(const testing::SteamStandIn&)>& prepare = {})
        : FrontendDriver(Unopened{}) {
        testing::write_fake_local_server(folder / "bundle",
                                         testing::gated_ready_fake_server_body());
        std::filesystem::create_symlink(testing::steam_standin_path(), folder / "libsteam_api.so");
        config.clock = [this] { return now; };
        config.executable_dir = folder.path();
        config.local_server_bundle = folder / "bundle";
        if (prepare) prepare(standin);
        open(std::move(config));
        ready = start() && impl().steam_room->steam_ready();
    }
    ~SteamFrontend() { frontend->stop(); }
    SteamFrontend(const SteamFrontend&) = delete;
    SteamFrontend& operator=(const SteamFrontend&) = delete;

    // A match hosted as the player hosts one: CREATE MATCH, then START GAME,
    // which for a Steam player without an online account opens the match to
    // his Steam friends. The fake server names the port it was given, where
    // `game` serves the match, then reports ready: true once the Steam host
    // waits for the relays or runs.
    bool start_hosting(quarrion::testing::Protocol168TestServer& game) {
        constexpr std::uint32_t escape_key = 41;
        const SteamRoom& room = *impl().steam_room;
        if (screen() != FrontendScreen::CreateMatch) {
            if (!click_main_menu(MainMenuAction::create_match)) return false;
            // Past the moment the screen takes its first click.
            now += 1s;
        }
        const std::filesystem::path bundle = folder / "bundle";
        const auto named_port = [&] {
            return std::filesystem::exists(bundle / "port") &&
                   !testing::read_file(bundle / "port").empty();
        };
        // A test beside this one may take the port the client gave its
        // server before `game` serves it: the start is then left and made
        // again, and the client passes over the port taken.
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::filesystem::remove(bundle / "port");
            std::filesystem::remove(bundle / "go");
            if (!click_text("START_GAME") || !tick_until(named_port)) return false;
            const int port = std::stoi(testing::read_file(bundle / "port"));
            if (game.start(quarrion::testing::handshake_steps({}),
                           static_cast<std::uint16_t>(port))) {
                testing::write_file(bundle / "go", "");
                // The ticks from here to the host's start, each timed.
                longest_start_tick = {};
                auto before = std::chrono::steady_clock::now();
                return tick_until([&] {
                    const auto after = std::chrono::steady_clock::now();
                    longest_start_tick = std::max(longest_start_tick, after - before);
                    before = after;
                    return room.view().host_waiting || room.view().host_tunnel.running();
                });
            }
            if (!settle() || !press_key(escape_key) || !tick_until([&] {
                    return screen() == FrontendScreen::CreateMatch &&
                           !impl().hosting_room->server_cleanup_pending();
                }) ||
                !settle())
                return false;
        }
        return false;
    }
    // The longest of those ticks in the last start_hosting.
    std::chrono::steady_clock::duration longest_start_tick{};

    // Hosts a match over Steam: once the relays are up, a tick starts the
    // host under the player's id.
    bool host_over_steam(quarrion::testing::Protocol168TestServer& game) {
        const SteamRoom& room = *impl().steam_room;
        if (!start_hosting(game)) return false;
        if (!testing::eventually([&] { return room.view().runtime.relay_status().available; }))
            return false;
        for (int i = 0; i < 100 && !room.view().host_tunnel.running(); ++i)
            if (!tick()) return false;
        return room.view().host_tunnel.running();
    }

    // The hosted match left from its loading screen, as BACK leaves it.
    bool leave_hosted_match() {
        constexpr std::uint32_t escape_key = 41;
        const SteamRoom& room = *impl().steam_room;
        return settle() && press_key(escape_key) && tick_until([&] {
                   return room.view().hosted_steam_id == 0 && !room.view().host_waiting;
               });
    }
    // Then its server's clean-up, after which START GAME hosts again.
    bool leave_hosted_match_and_clean_up() {
        return leave_hosted_match() &&
               tick_until([&] { return !impl().hosting_room->server_cleanup_pending(); });
    }

    // Whether the frame drew a text command's words whole, not cut short.
    bool draws_whole(const ui::TextDrawCommand& text) const {
        const FrontendText::FittedLine* line = impl().text.kept_fitted_line(text);
        return line && line->fitted.raster.raster &&
               line->fitted.raster.raster->text == impl().localized_text(text.text);
    }

    // Steam hands over a join: the player's Join Game on the rich presence
    // of the friend `from` (none: a link that relaunched the client). The
    // runtime's dispatch takes it from Steam and the next tick queues it.
    bool hand_over_join(std::string_view connect, std::uint64_t from) {
        post_join_game(standin, connect, from);
        return take_handed_over();
    }
    // The server browser opened from the main menu, its source then stepped
    // back `steps` times with its arrow.
    bool open_browser_source_back(int steps) {
        if (!click_main_menu(MainMenuAction::join_match) || !click_text("SERVER_BROWSER") ||
            !settle())
            return false;
        // Past the moment the screen takes its first click.
        now += 1s;
        for (int i = 0; i < steps; ++i)
            if (!click_design_point(150, 100)) return false;
        return screen() == FrontendScreen::ServerBrowser;
    }

    // What Steam posted so far taken by the runtime's dispatch, then a tick.
    bool take_handed_over() {
        return testing::eventually(
                   [&] { return standin.call<std::int32_t>("standin_pending_callbacks") == 0; }) &&
               tick();
    }

    testing::SteamStandIn standin;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // Started, and Steam with it.
    bool ready = false;
};

TEST(SteamHost, TheHostStartReturnsAtOnceAndTheRelayWaitIsATickStep) {
    SteamFrontend client;
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    // The runtime's thread reads the relays' state: it holds them once it
    // has seen them held.
    client.standin.call<void>("standin_hold_relays", true);
    ASSERT_TRUE(testing::eventually(
        [&] { return !impl.steam_room->view().runtime.relay_status().available; }));

    // A host that waited before is gone once its match is left.
    {
        quarrion::testing::Protocol168TestServer left;
        ASSERT_TRUE(client.start_hosting(left)) << client.words();
        ASSERT_TRUE(impl.steam_room->view().host_waiting) << "waiting for the held relays";
        ASSERT_TRUE(client.leave_hosted_match_and_clean_up()) << client.words();
        EXPECT_FALSE(impl.steam_room->view().host_waiting);
    }

    quarrion::testing::Protocol168TestServer server;
    const auto clock_before = client.now;
    ASSERT_TRUE(client.start_hosting(server)) << client.words();
    EXPECT_LT(client.longest_start_tick, 1s) << "the start waited";
    EXPECT_EQ(client.now, clock_before);
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, 0U) << "set only once the host runs";
    EXPECT_FALSE(impl.steam_room->view().host_tunnel.running());

    // 14 s without relays: still waiting, every tick returning.
    client.now += 14s;
    ASSERT_TRUE(client.tick());
    EXPECT_TRUE(impl.steam_room->view().host_waiting);
    EXPECT_FALSE(impl.steam_room->view().host_tunnel.running());
    // The relays arrive: the host starts under the player's id and says so.
    client.standin.call<void>("standin_hold_relays", false);
    ASSERT_TRUE(testing::eventually(
        [&] { return impl.steam_room->view().runtime.relay_status().available; }));
    ASSERT_TRUE(client.tick());
    ASSERT_TRUE(impl.steam_room->view().host_tunnel.running());
    const std::uint64_t id = impl.steam_room->steam_id();
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, id);
    EXPECT_EQ(client.notice(), "Friends can join with steam:" + std::to_string(id));
    // The presence names the hosted match.
    ASSERT_FALSE(impl.live_room->view().match_presence_label.empty());
    EXPECT_EQ(std::string(client.standin.call<const char*>("standin_presence", "status")),
              "Hosting " + impl.live_room->view().match_presence_label);
    EXPECT_STREQ(client.standin.call<const char*>("standin_presence", "connect"),
                 ("+connect steam:" + std::to_string(id)).c_str());
    // The lobby is created off the main thread and kept once it exists.
    ASSERT_TRUE(testing::eventually([&] {
        client.tick();
        return impl.steam_room->view().hosted_lobby != 0;
    }));
    EXPECT_TRUE(
        client.standin.call<bool>("standin_in_lobby", impl.steam_room->view().hosted_lobby));

    // Leaving the hosted match ends all of it.
    const std::uint64_t lobby = impl.steam_room->view().hosted_lobby;
    ASSERT_TRUE(client.leave_hosted_match()) << client.words();
    EXPECT_FALSE(impl.steam_room->view().host_tunnel.running());
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, 0U);
    EXPECT_FALSE(client.standin.call<bool>("standin_in_lobby", lobby));
    EXPECT_EQ(client.standin.call<const char*>("standin_presence", "connect"), nullptr)
        << "the presence is cleared";
    client.frontend->stop();
}

TEST(SteamHost, AHostReleasedWhileItWaitsNeverStartsAndItsLateLobbyIsLeft) {
    SteamFrontend client;
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();

    // Left while it waits for the relays: it never starts.
    client.standin.call<void>("standin_hold_relays", true);
    {
        quarrion::testing::Protocol168TestServer left;
        ASSERT_TRUE(client.start_hosting(left)) << client.words();
        ASSERT_TRUE(client.leave_hosted_match_and_clean_up()) << client.words();
    }
    client.now += 20s;
    ASSERT_TRUE(client.tick());
    EXPECT_FALSE(impl.steam_room->view().host_tunnel.running());
    EXPECT_EQ(impl.steam_room->view().hosted_steam_id, 0U);

    // Left while Steam has not yet answered for its lobby: the lobby is
    // left as soon as it exists.
    client.standin.call<void>("standin_hold_call_results", true);
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(client.start_hosting(server)) << client.words();
    client.now += 15s;
    ASSERT_TRUE(client.tick());
    ASSERT_TRUE(impl.steam_room->view().host_tunnel.running());
    ASSERT_TRUE(impl.steam_room->view().lobby_creation_running);
    ASSERT_TRUE(client.leave_hosted_match()) << client.words();
    EXPECT_TRUE(impl.steam_room->view().leave_lobby_when_created);
    client.standin.call<void>("standin_hold_call_results", false);
    ASSERT_TRUE(testing::eventually([&] {
        client.tick();
        return !impl.steam_room->view().lobby_creation_running;
    }));
    EXPECT_EQ(impl.steam_room->view().hosted_lobby, 0U);
    EXPECT_EQ(client.standin.call<std::int32_t>("standin_call_count",
                                                "SteamAPI_ISteamMatchmaking_LeaveLobby"),
              1);
    client.frontend->stop();
}

TEST(SteamMatch, AJoinWaitsForTheRelaysWithoutStallingThenReachesTheHostedServer) {
    TwoSteamUsers users;
    // The host plays on the build's own library, which his frontend's
    // stand-in set up again: it meets the friend's there.
    SteamFrontend host(fixture_program().config(), [&](const testing::SteamStandIn& standin) {
        standin.call<void>("standin_meet_peers", users.peers.path().c_str());
        standin.call<void>("standin_hold_relays", true);
    });
    ASSERT_TRUE(host.ready) << host.frontend->last_error();
    users.friend_user->call<void>("standin_hold_relays", true);
    // The friend's frontend's clock runs with the real one, moved ahead by
    // the test.
    std::chrono::steady_clock::duration ahead{};
    NativeFrontendConfig config = fixture_program().config();
    config.clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    config.executable_dir = users.friend_library().parent_path();
    shell_fixture::FrontendDriver joiner(config);
    ASSERT_TRUE(joiner.start());
    const NativeFrontendModule::Impl& hosting = host.impl();
    const NativeFrontendModule::Impl& impl = joiner.impl();
    const auto at_rest = [](const NativeFrontendModule::Impl& shell) {
        return shell.navigation.active() == FrontendScreen::MainMenu &&
               !shell.input_room->menu_input_blocked();
    };
    ASSERT_TRUE(host.tick_until([&] { return at_rest(hosting); }, 30s));
    ASSERT_TRUE(joiner.tick_until([&] { return at_rest(impl); }, 30s));
    // Steam started beside each program, under each user's own id.
    ASSERT_TRUE(hosting.steam_room->steam_ready());
    ASSERT_TRUE(impl.steam_room->steam_ready());
    const std::uint64_t host_id = hosting.steam_room->steam_id();
    ASSERT_EQ(impl.steam_room->steam_id(), TwoSteamUsers::friend_id);
    ASSERT_NE(host_id, TwoSteamUsers::friend_id);

    // The host's own client joins his server first; the friend's, through
    // the tunnel, is the next.
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(host.start_hosting(server)) << host.words();
    const std::size_t friend_client =
        server.serve_another_client(quarrion::testing::handshake_steps({}));
    // The host waits for the relays at most 15 s of the frontend's clock,
    // then starts without them.
    EXPECT_FALSE(hosting.steam_room->view().host_tunnel.running());
    host.now += 15s;
    ASSERT_TRUE(host.tick());
    ASSERT_TRUE(hosting.steam_room->view().host_tunnel.running());
    EXPECT_EQ(hosting.steam_room->view().hosted_steam_id, host_id);
    EXPECT_STREQ(users.host.call<const char*>("standin_presence", "connect"),
                 ("+connect steam:" + std::to_string(host_id)).c_str());
    ASSERT_TRUE(host.tick_until([&] {
        return hosting.live_room->view().connection &&
               hosting.live_room->view().connection->status().state ==
                   network::LiveProtocol168State::live;
    })) << host.words();

    // The friend picks Join Game on the host in Steam: Steam hands the host's
    // connect text to the friend's client.
    const std::string connect = "+connect steam:" + std::to_string(host_id);
    post_join_game(*users.friend_user, connect, host_id);
    ASSERT_TRUE(joiner.tick_until(
        [&] { return impl.steam_room->view().tunnel_join_step.has_value(); }, 30s));
    // Thirty ticks while the relays stay away: each returns well before any
    // of the join's waits (15 s for the relays) could have passed, the
    // loading screen shows, and no connection starts.
    const auto held_since = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(joiner.tick());
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a tick waited";
    }
    ASSERT_LT(std::chrono::steady_clock::now() - held_since, 15s);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_EQ(impl.steam_room->view().tunnel_join_step, SteamJoinStep::relays);
    EXPECT_EQ(impl.live_room->view().connection, nullptr);

    users.host.call<void>("standin_hold_relays", false);
    users.friend_user->call<void>("standin_hold_relays", false);
    const auto friend_live = [&] {
        if (!host.tick()) return false;
        return impl.live_room->view().connection &&
               impl.live_room->view().connection->status().state ==
                   network::LiveProtocol168State::live;
    };
    // The host's tunnel answers on its own ticks.
    ASSERT_TRUE(joiner.tick_until(friend_live))
        << joiner.words() << "; " << server.script_position(friend_client);
    EXPECT_EQ(server.connect_data(), 168u);
    EXPECT_EQ(server.connect_data(friend_client), 168u);
    EXPECT_TRUE(impl.steam_room->view().client_tunnel.running());
    EXPECT_EQ(hosting.steam_room->view().host_tunnel.connected_clients(), 1u);
    EXPECT_STREQ(users.friend_user->call<const char*>("standin_presence", "status"),
                 "Playing a friend's match");
    // The game connection talks to the tunnel's loopback end: "127.0.0.1"
    // on its port, and no other spelling.
    ServerConnectRequest tunnelled;
    tunnelled.host = "127.0.0.1";
    tunnelled.port = impl.steam_room->view().client_tunnel.local_port();
    EXPECT_TRUE(impl.steam_room->request_uses_steam_tunnel(tunnelled));
    tunnelled.host = "localhost";
    EXPECT_FALSE(impl.steam_room->request_uses_steam_tunnel(tunnelled));

    // A retired connection that is to be followed by another keeps the
    // tunnel: the map ends for the friend, whose client comes back through
    // the same tunnel for the next one.
    server.serve_another_client(quarrion::testing::handshake_steps({}));
    server.push({quarrion::testing::ServerStep::disconnect(18)}, friend_client);
    ASSERT_TRUE(joiner.tick_until([&] {
        return host.tick() && impl.live_room->view().map_transition_pending;
    })) << joiner.words();
    ASSERT_TRUE(joiner.tick_until([&] {
        return !impl.live_room->view().map_transition_pending && friend_live();
    })) << joiner.words();
    EXPECT_TRUE(impl.steam_room->view().client_tunnel.running());
    // Otherwise the tunnel goes with it: the friend leaves the match.
    constexpr std::uint32_t escape_key = 41;
    ASSERT_TRUE(joiner.settle() && joiner.press_key(escape_key));
    ASSERT_TRUE(joiner.tick_until([&] {
        return host.tick() && !impl.steam_room->view().client_tunnel.started();
    })) << joiner.words();
    EXPECT_FALSE(impl.steam_room->view().client_tunnel.started());
    tunnelled.host = "127.0.0.1";
    EXPECT_FALSE(impl.steam_room->request_uses_steam_tunnel(tunnelled));
    joiner.frontend->stop();
    EXPECT_FALSE(impl.steam_room->steam_ready());
    host.frontend->stop();
    EXPECT_FALSE(hosting.steam_room->steam_ready());
}

// The start is retried for the whole session; its line is logged when the
// reason changes, not at every try.
TEST(SteamRuntime, ARetryFailingForTheSameReasonAddsNoLine) {
    const testing::TempDir missing;
    // A library without a function the runtime needs fails for another reason.
    const std::filesystem::path broken = testing::steam_standin_path("no_persona");
    // The frontend's clock runs with the real one, moved ahead by the test.
    std::chrono::steady_clock::duration ahead{};
    NativeFrontendConfig config = fixture_program().config();
    config.executable_dir = missing.path();
    config.clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    shell_fixture::FrontendDriver driver(config);
    const NativeFrontendModule::Impl& impl = driver.impl();
    // Nothing is read from the picture: the ticks present nothing.
    const auto tick = [&] { return driver.tick(false); };
    const auto lines_in = [](const std::string& log) {
        std::size_t lines = 0;
        for (std::size_t at = log.find("[steam] unavailable, using the Tindervale relay: ");
             at != std::string::npos;
             at = log.find("[steam] unavailable, using the Tindervale relay: ", at + 1))
            ++lines;
        return lines;
    };
    // Each 30 s of the clock a tick tries the runtime again.
    const auto retry = [&](int retries) {
        for (int i = 0; i < retries; ++i) {
            ahead += 30s;
            EXPECT_TRUE(tick());
        }
    };
    const auto lines_of_retries = [&](int retries) {
        ::testing::internal::CaptureStderr();
        retry(retries);
        return lines_in(::testing::internal::GetCapturedStderr());
    };
    // The start's try, its first tick (which sets the next try's time) and
    // two retries: three tries, one line.
    ::testing::internal::CaptureStderr();
    const bool started = driver.start();
    const bool ticked = started && tick();
    if (ticked) retry(2);
    EXPECT_EQ(lines_in(::testing::internal::GetCapturedStderr()), 1u);
    ASSERT_TRUE(started) << driver.frontend->last_error();
    ASSERT_TRUE(ticked);
    EXPECT_FALSE(impl.steam_room->steam_ready());
    const std::string missing_reason = impl.steam_room->view().unavailable_reason;
    EXPECT_FALSE(missing_reason.empty());
    // The player puts that library beside the program, then takes it away.
    const std::filesystem::path beside = missing.path() / broken.filename();
    std::filesystem::copy_file(broken, beside);
    EXPECT_EQ(lines_of_retries(2), 1u) << "a new reason is logged once";
    EXPECT_NE(impl.steam_room->view().unavailable_reason, missing_reason);
    std::filesystem::remove(beside);
    EXPECT_EQ(lines_of_retries(2), 1u);
}

// The sign-in screen offers Steam exactly when the runtime beside the program
// started; one that Steam refused under the game's own app and took under
// another carries that app to the user-made maps menu.
TEST(SteamRuntime, TheSignInScreenOffersSteamOnlyWhenTheRuntimeStarts) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "the runtime beside the program" : "no runtime");
        testing::SteamStandIn standin;
        if (installed) standin.call<void>("standin_script_init", 2, "X");
        const testing::TempDir folder;
        NativeFrontendConfig config = fixture_program().config();
        config.executable_dir =
            installed ? testing::steam_standin_path().parent_path() : folder.path();
        config.identity_state_path = folder.path() / "nobody" / "launcher_state.json";
        shell_fixture::FrontendDriver driver(config);
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(driver.settle());
        if (installed) {
            // A newcomer with Steam is signed in through it and leaves it by
            // signing out.
            ASSERT_EQ(driver.screen(), FrontendScreen::MainMenu);
            ASSERT_TRUE(driver.click_text("LOGOUT"));
            ASSERT_TRUE(driver.settle());
        }
        ASSERT_EQ(driver.screen(), FrontendScreen::Identity);
        EXPECT_EQ(driver.draws("LITERAL|SIGN IN THROUGH STEAM"), installed);
        EXPECT_TRUE(driver.draws("LITERAL|PLAY AS GUEST"));
        if (installed) {
            EXPECT_EQ(driver.impl().projects_room->view().select_menu.steam_app_id(),
                      platform::steam_example_app_id);
        }
    }
}

// A friend whose connect text names a listed server is on that server's row:
// the refresh keeps it from the list, and it shows and connects as listed.
TEST(SteamFriends, AFriendsConnectTextNamingAListedServerIsThatServersRow) {
    std::vector<BrowserRoom::BrowserRefreshJob> jobs;
    std::vector<std::promise<BrowserRoom::BrowserRefreshOutcome>> outcomes;
    NativeFrontendConfig config = fixture_program().config();
    auto stand_ins = std::make_shared<FrontendStandIns>();
    stand_ins->browser_refresh = [&](BrowserRoom::BrowserRefreshJob job) {
        jobs.push_back(std::move(job));
        return outcomes.emplace_back().get_future();
    };
    config.stand_ins = std::move(stand_ins);
    SteamFrontend client(std::move(config));
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    client.standin.call<void>("standin_add_friend", std::uint64_t{11}, "Ann", "In a match",
                              "+connect 127.0.0.1:32887");
    client.standin.call<void>("standin_add_friend", std::uint64_t{12}, "Cai", "In a match",
                              "+connect 10.0.0.9:27015");
    // The browser opened, its source stepped back twice, past the local
    // network to FRIENDS; the friends' refresh waits for the one the opening
    // started.
    ASSERT_TRUE(client.open_browser_source_back(2)) << client.words();
    ASSERT_EQ(jobs.size(), 1u);
    outcomes[0].set_value({jobs[0].request, {}, {}});
    ASSERT_TRUE(client.tick());
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].request.source, ServerBrowserSource::friends);
    EXPECT_EQ(jobs[1].friend_servers,
              (std::vector<std::string>{"zhq://10.0.0.9:27015", "zhq://127.0.0.1:32887"}));

    // The list holds Ann's server only; Cai's stays a match reached through
    // Steam.
    network::DiscoveredServer listed;
    listed.endpoint = {"127.0.0.1", 32887};
    listed.name = "Stand-in match";
    listed.map = "AncientEgypt";
    listed.mode = "tdm";
    listed.players = 4;
    listed.max_players = 16;
    outcomes[1].set_value({jobs[1].request, {listed}, {}});
    ASSERT_TRUE(client.tick());
    ASSERT_FALSE(impl.browser_room->view().server_browser.refreshing());
    ASSERT_EQ(impl.browser_room->view().server_browser.servers().size(), 2u);
    const auto row_named = [&](std::string_view name) -> const ServerBrowserEntry* {
        for (const ServerBrowserEntry& entry : impl.browser_room->view().server_browser.servers())
            if (entry.name == name) return &entry;
        return nullptr;
    };
    const ServerBrowserEntry* ann = row_named("Stand-in match");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->players, 4u);
    EXPECT_EQ(ann->max_players, 16u);
    EXPECT_EQ(ann->map, "AncientEgypt");
    EXPECT_TRUE(ann->friend_server);
    EXPECT_EQ(ann->steam_host_id, 0u);
    const ServerBrowserEntry* cai = row_named("Cai");
    ASSERT_NE(cai, nullptr);
    EXPECT_EQ(cai->steam_host_id, 12u);
    EXPECT_TRUE(cai->host.empty());

    // Each row clicked in turn until Ann's server is the one selected.
    for (std::int32_t row = 0; row < 2; ++row) {
        ASSERT_TRUE(client.click_design_point(100, static_cast<float>(193 + 18 * row)));
        if (impl.browser_room->view().server_browser.selected() &&
            impl.browser_room->view().server_browser.selected()->name == "Stand-in match")
            break;
    }
    ASSERT_NE(impl.browser_room->view().server_browser.selected(), nullptr);
    ASSERT_EQ(impl.browser_room->view().server_browser.selected()->name, "Stand-in match");
    const std::optional<ServerConnectRequest> request =
        impl.browser_room->view().server_browser.connect_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->host, "127.0.0.1");
    EXPECT_EQ(request->port, 32887);
    EXPECT_EQ(request->steam_host_id, 0u);
}

TEST(SteamFriends, AFriendsSteamMatchIsAFriendsRowAndTheOverlayInvitesWhileOffline) {
    NativeFrontendConfig config = fixture_program().config();
    config.server_list_url = "https://127.0.0.1:1/serverlist/";  // nothing listens
    config.lan_discovery_ports = {1};                            // nor here
    config.lan_discovery_broadcast = false;
    SteamFrontend client(std::move(config));
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    client.standin.call<void>("standin_add_friend", std::uint64_t{11}, "Ann", "In a match",
                              "+connect steam:11");
    client.standin.call<void>("standin_add_friend", std::uint64_t{12}, "Bob", "Menu", "");
    // FRIENDS, two sources back from the first.
    ASSERT_TRUE(client.open_browser_source_back(2)) << client.words();
    ASSERT_EQ(impl.browser_room->view().server_browser.source(), ServerBrowserSource::friends);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (impl.browser_room->view().server_browser.refreshing() &&
           std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(client.tick());
    ASSERT_EQ(impl.browser_room->view().server_browser.servers().size(), 1u);
    const ServerBrowserEntry& row = impl.browser_room->view().server_browser.servers()[0];
    EXPECT_EQ(row.name, "Ann");
    EXPECT_EQ(row.steam_host_id, 11u);
    EXPECT_EQ(row.region, "steam");
    EXPECT_EQ(row.mode, "tdm");
    EXPECT_TRUE(row.friend_server);
    EXPECT_TRUE(row.host.empty());

    // Offline from the social service, the player's START GAME hosts over
    // Steam; back on the create-match screen, its INVITE invites through the
    // overlay to the match START GAME hosts; with the overlay off, the
    // friends screen opens.
    constexpr std::uint32_t escape_key = 41;
    ASSERT_TRUE(client.press_key_settled(escape_key));
    ASSERT_TRUE(client.press_key_settled(escape_key));
    const char* dialog = "SteamAPI_ISteamFriends_ActivateGameOverlayInviteDialogConnectString";
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(client.host_over_steam(server)) << client.words();
    ASSERT_TRUE(client.leave_hosted_match()) << client.words();
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(client.screen(), FrontendScreen::CreateMatch) << client.words();
    client.standin.call<void>("standin_set_overlay_enabled", true);
    ASSERT_TRUE(client.click_text("INVITE")) << client.words();
    EXPECT_EQ(client.standin.call<std::int32_t>("standin_call_count", dialog), 1);
    EXPECT_NE(impl.navigation.active(), FrontendScreen::FriendsLobby);
    client.standin.call<void>("standin_set_overlay_enabled", false);
    ASSERT_TRUE(client.click_text("INVITE")) << client.words();
    EXPECT_EQ(client.standin.call<std::int32_t>("standin_call_count", dialog), 1);
}

// A Steam friend outside a match is invited through Steam: picked on the
// friends screen, the primary button says so in a label read whole.
TEST(SteamFriends, TheInviteButtonForASteamFriendIsReadWhole) {
    SteamFrontend client;
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    client.standin.call<void>("standin_add_friend", std::uint64_t{12}, "Bob", "Menu", "");
    ASSERT_TRUE(client.click_main_menu(MainMenuAction::friends));
    ASSERT_TRUE(client.tick_until_drawn("Bob"));
    // Past the moment the screen takes its first click.
    client.now += 1s;
    ASSERT_TRUE(client.click_text(literal_text("Bob")));
    // The button's caption, whatever its words, is "INVITE" and how.
    const auto caption_of = [](const ui::DrawList& list) -> std::optional<ui::TextDrawCommand> {
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                if (text->text.starts_with("INVITE ")) return *text;
        return std::nullopt;
    };
    ASSERT_TRUE(client.tick_until([&] { return caption_of(client.drawn()).has_value(); }))
        << client.words();
    const ui::TextDrawCommand caption = *caption_of(client.drawn());
    EXPECT_EQ(caption.text, "INVITE ON STEAM");
    EXPECT_TRUE(client.draws_whole(caption)) << caption.text << " is cut short";
}

// A Steam friend whose presence still names the player's own match (one of
// his that has ended) offers a JOIN GAME that cannot act, and says why; a
// friend in a match of his own still offers it.
TEST(SteamFriends, JoinGameOnAFriendNamingThePlayersOwnMatchIsDisabledWithItsReason) {
    SteamFrontend client;
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const std::string own =
        "+connect steam:" + std::to_string(client.impl().steam_room->steam_id());
    client.standin.call<void>("standin_add_friend", std::uint64_t{13}, "Bryn",
                              "Playing a friend's match", own.c_str());
    client.standin.call<void>("standin_add_friend", std::uint64_t{11}, "Ann", "In a match",
                              "+connect steam:11");
    ASSERT_TRUE(client.click_main_menu(MainMenuAction::friends));
    ASSERT_TRUE(client.tick_until_drawn("Bryn"));
    // Past the moment the screen takes its first click.
    client.now += 1s;
    const std::string refusal = "JOIN GAME: The match this friend names is your own.";
    ASSERT_TRUE(client.click_text(literal_text("Bryn")));
    ASSERT_TRUE(client.tick_until_drawn(refusal)) << client.words();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(client.click_text("JOIN GAME"));
    ASSERT_TRUE(client.settle());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("join queued"), std::string::npos) << log;
    EXPECT_EQ(client.screen(), FrontendScreen::FriendsLobby);

    ASSERT_TRUE(client.click_text(literal_text("Ann")));
    ASSERT_TRUE(client.tick_until([&] {
        return client.words().find(refusal) == std::string::npos;
    })) << client.words();
    EXPECT_NE(client.words().find("JOIN GAME"), std::string::npos) << client.words();
}

TEST(SteamOverlay, TheOverlayKeepsKeysTextAndPointerButNotWindowEvents) {
    constexpr std::uint32_t down_key = 81;
    constexpr std::uint32_t return_key = 40;
    SteamFrontend client;
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu &&
               !impl.input_room->menu_input_blocked();
    }));
    // The player opens the overlay: Steam says so, and the next ticks find
    // it open.
    client.standin.call<void>("standin_show_overlay", true);
    ASSERT_TRUE(client.tick_until([&] { return impl.steam_room->steam_overlay_open(); }, 30s));
    EXPECT_TRUE(impl.steam_room->view().overlay_open);
    ASSERT_TRUE(client.press_key(down_key));
    ASSERT_TRUE(client.press_key(return_key));
    ASSERT_TRUE(client.tick_with({shell_fixture::event_of(platform::WindowEventType::focus_lost)}));
    ASSERT_TRUE(client.click_main_menu(MainMenuAction::join_match));
    EXPECT_FALSE(impl.last_action) << "no key reached the main menu";
    EXPECT_FALSE(impl.window_focused) << "the window event still did";
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);

    // Closed, the overlay gives the menu its pointer back.
    client.standin.call<void>("standin_show_overlay", false);
    ASSERT_TRUE(client.tick_until([&] { return !impl.steam_room->steam_overlay_open(); }, 30s));
    ASSERT_TRUE(client.click_main_menu(MainMenuAction::join_match));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::JoinMatch);
}

TEST(SteamJoins, ARepeatedJoinIsQueuedOncePerFiveSecondsAndTheOwnMatchNever) {
    // A newcomer with Steam is signed in through it; signed out, he is on the
    // sign-in screen, where a join waits with its CANCEL JOIN until an
    // account is ready. Steam started him with launch parameters that are
    // no join.
    const testing::TempDir folder;
    NativeFrontendConfig config = fixture_program().config();
    config.identity_state_path = folder.path() / "nobody" / "launcher_state.json";
    ::testing::internal::CaptureStderr();
    SteamFrontend client(std::move(config), [](const testing::SteamStandIn& standin) {
        standin.call<void>("standin_set_launch_line", "+connect", -1);
    });
    const std::string start_log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(client.screen(), FrontendScreen::MainMenu);
    ASSERT_TRUE(client.click_text("LOGOUT"));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(client.screen(), FrontendScreen::Identity);
    constexpr std::string_view cancel = "LITERAL|CANCEL JOIN";
    constexpr std::uint64_t a_friend = 7;
    const platform::SteamJoinTarget friend_match{platform::SteamJoinTargetKind::host, 5, {}, {}};
    const auto first = client.now;
    struct Step {
        const char* name;
        std::chrono::milliseconds after_first;
        // The friend's connect text and the join it reads as.
        std::string_view connect;
        platform::SteamJoinTarget target;
        bool queued;
    };
    platform::SteamJoinTarget other_password = friend_match;
    other_password.password = "pw";
    const Step steps[] = {
        {"the first", 0ms, "+connect steam:5", friend_match, true},
        {"the same 3 s later", 3000ms, "+connect steam:5", friend_match, false},
        {"another password", 3500ms, "+connect steam:5 +password pw", other_password, true},
        {"the same 6 s after the first", 6000ms, "+connect steam:5", friend_match, true},
        {"again at once", 6001ms, "+connect steam:5", friend_match, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        client.now = first + step.after_first;
        ASSERT_FALSE(impl.steam_room->view().pending_join);
        ASSERT_FALSE(client.draws(cancel));
        ::testing::internal::CaptureStderr();
        const bool handed_over = client.hand_over_join(step.connect, a_friend);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(handed_over);
        EXPECT_EQ(impl.steam_room->view().pending_join == std::optional(step.target), step.queued);
        EXPECT_EQ(log.find("join queued from Steam Join Game") != std::string::npos, step.queued)
            << log;
        // The player cancels the join the sign-in screen shows.
        EXPECT_EQ(client.draws(cancel), step.queued);
        if (step.queued) ASSERT_TRUE(client.click_text(cancel));
        EXPECT_FALSE(impl.steam_room->view().pending_join);
    }

    // The player's own hosted match, as a guest, and text that is no join.
    ASSERT_TRUE(client.click_text("PLAY AS GUEST"));
    ASSERT_TRUE(client.tick_until([&] { return client.screen() == FrontendScreen::MainMenu; }));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(client.screen(), FrontendScreen::MainMenu) << client.words();
    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(client.host_over_steam(server)) << client.words();
    const std::uint64_t own = impl.steam_room->steam_id();
    ASSERT_EQ(impl.steam_room->view().hosted_steam_id, own);
    ASSERT_FALSE(impl.steam_room->view().pending_join);
    client.now += 10s;
    ::testing::internal::CaptureStderr();
    const bool handed_over =
        client.hand_over_join("+connect steam:" + std::to_string(own), a_friend);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handed_over);
    EXPECT_FALSE(impl.steam_room->view().pending_join);
    EXPECT_EQ(log.find("join queued"), std::string::npos) << log;
    EXPECT_NE(start_log.find("ignored an unrecognised join from the Steam launch parameters"),
              std::string::npos)
        << start_log;
    client.frontend->stop();
}

TEST(SteamJoins, ALobbyThatNoLongerLeadsToAMatchIsSaidWhereThePlayerIs) {
    namespace sw = platform::steamworks;
    const std::string gone = "That Steam lobby no longer leads to a match.";
    struct Case {
        const char* name;
        bool in_tutorial;
        FrontendScreen screen;
    };
    // On a menu it is the screen's notice line; in a world, the HUD's banner.
    for (const Case& c : {Case{"main menu", false, FrontendScreen::MainMenu},
                          Case{"tutorial", true, FrontendScreen::GameHud}}) {
        SCOPED_TRACE(c.name);
        SteamFrontend client(shell_fixture::tutorial_at_generated_centre());
        ASSERT_TRUE(client.ready) << client.frontend->last_error();
        ASSERT_TRUE(client.settle());
        if (c.in_tutorial) ASSERT_TRUE(shell_fixture::play_tutorial_from_main_menu(client));
        ASSERT_EQ(client.screen(), c.screen);
        // A friend's lobby the player picks in Steam, gone before its match
        // could be read from it.
        const std::array<std::uint64_t, 2> lobby_join = {78, 7};
        ::testing::internal::CaptureStderr();
        client.standin.call<void>("standin_post_callback", sw::callback_lobby_join_requested,
                                  static_cast<const void*>(lobby_join.data()), 16);
        const bool said = client.tick_until_drawn(gone, 30s);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(said) << client.words();
        EXPECT_EQ(client.screen(), c.screen);
        EXPECT_EQ(client.notice(), c.in_tutorial ? "" : gone);
        EXPECT_EQ(client.impl().hud_room->view().big_message, c.in_tutorial ? gone : "");
        EXPECT_NE(log.find("[ui] " + gone + "\n"), std::string::npos) << log;
        client.frontend->stop();
    }
}

TEST(SteamJoins, NoJoinTextMayNameThisMachine) {
    namespace sw = platform::steamworks;
    // The launch line a link set, read at the start.
    const testing::TempDir folder;
    NativeFrontendConfig config = fixture_program().config();
    config.identity_state_path = folder.path() / "nobody" / "launcher_state.json";
    ::testing::internal::CaptureStderr();
    SteamFrontend client(std::move(config), [](const testing::SteamStandIn& standin) {
        standin.call<void>("standin_set_launch_line", "+connect 2130706433:32887", -1);
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(client.ready) << client.frontend->last_error();
    const NativeFrontendModule::Impl& impl = client.impl();
    EXPECT_FALSE(impl.steam_room->view().pending_join);
    EXPECT_NE(log.find("refused a join from the Steam launch parameters that names this machine"),
              std::string::npos)
        << log;

    // A relaunch by such a link, and a friend's join, each in another spelling.
    client.standin.call<void>("standin_set_launch_line", "+connect 0177.0.0.1:32887", -1);
    client.standin.call<void>("standin_post_callback", sw::callback_new_url_launch_parameters,
                              static_cast<const void*>(nullptr), 0);
    std::array<char, 264> presence{};
    presence[0] = 7;  // the friend's id
    const std::string_view text = "+connect 0x7f.1:32887";
    std::copy(text.begin(), text.end(), presence.begin() + 8);
    client.standin.call<void>("standin_post_callback", sw::callback_rich_presence_join_requested,
                              static_cast<const void*>(presence.data()), 264);
    log.clear();
    EXPECT_TRUE(testing::eventually([&] {
        ::testing::internal::CaptureStderr();
        client.tick();
        log += ::testing::internal::GetCapturedStderr();
        return log.find("from Steam Join Game that names") != std::string::npos &&
               log.find("from a Steam relaunch that names") != std::string::npos;
    })) << log;
    EXPECT_FALSE(impl.steam_room->view().pending_join);

    // A server given by its name is looked up off the frame thread: this
    // machine's own name is refused once the answer comes.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    client.now += 10s;
    log.clear();
    ::testing::internal::CaptureStderr();
    const bool handed_over = client.hand_over_join("+connect " + std::string(name) + ":32887", 7);
    log += ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handed_over);
    EXPECT_FALSE(impl.steam_room->view().pending_join);
    EXPECT_TRUE(testing::eventually([&] {
        ::testing::internal::CaptureStderr();
        client.tick();
        log += ::testing::internal::GetCapturedStderr();
        return log.find("refused a join from Steam Join Game that names this machine") !=
               std::string::npos;
    })) << log;
    EXPECT_FALSE(impl.steam_room->view().pending_join);

    // A server elsewhere still joins; signed out, the join waits for the
    // sign-in.
    ASSERT_TRUE(client.click_text("LOGOUT"));
    ASSERT_TRUE(client.settle());
    ASSERT_EQ(client.screen(), FrontendScreen::Identity);
    client.now += 10s;
    ASSERT_TRUE(client.hand_over_join("+connect 203.0.113.5:32887", 7));
    EXPECT_TRUE(impl.steam_room->view().pending_join);
    client.frontend->stop();
}

// A Steam friend's match: the host hosts it over Steam as the player hosts
// one, and his friend, at rest on her main menu, picks Join Game on him in
// Steam; join() is true once she is in his match through the tunnel.
struct FriendInSteamMatch {
    bool join() {
        if (!host.ready || !joiner.start() || !joiner.tick_until([&] {
                return joiner.screen() == FrontendScreen::MainMenu &&
                       !joiner.impl().input_room->menu_input_blocked();
            }))
            return false;
        if (!host.host_over_steam(game)) return false;
        connect = "+connect steam:" + std::to_string(host.impl().steam_room->steam_id());
        post_join_game(*users.friend_user, connect, host.impl().steam_room->steam_id());
        const SteamRoom& room = *joiner.impl().steam_room;
        return joiner.tick_until([&] {
            if (!host.tick()) return false;
            return !room.view().tunnel_join_step && joiner.impl().live_room->view().connection;
        }) && joiner.screen() == FrontendScreen::GameLoading &&
               room.view().client_tunnel.running();
    }
    const char* friend_presence() const {
        return users.friend_user->call<const char*>("standin_presence", "connect");
    }
    static NativeFrontendConfig friend_config(const TwoSteamUsers& users) {
        NativeFrontendConfig config = fixture_program().config();
        config.executable_dir = users.friend_library().parent_path();
        return config;
    }

    TwoSteamUsers users;
    SteamFrontend host{fixture_program().config(), [this](const testing::SteamStandIn& standin) {
                           standin.call<void>("standin_meet_peers", users.peers.path().c_str());
                       }};
    shell_fixture::FrontendDriver joiner{friend_config(users)};
    quarrion::testing::Protocol168TestServer game;
    std::string connect;
};

// The host of a friend's match leaves it: the friend who came in through the
// Steam tunnel leaves it too, at once, back on his main menu and told why,
// and his Steam friends no longer see him in that match.
TEST(SteamMatch, TheHostLeavingSendsTheFriendBackToHisMenuAtOnceAndClearsHisPresence) {
    FriendInSteamMatch match;
    ASSERT_TRUE(match.join()) << match.host.words() << "\n" << match.joiner.words();
    shell_fixture::FrontendDriver& joiner = match.joiner;
    const SteamRoom& room = *joiner.impl().steam_room;
    ASSERT_EQ(match.friend_presence(), match.connect);

    // The host leaves his match; the friend's next ticks take him out of it,
    // long before his connection's own watchdog would.
    const auto left_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(match.host.leave_hosted_match()) << match.host.words();
    ASSERT_TRUE(joiner.tick_until([&] { return joiner.screen() == FrontendScreen::MainMenu; }))
        << joiner.words();
    EXPECT_LT(std::chrono::steady_clock::now() - left_at, 10s);
    EXPECT_EQ(joiner.notice(), "The host ended the match.");
    EXPECT_EQ(joiner.impl().live_room->view().connection, nullptr);
    EXPECT_FALSE(room.view().client_tunnel.started());
    EXPECT_EQ(match.friend_presence(), nullptr) << "friends no longer see him in the ended match";
    ASSERT_TRUE(joiner.settle());
    EXPECT_EQ(joiner.screen(), FrontendScreen::MainMenu) << "and he stays there";
    joiner.frontend->stop();
}

// The friend leaves the host's match: the host's server hears her go at once
// (her goodbye passes through the tunnel before it closes), and her Steam
// friends no longer see her in that match.
TEST(SteamMatch, AFriendLeavingTheHostsMatchIsHeardGoneAtOnceAndClearsHerPresence) {
    FriendInSteamMatch match;
    ASSERT_TRUE(match.join()) << match.host.words() << "\n" << match.joiner.words();
    shell_fixture::FrontendDriver& joiner = match.joiner;
    ASSERT_TRUE(match.game.wait_connected());
    ASSERT_FALSE(match.game.wait_disconnected(0ms)) << "nobody has left yet";
    constexpr std::uint32_t escape_key = 41;
    ASSERT_TRUE(joiner.settle());
    ASSERT_TRUE(joiner.press_key(escape_key));
    ASSERT_TRUE(joiner.tick_until([&] { return joiner.screen() == FrontendScreen::MainMenu; }))
        << joiner.words();
    EXPECT_TRUE(match.game.wait_disconnected(5s)) << "the server heard her leave";
    EXPECT_EQ(match.friend_presence(), nullptr) << "friends no longer see her in his match";
    joiner.frontend->stop();
}

}  // namespace
}  // namespace quarrion::frontend
