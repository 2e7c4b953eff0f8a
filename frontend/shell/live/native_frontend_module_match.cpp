// The live match's entry: every way in ends in begin_match_loading, which
// tears the running world down, shows the loading screen and starts the
// protocol connection; the loading screen's clicks and the player's start.
#include <chrono>
#include <future>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/online/emberline_identity_service.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "world/gameplay/class_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

bool NativeFrontendModule::Impl::live_match_running() const {
    return live_match.live_match_active;
}

std::optional<std::uint8_t> NativeFrontendModule::Impl::local_player_id() const {
    return live_match.local_player_id;
}

// Clears what belongs to one match or map. With keep_connection it stops before the connection,
// the active request, the player name and the map transition counters, so these survive into the
// next map; keep_steam_tunnel matters only when the connection is retired.
void NativeFrontendModule::Impl::end_live_match(bool keep_steam_tunnel, bool keep_connection) {
    LiveMatchState& live = live_match;
    live.terrain_replica.reset();
    live.packets_behind_collapse.clear();
    live.live_match_active = false;
    live.world_map_waiting = false;
    live.local_player_spawned = false;
    live.awaiting_spawn = false;
    // The queue and its flags must be emptied together: a flag left over from this map would block
    // that chunk's remeshing on the next.
    live.remesh_queue.clear();
    live.remesh_queued = {};
    live.remesh_vertices = {};
    live.live_map_loading = false;
    live.terrain_catchup_queue.clear();
    live.terrain_catchup_active = false;
    live.terrain_catchup_read_index = 0;
    // The packet pump's tables and the selection's memory go with the match.
    live.cosmetic_appearances.clear();
    live.ignored_entities.clear();
    live.pending_sticky_blasts.clear();
    live.minimap_billboards.clear();
    live.minimap_zones.clear();
    live.ugc_items.clear();
    live.recent_flare_placements.clear();
    live.live_prefab_transaction.clear();
    live.live_prefab_model.reset();
    live.live_prefab_name.clear();
    live.jetpack_deaths.clear();
    live.launcher_muzzles.clear();
    live.kill_streaks = {};
    live.player_scores = {};
    live.player_score_known = {};
    live.team_scores = {};
    live.exploded_corpses = {};
    live.jetpack_corpse_positions = {};
    live.poi_focus_active = false;
    live.forced_scoreboard = false;
    live.forced_team.reset();
    live.hit_confirmed = false;
    live.ugc_objectives.reset();
    live.ugc_map_info.clear();
    ugc_map_preview_png.clear();
    live.environment_name.clear();
    live.screenshot_view_index = 0;
    live.screenshot_view_time = 0.0;
    live.server_music_seen = false;
    live.spectators_locked = false;
    live.combat_tools = {};
    live.last_known_positions = {};
    // Entity ids belong to one map: a carried entity of the last map must
    // not ride on an entity of the next that happens to share its id.
    server_entity_attachments.clear();
    selection_flow = {};
    pending_spectator_join.reset();
    initial_player_submitted = false;
    submitted_selection.reset();
    if (keep_connection) return;
    retire_match_connection(keep_steam_tunnel);
    live.active_request.reset();
    live.match_player_name.clear();
    live.map_generation = 0;
    live.map_transition_pending = false;
    live.map_transition_attempts = 0;
}

// Starts a join that was asked for before the menu was usable. Until the identity is ready and the
// main menu is active and at rest, the request stays stored and a later call tries again.
void NativeFrontendModule::Impl::take_pending_connect_request() {
    // A launch join waits until the main menu takes input.
    if (!pending_connect_request || !identity_ready) return;
    if (navigation.active() != FrontendScreen::MainMenu || navigation.shell().transitioning())
        return;
    // Moving out of an optional leaves it engaged, so the reset is what keeps this request from
    // being started a second time.
    const ServerConnectRequest request = std::move(*pending_connect_request);
    pending_connect_request.reset();
    begin_match_loading(request);
}

void NativeFrontendModule::Impl::fail_match_loading(const std::string& text) {
    match_loading.fail(text);
}

// Returns from a loading screen that has timed out; in other phases and on other screens it does
// nothing.
void NativeFrontendModule::Impl::leave_timed_out_loading() {
    if (navigation.active() != FrontendScreen::GameLoading ||
        match_loading.snapshot().phase != MatchLoadingPhase::timed_out)
        return;
    // The screen is popped first so that active() names the one returned to: the direct connect
    // menu shows the error itself, elsewhere it goes to status_message.
    if (navigation.pop()) {
        const std::string text = localized_text("ERROR_TIMEOUT");
        if (navigation.active() == FrontendScreen::DirectConnect)
            direct_connect_menu.set_error(text);
        else
            status_message = text;
    }
    if (audio_ready && audio) audio->play_menu_back();
}

// Replaces whatever is running with a new entry. An invalid request is turned away before anything
// is torn down; later failures show on the loading screen, which is already up by then.
void NativeFrontendModule::Impl::begin_match_loading(const ServerConnectRequest& request) {
    if (!valid_connect_request(request)) {
        status_message = msg::invalid_endpoint;
        return;
    }
    live_match.match_presence_label = presence_label(request.map, request.mode);
    teardown_tutorial(targets_running_steam_tunnel(request), false);
    // A ticket still on its way belongs to the entry torn down here.
    if (pending_match_identity) current_match_identity_generation = 0;
    queued_match_identity.reset();
    match_ui_skin = supported_ui_skin(request.ui_skin);
    match_loading.begin(request.map, request.mode, request.classic, match_ui_skin);
    // A retry from the loading screen itself must not stack a second copy, or going back would
    // lead to the first.
    if (navigation.active() != FrontendScreen::GameLoading)
        navigation.push(FrontendScreen::GameLoading);
    if (audio_ready && audio) audio->play_menu_confirm();
    // Stored before the identity step, because pump_match_identity compares each answer with the
    // active request and discards those that do not match.
    live_match.active_request = request;
    if (!begin_match_identity(request, lim::identity_timeout_ms, false)) {
        if (status_message.empty()) status_message = msg::start_failed;
        fail_match_loading(status_message);
    }
}

// Leads to the transport either directly, when no identity is required, or by way of a join ticket
// that pump_match_identity collects later. True means the attempt is under way or queued, not that
// a connection exists; on false the caller reports the failure.
bool NativeFrontendModule::Impl::begin_match_identity(const ServerConnectRequest& request,
                                                      std::uint32_t timeout_ms,
                                                      bool map_transition) {
    if (!request.identity_required)
        return start_match_transport(request, timeout_ms, config.player_name);
    if (request.server_id.empty() || !identity_service || !identity_service->has_online_session()) {
        status_message = msg::identity_unavailable;
        return false;
    }
    // One ticket request runs at a time. Overwriting the future of a running std::async task would
    // block this thread until that task ended.
    if (pending_match_identity) {
        // Only the newest entry waits for the running request.
        queued_match_identity = MatchIdentityRequest{request, timeout_ms, map_transition};
        return true;
    }
    // Each request gets its own number, which travels with the task and comes back in the outcome,
    // so a late answer can be told from the current one.
    const std::uint64_t generation = match_identity_generation++;
    pending_match_identity = MatchIdentityRequest{request, timeout_ms, map_transition};
    current_match_identity_generation = generation;
    // The task captures its data by value and touches no member of this object; the result reaches
    // the match state through the future alone.
    match_identity_task = std::async(
        std::launch::async,
        [service = identity_service, generation,
         asked = MatchIdentityRequest{request, timeout_ms, map_transition}]() mutable {
            network::EmberlineTicketResult ticket = service->game_ticket(asked.request.server_id);
            return MatchIdentityOutcome{generation, std::move(asked), std::move(ticket)};
        });
    core::diagnostic("identity", "requesting a join ticket for " + request.server_id +
                                     " as generation " + std::to_string(generation));
    status_message = "Authorizing with Tindervale...";
    match_loading.set_status(status_message);
    return true;
}

// Collects the answer to a ticket request without blocking, then connects, starts the queued
// entry, or reports the failure. Map transitions are rescheduled for another try, while a first
// entry fails its loading screen.
void NativeFrontendModule::Impl::pump_match_identity() {
    if (!pending_match_identity || !match_identity_task.valid() ||
        match_identity_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    MatchIdentityOutcome outcome = match_identity_task.get();
    match_identity_task = {};
    const ServerConnectRequest& asked = outcome.asked.request;
    const std::string& ticket = outcome.ticket.join_code;
    // All three must hold: a code of exactly 15 characters, a leading '~' and no message from the
    // service. A well-formed code that comes with a message is still refused.
    const bool granted =
        ticket.size() == 15 && ticket.front() == '~' && outcome.ticket.message.empty();
    core::diagnostic("identity", "join ticket answered for " + asked.identifier + ": " +
                                     (granted ? std::string("granted")
                                              : "refused (" + outcome.ticket.message + ")"));
    // Cleared before the queued entry is started below; with a request still pending,
    // begin_match_identity would merely queue it again.
    pending_match_identity.reset();
    const std::optional<MatchIdentityRequest> queued = std::exchange(queued_match_identity, {});
    const std::optional<ServerConnectRequest>& active = live_match.active_request;
    // Both the identifier and the server id have to agree, and without an active request nothing
    // matches.
    const auto same_entry = [&](const ServerConnectRequest& request) {
        return active && request.identifier == active->identifier &&
               request.server_id == active->server_id;
    };
    const auto report = [&](bool map_transition, std::string message) {
        if (map_transition)
            schedule_map_transition_retry(std::move(message));
        else
            fail_match_loading(message);
    };
    // The answer is out of date if its number was superseded or the player has moved on to another
    // server. A queued entry that fits the active request then gets its own ticket request.
    if (outcome.generation != current_match_identity_generation || !same_entry(asked)) {
        if (queued && same_entry(queued->request)) {
            if (!begin_match_identity(queued->request, queued->timeout_ms, queued->map_transition))
                report(queued->map_transition, status_message);
            return;
        }
        core::diagnostic("identity",
                         "discarded the join ticket for " + asked.identifier + ": generation " +
                             std::to_string(outcome.generation) + " expected " +
                             std::to_string(current_match_identity_generation) +
                             (active ? ", active " + active->identifier : ", no active match"));
        // The active entry still waits for this server but no request is running for it any more,
        // so without this report its loading screen would not learn of the interruption.
        if (active && active->identifier == asked.identifier) {
            status_message = "Server authorization was interrupted. Go back to retry.";
            report(outcome.asked.map_transition, status_message);
        }
        return;
    }
    if (!granted) {
        if (outcome.asked.map_transition) {
            schedule_map_transition_retry(outcome.ticket.message);
            return;
        }
        status_message = outcome.ticket.message.empty()
                             ? "Server authorization failed. Go back to retry."
                             : outcome.ticket.message;
        fail_match_loading(status_message);
        return;
    }
    // The authorizing text must go before the transport starts, or it could be taken for the
    // reason of a failure below.
    status_message.clear();
    core::diagnostic("identity", "connecting with the join ticket to " + asked.host + ":" +
                                     std::to_string(asked.port));
    // The join code is passed in place of the player name and reaches the server through the
    // session's player_name.
    if (start_match_transport(asked, outcome.asked.timeout_ms, ticket)) {
        match_loading.set_status("CONNECTING_TO_SERVER");
        return;
    }
    std::string message = connection ? connection->status().error : status_message;
    if (outcome.asked.map_transition) {
        schedule_map_transition_retry(std::move(message));
        return;
    }
    status_message =
        message.empty() ? "Could not connect to the server. Go back to retry." : std::move(message);
    fail_match_loading(status_message);
}

// Retires the old connection and starts a new one, directly, through a running tunnel, or by
// handing over to the Steam transport. True means the start was accepted; the handshake is still
// to come.
bool NativeFrontendModule::Impl::start_match_transport(const ServerConnectRequest& request,
                                                       std::uint32_t timeout_ms,
                                                       std::string player_name) {
    // Asked before the old connection is retired, since the answer decides whether the tunnel
    // outlives it.
    const bool through_running_tunnel = targets_running_steam_tunnel(request);
    retire_match_connection(through_running_tunnel);
    // A Steam host is reached through the client tunnel, which comes up over
    // the next ticks; the connection starts once the host has said hello.
    if (request.steam_host_id != 0 && !through_running_tunnel)
        return begin_steam_transport(request, timeout_ms, std::move(player_name));
    // A place in the cleanup queue is secured before the connection is created. When none is free,
    // the attempt ends here instead of adding a connection that has no place to be closed.
    core::DeferredCleanupQueue::Reservation reservation = connection_cleanup.try_reserve();
    if (!reservation) {
        status_message = msg::connections_closing;
        return false;
    }
    connection_reservation = std::move(reservation);

    live_match.match_player_name = std::move(player_name);
    // A leading '~' marks the name as a join ticket, and its time of use is noted. For a plain
    // name the old time is cleared so it cannot be mistaken for this connection's.
    if (!live_match.match_player_name.empty() && live_match.match_player_name.front() == '~')
        live_match.join_ticket_time = std::chrono::steady_clock::now();
    else
        live_match.join_ticket_time.reset();
    live_match.last_failure_text.clear();

    connection = std::make_unique<network::LiveProtocol168Connection>();
    network::Protocol168SessionConfig session;
    session.player_name = live_match.match_player_name;
    session.team = lim::playing_team;
    session.class_id = lim::default_class;
    session.stock_maps_folder = config.retail_asset_root / "maps";
    // A password in the request wins. The remembered one is used only for the server it was stored
    // for, so it is not sent to another.
    if (!request.password.empty())
        session.password = request.password;
    else if (live_match.remembered_password_for == request.identifier)
        session.password = live_match.remembered_password;
    // Copied here because the session is moved into the connection below.
    live_match.password_in_use = session.password;

    close_password_prompt();
    live_match.last_loading_flags = {};
    live_match.initial_info_shown = false;

    network::EnetProtocol168Config endpoint;
    endpoint.host = request.host;
    endpoint.port = request.port;
    // The tunnel listens locally, so its loopback address and port replace those of the request.
    if (through_running_tunnel) {
        endpoint.host = "127.0.0.1";
        endpoint.port = steam_client_tunnel.local_port();
        // This connection is the tunnel's new game connection: its first
        // datagram takes the tunnel over from the one retired.
        steam_client_tunnel.expect_new_game_connection();
    }
    endpoint.handshake_timeout_ms = timeout_ms;
    endpoint.connect_timeout_ms = lim::connect_timeout_ms;
    if (!connection->start(std::move(endpoint), std::move(session))) {
        // The connection object is kept after a failed start, and pump_match_identity reads the
        // error from its status.
        status_message = connection->status().error;
        return false;
    }
    match_loading.set_status("CONNECTING_TO_SERVER");
    publish_match_presence(request);
    return true;
}

// Tests fixed screen areas in order: back button, tabs, score area, start button. The first that
// takes the click ends the handling, and the back area does so even if no screen could be popped.
void NativeFrontendModule::Impl::handle_loading_click(ui::Point point) {
    if (point.x >= 54 && point.x <= 188 && point.y >= 541 && point.y <= 572) {
        if (navigation.pop() && audio_ready && audio) audio->play_menu_back();
        return;
    }
    const MatchLoadingSnapshot snapshot = match_loading.snapshot();
    for (std::size_t i = 0; i < snapshot.tabs.size(); ++i) {
        // Tabs are 224 wide and repeat every 228, which leaves a gap of 4 that selects nothing:
        // tab 0 spans 59.52 to 283.52 and tab 1 starts at 287.52.
        const double left = static_cast<double>(i) * 228.0 + 59.52;
        if (point.x >= left && point.x < left + 224.0 && point.y >= 95 && point.y <= 140) {
            match_loading.select_tab(i);
            return;
        }
    }
    if (match_loading.handle_score_click(point.x, point.y)) return;
    // The start button also presses while the loaded map waits for it.
    const bool world_there = world_bootstrap != nullptr || world != nullptr || map != nullptr ||
                             live_match.world_map_waiting;
    // The button needs both a world in some stage, from bootstrap to session, and a snapshot that
    // reports ready.
    if (world_there && snapshot.ready && point.x >= 492 && point.x <= 737 && point.y >= 449 &&
        point.y <= 506)
        start_tutorial_pressed();
}

}  // namespace quarrion::frontend
