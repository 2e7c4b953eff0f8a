// The owner's match start of a social lobby: the "start" request with its
// start id, its confirmation by the service, retries after revision
// conflicts, the launch on a client-owned server, the publication of that
// server to the lobby and the report of a start that failed.
#include <utility>

#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/social/native_frontend_module_social_settings.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {
namespace {

using network::EmberlineSocialLobby;
using network::EmberlineSocialResult;
using network::EmberlineSocialSnapshot;

// Counts resends after a revision conflict, not the first request: handle_social_start_result
// resends at counts 0, 1 and 2, and a fourth conflict falls through to its later checks. A fresh
// start sets the count back to 0.
constexpr std::uint32_t max_start_conflict_retries = 3;
// Added to the time of the enqueue to give start_deadline, so a resent start gets a new 30
// seconds.
constexpr auto start_confirmation_limit = std::chrono::seconds(30);

}  // namespace

// Returns true when the start was either queued or put off, and false when neither happened. With
// retry set, the start id and the conflict count of the earlier attempt are kept, so the service
// sees the same start again and not a second one.
bool NativeFrontendModule::Impl::start_active_social_lobby(
    const CreateMatchConfiguration& configuration, bool retry) {
    SocialLobbyState& state = social_lobby;
    // One start request at a time: a second one would overwrite the id and configuration that the
    // first still waits with.
    if (!social_client || state.start_pending) return false;
    // While a start is put off only the retry may go on; a fresh press would replace the start id
    // it is to be sent with.
    if (!retry && state.deferred_start_configuration) return false;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    // No lobby, another player's lobby and a lobby already past "forming" all end in this one
    // refusal, before any start state is touched.
    if (!lobby || !social_lobby_owned(*lobby) || lobby->state != "forming") {
        status_message = "Only the lobby owner can start this match";
        return false;
    }
    if (!retry) {
        state.pending_start_id = network::new_emberline_social_id();
        state.start_conflict_retries = 0;
        state.deferred_start_configuration.reset();
    }
    // The start body carries the lobby's revision, which an unfinished settings write would make
    // out of date. The configuration is parked instead and no request goes out, so start_pending
    // stays false and a later call with retry set can pass the guard above.
    if (state.settings_in_flight || state.pending_lobby_settings || state.lobby_settings_resync) {
        state.started_lobby_id = lobby->id;
        state.deferred_start_configuration = configuration;
        create_match_menu.set_host_authority(false);
        status_message = "Saving your latest settings before starting...";
        lobby_match_starting = true;
        return true;
    }
    nlohmann::json body;
    // An editor lobby takes its settings, size and privacy from the staged editor start; otherwise
    // the body is built from the configuration passed in.
    if (lobby->lobby_type == "ugc" && pending_ugc_start) {
        body = {{"settings", ugc_social_settings_object(*pending_ugc_start)},
                {"max_members", pending_ugc_start->max_players},
                {"privacy", ugc_privacy_word(pending_ugc_start->privacy)},
                {"revision", lobby->revision}};
    } else {
        // An editor start left staged here would make launch_social_session open the editor once
        // this ordinary match is confirmed.
        if (lobby->lobby_type != "ugc") pending_ugc_start.reset();
        body = social_lobby_body(configuration, lobby->revision);
    }
    // Both kinds of body need the start id: social_start_confirmed later compares the lobby's
    // start_id with it.
    body["start_id"] = state.pending_start_id;
    const std::uint64_t id = take_frontend_social_request_id();
    // A refused enqueue returns before start_pending and start_configuration are written, so
    // nothing is left waiting for an answer that cannot come.
    if (!social_client->enqueue(make_social_lobby_action(id, lobby->id, "start", std::move(body))))
        return false;
    state.start_request_id = id;
    state.start_pending = true;
    state.started_lobby_id = lobby->id;
    state.start_deadline = now() + start_confirmation_limit;
    // The match is launched only on confirmation, so the configuration is copied here and outlives
    // the caller's.
    state.start_configuration = configuration;
    create_match_menu.set_host_authority(false);
    status_message = "Starting the lobby match...";
    lobby_match_starting = true;
    return true;
}

// The start id tells this start from an earlier one in the same lobby. Three states count because
// a snapshot may arrive after the lobby has moved beyond "starting"; "forming" means the start has
// not taken hold.
bool NativeFrontendModule::Impl::social_start_confirmed(const EmberlineSocialLobby& lobby) const {
    const SocialLobbyState& state = social_lobby;
    return lobby.id == state.started_lobby_id && social_lobby_owned(lobby) &&
           lobby.start_id == state.pending_start_id &&
           (lobby.state == "starting" || lobby.state == "ready" || lobby.state == "in_game");
}

// Needs start_configuration to hold a value, which handle_social_start_result checks before
// calling. The waiting state is cleared before the launch, so the launch runs with no start
// pending.
void NativeFrontendModule::Impl::confirm_social_start() {
    SocialLobbyState& state = social_lobby;
    state.start_pending = false;
    CreateMatchConfiguration configuration = std::move(*state.start_configuration);
    state.start_configuration.reset();
    launch_social_session(configuration);
}

// An empty message means success. Failures are sorted in a fixed order: a revision conflict is
// sent again, a write whose outcome is unknown stays pending, and the rest end the start.
void NativeFrontendModule::Impl::handle_social_start_result(const EmberlineSocialResult& result) {
    SocialLobbyState& state = social_lobby;
    if (result.message.empty()) {
        const std::optional<EmberlineSocialLobby>& lobby = result.snapshot.active_lobby;
        // Success of the request alone does not launch the match: the returned snapshot must also
        // show this player's lobby carrying this start id.
        if (state.start_configuration && lobby && social_start_confirmed(*lobby)) {
            confirm_social_start();
            return;
        }
        state.start_pending = false;
        pending_ugc_start.reset();
        if (!state.start_configuration) {
            status_message = "The lobby could not start.";
        } else {
            state.start_configuration.reset();
            status_message = "The lobby changed before this match could start.";
        }
        return;
    }
    // Moving the configuration to the deferred slot and clearing start_pending lets a retry
    // through start_active_social_lobby, while lobby_settings_resync holds that retry back as long
    // as it is set.
    if (result.error == "lobby_revision_conflict" &&
        state.start_conflict_retries < max_start_conflict_retries && state.start_configuration) {
        // Sent again, with the same start id, once the next sync has
        // brought the lobby's new revision.
        ++state.start_conflict_retries;
        state.deferred_start_configuration = std::move(*state.start_configuration);
        state.start_configuration.reset();
        state.start_pending = false;
        state.lobby_settings_resync = true;
        status_message =
            "Lobby settings changed; confirming the latest revision before starting...";
        return;
    }
    // start_pending and start_configuration are left standing: if the service did take the start,
    // clearing them would leave nothing to launch when that shows.
    if (social_write_may_have_committed(result)) {
        status_message = "Confirming that the lobby match started...";
        return;
    }
    state.start_pending = false;
    state.start_configuration.reset();
    pending_ugc_start.reset();
    status_message = result.message;
}

// A staged editor start wins over the configuration. It is moved out and reset before loading, so
// it cannot be picked up again by a later start.
void NativeFrontendModule::Impl::launch_social_session(
    const CreateMatchConfiguration& configuration) {
    if (pending_ugc_start) {
        const UgcEditorConfiguration editor = std::move(*pending_ugc_start);
        pending_ugc_start.reset();
        begin_ugc_editor_loading(editor);
        return;
    }
    begin_local_match(configuration, true);
    if (local_host.generation == 0) {
        // Hosting refused the match (its reason is in the status line): the
        // lobby hears that this start failed instead of waiting for a server.
        if (status_message.empty()) status_message = "The lobby match could not be hosted.";
        queue_social_start_failed(status_message);
        return;
    }
    // Remembers which lobby and start this server was made for. queue_social_publish sends the
    // start id, and queue_social_start_failed prefers these ids to those of the request.
    if (social_client) {
        const EmberlineSocialSnapshot snapshot = social_client->snapshot();
        if (snapshot.active_lobby) {
            social_lobby.hosted_lobby_id = snapshot.active_lobby->id;
            social_lobby.hosted_start_id = snapshot.active_lobby->start_id;
        }
    }
}

// The connection to the new local server waits here until the lobby has accepted the server;
// handle_social_publish_result then takes the request out and connects.
void NativeFrontendModule::Impl::hold_social_connect_request(ServerConnectRequest request) {
    SocialLobbyState& state = social_lobby;
    const auto now = this->now();
    // Must be set before queue_social_publish runs, which refuses to send without a held request.
    state.held_connect_request = std::move(request);
    state.publish_attempts = 0;
    state.publish_retry_at = now;
    // The 20 seconds run from this moment and are not extended by retries.
    state.publish_deadline = now + std::chrono::seconds(20);
    status_message = "Local server ready; publishing its relay...";
    if (!queue_social_publish()) state.publish_retry_at = now + std::chrono::milliseconds(250);
}

// Returns false when nothing was sent: no client, a publication already in flight, no local lobby
// or held request, a lobby this player does not own, or a refused enqueue.
bool NativeFrontendModule::Impl::queue_social_publish() {
    SocialLobbyState& state = social_lobby;
    if (!social_client || state.publish_pending || !local_host.lobby || !state.held_connect_request)
        return false;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || !social_lobby_owned(*lobby)) return false;
    nlohmann::json body = {{"relay_lobby_id", local_host.lobby->lobby_id},
                           {"server_id", local_host.lobby->server_id}};
    if (!state.hosted_start_id.empty()) body["start_id"] = state.hosted_start_id;
    const std::uint64_t id = take_frontend_social_request_id();
    if (!social_client->enqueue(
            make_social_lobby_action(id, lobby->id, "publish", std::move(body))))
        return false;
    // Counted only after the enqueue succeeded, because the wait after "relay_not_ready" grows
    // with this number.
    ++state.publish_attempts;
    state.publish_request_id = id;
    state.publish_pending = true;
    status_message = "Publishing the community match to the lobby...";
    return true;
}

void NativeFrontendModule::Impl::handle_social_publish_result(const EmberlineSocialResult& result,
                                                              SocialLobbyState::TimePoint now) {
    SocialLobbyState& state = social_lobby;
    state.publish_pending = false;
    if (result.message.empty()) {
        if (!state.held_connect_request) {
            fail_social_host_start("The lobby rejected the public server.");
            return;
        }
        // Taken out before loading begins, so the same request cannot be used for a second
        // connection.
        const ServerConnectRequest request = std::move(*state.held_connect_request);
        state.held_connect_request.reset();
        state.publish_attempts = 0;
        status_message = "Community match published. Connecting...";
        begin_match_loading(request);
        match_loading.set_custom_game_rules(custom_match_rules());
        // The snapshot may hold no lobby by now; the id the publication was addressed to then
        // serves for the "in_game" report.
        const std::string lobby_id = result.snapshot.active_lobby ? result.snapshot.active_lobby->id
                                                                  : result.request.lobby_id;
        // Starts as an empty object because a default json value is null, which would be the body
        // sent when there is no start id.
        nlohmann::json body = nlohmann::json::object();
        if (!state.hosted_start_id.empty()) body["start_id"] = state.hosted_start_id;
        if (social_client)
            social_client->enqueue(make_social_lobby_action(take_frontend_social_request_id(),
                                                            lobby_id, "in_game", std::move(body)));
        return;
    }
    // Both retries below need a request still held and the deadline not reached; past it even a
    // passing error ends the start.
    const bool in_window = state.held_connect_request && now < state.publish_deadline;
    if (result.error == "relay_not_ready" && in_window) {
        // 500 ms after the first refusal, 1000 ms after the second, 2000 ms
        // from the third on.
        state.publish_retry_at =
            now + std::chrono::milliseconds(250) *
                      (1U << std::min<std::uint32_t>(state.publish_attempts, 3));
        status_message = "Waiting for the public server heartbeat before inviting the lobby...";
        return;
    }
    // An uncertain publication is repeated after a flat 500 ms instead of the growing wait, with
    // publish_pending already cleared so that it can be queued again.
    if (result.error != "relay_not_ready" && social_write_may_have_committed(result) && in_window) {
        state.publish_retry_at = now + std::chrono::milliseconds(500);
        status_message = "Confirming the public community server with Tindervale...";
        return;
    }
    fail_social_host_start(result.message);
}

// The failure is reported to the lobby before the local host is released, while the ids of the
// hosted start are still there to read. The staged editor start goes too.
void NativeFrontendModule::Impl::fail_social_host_start(std::string message) {
    pending_ugc_start.reset();
    if (message.empty()) message = "The public match could not be published.";
    queue_social_start_failed(message);
    show_host_start_failure(message);
    release_owned_local_match_host();
}

// Each id falls back on its own to that of the start request, as when hosting was refused before
// launch_social_session could record the hosted pair.
void NativeFrontendModule::Impl::queue_social_start_failed(const std::string& message) {
    if (!social_client) return;
    const SocialLobbyState& state = social_lobby;
    const std::string& lobby_id =
        state.hosted_lobby_id.empty() ? state.started_lobby_id : state.hosted_lobby_id;
    const std::string& start_id =
        state.hosted_start_id.empty() ? state.pending_start_id : state.hosted_start_id;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    // The report goes only to the lobby the start belonged to and only from its owner: a player
    // who has moved to another lobby sends nothing.
    if (!lobby || lobby_id.empty() || start_id.empty() || lobby->id != lobby_id ||
        !social_lobby_owned(*lobby))
        return;
    social_client->enqueue(
        make_social_lobby_action(take_frontend_social_request_id(), lobby_id, "start_failed",
                                 {{"message", message}, {"start_id", start_id}}));
}

// Gives the rule pairs of the active lobby's match, or none for an editor lobby or one without a
// server.
std::vector<std::pair<std::string, std::string>> NativeFrontendModule::Impl::custom_match_rules()
    const {
    if (!social_client) return {};
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || lobby->lobby_type == "ugc" || lobby->server_id.empty()) return {};
    // Without a server of its own, this client takes the rules only when the lobby's server is the
    // one it followed, so a different match does not get them.
    if (!local_host.server && lobby->server_id != social_lobby.followed_lobby_match.server_id)
        return {};
    const CreateMatchConfiguration configuration = social_configuration(*lobby);
    return {configuration.rules.begin(), configuration.rules.end()};
}

}  // namespace quarrion::frontend
