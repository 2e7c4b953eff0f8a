// The live match's entry: every way in ends in begin_match_loading, which
// tears the running world down, shows the loading screen and starts the
// protocol connection; the loading screen's clicks and the player's start.
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <span>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/match/live_match_limits.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/sound/world_entity_audio.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/online/emberline_identity_service.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "world/gameplay/class_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

// The values are matched by position, so their order must follow the fields of LiveMatchRoomView.
// The connection and the terrain replica are handed out as raw pointers that own nothing: a view
// must not be kept past a call that retires the one or resets the other.
LiveMatchRoomView LiveMatchRoomImpl::view() const {
    return {match_loading,           password_prompt,           connection.get(),
            pending_connect_request, initial_player_submitted,  submitted_selection,
            pending_entity_blasts,   server_entity_attachments, terrain_replica.get(),
            terrain_catchup_queue,   terrain_catchup_bytes,     terrain_catchup_read_index,
            terrain_catchup_active,  packets_behind_collapse,   remesh.view(),
            live_map_loading,        live_map_remesh_total,     map_transition_pending,
            awaiting_spawn,          match_presence_label,      loading_blink_active,
            loading_fade_world};
}

void LiveMatchRoomImpl::name_match_presence(std::string label) {
    match_presence_label = std::move(label);
}

bool LiveMatchRoomImpl::live_match_running() const {
    return live_match_active;
}

// Empty until take_match_live stores the id the server gave, and again after forget_match_records.
std::optional<std::uint8_t> LiveMatchRoomImpl::local_player_id() const {
    return local_player;
}

// end_live_match does not itself clear these records, so they can still be read after the match
// until this is called.
void LiveMatchRoomImpl::forget_match_records() {
    local_player.reset();
    services_.live_match.live_initial_info = {};
    services_.live_match.state_info = {};
    services_.live_match.roster.clear();
}

// Ends a match at one of two depths. With keep_connection only what belongs to the map is cleared,
// and the request and the connection stay for the next map; otherwise the presence, the connection
// and the request go as well. It also works when no match is live.
void LiveMatchRoomImpl::end_live_match(bool keep_steam_tunnel, bool keep_connection) {
    LiveMatchState& live = services_.live_match;
    // Read before the flag is cleared, because the presence further down is withdrawn only for a
    // match that was really running.
    const bool was_live = live_match_active;
    terrain_replica.reset();
    packets_behind_collapse.clear();
    live_match_active = false;
    live.world_map_waiting = false;
    live.local_player_spawned = false;
    awaiting_spawn = false;
    remesh.clear(true);
    live_map_loading = false;
    terrain_catchup_queue.clear();
    terrain_catchup_active = false;
    // The index points into the queue cleared just above and would point past its end if it were
    // kept.
    terrain_catchup_read_index = 0;
    // The packet pump's tables and the selection's memory go with the match.
    live.cosmetic_appearances.clear();
    live.ignored_entities.clear();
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
    services_.editor->forget_ugc_map_preview();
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
    pending_entity_blasts.clear();
    services_.overlays.forget_match_results();
    services_.overlays.reset_selection_flow();
    // The kick vote names this match's players: it must not open again over
    // the next match's game view.
    services_.overlays.close_kick_vote_menu();
    // The held spectator join and the sent selection were meant for this match; kept, they would
    // count as already answered in the next one.
    pending_spectator_join.reset();
    initial_player_submitted = false;
    submitted_selection.reset();
    // Everything below belongs to the connection and not to the map. The pump still needs the
    // request and the generation to carry on with the next map over the same connection.
    if (keep_connection) return;
    // However the match ends (left, replaced by another, its server or
    // lobby gone), friends no longer see the player in it; a map change
    // keeps the connection and the presence.
    if (was_live) services_.social->show_match_presence({});
    retire_match_connection(keep_steam_tunnel);
    live.active_request.reset();
    live.match_player_name.clear();
    // Zero makes the first nonzero generation of the next connection look new, which is what
    // starts its loading screen in the pump.
    live.map_generation = 0;
    map_transition_pending = false;
    live.map_transition_attempts = 0;
}

void LiveMatchRoomImpl::take_pending_connect_request() {
    // A launch join waits until the main menu takes input.
    if (!pending_connect_request || !services_.identity->account_ready()) return;
    // Any other screen, or a menu still moving, leaves the request in place, and the next call
    // looks again.
    if (services_.navigation.active() != FrontendScreen::MainMenu ||
        services_.navigation.shell().transitioning())
        return;
    // Moved out and cleared before the join begins, so the request is used once, and one queued
    // during the join is not wiped afterwards.
    const ServerConnectRequest request = std::move(*pending_connect_request);
    pending_connect_request.reset();
    begin_match_loading(request);
}

// Marks the loading screen alone. fail_match_entry also puts the text on the screen behind it, for
// entries that fail before they get going.
void LiveMatchRoomImpl::fail_match_loading(const std::string& text) {
    match_loading.fail(text);
}

void LiveMatchRoomImpl::fail_match_entry(std::string text) {
    match_loading.fail(text);
    // The screen Back leads to from the failed loading screen says it too,
    // for the player who comes back to it; one without a line leaves it to
    // the loading screen, and the log keeps it.
    const std::span<const ui::ScreenId> stack = services_.navigation.stack();
    // Finds the screen the player will return to. With the main menu, the browser and the loading
    // screen stacked, the size is 3 and index 1 gives the browser. With the loading screen alone
    // there is none, and the text goes to the log.
    std::optional<FrontendScreen> back = services_.navigation.active();
    if (back == FrontendScreen::GameLoading)
        back = stack.size() > 1 ? frontend_screen_of(stack[stack.size() - 2]) : std::nullopt;
    // The owner answers false when that screen has no line for the text, and the log takes it
    // instead.
    if (ScreenRoom* owner = back ? services_.screen_owner(back) : nullptr;
        owner && owner->say_on_screen(*back, text))
        return;
    core::diagnostic("loading", text);
}

void LiveMatchRoomImpl::report_match_failure(std::string_view area, std::string text,
                                             bool on_banner) {
    const std::chrono::steady_clock::time_point now = services_.clock();
    // The same text within the notice time is dropped, since a failing step can repeat every tick.
    // A dropped repeat does not renew the time, so a lasting failure shows again once per period,
    // and a different text passes at once.
    if (text == reported_failure &&
        now - reported_failure_at < std::chrono::duration<double>(failure_notice_seconds))
        return;
    reported_failure = text;
    reported_failure_at = now;
    // Logged first, because the banner takes the string over.
    core::diagnostic(area, text);
    if (on_banner) services_.hud.show_banner(std::move(text), false, failure_notice_seconds);
}

void LiveMatchRoomImpl::leave_timed_out_loading() {
    // Read from the model itself: a snapshot, every loading tick, would
    // pick the screen's textures and build its score rows for one field.
    if (services_.navigation.active() != FrontendScreen::GameLoading ||
        match_loading.phase != MatchLoadingPhase::timed_out)
        return;
    // The screen is popped first so that the text lands on the one the player comes back to. The
    // direct connect screen has its own error line and gets it there; a pop that is refused shows
    // no text.
    if (services_.navigation.pop()) {
        const std::string text = services_.localized_text("ERROR_TIMEOUT");
        if (services_.navigation.active() == FrontendScreen::DirectConnect)
            services_.browser->show_direct_connect_error(text);
        else
            services_.say_on_active_screen(text);
    }
    if (services_.audio_ready && services_.audio) services_.audio->play_menu_back();
}

void LiveMatchRoomImpl::begin_match_loading(const ServerConnectRequest& request) {
    // Checked before anything is torn down, so a bad endpoint leaves the running world and the
    // current screen as they were.
    if (!valid_connect_request(request)) {
        services_.say_on_active_screen(std::string(msg::invalid_endpoint));
        return;
    }
    name_match_presence(presence_label(request.map, request.mode));
    // A tunnel that already leads to the requested host is kept through the teardown, so that the
    // new connection can go through it.
    services_.world.teardown_tutorial(services_.steam->targets_running_steam_tunnel(request),
                                      false);
    // A ticket still on its way belongs to the entry torn down here.
    if (pending_match_identity) current_match_identity_generation = 0;
    queued_match_identity.reset();
    services_.match_ui_skin = supported_ui_skin(request.ui_skin);
    match_loading.begin(request.map, request.mode, request.classic, services_.match_ui_skin);
    if (services_.navigation.active() != FrontendScreen::GameLoading)
        services_.navigation.push(FrontendScreen::GameLoading);
    if (services_.audio_ready && services_.audio) services_.audio->play_menu_confirm();
    // Set after the teardown, which can clear it, and before the identity request, whose answer is
    // checked against it.
    services_.live_match.active_request = request;
    RoomResult started = begin_match_identity(request, lim::identity_timeout_ms, false);
    if (!started.error.empty()) fail_match_entry(std::move(started.error));
}

// Either connects at once, when the server wants no identity, or asks for a join ticket and lets
// pump_match_identity connect when it arrives. An empty error therefore means that the entry is
// under way, not that a connection exists.
RoomResult LiveMatchRoomImpl::begin_match_identity(const ServerConnectRequest& request,
                                                   std::uint32_t timeout_ms, bool map_transition) {
    if (!request.identity_required)
        return start_match_transport(request, timeout_ms, services_.config.player_name);
    // A ticket is issued for a server id within an online session, so without either one the entry
    // fails here and no request is sent.
    if (request.server_id.empty() || !services_.identity->has_online_session())
        return {msg::identity_unavailable};
    if (pending_match_identity) {
        // Only the newest entry waits for the running request.
        queued_match_identity = MatchIdentityRequest{request, timeout_ms, map_transition};
        return {};
    }
    const std::uint64_t generation = match_identity_generation++;
    pending_match_identity = MatchIdentityRequest{request, timeout_ms, map_transition};
    current_match_identity_generation = generation;
    // The request may take a while, so it runs on its own thread with copies of what it needs and
    // touches no room state. The future must be kept: the destructor of one from std::async waits
    // for the task, and dropping it here would block this thread.
    match_identity_task = std::async(
        std::launch::async,
        [service = services_.identity->service(), generation,
         asked = MatchIdentityRequest{request, timeout_ms, map_transition}]() mutable {
            network::EmberlineTicketResult ticket = service->game_ticket(asked.request.server_id);
            return MatchIdentityOutcome{generation, std::move(asked), std::move(ticket)};
        });
    core::diagnostic("identity", "requesting a join ticket for " + request.server_id +
                                     " as generation " + std::to_string(generation));
    match_loading.set_status("Authorizing with Tindervale...");
    return {};
}

void LiveMatchRoomImpl::pump_match_identity() {
    // A wait of zero seconds only asks whether the answer is there, so the tick is not held up.
    if (!pending_match_identity || !match_identity_task.valid() ||
        match_identity_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    MatchIdentityOutcome outcome = match_identity_task.get();
    match_identity_task = {};
    const ServerConnectRequest& asked = outcome.asked.request;
    const std::string& ticket = outcome.ticket.join_code;
    // A ticket counts only with all three signs: exactly 15 characters, a leading tilde and no
    // message. A well-formed code that comes with a message is still refused.
    const bool granted =
        ticket.size() == 15 && ticket.front() == '~' && outcome.ticket.message.empty();
    core::diagnostic("identity", "join ticket answered for " + asked.identifier + ": " +
                                     (granted ? std::string("granted")
                                              : "refused (" + outcome.ticket.message + ")"));
    // Cleared before the queued entry is looked at, or begin_match_identity would find a request
    // pending and queue the entry again instead of starting it.
    pending_match_identity.reset();
    const std::optional<MatchIdentityRequest> queued = std::exchange(queued_match_identity, {});
    const std::optional<ServerConnectRequest>& active = services_.live_match.active_request;
    // The identifier and the server id must both match the active request; with no active request
    // no entry matches.
    const auto same_entry = [&](const ServerConnectRequest& request) {
        return active && request.identifier == active->identifier &&
               request.server_id == active->server_id;
    };
    // A failure during a map change goes to the retry schedule, which may try again before the
    // deadline, while one during a first entry ends it with a text.
    const auto report = [&](bool map_transition, std::string message) {
        if (map_transition)
            schedule_map_transition_retry(std::move(message));
        else
            fail_match_entry(std::move(message));
    };
    // The answer is outdated when its generation was replaced or the player has moved on to
    // another server. Its ticket is dropped, and the queued entry is started if it is still the
    // one the player wants. When the answer is current the queued entry is not started, as the
    // answer serves the same match.
    if (outcome.generation != current_match_identity_generation || !same_entry(asked)) {
        if (queued && same_entry(queued->request)) {
            RoomResult started =
                begin_match_identity(queued->request, queued->timeout_ms, queued->map_transition);
            if (!started.error.empty()) report(queued->map_transition, std::move(started.error));
            return;
        }
        core::diagnostic("identity",
                         "discarded the join ticket for " + asked.identifier + ": generation " +
                             std::to_string(outcome.generation) + " expected " +
                             std::to_string(current_match_identity_generation) +
                             (active ? ", active " + active->identifier : ", no active match"));
        // The player still waits on this server and no other request will answer, so the loss is
        // reported; otherwise the loading screen would stay where it is.
        if (active && active->identifier == asked.identifier)
            report(outcome.asked.map_transition,
                   "Server authorization was interrupted. Go back to retry.");
        return;
    }
    // The service's own words are shown when it gave any, and a general line stands in on a first
    // entry when it gave none.
    if (!granted) {
        if (outcome.asked.map_transition) {
            schedule_map_transition_retry(outcome.ticket.message);
            return;
        }
        fail_match_entry(outcome.ticket.message.empty()
                             ? "Server authorization failed. Go back to retry."
                             : outcome.ticket.message);
        return;
    }
    core::diagnostic("identity", "connecting with the join ticket to " + asked.host + ":" +
                                     std::to_string(asked.port));
    // The ticket travels in place of the player's name. start_match_transport recognises it by the
    // tilde and notes its time.
    RoomResult started = start_match_transport(asked, outcome.asked.timeout_ms, ticket);
    if (started.error.empty()) {
        // A direct start has set this status already, but a start over Steam returns from
        // start_match_transport before reaching that line.
        match_loading.set_status("CONNECTING_TO_SERVER");
        return;
    }
    report(outcome.asked.map_transition, std::move(started.error));
}

// Opens the connection for a checked request, replacing the one before it. The result is empty
// once the start is under way; the handshake itself is followed by pump_match_connection.
RoomResult LiveMatchRoomImpl::start_match_transport(const ServerConnectRequest& request,
                                                    std::uint32_t timeout_ms,
                                                    std::string player_name) {
    // Asked before the old connection is retired, because retiring it without this flag also stops
    // the tunnel the new connection wants to use.
    const bool through_running_tunnel = services_.steam->targets_running_steam_tunnel(request);
    retire_match_connection(through_running_tunnel);
    // A Steam host is reached through the client tunnel, which comes up over
    // the next ticks; the connection starts once the host has said hello.
    if (request.steam_host_id != 0 && !through_running_tunnel)
        return services_.steam->begin_steam_transport(request, timeout_ms, std::move(player_name));
    // The cleanup place comes before the connection, since retire_match_connection later hands the
    // connection over through it. While too many old connections are still closing there is no
    // place, and the start fails with a text.
    core::DeferredCleanupQueue::Reservation reservation =
        services_.connection_cleanup.try_reserve();
    if (!reservation) return {msg::connections_closing};
    connection_reservation = std::move(reservation);

    services_.live_match.match_player_name = std::move(player_name);
    // The tilde tells a join ticket from a plain name. A ticket's time of use is kept so that its
    // age can be worked out later, and a plain name clears the time left by an earlier ticket.
    if (!services_.live_match.match_player_name.empty() &&
        services_.live_match.match_player_name.front() == '~')
        services_.live_match.join_ticket_time = services_.clock();
    else
        services_.live_match.join_ticket_time.reset();
    services_.live_match.last_failure_text.clear();

    connection = std::make_unique<network::LiveProtocol168Connection>();
    network::Protocol168SessionConfig session;
    session.player_name = services_.live_match.match_player_name;
    session.team = lim::playing_team;
    session.class_id = lim::default_class;
    session.stock_maps_folder = services_.config.retail_asset_root / "maps";
    // A password given with the request comes first. The remembered one is used only for the
    // identifier it was stored under, so one server's password is not sent to another.
    if (!request.password.empty())
        session.password = request.password;
    else if (services_.live_match.remembered_password_for == request.identifier)
        session.password = services_.live_match.remembered_password;
    // Noted as the one being tried; the pump moves it to the remembered password when the
    // InitialInfo shows that it worked.
    services_.live_match.password_in_use = session.password;

    close_password_prompt();
    // The progress is compared with these flags, so they start from zero; left as they were, the
    // new handshake's first steps would look already done and not be shown.
    services_.live_match.last_loading_flags = {};
    services_.live_match.initial_info_shown = false;

    network::EnetProtocol168Config endpoint;
    endpoint.host = request.host;
    endpoint.port = request.port;
    // Through a running tunnel the connection goes to the tunnel's local end, and the host and
    // port of the request are replaced.
    if (through_running_tunnel) {
        endpoint.host = "127.0.0.1";
        endpoint.port = services_.steam->client_tunnel_port();
        // This connection is the tunnel's new game connection: its first
        // datagram takes the tunnel over from the one retired.
        services_.steam->expect_tunnel_game_connection();
    }
    endpoint.handshake_timeout_ms = timeout_ms;
    endpoint.connect_timeout_ms = lim::connect_timeout_ms;
    // Both settings are moved into the connection and must not be read afterwards. On a refusal
    // the reason comes from the connection's own status.
    if (!connection->start(std::move(endpoint), std::move(session)))
        return {connection->status().error};
    match_loading.set_status("CONNECTING_TO_SERVER");
    services_.steam->publish_match_presence(request);
    return {};
}

// Tests the areas in a fixed order, back button, tabs, score list, start button, and the first one
// hit takes the click. The numbers are positions in the loading screen's layout and have to move
// with it.
void LiveMatchRoomImpl::handle_loading_click(ui::Point point) {
    if (point.x >= 54 && point.x <= 188 && point.y >= 541 && point.y <= 572) {
        // The back button takes the click even when the navigation refuses to pop; only the sound
        // depends on the pop.
        if (services_.navigation.pop() && services_.audio_ready && services_.audio)
            services_.audio->play_menu_back();
        return;
    }
    const MatchLoadingSnapshot snapshot = match_loading.snapshot();
    for (std::size_t i = 0; i < snapshot.tabs.size(); ++i) {
        // Tabs are 224 wide at a step of 228, so tab 0 covers 59.52 up to 283.52 and tab 1 begins
        // at 287.52. A click in the gap of 4 between them selects no tab, and the right edge
        // belongs to the gap.
        const double left = static_cast<double>(i) * 228.0 + 59.52;
        if (point.x >= left && point.x < left + 224.0 && point.y >= 95 && point.y <= 140) {
            match_loading.select_tab(i);
            return;
        }
    }
    if (match_loading.handle_score_click(point.x, point.y)) return;
    // The start button also presses while the loaded map waits for it.
    const bool world_there = services_.world.has_world_bootstrap() ||
                             services_.client_world != nullptr || services_.map != nullptr ||
                             services_.live_match.world_map_waiting;
    // A world being there is not enough: the loading model must be ready as well, so an early
    // click on the button's place does nothing.
    if (world_there && snapshot.ready && point.x >= 492 && point.x <= 737 && point.y >= 449 &&
        point.y <= 506)
        services_.world.start_tutorial_pressed();
}

// The loading screen's model, driven by the ways into a match.
MatchLoadingSnapshot LiveMatchRoomImpl::loading_snapshot() const {
    return match_loading.snapshot();
}

void LiveMatchRoomImpl::tick_loading_screen(double seconds) {
    match_loading.tick(seconds);
}

void LiveMatchRoomImpl::begin_loading_screen(std::string map, std::string mode, bool classic,
                                             std::string skin) {
    match_loading.begin(std::move(map), std::move(mode), classic, std::move(skin));
}

void LiveMatchRoomImpl::show_loading_initial_info(std::string map, std::string mode, bool classic,
                                                  std::string skin, bool hide_scores,
                                                  bool team_kills_score) {
    match_loading.initial_info(std::move(map), std::move(mode), classic, std::move(skin),
                               hide_scores, team_kills_score);
}

void LiveMatchRoomImpl::show_loading_status(std::string text) {
    match_loading.set_status(std::move(text));
}

void LiveMatchRoomImpl::show_receiving_map() {
    match_loading.receiving_map();
}

void LiveMatchRoomImpl::show_map_progress(double fraction) {
    match_loading.map_progress(fraction);
}

void LiveMatchRoomImpl::show_world_build_progress(double fraction) {
    match_loading.world_build_progress(fraction);
}

bool LiveMatchRoomImpl::select_loading_tab(std::uint64_t index) {
    return match_loading.select_tab(index);
}

void LiveMatchRoomImpl::show_map_ready(assets::PreloadSnapshot preload) {
    match_loading.syncing_map();
    match_loading.set_preload_snapshot(std::move(preload));
}

void LiveMatchRoomImpl::show_custom_game_rules(
    std::vector<std::pair<std::string, std::string>> rules) {
    match_loading.set_custom_game_rules(std::move(rules));
}

void LiveMatchRoomImpl::show_map_preview(std::string texture) {
    match_loading.map_preview_texture = std::move(texture);
}

void LiveMatchRoomImpl::mark_loading_tab_chosen() {
    // Set directly on the model, without selecting a tab, so the tab now shown stays as it is.
    match_loading.tab_chosen = true;
}

bool LiveMatchRoomImpl::scroll_loading_scores(int rows) {
    return match_loading.scroll_scores(rows);
}

bool LiveMatchRoomImpl::scroll_loading_scores_to(double fraction) {
    return match_loading.set_score_scroll(fraction);
}

void LiveMatchRoomImpl::queue_connect_request(ServerConnectRequest request) {
    // Holds one request: a second one replaces the first if take_pending_connect_request has not
    // used it yet.
    pending_connect_request = std::move(request);
}

void LiveMatchRoomImpl::drop_connect_request() {
    pending_connect_request.reset();
}

bool LiveMatchRoomImpl::initial_player_sent() const {
    return initial_player_submitted;
}

void LiveMatchRoomImpl::mark_initial_player_answered() {
    // Lowers the flag that initial_player_sent reports, so that the player can be sent again
    // without ending the match.
    initial_player_submitted = false;
}

std::optional<std::uint8_t> LiveMatchRoomImpl::held_spectator_join() const {
    return pending_spectator_join;
}

void LiveMatchRoomImpl::hold_spectator_join(std::uint8_t team) {
    // Holds one team at a time, the latest winning, until forget_spectator_join or the end of the
    // match clears it.
    pending_spectator_join = team;
}

void LiveMatchRoomImpl::forget_spectator_join() {
    pending_spectator_join.reset();
}

void LiveMatchRoomImpl::remember_submitted_selection(const world::ClassSelection& selection) {
    // Kept after sending, until a later selection replaces it or end_live_match clears it.
    submitted_selection = selection;
}

const std::optional<LiveMatchRoomImpl::JoinTicketRefresh>& LiveMatchRoomImpl::ticket_refresh()
    const {
    return join_ticket_refresh;
}

// Parks a selection and team until a new join ticket arrives, to be collected by
// take_ready_ticket_refresh. A refresh already waiting is replaced, and the generation goes up by
// one for each, so two of them can be told apart.
void LiveMatchRoomImpl::wait_for_fresh_ticket(const world::ClassSelection& selection,
                                              std::uint8_t team,
                                              std::future<network::EmberlineTicketResult> ticket) {
    JoinTicketRefresh refresh{selection, team, next_join_ticket_generation++, {}};
    // A future cannot be copied, so it is moved in after the other fields are set.
    refresh.ticket = std::move(ticket);
    join_ticket_refresh = std::move(refresh);
}

std::optional<LiveMatchRoomImpl::JoinTicketRefresh> LiveMatchRoomImpl::take_ready_ticket_refresh() {
    // Asks without waiting, so it can be called on each tick. An empty result covers both no
    // refresh at all and a ticket still on its way, and the latter stays in place.
    if (!join_ticket_refresh || !join_ticket_refresh->ticket.valid() ||
        join_ticket_refresh->ticket.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    std::optional<JoinTicketRefresh> refresh = std::move(join_ticket_refresh);
    // Moving out of an optional leaves it holding a moved-from value, so the reset is what really
    // marks the refresh as taken.
    join_ticket_refresh.reset();
    return refresh;
}

void LiveMatchRoomImpl::drop_ticket_refresh() {
    join_ticket_refresh.reset();
}

// Shows each attachment to the callback and removes those it answers false for. Erasing returns
// the next position, which keeps the loop valid; the callback itself must not add or remove
// attachments.
void LiveMatchRoomImpl::visit_entity_attachments(
    const std::function<bool(std::uint64_t, const ServerEntityAttachment&)>& keep) {
    for (auto it = server_entity_attachments.begin(); it != server_entity_attachments.end();) {
        if (keep(it->first, it->second))
            ++it;
        else
            it = server_entity_attachments.erase(it);
    }
}

// Updates which player an entity rides on. An entity the client world does not know, or a target
// that entity_ride_for_target gives no ride for, leaves the table as it was.
void LiveMatchRoomImpl::note_carried_entity(std::uint64_t entity, int target) {
    if (!services_.client_world) return;
    const std::span<const world::LocalEntity> entities = services_.client_world->entities();
    const auto found = std::find_if(entities.begin(), entities.end(),
                                    [&](const world::LocalEntity& e) { return e.id == entity; });
    if (found == entities.end()) return;
    std::optional<AttachmentAnchor> anchor;
    // Targets from 0 to 127 are looked up as player ids; for any other value the ride is worked
    // out without an anchor, and the cast to eight bits is not reached.
    if (target >= 0 && target <= 127)
        anchor = services_.presentation->attachment_anchor(static_cast<std::uint8_t>(target));
    const std::optional<EntityRide> ride = entity_ride_for_target(*found, target, anchor);
    if (!ride) return;
    // A ride without an attachment means that the entity is no longer carried, so its entry goes.
    // Otherwise the new carrier replaces the old one under the same entity id.
    if (ride->attachment)
        server_entity_attachments[entity] = {ride->attachment->player, *ride->attachment};
    else
        server_entity_attachments.erase(entity);
}

// The entity is stored whole and not by id, so the blast still has its data if the entity has left
// the world when the countdown ends.
void LiveMatchRoomImpl::queue_sticky_blast(world::LocalEntity charge) {
    pending_entity_blasts.push_back(
        {std::move(charge), live_match_limits::sticky_blast_delay_ticks});
}

// Removes all blasts waiting for this entity id; with none waiting nothing happens.
void LiveMatchRoomImpl::cancel_sticky_blast(std::uint64_t entity) {
    std::erase_if(pending_entity_blasts,
                  [&](const PendingEntityBlast& blast) { return blast.entity.id == entity; });
}

std::vector<world::LocalEntity> LiveMatchRoomImpl::take_due_entity_blasts() {
    // Countdowns run down in place; a blast is due on the tick its count
    // reaches zero, the others keep their order.
    std::vector<world::LocalEntity> due;
    std::erase_if(pending_entity_blasts, [&](PendingEntityBlast& blast) {
        // Each call takes one from each countdown, so it has to be made once per tick. A blast
        // queued with a count of 3 stays at 2 and at 1, and is returned and removed by the third
        // call.
        if (--blast.countdown > 0) return false;
        due.push_back(blast.entity);
        return true;
    });
    return due;
}

// Drops the waiting blasts without setting them off and starts the clock sync interval again from
// zero.
void LiveMatchRoomImpl::reset_world_timers() {
    pending_entity_blasts.clear();
    clock_sync_accumulator = 0.0;
}

}  // namespace quarrion::frontend
