// A social lobby's match joined by its server id: the public server list is
// fetched on a thread of its own, and the frame thread checks that the lobby
// still publishes that server before it connects.
#include <utility>

#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/social/social_room_impl.h"
#include "network/discovery/server_discovery.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

// Returns false only while an earlier join's worker is still running. True means a worker was
// started, not that the join succeeded: its result waits in `join.outcome` until
// `pump_social_lobby_join` takes it.
bool SocialRoomImpl::begin_social_lobby_join(std::uint64_t operation_id, std::string server_id) {
    SocialLobbyJoin& join = social_lobby_join;
    if (join.thread.joinable()) {
        if (join.in_flight.load()) return false;
        // A worker that has finished stays joinable until it is joined. Since `in_flight` is
        // already false and clearing it is the worker's last step, this join hardly blocks the
        // caller.
        join.thread.request_stop();
        join.thread.join();
    }
    {
        const std::lock_guard lock(join.mutex);
        // An outcome of the previous join that was not pumped yet is dropped here, so it can't be
        // taken for the new one's.
        join.outcome.reset();
    }
    network::PublicDiscoveryConfig discovery;
    discovery.url = services_.config.server_list_url;
    discovery.ca_file = services_.config.ca_file;
    discovery.timeout = std::chrono::milliseconds(6000);
    discovery.max_response_bytes = 1'048'576;
    discovery.max_servers = 512;
    SocialJoinOutcome expected;
    expected.operation_id = operation_id;
    expected.server_id = std::move(server_id);
    if (social_client) {
        const network::EmberlineSocialSnapshot snapshot = social_client->snapshot();
        // If the active lobby doesn't publish this server, `lobby_id` stays empty and the pump
        // skips its check for a changed lobby.
        if (snapshot.active_lobby && snapshot.active_lobby->server_id == expected.server_id) {
            expected.lobby_id = snapshot.active_lobby->id;
            expected.start_id = snapshot.active_lobby->start_id;
        }
    }
    // Set before the thread starts: a quick worker could otherwise clear the flag first, and
    // setting it afterwards would leave it true and refuse all later joins.
    join.in_flight.store(true);
    join.thread = std::jthread([&join, discovery = std::move(discovery),
                                outcome = std::move(expected)](std::stop_token stop) mutable {
        network::DiscoveryResult found = network::discover_public_servers(discovery, stop);
        // A stopped worker stores no outcome, so the pump has nothing to handle for it.
        if (stop.stop_requested()) {
            join.in_flight.store(false);
            return;
        }
        outcome.servers = std::move(found.servers);
        outcome.error = std::move(found.error);
        {
            const std::lock_guard lock(join.mutex);
            join.outcome = std::move(outcome);
        }
        // Cleared only after the outcome is stored, so a new join that sees false can't have its
        // reset followed by a late store from this worker.
        join.in_flight.store(false);
    });
    return true;
}

void SocialRoomImpl::pump_social_lobby_join() {
    std::optional<SocialJoinOutcome> outcome;
    {
        const std::lock_guard lock(social_lobby_join.mutex);
        // The exchange empties the slot, so an outcome is handled once; moving from the optional
        // alone would leave it engaged.
        outcome = std::exchange(social_lobby_join.outcome, std::nullopt);
    }
    // While a leave is pending, an outcome already taken is discarded without completing its
    // operation.
    if (!outcome || social_lobby.leave_pending) return;
    const auto now = services_.clock();
    if (!outcome->lobby_id.empty()) {
        const network::EmberlineSocialSnapshot snapshot =
            social_client ? social_client->snapshot() : network::EmberlineSocialSnapshot{};
        const std::optional<network::EmberlineSocialLobby>& lobby = snapshot.active_lobby;
        // All three ids must match: if the lobby went from start "s1" to "s2" during the fetch,
        // the join fails even with the same server id.
        if (!lobby || lobby->id != outcome->lobby_id || lobby->start_id != outcome->start_id ||
            lobby->server_id != outcome->server_id) {
            friends_lobby_menu.complete(outcome->operation_id, false,
                                        "The lobby changed before the server could be joined.",
                                        now);
            return;
        }
    }
    const std::optional<network::DiscoveredServer> server =
        network::find_discovered_server(outcome->servers, outcome->server_id);
    if (server) {
        // The screen no longer waits for this join (left, timed out or the
        // lobby was left meanwhile): nothing connects.
        if (!friends_lobby_menu.complete(outcome->operation_id, true, "", now)) return;
        social_lobby.followed_lobby_match = {outcome->lobby_id, outcome->start_id,
                                             outcome->server_id};
        // The clock's epoch as retry time means no wait remains from an earlier failure.
        social_lobby.lobby_join_retry_at = {};
        ServerConnectRequest request;
        request.identifier = server->endpoint.identifier();
        request.host = server->endpoint.host;
        request.port = server->endpoint.port;
        request.map = server->map;
        request.mode = server->mode;
        request.ui_skin = server->texture_skin;
        request.classic = server->classic;
        request.server_id = server->identifier;
        request.identity_required = server->identity_ticket;
        services_.live.begin_match_loading(request);
        services_.live.show_custom_game_rules(custom_match_rules());
        return;
    }
    // An empty error means the list arrived without this server in it.
    const std::string message = outcome->error.empty()
                                    ? std::string("That lobby's server is no longer published.")
                                    : "Could not resolve the lobby server: " + outcome->error;
    if (friends_lobby_menu.complete(outcome->operation_id, false, message, now) &&
        on_create_match_screen())
        say(message);
    // Another server's followed match is kept; only the one that failed here is forgotten.
    if (social_lobby.followed_lobby_match.server_id == outcome->server_id)
        social_lobby.followed_lobby_match = {};
    // A failure handled at 10.0 s sets the retry time to 11.0 s, even if the screen no longer
    // waited for the answer.
    social_lobby.lobby_join_retry_at = now + std::chrono::seconds(1);
}

}  // namespace quarrion::frontend
