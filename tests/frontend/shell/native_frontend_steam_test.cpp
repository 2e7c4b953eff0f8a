// A match hosted and joined over Steam through the whole frontend, on the
// stand-in Steamworks library: the host tunnel in front of a loopback
// protocol server, and a join that waits for the relays tick by tick while
// the loading screen shows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/platform/steam/standin_library.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using shell_fixture::fixture_program;
using shell_fixture::presenting_tick;
using shell_fixture::ScriptedPort;

TEST(SteamMatch, AJoinWaitsForTheRelaysWithoutStallingThenReachesTheHostedServer) {
    testing::SteamStandIn standin;
    standin.call<void>("standin_hold_relays", true);
    ScriptedPort port;
    NativeFrontendModule frontend(port, fixture_program().config());
    ASSERT_TRUE(frontend.start()) << frontend.last_error();
    NativeFrontendModule::Impl& impl = frontend.implementation();
    std::uint64_t ticks = 0;
    const auto tick_until = [&](const std::function<bool()>& done,
                                std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (frontend.tick(presenting_tick(++ticks)) != 0) return false;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    };
    ASSERT_TRUE(tick_until([&] {
        return impl.navigation.active() == FrontendScreen::MainMenu && !impl.menu_input_blocked();
    }));
    std::string error;
    ASSERT_TRUE(impl.steam.start(standin.config(), error)) << error;

    quarrion::testing::Protocol168TestServer server;
    ASSERT_TRUE(server.start(quarrion::testing::handshake_steps({})));
    ASSERT_TRUE(impl.start_steam_host(server.port(), "", error)) << error;
    EXPECT_STREQ(standin.call<const char*>("standin_presence", "connect"),
                 ("+connect steam:" + std::to_string(impl.steam.steam_id())).c_str());

    impl.queue_steam_join(impl.steam.steam_id(), false, "", "Steam Join Game");
    ASSERT_TRUE(tick_until([&] { return impl.steam_transport.has_value(); }));
    // Thirty ticks while the relays stay away: each returns well before any
    // of the join's waits (15 s for the relays) could have passed, the
    // loading screen shows, and no connection starts.
    const auto held_since = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(frontend.tick(presenting_tick(++ticks)), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a tick waited";
    }
    ASSERT_LT(std::chrono::steady_clock::now() - held_since, 15s);
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    ASSERT_TRUE(impl.steam_transport);
    EXPECT_EQ(impl.steam_transport->task.step(), SteamJoinStep::relays);
    EXPECT_EQ(impl.connection, nullptr);

    standin.call<void>("standin_hold_relays", false);
    ASSERT_TRUE(tick_until([&] {
        return impl.connection &&
               impl.connection->status().state == network::LiveProtocol168State::live;
    })) << impl.status_message;
    EXPECT_EQ(server.connect_data(), 168u);
    EXPECT_TRUE(impl.steam_client_tunnel.running());
    EXPECT_EQ(impl.steam_host_tunnel.connected_clients(), 1u);
    EXPECT_STREQ(standin.call<const char*>("standin_presence", "status"),
                 "Playing a friend's match");
    frontend.stop();
    EXPECT_FALSE(impl.steam.ready());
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

}  // namespace
}  // namespace quarrion::frontend
