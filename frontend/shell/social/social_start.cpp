// The owner's match start of a social lobby: the "start" request with its
// start id, its confirmation by the service, retries after revision
// conflicts, the launch on a client-owned server, the publication of that
// server to the lobby and the report of a start that failed.
#include <utility>

#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room_impl.h"
#include "frontend/shell/social/social_settings.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {
namespace {

using network::EmberlineSocialLobby;
using network::EmberlineSocialResult;
using network::EmberlineSocialSnapshot;

// Conflicts answered by another try under one start id. The counter is checked before it grows, so
// conflicts one to three are retried at counts 0, 1 and 2, and a fourth finds 3 and falls through
// to the other error paths.
constexpr std::uint32_t max_start_conflict_retries = 3;
constexpr auto start_confirmation_limit = std::chrono::seconds(30);

}  // namespace

// Returns true once the start is under way, which covers both a queued request and a start put off
// until settings are saved; false leaves no request pending. A fresh start is refused while
// another is deferred. Passing retry gets past that check and keeps the start id and the conflict
// count of the start being repeated.
bool SocialRoomImpl::start_active_social_lobby(const CreateMatchConfiguration& configuration,
                                               bool retry) {
    SocialLobbyState& state = social_lobby;
    if (!social_client || state.start_pending) return false;
    if (!retry && state.deferred_start_configuration) return false;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || !social_lobby_owned(*lobby) || lobby->state != "forming") {
        say("Only the lobby owner can start this match");
        return false;
    }
    // Every fresh start gets its own id, and social_start_confirmed later compares the lobby's
    // start_id with it. A retry must keep the old id, or a start the service had already accepted
    // would no longer be recognised as this one.
    if (!retry) {
        state.pending_start_id = network::new_emberline_social_id();
        state.start_conflict_retries = 0;
        state.deferred_start_configuration.reset();
    }
    // A start sent now would carry a revision that the unsaved settings are about to replace. The
    // configuration is parked instead and nothing is queued, so start_pending stays false. A retry
    // that still finds one of these flags set parks itself again.
    if (state.settings_in_flight || state.pending_lobby_settings || state.lobby_settings_resync) {
        state.started_lobby_id = lobby->id;
        state.deferred_start_configuration = configuration;
        services_.create_match.show_lobby_host_authority(false);
        say("Saving your latest settings before starting...");
        lobby_match_starting = true;
        return true;
    }
    nlohmann::json body;
    // For a user-made lobby with a pending editor start, the body comes from the editor's
    // configuration and the configuration argument is not used for it. The argument is still
    // stored below for the launch.
    if (lobby->lobby_type == "ugc" && services_.projects.pending_editor_start()) {
        const UgcEditorConfiguration& editor = *services_.projects.pending_editor_start();
        body = {{"settings", ugc_social_settings_object(editor)},
                {"max_members", editor.max_players},
                {"privacy", ugc_privacy_word(editor.privacy)},
                {"revision", lobby->revision}};
    } else {
        // A user-made start left over from earlier would otherwise be picked up by
        // launch_social_session, which tries the pending one before it hosts the configuration.
        if (lobby->lobby_type != "ugc") services_.projects.drop_pending_ugc_start();
        body = social_lobby_body(configuration, lobby->revision);
    }
    body["start_id"] = state.pending_start_id;
    const std::uint64_t id = take_frontend_social_request_id();
    // The pending state is written only after the client has taken the request. A refused enqueue
    // therefore leaves start_pending false, and the next press is not blocked by a request that
    // was never sent.
    if (!social_client->enqueue(make_social_lobby_action(id, lobby->id, "start", std::move(body))))
        return false;
    state.start_request_id = id;
    state.start_pending = true;
    state.started_lobby_id = lobby->id;
    state.start_deadline = services_.clock() + start_confirmation_limit;
    // Kept until the service confirms, because confirm_social_start launches from this copy. Its
    // presence also tells handle_social_start_result that there is still a start to launch or
    // retry.
    state.start_configuration = configuration;
    services_.create_match.show_lobby_host_authority(false);
    say("Starting the lobby match...");
    lobby_match_starting = true;
    return true;
}

// Matches the lobby, its owner and the start id, so a start made under another id does not count.
// The later states "ready" and "in_game" are accepted too, since a snapshot may first be seen
// after the lobby has moved past "starting".
bool SocialRoomImpl::social_start_confirmed(const EmberlineSocialLobby& lobby) const {
    const SocialLobbyState& state = social_lobby;
    return lobby.id == state.started_lobby_id && social_lobby_owned(lobby) &&
           lobby.start_id == state.pending_start_id &&
           (lobby.state == "starting" || lobby.state == "ready" || lobby.state == "in_game");
}

// Requires start_configuration to hold a value, as it is dereferenced unchecked;
// handle_social_start_result tests this first.
void SocialRoomImpl::confirm_social_start() {
    SocialLobbyState& state = social_lobby;
    state.start_pending = false;
    CreateMatchConfiguration configuration = std::move(*state.start_configuration);
    // Moving out of an optional leaves it engaged, so it is reset explicitly. This happens before
    // the launch, so the same start cannot be launched from it twice.
    state.start_configuration.reset();
    launch_social_session(configuration);
}

void SocialRoomImpl::handle_social_start_result(const EmberlineSocialResult& result) {
    SocialLobbyState& state = social_lobby;
    // An empty message means the request succeeded. Even then the match launches only if the
    // result's own snapshot shows the lobby started under our id; otherwise the start is abandoned
    // together with any pending user-made one.
    if (result.message.empty()) {
        const std::optional<EmberlineSocialLobby>& lobby = result.snapshot.active_lobby;
        if (state.start_configuration && lobby && social_start_confirmed(*lobby)) {
            confirm_social_start();
            return;
        }
        state.start_pending = false;
        services_.projects.drop_pending_ugc_start();
        if (!state.start_configuration) {
            say("The lobby could not start.");
        } else {
            state.start_configuration.reset();
            say("The lobby changed before this match could start.");
        }
        return;
    }
    if (result.error == "lobby_revision_conflict" &&
        state.start_conflict_retries < max_start_conflict_retries && state.start_configuration) {
        // Sent again, with the same start id, once the next sync has
        // brought the lobby's new revision.
        ++state.start_conflict_retries;
        state.deferred_start_configuration = std::move(*state.start_configuration);
        state.start_configuration.reset();
        state.start_pending = false;
        // Makes start_active_social_lobby park a retry that comes before the flag is cleared, so
        // the start is not sent again with the revision that was just refused.
        state.lobby_settings_resync = true;
        say("Lobby settings changed; confirming the latest revision before starting...");
        return;
    }
    // The service may have acted although the answer was an error. start_pending, the start id and
    // the configuration all stay in place, so a later snapshot can still confirm this start and a
    // second one is refused meanwhile.
    if (social_write_may_have_committed(result)) {
        say("Confirming that the lobby match started...");
        return;
    }
    state.start_pending = false;
    state.start_configuration.reset();
    services_.projects.drop_pending_ugc_start();
    say(result.message);
}

// A pending user-made start takes precedence and ends the function at once. Otherwise success is
// judged by whether hosting now has a local start, not by the returned error, which only supplies
// the reason to show.
void SocialRoomImpl::launch_social_session(const CreateMatchConfiguration& configuration) {
    if (services_.projects.launch_pending_ugc_start()) return;
    const RoomResult started = services_.hosting.start_local_match(configuration, true);
    if (!services_.hosting.has_local_host_start()) {
        // Hosting refused the match: the player reads why, and the lobby
        // hears that this start failed instead of waiting for a server.
        const std::string reason = started.error.empty()
                                       ? std::string("The lobby match could not be hosted.")
                                       : started.error;
        say(reason);
        queue_social_start_failed(reason);
        return;
    }
    if (social_client) {
        const EmberlineSocialSnapshot snapshot = social_client->snapshot();
        if (snapshot.active_lobby) {
            // From here hosting_for_lobby answers true, and publishing and failure reports use the
            // start id recorded here instead of pending_start_id.
            social_lobby.hosted_lobby_id = snapshot.active_lobby->id;
            social_lobby.hosted_start_id = snapshot.active_lobby->start_id;
        }
    }
}

// Parks the connection to the local server until the lobby has been told of it;
// handle_social_publish_result releases it. The first publish is tried at once within a 20 s
// window, and one that could not even be queued is due again after 250 ms.
void SocialRoomImpl::hold_social_connect_request(ServerConnectRequest request) {
    SocialLobbyState& state = social_lobby;
    const auto now = services_.clock();
    state.held_connect_request = std::move(request);
    state.publish_attempts = 0;
    state.publish_retry_at = now;
    state.publish_deadline = now + std::chrono::seconds(20);
    say("Local server ready; publishing its relay...");
    if (!queue_social_publish()) state.publish_retry_at = now + std::chrono::milliseconds(250);
}

// Queues at most one publish at a time, and only while a relay lobby and a held request both
// exist. False means nothing was queued and no attempt was counted, so such a try does not
// lengthen the later waits.
bool SocialRoomImpl::queue_social_publish() {
    SocialLobbyState& state = social_lobby;
    if (!social_client || state.publish_pending || !services_.hosting.hosted_relay_lobby() ||
        !state.held_connect_request)
        return false;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || !social_lobby_owned(*lobby)) return false;
    nlohmann::json body = {{"relay_lobby_id", services_.hosting.hosted_relay_lobby()->lobby_id},
                           {"server_id", services_.hosting.hosted_relay_lobby()->server_id}};
    if (!state.hosted_start_id.empty()) body["start_id"] = state.hosted_start_id;
    const std::uint64_t id = take_frontend_social_request_id();
    if (!social_client->enqueue(
            make_social_lobby_action(id, lobby->id, "publish", std::move(body))))
        return false;
    ++state.publish_attempts;
    state.publish_request_id = id;
    state.publish_pending = true;
    say("Publishing the community match to the lobby...");
    return true;
}

void SocialRoomImpl::handle_social_publish_result(const EmberlineSocialResult& result,
                                                  SocialLobbyState::TimePoint now) {
    SocialLobbyState& state = social_lobby;
    state.publish_pending = false;
    if (result.message.empty()) {
        if (!state.held_connect_request) {
            fail_social_host_start("The lobby rejected the public server.");
            return;
        }
        // The request is taken out and the optional emptied before loading begins, so a further
        // publish finds nothing to send and this connection is not started twice.
        const ServerConnectRequest request = std::move(*state.held_connect_request);
        state.held_connect_request.reset();
        state.publish_attempts = 0;
        say("Community match published. Connecting...");
        services_.live.begin_match_loading(request);
        services_.live.show_custom_game_rules(custom_match_rules());
        // The result's snapshot may have no active lobby; the id the publish was sent to then
        // stands in.
        const std::string lobby_id = result.snapshot.active_lobby ? result.snapshot.active_lobby->id
                                                                  : result.request.lobby_id;
        nlohmann::json body = nlohmann::json::object();
        if (!state.hosted_start_id.empty()) body["start_id"] = state.hosted_start_id;
        if (social_client)
            social_client->enqueue(make_social_lobby_action(take_frontend_social_request_id(),
                                                            lobby_id, "in_game", std::move(body)));
        return;
    }
    // Without a held request there is nothing left to connect, so any error ends the start. The
    // deadline itself is outside the window: at exactly 20 s the start fails instead of waiting
    // again.
    const bool in_window = state.held_connect_request && now < state.publish_deadline;
    if (result.error == "relay_not_ready" && in_window) {
        // 500 ms after the first refusal, 1000 ms after the second, 2000 ms
        // from the third on.
        state.publish_retry_at =
            now + std::chrono::milliseconds(250) *
                      (1U << std::min<std::uint32_t>(state.publish_attempts, 3));
        say("Waiting for the public server heartbeat before inviting the lobby...");
        return;
    }
    if (result.error != "relay_not_ready" && social_write_may_have_committed(result) && in_window) {
        state.publish_retry_at = now + std::chrono::milliseconds(500);
        say("Confirming the public community server with Tindervale...");
        return;
    }
    fail_social_host_start(result.message);
}

void SocialRoomImpl::fail_social_host_start(std::string message) {
    services_.projects.drop_pending_ugc_start();
    if (message.empty()) message = "The public match could not be published.";
    // The report reads the hosted lobby and start ids, so it must be queued before anything clears
    // them through forget_hosted_lobby_server.
    queue_social_start_failed(message);
    services_.hosting.show_host_start_failure(message);
    services_.hosting.release_owned_local_match_host();
}

// Uses the hosted ids when they are set and falls back to those of the requested start, which
// covers a match that hosting refused before any were recorded. Nothing is sent unless that lobby
// is still the active one and still owned by this player.
void SocialRoomImpl::queue_social_start_failed(const std::string& message) {
    if (!social_client) return;
    const SocialLobbyState& state = social_lobby;
    const std::string& lobby_id =
        state.hosted_lobby_id.empty() ? state.started_lobby_id : state.hosted_lobby_id;
    const std::string& start_id =
        state.hosted_start_id.empty() ? state.pending_start_id : state.hosted_start_id;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || lobby_id.empty() || start_id.empty() || lobby->id != lobby_id ||
        !social_lobby_owned(*lobby))
        return;
    social_client->enqueue(
        make_social_lobby_action(take_frontend_social_request_id(), lobby_id, "start_failed",
                                 {{"message", message}, {"start_id", start_id}}));
}

// Gives rules only for a lobby that names a server this client hosts or follows. Every other case,
// user-made lobbies included, yields an empty list.
std::vector<std::pair<std::string, std::string>> SocialRoomImpl::custom_match_rules() const {
    if (!social_client) return {};
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby || lobby->lobby_type == "ugc" || lobby->server_id.empty()) return {};
    if (!services_.hosting.holds_local_server() &&
        lobby->server_id != social_lobby.followed_lobby_match.server_id)
        return {};
    const CreateMatchConfiguration configuration = social_configuration(*lobby);
    return {configuration.rules.begin(), configuration.rules.end()};
}

bool SocialRoomImpl::hosting_for_lobby() const {
    return !social_lobby.hosted_lobby_id.empty();
}

// Leaves started_lobby_id and pending_start_id alone, so a failure reported afterwards falls back
// to them.
void SocialRoomImpl::forget_hosted_lobby_server() {
    social_lobby.hosted_lobby_id.clear();
    social_lobby.hosted_start_id.clear();
    social_lobby.publish_pending = false;
    social_lobby.held_connect_request.reset();
    social_lobby.publish_attempts = 0;
}

}  // namespace quarrion::frontend
