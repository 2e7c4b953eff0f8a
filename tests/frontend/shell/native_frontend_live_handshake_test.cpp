// A join whose server goes quiet in the middle of the handshake: the loading
// screen says so once the silence limit has passed, and offers the way back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontend/match/live_match_limits.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/loading_screen.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/loopback_live_match.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using quarrion::testing::Protocol168TestServer;
using quarrion::testing::ServerStep;
namespace wire = quarrion::testing::wire;
using Clock = std::chrono::steady_clock;

TEST(LiveHandshake, AServerThatStopsAnsweringIsNamedOnTheLoadingScreenWhichLeadsBack) {
    // The server takes the hello and the map check, then says no more while
    // its connection stays up.
    Protocol168TestServer server;
    ASSERT_TRUE(server.start(
        {ServerStep::await(105), ServerStep::send(wire::initial_info({})), ServerStep::await(60)}));
    LiveClient client(server.port());
    ASSERT_TRUE(client.started) << client.frontend->last_error();
    // The silence is the server's, measured on the clock: ten ticks a second,
    // kept to their period, wait it out as well as sixty.
    client.paced = true;
    client.period = 100'000'000;
    const NativeFrontendModule::Impl& impl = client.state();
    const auto phase = [&] { return impl.live_room->view().match_loading.snapshot().phase; };

    // The silence counts from the server's last packet, the InitialInfo the
    // map check answered.
    ASSERT_TRUE(client.tick_until([&] { return server.wait_script_done(std::chrono::seconds(0)); }))
        << client.join_report();
    const Clock::time_point last_word = Clock::now();
    // The loading screen says why; the client's log keeps the connection's
    // own words.
    ::testing::internal::CaptureStderr();
    const bool ended = client.tick_until(
        [&] {
            return phase() == MatchLoadingPhase::failed || phase() == MatchLoadingPhase::timed_out;
        },
        true, std::chrono::seconds(90));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << client.join_report() << said;
    EXPECT_GE(Clock::now() - last_word,
              std::chrono::milliseconds(live_match_limits::join_silence_limit_ms));
    ASSERT_EQ(phase(), MatchLoadingPhase::failed) << client.join_report();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::GameLoading) << client.join_report();
    EXPECT_EQ(impl.live_room->view().match_loading.snapshot().status,
              live_match_messages::server_stopped_answering);
    EXPECT_NE(said.find("[network] connection failed: " +
                        std::string(live_match_messages::server_stopped_answering)),
              std::string::npos)
        << said;
    EXPECT_FALSE(impl.live_room->view().connection) << "the join's connection is closed";
    const std::string log = client.diagnostics_log();
    EXPECT_NE(log.find(" error=" + std::string(live_match_messages::server_stopped_answering)),
              std::string::npos)
        << log;

    // The screen draws the sentence and BACK, which leads to the main menu.
    const platform::WindowExtent drawable = impl.window.drawable_extent();
    const std::string drawn = drawn_words(impl.build_active_draw_list(
        {static_cast<std::int32_t>(drawable.width), static_cast<std::int32_t>(drawable.height)}));
    EXPECT_NE(drawn.find(live_match_messages::server_stopped_answering), std::string::npos)
        << drawn;
    const auto step = [&] { return client.tick(); };
    ASSERT_TRUE(click_drawn_text(client.window, impl, step, "BACK")) << drawn;
    ASSERT_TRUE(settle_screens(impl, step));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);
}

}  // namespace
}  // namespace quarrion::frontend
