// The connection pump: the connection's status each tick, its failures and
// the diagnostics log, the handshake's progress on the loading screen and the
// end of a join whose server went silent there, the password, the match going
// live, the silent-server watchdog, the map-change reconnect, and the
// retirement of connections and bootstraps off the main thread.
#include <array>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "core/diagnostic.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/hud/retail_template.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/match/server_password_prompt_presentation.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "render/world/world_renderer.h"
#include "settings/settings_session.h"
#include "world/session/tutorial_world_bootstrap.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace {

using Clock = std::chrono::steady_clock;

// The log's line of a map change under way, with what ended the last map's
// connection when anything did.
std::string map_change_line(const std::string& message) {
    // An empty message gives the bare map-changing line, so the log shows no dangling colon when
    // nothing in particular ended the last connection.
    return message.empty() ? std::string(msg::map_changing)
                           : std::string(msg::map_changing) + ": " + message;
}

// The order of these eight entries is a contract with present_handshake_progress, which reads them
// by index: 1 is the server's CRC, 2 and 3 the map data's start and percentage, 4 and 5 the map
// sync's, 6 the ready flag. Moving an entry here means changing the indexes there.
std::array<std::uint8_t, 8> loading_bytes(const network::Protocol168LoadingProgress& p) {
    return {p.validation_sent,  p.server_crc_received, p.map_data_started, p.map_data_percent,
            p.map_sync_started, p.map_sync_percent,    p.map_ready,        p.map_from_local_base};
}

// Whether a join that waits on its server has heard nothing from it for the
// silence limit. The clock starts again with every packet the connection
// takes off the wire and with every step the loading screen moves on, and
// stands still while the join waits on something else: the player, a map
// change or the world built on this computer.
bool server_silent_past_limit(LiveMatchState& live, std::uint64_t packets_received,
                              std::uint8_t loading_phase, bool waiting_on_server) {
    const auto now = Clock::now();
    // The first call finds join_heard_at empty and starts the clock instead of judging it.
    // retire_match_connection empties it again, so the next connection gets the whole limit and
    // not what the last one left. While the join waits on something else this branch runs on each
    // call and keeps pushing the start forward.
    if (!waiting_on_server || !live.join_heard_at || packets_received != live.join_packets_heard ||
        loading_phase != live.join_phase_heard) {
        live.join_packets_heard = packets_received;
        live.join_phase_heard = loading_phase;
        live.join_heard_at = now;
        return false;
    }
    // Reached only when neither the packet count nor the phase has changed since join_heard_at was
    // set, so the difference is pure silence. Silence of exactly the limit already counts as too
    // long.
    return now - *live.join_heard_at >= std::chrono::milliseconds(lim::join_silence_limit_ms);
}

// Waits, at most a moment, for a connection asked to stop to have said its
// goodbye to the server (its network thread sends it on the way out).
void await_goodbye(const network::LiveProtocol168Connection& connection) {
    // This blocks the calling thread, so the wait is capped at 300 ms. The state is tested before
    // the sleep, so a connection that has already ended costs no wait at all.
    constexpr auto longest = std::chrono::milliseconds(300);
    const auto until = Clock::now() + longest;
    for (;;) {
        const network::LiveProtocol168State state = connection.status().state;
        if (state == network::LiveProtocol168State::stopped ||
            state == network::LiveProtocol168State::disconnected ||
            state == network::LiveProtocol168State::failed ||
            state == network::LiveProtocol168State::idle || Clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// Runs the join as one ordered pass per tick: a pending map change first, then a broken
// connection, then a silent server, then a new map generation, then the password and progress, and
// last the finished bootstrap. The early returns matter, because the failure paths can retire the
// connection and nothing after them may use it.
void LiveMatchRoomImpl::pump_match_connection() {
    LiveMatchState& live = services_.live_match;
    if (map_transition_pending && live.active_request) {
        // The loading screen takes the place of the active screen instead of being pushed over it,
        // so repeated map changes do not deepen the navigation stack.
        if (services_.navigation.active() != FrontendScreen::GameLoading)
            services_.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Forward);
        const auto now = Clock::now();
        // Checked before a new attempt and also while a connection exists, so a handshake still
        // under way when the deadline passes is ended with the whole map change.
        if (now >= live.map_transition_deadline) {
            fail_map_transition_reconnect(msg::next_map_late, msg::connection_failed_key);
            return;
        }
        // A new attempt needs both an empty connection slot and the delay set by the last
        // schedule. The request is copied so that the call works on its own request and not on the
        // shared state it may touch. An attempt that cannot even start goes back to the retry
        // schedule and does not end the map change by itself.
        if (!connection && now >= live.map_transition_next_attempt) {
            ++live.map_transition_attempts;
            const ServerConnectRequest request = *live.active_request;
            RoomResult started = begin_match_identity(request, lim::identity_timeout_ms, true);
            if (!started.error.empty()) schedule_map_transition_retry(std::move(started.error));
        }
        // Between attempts there is no connection to read, so the rest of the tick has nothing to
        // work on.
        if (!connection) return;
    }
    if (!connection) return;

    // A copy of the status: the silence branch below rewrites fields of it without touching the
    // connection, and it stays readable after the connection has been retired.
    network::LiveProtocol168Status status = connection->status();
    if (status.state == network::LiveProtocol168State::disconnected ||
        status.state == network::LiveProtocol168State::failed) {
        record_connection_failure(status);
        bool transition = false;
        // Decides whether the end of the connection means a map change. A disconnect with reason
        // 18 does, whatever else is known; one with another nonzero reason, say 5, is a failure
        // even after the map has ended. A disconnect with reason 0 or none, and a connection that
        // failed, follow live.map_ended.
        if (status.state == network::LiveProtocol168State::disconnected &&
            status.disconnect_reason && *status.disconnect_reason == 18)
            transition = true;
        else if (status.state == network::LiveProtocol168State::disconnected &&
                 status.disconnect_reason && *status.disconnect_reason != 0)
            transition = false;
        else
            transition = live.map_ended;
        // A map change already pending goes to the retry schedule, which keeps the running
        // deadline and attempt count. Calling begin_map_transition_reconnect again would set a new
        // deadline after each lost attempt, and the reconnect could go on without end.
        if (!transition)
            fail_match_connection(status);
        else if (map_transition_pending)
            schedule_map_transition_retry(status.error);
        else
            begin_map_transition_reconnect(status.error);
        return;
    }
    const MatchLoadingPhase phase = match_loading.phase;
    // The phases are listed by exclusion, so a phase added to the enumeration counts as waiting on
    // the server, and can time out, until it is named here.
    const bool waiting_on_server =
        !live_match_active && !map_transition_pending && !live.password_prompt_open &&
        !status.password_prompt.needed &&
        services_.navigation.active() == FrontendScreen::GameLoading &&
        phase != MatchLoadingPhase::initialising && phase != MatchLoadingPhase::ready &&
        phase != MatchLoadingPhase::failed && phase != MatchLoadingPhase::timed_out;
    if (server_silent_past_limit(live, status.packets_received, static_cast<std::uint8_t>(phase),
                                 waiting_on_server)) {
        core::diagnostic("network", std::string(msg::server_stopped_answering) + " after " +
                                        std::to_string(status.packets_received) + " packets");
        // The silence is dressed up as a failed connection so that it takes the same path as a
        // real one. The disconnect reason is cleared because fail_match_connection prefers a
        // reason's text to failure_key, and this failure has to show its own key.
        status.state = network::LiveProtocol168State::failed;
        status.disconnect_reason.reset();
        status.error = msg::server_stopped_answering;
        status.failure_key = msg::server_stopped_answering;
        record_connection_failure(status);
        fail_match_connection(status);
        return;
    }

    // Taking the bootstrap moves its ownership here. It can be newer than the status copied above,
    // so its generation wins over the status's when both are at hand.
    std::unique_ptr<network::Protocol168WorldBootstrap> bootstrap = connection->take_bootstrap();
    const std::uint64_t generation = bootstrap ? bootstrap->map_generation : status.map_generation;
    // A changed generation means another map over the same connection. With 3 stored and 4
    // reported, the old world is torn down and the loading screen starts again, once, because 4 is
    // stored below. end_live_match stores 0, so the first nonzero generation of a new connection
    // comes through here too.
    if (generation != live.map_generation) {
        // The request and the name are put aside and restored around the teardown, whatever it
        // clears, because the reload below and take_match_live still need to know the server being
        // joined.
        std::optional<ServerConnectRequest> request = live.active_request;
        std::string name = live.match_player_name;
        services_.world.teardown_tutorial(true, true);
        live.active_request = std::move(request);
        live.match_player_name = std::move(name);
        live.map_generation = generation;
        live.loading_screen_pending = true;
        // The restarted loading screen forgets the mode's title; the next
        // map's InitialInfo hands it over again.
        live.initial_info_shown = false;
        if (live.active_request)
            match_loading.begin(live.active_request->map, live.active_request->mode,
                                live.active_request->classic, services_.match_ui_skin);
        else
            match_loading.begin({}, {}, false, services_.match_ui_skin);
    }
    // The flag drops only once the loading screen is really the active one. If the navigation does
    // not take the change this tick, the next tick tries again.
    if (live.loading_screen_pending) {
        if (services_.navigation.active() != FrontendScreen::GameLoading)
            services_.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Forward);
        if (services_.navigation.active() == FrontendScreen::GameLoading)
            live.loading_screen_pending = false;
    }
    // When the bootstrap is from a newer map than the status, for example generation 4 against 3,
    // the status still describes the earlier map. Its password state and progress are skipped
    // then, so that they do not mark the new loading screen.
    if (live.map_generation == status.map_generation) {
        if (status.password_prompt.needed) {
            // The status asks for a password for as long as it is needed, so the open flag makes
            // this a single step; without it each tick would reopen the prompt over what the
            // player has typed.
            if (!live.password_prompt_open) {
                live.password_prompt_open = true;
                live.password_prompt_rejected = status.password_prompt.retry;
                live.password_prompt_typed = false;
                password_prompt.open(status.password_prompt.retry);
                match_loading.set_waiting_for_player(true);
                match_loading.set_status({});
                services_.window.set_text_input_enabled(true);
                // A retry means the last password was not accepted. The remembered one is dropped,
                // or start_match_transport would offer it again at the next join of the same
                // server.
                if (status.password_prompt.retry) {
                    live.remembered_password.clear();
                    live.remembered_password_for.clear();
                }
            }
        } else {
            if (live.password_prompt_open) close_password_prompt();
            // The InitialInfo arriving is taken as the proof that the password worked, and only
            // then does it become the remembered one, filed under the server's identifier. The
            // explicit clear matters: a moved-from string has no guaranteed content, and the empty
            // string is what keeps this from running again next tick.
            if (status.initial_info && !live.password_in_use.empty() && live.active_request) {
                live.remembered_password = std::move(live.password_in_use);
                live.password_in_use.clear();
                live.remembered_password_for = live.active_request->identifier;
            }
        }
        present_handshake_progress(status);
    }
    // Last in the tick, because a map that cannot be started makes take_match_live retire the
    // connection.
    if (bootstrap) take_match_live(*bootstrap);
}

// Turns a finished handshake into a running match: it moves the server's records out of the
// bootstrap, clears what the previous match left in the counters and terrain queues, and hands the
// map to start_world_bootstrap. Afterwards the bootstrap's initial info and state info are moved
// from and must not be read.
void LiveMatchRoomImpl::take_match_live(network::Protocol168WorldBootstrap& bootstrap) {
    LiveMatchState& live = services_.live_match;
    if (!live.active_request) {
        fail_match_loading(msg::connection_failed_key);
        core::diagnostic("network", "Protocol 168 bootstrap lost its selected endpoint");
        return;
    }
    const network::Protocol168InitialInfo& info = bootstrap.initial_info;
    // The name is copied and the info presented before the move below, because info is a reference
    // into the bootstrap and is left empty-handed by it. A server that sends no map name gets the
    // one from the request.
    const std::string map_name = info.map_name.empty() ? live.active_request->map : info.map_name;
    if (!live.initial_info_shown) present_initial_info(info);
    match_loading.map_sync_finished();

    live.roster = bootstrap.roster;
    live.live_initial_info = std::move(bootstrap.initial_info);
    // The notes are logged first, since they leave with state_info on the move that follows.
    for (const std::string& note : bootstrap.state_info.notes)
        core::diagnostic("network", note);
    live.state_info = std::move(bootstrap.state_info);
    // A player can join after the map has ended. Keeping the server's flag shows the results at
    // once, further down, and lets the pump read a disconnect without a reason as the map change
    // that follows.
    live.map_ended = live.state_info.map_ended;
    map_transition_pending = false;
    live.map_transition_attempts = 0;
    live.ugc_role = live.live_initial_info.ugc_role;
    live.ugc_mode = live.live_initial_info.ugc_mode;
    live.ugc_entities_requested = false;
    live.live_map_name = map_name;
    services_.hud.reset_objectives();
    local_player = bootstrap.local_player_id;
    if (live.map_ended) services_.overlays.show_results_of_ended_map();
    awaiting_spawn = false;
    live_match_active = true;
    if (!live.active_request->server_id.empty())
        services_.social->show_match_presence(live.active_request->server_id);
    live.client_data_sequence = static_cast<std::int32_t>(bootstrap.next_client_loop_count);
    services_.hosting->arm_room_admin_claim();

    live.latest_world_update_stamp = 0;
    services_.cue.reset_match_connection_audio();
    // The watchdog works from match_tick_count and last_packet_tick together, so both return to
    // zero at the same moment. Resetting one alone would start the match with a false silence.
    live.server_loop_estimate = 0;
    live.match_tick_count = 0;
    live.last_packet_tick = 0;
    live.pending_tool_change.reset();
    live.last_sent_tool.reset();
    live.local_player_spawned = false;
    live.last_known_positions = {};
    live.combat_tools = {};
    // Everything queued for the old terrain goes before the new map is started, or old changes
    // would be applied to it. The read index is a position in the catch-up queue and has to return
    // to zero along with it.
    terrain_replica.reset();
    packets_behind_collapse.clear();
    terrain_catchup_queue.clear();
    terrain_catchup_active = false;
    terrain_catchup_read_index = 0;
    remesh.clear(false);
    live_map_loading = false;
    live_map_remesh_total = 0;
    live.world_map_waiting = false;
    // Set before start_world_bootstrap, which takes the map's base color from the last row of this
    // table.
    live.ground_color_table = live.live_initial_info.ground_color_rows;
    // The sky is the server's, whether or not this client can draw it: the
    // editor's map settings start from it.
    live.environment_name = bootstrap.skybox;
    // A sky that cannot be applied is logged and the join goes on; only a failed world bootstrap
    // ends it.
    if (!apply_live_map_environment(bootstrap.skybox))
        core::diagnostic("renderer", "live map environment failed: " +
                                         std::string(services_.world_renderer.last_error()));

    RoomResult loading = start_world_bootstrap(bootstrap.map, live.live_map_name);
    if (loading.error.empty()) {
        // The server is remembered only once its map has been accepted for building, so a join
        // that fails here leaves no entry.
        services_.browser->remember_joined_server(live.active_request->identifier);
        return;
    }
    fail_match_entry(std::move(loading.error));
    retire_match_connection(false);
}

// Reached from present_handshake_progress as soon as the info arrives, or from take_match_live
// when the bootstrap comes without that step. The initial_info_shown flag, set at the end, keeps
// it to one showing per map, and a new map generation clears it.
void LiveMatchRoomImpl::present_initial_info(const network::Protocol168InitialInfo& info) {
    LiveMatchState& live = services_.live_match;
    const std::string fallback = live.active_request ? live.active_request->map : std::string();
    // The server names the mode by number; the rules and the skin are the
    // request's.
    const bool classic = live.active_request && live.active_request->classic;
    const ServerModePresentation mode = resolve_protocol168_mode(info.mode_key, classic);
    const bool ugc = mode.mode == "ugc";
    // The fifth argument hides the scores, so a ugc match shows none, and the sixth,
    // team_kills_score, is off for any mode presented here.
    match_loading.initial_info(info.map_name.empty() ? fallback : info.map_name, mode.mode,
                               mode.classic, services_.match_ui_skin, ugc, false);
    // The mode's first string names it; the three after the next are the
    // server's own captions for the mode tab, an empty one keeping the mode's.
    match_loading.set_infographic_captions(
        {info.mode_strings[2], info.mode_strings[3], info.mode_strings[4]});
    // A lobby's match keeps listing the lobby's rules.
    match_loading.set_custom_game_rules(services_.social->custom_match_rules());
    live.initial_info_shown = true;
    if (ugc) services_.editor->apply_ugc_loader_preview();
}

void LiveMatchRoomImpl::present_handshake_progress(const network::LiveProtocol168Status& status) {
    LiveMatchState& live = services_.live_match;
    if (status.initial_info && !live.initial_info_shown) present_initial_info(*status.initial_info);
    const auto now = loading_bytes(status.loading);
    const auto last = loading_bytes(live.last_loading_flags);
    // Nothing changed since the last tick, so the loading model is left alone and its steps are
    // not announced again.
    if (now == last) return;
    // True for the tick in which an entry goes from zero to nonzero, which is what makes the stage
    // calls below one-time events while the percentages keep flowing.
    const auto newly = [&](std::size_t i) { return now[i] != 0 && last[i] == 0; };
    // Several stages can turn up within one tick. The tests on entry 4 let only the furthest stage
    // speak: if the CRC and the start of the sync arrive together, the loading and receiving steps
    // are passed over.
    if (newly(1) && now[4] == 0) match_loading.loading_map();
    if (now[2] != 0 && now[4] == 0) {
        if (newly(2)) match_loading.receiving_map();
        match_loading.map_progress(now[3] / 100.0);
    }
    // The model wants fractions, so a sync percentage of 30 is passed on as 0.30. Once entry 6 is
    // set the percentage is ignored and the sync is reported as finished instead.
    if (now[4] != 0 && now[6] == 0) {
        if (newly(4)) match_loading.map_sync_started();
        match_loading.map_sync_progress(now[5] / 100.0);
    }
    if (newly(6)) match_loading.map_sync_finished();
    live.last_loading_flags = status.loading;
}

// Reads the endpoint from the active request, and so belongs before the failure is handled;
// without a request the endpoint is logged as empty. start_match_transport clears
// last_failure_text, so a new attempt does not carry the last one's text.
void LiveMatchRoomImpl::record_connection_failure(const network::LiveProtocol168Status& status) {
    LiveMatchState& live = services_.live_match;
    const std::string endpoint = live.active_request ? live.active_request->host + ":" +
                                                           std::to_string(live.active_request->port)
                                                     : std::string();
    log_connection_failure(services_.config.executable_dir / "connection-diagnostics.log",
                           live.last_failure_text, endpoint, status);
}

// Ends the join or the match for good and picks the one text the player sees. The callers pass
// their own copy of the status, which has to outlive the connection retired here.
void LiveMatchRoomImpl::fail_match_connection(const network::LiveProtocol168Status& status) {
    LiveMatchState& live = services_.live_match;
    std::string retail_text;
    std::string status_key;
    if (status.disconnect_reason) {
        status_key = std::string(retail_disconnect_status_key(*status.disconnect_reason));
        const std::string_view reason =
            retail_disconnect_kick_reason_key(*status.disconnect_reason);
        // The full sentence is built only when the reason has both a status text and a kick
        // reason, the second filling the template of the first. With a status key alone, that key
        // is shown as it stands.
        if (!status_key.empty() && !reason.empty()) {
            const std::string argument = services_.localized_text(reason);
            retail_text =
                format_retail_template(services_.localized_text(status_key), {&argument, 1});
        }
    }
    std::string password_text;
    // A refused password is forgotten so that the next join does not repeat it. A timeout says
    // nothing about the password itself, so there the remembered one is kept.
    switch (network::protocol168_password_failure(status)) {
        case network::Protocol168PasswordFailure::refused:
            password_text = services_.localized_text("SERVER_PASSWORD_REFUSED");
            live.remembered_password.clear();
            live.remembered_password_for.clear();
            break;
        case network::Protocol168PasswordFailure::timed_out:
            password_text = services_.localized_text("SERVER_PASSWORD_TIMEOUT");
            break;
        case network::Protocol168PasswordFailure::none:
            break;
    }
    close_password_prompt();
    std::string message = msg::connection_failed_key;
    // The order is the priority, the most specific text first. A kick with a known reason shows
    // retail_text even when failure_key is set, and with all four empty the general connection
    // failure key remains.
    const std::array<const std::string*, 4> candidates{&password_text, &retail_text, &status_key,
                                                       &status.failure_key};
    for (const std::string* text : candidates)
        if (!text->empty()) {
            message = *text;
            break;
        }
    retire_match_connection(false);
    // Without these resets the next failure would be taken for a map change and start a reconnect.
    live.map_ended = false;
    map_transition_pending = false;
    live.map_transition_attempts = 0;
    // The loading screen says the failure; the log keeps the connection's
    // own words.
    fail_match_loading(message);
    core::diagnostic("network", "connection failed: " +
                                    (status.error.empty() ? std::string(msg::next_map_unavailable)
                                                          : status.error));
    // A join that fails is already on the loading screen. A running match is left first and the
    // loading screen pushed afterwards, so the player sees the reason; if the match cannot be
    // left, nothing is pushed.
    if (services_.navigation.active() != FrontendScreen::GameLoading &&
        services_.navigation.leave_match_instant())
        services_.navigation.push(FrontendScreen::GameLoading);
}

// Counts ticks and not seconds, so it has to run once per tick of a live match. It works only
// while the match is active, and the join before that is covered by the silence limit in
// pump_match_connection.
void LiveMatchRoomImpl::advance_connection_watchdog() {
    LiveMatchState& live = services_.live_match;
    if (!live_match_active || !connection) return;
    ++live.match_tick_count;
    const WatchdogVerdict verdict =
        connection_watchdog(live.match_tick_count, live.last_packet_tick, live.ugc_role);
    if (verdict.state == WatchdogState::quiet) return;
    if (verdict.state == WatchdogState::lost) {
        core::diagnostic("network", msg::connection_lost);
        network::LiveProtocol168Status status = connection->status();
        // The connection itself has reported no failure, so its copied status is rewritten as one.
        // The reason is cleared so that no kick text is chosen over the timeout key.
        status.state = network::LiveProtocol168State::failed;
        status.disconnect_reason.reset();
        status.error = msg::connection_lost;
        status.failure_key = "ERROR_TIMEOUT";
        record_connection_failure(status);
        fail_match_connection(status);
        return;
    }
    char seconds[32];
    // One decimal is enough for a countdown: 7.46 seconds left is shown as 7.5.
    std::snprintf(seconds, sizeof seconds, "%.1f", verdict.remaining_seconds);
    const std::string argument = seconds;
    // A catalogue without the text shows its key; the countdown follows it.
    const std::string text = services_.localized_text("CONNECTION_PROBLEMS");
    // The banner lasts a thirtieth of a second and is renewed by each call that still finds
    // trouble, so it disappears by itself when packets come again and needs no call to take it
    // down.
    services_.hud.show_banner(text.find("{0}") == std::string::npos
                                  ? text + " " + argument
                                  : format_retail_template(text, {&argument, 1}),
                              true, 1.0 / 30.0);
}

// Hands a password to the waiting handshake; false means that there was no connection, no open
// prompt, an empty password, or that the connection did not take it. If the server asks again
// later, the pump finds the prompt closed and opens it anew.
bool LiveMatchRoomImpl::submit_server_password(std::string password) {
    LiveMatchState& live = services_.live_match;
    if (!connection || !live.password_prompt_open || password.empty()) return false;
    // Copied before the string is moved into the connection. It stays a candidate until the
    // InitialInfo arrives and is cleared when the connection does not take it, so an unproven
    // password is not remembered.
    live.password_in_use = password;
    live.password_prompt_open = false;
    live.password_prompt_typed = false;
    password_prompt.close();
    services_.window.set_text_input_enabled(false);
    if (!connection->provide_password(std::move(password))) {
        live.password_in_use.clear();
        return false;
    }
    match_loading.set_waiting_for_player(false);
    match_loading.set_status("CONNECTING_TO_SERVER");
    return true;
}

// Takes what was typed in the prompt and goes on as the other overload does; a prompt that has
// nothing to submit changes nothing.
bool LiveMatchRoomImpl::submit_server_password() {
    std::optional<std::string> typed = password_prompt.submit();
    if (!typed) return false;
    return submit_server_password(std::move(*typed));
}

void LiveMatchRoomImpl::close_password_prompt() {
    LiveMatchState& live = services_.live_match;
    password_prompt.close();
    // Text input is switched off only if this prompt had switched it on, so closing an already
    // closed prompt does not take the keyboard from another screen. The flag must therefore be
    // read before it is cleared below.
    if (live.password_prompt_open) services_.window.set_text_input_enabled(false);
    live.password_prompt_open = false;
    live.password_prompt_rejected = false;
    live.password_prompt_typed = false;
    match_loading.set_waiting_for_player(false);
}

void LiveMatchRoomImpl::append_server_password_prompt(ui::DrawList& list) const {
    // The caret's blink follows the steady clock and needs no timer of its own, which lets this
    // drawing method stay const.
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count();
    frontend::append_server_password_prompt(
        list, password_prompt,
        {services_.live_match.password_prompt_typed, server_password_caret_lit(now_ms)});
}

// Starts the wait for the next map on the same server. It only sets the schedule and the loading
// screen; the pump makes the attempts and schedule_map_transition_retry spaces them.
void LiveMatchRoomImpl::begin_map_transition_reconnect(std::string message) {
    LiveMatchState& live = services_.live_match;
    if (!live.active_request) {
        fail_map_transition_reconnect(std::move(message), msg::connection_failed_key);
        return;
    }
    // Copied before the teardown, which can clear active_request, and put back right after it,
    // because the pump makes no attempt without one.
    ServerConnectRequest request = *live.active_request;
    // The next map is reached through the same Steam tunnel, if one carried
    // this one.
    services_.world.teardown_tutorial(services_.steam->targets_running_steam_tunnel(request),
                                      false);
    live.active_request = request;
    // Keeps a reconnect that breaks off without a nonzero reason on the map-change path, so that
    // it is retried and not shown as a failure.
    live.map_ended = true;
    map_transition_pending = true;
    live.map_transition_attempts = 0;
    const auto now = Clock::now();
    // The first attempt waits a moment, while the deadline is fixed once from the same instant and
    // is not moved by later retries.
    live.map_transition_next_attempt = now + map_transition_first_delay;
    live.map_transition_deadline = now + map_transition_deadline;
    services_.match_ui_skin = supported_ui_skin(request.ui_skin);
    match_loading.begin(request.map, request.mode, request.classic, services_.match_ui_skin);
    if (services_.navigation.active() != FrontendScreen::GameLoading)
        services_.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Forward);
    match_loading.set_status(msg::map_changing);
    core::diagnostic("network", map_change_line(message));
}

void LiveMatchRoomImpl::schedule_map_transition_retry(std::string message) {
    LiveMatchState& live = services_.live_match;
    // The failed connection goes but its tunnel stays, because the next attempt is meant for the
    // same host.
    retire_match_connection(true);
    Clock::time_point next;
    // The attempt count and the deadline decide together. On true the moment of the next try comes
    // back through next; on false no further attempt fits and the map change is given up.
    if (schedule_map_transition_attempt(static_cast<int>(live.map_transition_attempts),
                                        Clock::now(), live.map_transition_deadline, next)) {
        live.map_transition_next_attempt = next;
        match_loading.set_status(msg::map_changing);
        core::diagnostic("network", map_change_line(message));
        return;
    }
    fail_map_transition_reconnect(std::move(message), msg::connection_failed_key);
}

// Takes two texts on purpose: the key is for the loading screen and the message for the log, where
// an empty one is replaced by a general line. The tunnel is stopped as well, as no further attempt
// will use it.
void LiveMatchRoomImpl::fail_map_transition_reconnect(std::string message,
                                                      std::string_view failure_key) {
    LiveMatchState& live = services_.live_match;
    retire_match_connection(false);
    live.map_ended = false;
    map_transition_pending = false;
    live.map_transition_attempts = 0;
    fail_match_loading(std::string(failure_key));
    core::diagnostic("network",
                     message.empty() ? std::string(msg::next_map_unavailable) : std::move(message));
}

// Gives up the current connection in a fixed order: prompt and silence clock, the request to stop,
// the wait for the goodbye if needed, destruction, and the tunnel last. With no connection it
// still closes the prompt and stops a tunnel that is not to be kept.
void LiveMatchRoomImpl::retire_match_connection(bool keep_steam_tunnel) {
    close_password_prompt();
    services_.live_match.join_heard_at.reset();
    if (connection) {
        connection->request_stop();
        // The server hears the player leave from the connection's goodbye,
        // which through the Steam tunnel passes only while the tunnel stands:
        // a tunnel that goes waits for it, briefly.
        if (!keep_steam_tunnel && services_.steam->client_tunnel_port() != 0)
            await_goodbye(*connection);
        // The task owns the connection, so its destruction happens when the cleanup queue runs the
        // task and does not hold up the caller. The move leaves connection null, which the pump
        // reads as having none. The reservation was taken in start_match_transport before the
        // connection existed, so a place is already held.
        std::packaged_task<void()> destroy(
            [retired = std::move(connection)]() mutable { retired.reset(); });
        connection_reservation.defer(std::move(destroy));
    }
    // A kept tunnel carries the next connection to the same host.
    if (!keep_steam_tunnel) services_.steam->stop_steam_client_tunnel();
}

bool LiveMatchRoomImpl::effective_legacy_lighting() const {
    // A shader quality given in the configuration outranks the player's committed setting.
    const settings::ShaderQuality quality =
        services_.config.shader_quality ? *services_.config.shader_quality
                                        : services_.settings.committed().graphics.shader_quality;
    return quality == settings::ShaderQuality::compatibility;
}

// Starts building the world for a received map; an empty error means it has begun, not that the
// map is ready. The previous bootstrap is retired first.
RoomResult LiveMatchRoomImpl::start_world_bootstrap(std::shared_ptr<world::VxlMap> live_map,
                                                    const std::string& live_map_name) {
    services_.world.retire_world_bootstrap();
    // The place in the cleanup queue is taken before anything is built, so that the bootstrap has
    // somewhere to be retired to. With no place free the call fails with a text instead of
    // building a world it could not hand over later.
    core::DeferredCleanupQueue::Reservation reservation = services_.bootstrap_cleanup.try_reserve();
    if (!reservation) return {msg::maps_closing};
    try {
        auto bootstrap =
            std::make_unique<world::TutorialWorldBootstrap>(std::move(live_map), live_map_name, 0);
        const auto& grounds = services_.live_match.ground_color_table;
        world::VxlColor base{18, 67, 94, 255};
        // The last row of the server's ground colors gives the base, with the fourth component
        // fixed at 255; the constant above serves when the server sent no rows.
        if (!grounds.empty()) base = {grounds.back()[0], grounds.back()[1], grounds.back()[2], 255};
        bootstrap->base_color = base;
        bootstrap->legacy_lighting = effective_legacy_lighting();
        live_mesh_legacy_lighting = bootstrap->legacy_lighting;
        services_.world.adopt_world_bootstrap(std::move(bootstrap), std::move(reservation));
        return {};
    } catch (const std::exception& error) {
        // An exception can come at any step up to the adoption, so the retirement is repeated here
        // and the caller gets a text and no half-started world.
        services_.world.retire_world_bootstrap();
        return {std::string("Could not prepare the map: ") + error.what()};
    }
}

bool LiveMatchRoomImpl::type_server_password(std::string_view text) {
    // Changes the prompt's own text; the password_prompt_typed flag that the drawing reads is not
    // set here.
    return password_prompt.append_text(text);
}

bool LiveMatchRoomImpl::erase_server_password_character() {
    return password_prompt.erase_character();
}

}  // namespace quarrion::frontend
