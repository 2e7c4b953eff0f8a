#pragma once
// A frontend that enters a live match as a player does: started with the
// --connect address of the loopback protocol server, it takes the server's
// handshake and map, and spawns through START and the team choice. The
// server's later packets reach it over the same connection.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/match/loading_screen.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend::shell_fixture {

// The loopback server at `port` joined as a player's connect request joins
// it, with the live room's connection pump taking the handshake and the map
// until the match is live; for a frontend the test does not tick. False when
// the join is given up or the match is not live within 20 s. A `request`
// that needs a join ticket (a listed server's) waits for the identity
// service's answer first.
inline bool pump_join(NativeFrontendModule::Impl& impl, std::uint16_t port,
                      ServerConnectRequest request = {}) {
    request.host = "127.0.0.1";
    request.port = port;
    request.identifier = "zhq://127.0.0.1:" + std::to_string(port);
    impl.live_room->begin_match_loading(request);
    // The ticket and the connection are polled by design.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request.identity_required && !impl.live_room->has_connection() &&
           impl.live_room->view().match_loading.phase != MatchLoadingPhase::failed &&
           std::chrono::steady_clock::now() < deadline) {
        impl.live_room->pump_match_identity();
        if (!impl.live_room->has_connection())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!impl.live_room->live_match_running() && impl.live_room->has_connection() &&
           std::chrono::steady_clock::now() < deadline) {
        impl.live_room->pump_match_connection();
        if (!impl.live_room->live_match_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return impl.live_room->live_match_running();
}

// One frontend joining the server at `port` from the command line, in a
// program folder of its own (its diagnostics log included). Given `shown`, a
// real window, it draws into that window.
class LiveClient : public OwnProgramFolder, public FrontendDriver {
public:
    explicit LiveClient(std::uint16_t server_port, std::string suffix = {},
                        NativeFrontendConfig config = fixture_program().config(),
                        const platform::WindowPort* shown = nullptr)
        : FrontendDriver(Unopened{}) {
        config.executable_dir = folder.path();
        config.connect_address = "127.0.0.1:" + std::to_string(server_port) + suffix;
        if (shown) {
            port.handle = shown->native_handle();
            port.drawable = shown->drawable_extent();
            port.logical = shown->logical_extent();
        }
        open(std::move(config));
        start();
    }

    NativeFrontendModule::Impl& impl() { return shell(); }
    // The frontend as the test reads it, through the const door.
    const NativeFrontendModule::Impl& state() const { return FrontendDriver::impl(); }
    const LiveMatchState& live() const { return state().live_match; }

    bool loaded() const {
        return live().world_map_waiting && state().live_room->view().match_loading.snapshot().ready;
    }

    // START clicked on the drawn loading screen, then the team choice and
    // the class screen's SELECT.
    bool start_and_join() { return click_start() && choose_team(ChangeTeamAction::Team2); }
    // START clicked on the drawn loading screen and `team` clicked on the
    // team choice it opens; the screen it leads to has stopped sliding. False
    // when START or the team choice is not there.
    bool start_and_choose(ChangeTeamAction team) {
        return click_start() && screen() == FrontendScreen::ChangeTeam && click_team(team) &&
               settle();
    }
    // START clicked on the drawn loading screen, and the screen it opens
    // settled.
    bool click_start() {
        return click_drawn_text(
                   window, state(), [&] { return tick(); }, "START") &&
               settle();
    }
    // `team` clicked on the settled team choice, then SELECT on the class
    // screen when it opens. True when the join was sent; the frontend is not
    // ticked after the click that sent it.
    bool choose_team(ChangeTeamAction team) {
        if (!settle() || screen() != FrontendScreen::ChangeTeam) return false;
        if (!click_team(team)) return false;
        if (screen() == FrontendScreen::ClassSelection &&
            (!settle() || !click_rect(ClassSelectionMenuModel::select_bounds)))
            return false;
        return state().live_room->view().initial_player_submitted || live().local_player_spawned ||
               state().world != nullptr;
    }
    // `team`'s button clicked on the team choice shown.
    bool click_team(ChangeTeamAction team) {
        const bool joining = state().overlays_room->change_team_model().state.joining;
        return click_rect(ChangeTeamMenuModel::bounds(team, joining));
    }
    // A click on the centre of a control's design rectangle.
    bool click_rect(const ui::Rect& rect) {
        return click_design({static_cast<float>(rect.x), static_cast<float>(rect.y),
                             static_cast<float>(rect.width), static_cast<float>(rect.height)});
    }
    // Joined, loaded and spawned through START and the team choice, with the
    // script's CreatePlayer. False at once when the frontend gives the join
    // up; `waited_for` then names the step that did not come.
    bool spawn() {
        waited_for = "the map loaded behind the loading screen";
        if (!tick_until_joined([&] { return loaded(); })) return false;
        waited_for = "START and the team choice";
        if (!start_and_join()) return false;
        waited_for = "the world of the spawned player";
        if (!tick_until_joined([&] { return state().world != nullptr; })) return false;
        waited_for.clear();
        return true;
    }
    // Ticks until `done` holds; false as soon as the frontend has given the
    // join up: its loading screen failed or timed out, or the connection it
    // opened is gone.
    bool tick_until_joined(const std::function<bool()>& done) {
        bool connected = false;
        const auto given_up = [&] {
            const bool connection = state().live_room->view().connection != nullptr;
            connected = connected || connection;
            const MatchLoadingPhase phase = state().live_room->view().match_loading.phase;
            return phase == MatchLoadingPhase::failed || phase == MatchLoadingPhase::timed_out ||
                   (connected && !connection);
        };
        return tick_until([&] { return done() || given_up(); }) && done();
    }
    // The join as the frontend holds it, for a failure message: the step
    // waited for, the screen, the loading screen's phase and line, the
    // connection's state and counts, and the status line.
    std::string join_report() const {
        const NativeFrontendModule::Impl& shell = state();
        const MatchLoadingSnapshot loading = shell.live_room->view().match_loading.snapshot();
        const network::LiveProtocol168Status connection = connection_status();
        std::string report = waited_for.empty() ? std::string() : "waited for " + waited_for + "; ";
        report += "screen " + std::string(layout_screen_name(
                                  shell.navigation.active().value_or(FrontendScreen::MainMenu)));
        report += ", loading phase " + std::to_string(static_cast<int>(loading.phase)) + " \"" +
                  loading.status + "\" with " +
                  std::to_string(static_cast<int>(loading.stall_seconds_left)) + " s left";
        report += shell.live_room->view().connection
                      ? ", connection state " + std::to_string(static_cast<int>(connection.state)) +
                            " with " + std::to_string(connection.packets_received) +
                            " packets in, " + std::to_string(connection.packets_sent) +
                            " out, error \"" + connection.error + "\""
                      : std::string(", no connection");
        report +=
            ", status \"" + shell.status_message + "\" after " + std::to_string(ticks) + " ticks";
        return report;
    }

    // The packets the connection has taken off the wire, and those it holds
    // for the frontend's pump; none once it is gone.
    network::LiveProtocol168Status connection_status() const {
        const auto& connection = state().live_room->view().connection;
        return connection ? connection->status() : network::LiveProtocol168Status{};
    }

    // The server sends `packets` once its script has run out, and the
    // frontend ticks until its pump has routed every one of them. False when
    // the connection ends or the packets do not come within the limit.
    bool deliver(quarrion::testing::Protocol168TestServer& server,
                 const std::vector<quarrion::testing::wire::Bytes>& packets) {
        if (!server.wait_script_done()) return false;
        std::vector<quarrion::testing::ServerStep> steps;
        for (const quarrion::testing::wire::Bytes& packet : packets)
            steps.push_back(quarrion::testing::ServerStep::send(packet));
        server.push(std::move(steps));
        // The client's own count is no base to add to: a datagram the server
        // sent unasked while it awaited the client may still be on its way,
        // and would stand in for the last of these. The server's count of
        // everything it sent, these included, is the one to reach.
        if (!server.wait_script_done()) return false;
        const std::uint64_t expected = server.datagrams_sent();
        // A live packet is counted as it is queued: the pump has routed them
        // all once every packet was counted before a tick and none is queued
        // after it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const bool all_counted = connection_status().packets_received >= expected;
            if (!tick() || std::chrono::steady_clock::now() > deadline) return false;
            if (state().live_room->view().connection == nullptr) return true;
            if (all_counted && connection_status().inbound_queued == 0) return true;
        }
    }

    std::string diagnostics_log() const {
        std::ifstream in(folder / "connection-diagnostics.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScriptedPort& window = port;
    std::string waited_for;
};

// A frontend that joined a loopback server whose handshake is the script's
// and spawned as player 7 of team 2; the handshake also created player 3 of
// team 3.
struct JoinedMatch {
    explicit JoinedMatch(const quarrion::testing::HandshakeScript& script = {},
                         NativeFrontendConfig config = fixture_program().config(),
                         const platform::WindowPort* shown = nullptr) {
        if (!server.start(quarrion::testing::join_and_spawn_steps(script))) return;
        run = std::make_unique<LiveClient>(server.port(), std::string{}, std::move(config), shown);
        playing = run->started && run->spawn();
    }
    std::string status() {
        if (!run) return "the server did not start";
        return run->started ? run->join_report() + "; " + server.script_position()
                            : std::string(run->frontend->last_error());
    }
    // `count` WorldUpdates with these rows, routed by the frontend's pump,
    // then a tick for the rigs to follow them.
    bool update(const std::vector<quarrion::testing::wire::WorldRowFixture>& rows,
                std::uint32_t first_loop, std::uint32_t count = 4) {
        std::vector<quarrion::testing::wire::Bytes> packets;
        for (std::uint32_t loop = first_loop; loop < first_loop + count; ++loop)
            packets.push_back(quarrion::testing::wire::world_update(loop, rows));
        return run->deliver(server, packets) && run->tick();
    }

    quarrion::testing::Protocol168TestServer server;
    std::unique_ptr<LiveClient> run;
    bool playing = false;
};

}  // namespace quarrion::frontend::shell_fixture
