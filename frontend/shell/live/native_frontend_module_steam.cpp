// The Steam tunnels of a match. Joining a friend's match is a polled task:
// the relays, the client tunnel and the host's hello come up over several
// ticks while the loading screen shows, and only then does the protocol
// connection start, toward the tunnel's loopback port. Hosting over Steam
// puts the host tunnel in front of the local server and advertises it.
#include <chrono>
#include <future>

#include "core/diagnostic.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"

namespace quarrion::frontend {

namespace {
constexpr const char* steam_not_running = "Steam is not running, so this match cannot be joined";
constexpr const char* friend_unreachable = "Could not reach that friend's match through Steam.";
constexpr const char* connect_failed = "Could not connect to the server. Go back to retry.";
// Passed to create_lobby as the member limit of the lobby that start_steam_host opens.
constexpr std::int32_t hosted_lobby_members = 24;
// Handed to create_lobby as its wait. stop_steam_host blocks on the result of that call, so a
// longer wait can also lengthen a stop.
constexpr auto lobby_answer_wait = std::chrono::seconds(5);

// A request may carry a Steam host id and a plain address at once. The join paths ask this to
// learn whether a failed Steam join has something to fall back on; an empty host or port 0 counts
// as no address.
bool has_direct_endpoint(const ServerConnectRequest& request) {
    return !request.host.empty() && request.port != 0;
}
}  // namespace

// Matches a request in either of two forms: the loopback address with the tunnel's own port, or
// the Steam id the tunnel was raised for. steam_tunnel_host is 0 until a join completes, so
// without the non-zero test a request with no Steam id would match it.
bool NativeFrontendModule::Impl::targets_running_steam_tunnel(
    const ServerConnectRequest& request) const {
    if (!steam_client_tunnel.running()) return false;
    if (request.host == "127.0.0.1" && request.port == steam_client_tunnel.local_port())
        return true;
    return request.steam_host_id != 0 && request.steam_host_id == steam_tunnel_host;
}

// Ends a join in progress as well as a finished one. The pending task goes first because it is
// what drives the tunnel. begin_steam_transport calls this before each attempt, so it must stay
// harmless when nothing runs.
void NativeFrontendModule::Impl::stop_steam_client_tunnel() {
    steam_transport.reset();
    steam_client_tunnel.stop();
    steam_tunnel_host = 0;
}

// True means that an attempt is under way: either a join task was stored for pump_steam_transport,
// or the direct connection started at once. With neither Steam nor an address it sets the status,
// fails the loading screen itself and returns false.
bool NativeFrontendModule::Impl::begin_steam_transport(const ServerConnectRequest& request,
                                                       std::uint32_t timeout_ms,
                                                       std::string player_name) {
    stop_steam_client_tunnel();
    std::string error;
    if (ensure_steam_runtime(std::chrono::seconds(20))) {
        // With an address to fall back on, Steam gets 8 seconds before the join gives up; when
        // Steam is the only way in, it gets 30.
        const std::chrono::seconds connect_timeout(has_direct_endpoint(request) ? 8 : 30);
        // The name is moved only on this branch, which returns, so the fallback further down still
        // has it to pass on.
        steam_transport.emplace(
            PendingSteamTransport{request, timeout_ms, std::move(player_name),
                                  SteamJoinTask(request.steam_host_id, connect_timeout,
                                                std::chrono::steady_clock::now())});
        return true;
    }
    error = steam_not_running;
    core::diagnostic("steam",
                     "joining " + std::to_string(request.steam_host_id) + " failed: " + error);
    if (has_direct_endpoint(request)) {
        core::diagnostic("steam", "joining " + std::to_string(request.steam_host_id) +
                                      " over the relay network failed (" + error +
                                      "), using the Tindervale relay instead");
        ServerConnectRequest direct = request;
        // With the id at 0 the copy is a plain address request. publish_match_presence, for one,
        // returns early for a request that still names a Steam host.
        direct.steam_host_id = 0;
        return start_match_transport(direct, timeout_ms, std::move(player_name));
    }
    status_message = error;
    fail_match_loading(status_message);
    return false;
}

// Advances the pending join by one step and returns while it is unfinished. On success the
// connection starts through the tunnel; on failure the direct address is tried if the request has
// one, else the loading fails.
void NativeFrontendModule::Impl::pump_steam_transport() {
    if (!steam_transport) return;
    const SteamJoinStep step =
        steam_transport->task.advance(steam, steam_client_tunnel, std::chrono::steady_clock::now());
    if (step != SteamJoinStep::joined && step != SteamJoinStep::failed) return;
    // The attempt is taken out of the member before its outcome is handled, so it is not polled
    // again and the calls below find no pending join.
    PendingSteamTransport pending = std::move(*steam_transport);
    steam_transport.reset();
    const std::uint64_t host = pending.request.steam_host_id;
    if (step == SteamJoinStep::failed) {
        const std::string error = pending.task.error();
        if (has_direct_endpoint(pending.request)) {
            core::diagnostic("steam", "joining " + std::to_string(host) +
                                          " over the relay network failed (" + error +
                                          "), using the Tindervale relay instead");
            pending.request.steam_host_id = 0;
            if (!start_match_transport(pending.request, pending.timeout_ms,
                                       std::move(pending.player_name)))
                fail_match_loading(connection ? connection->status().error : status_message);
            return;
        }
        status_message = error.empty() ? std::string(friend_unreachable) : error;
        fail_match_loading(status_message);
        return;
    }
    // Recorded only once the tunnel is joined, since targets_running_steam_tunnel takes it as the
    // host behind the running tunnel.
    steam_tunnel_host = host;
    // The host's identity comes out of the finished task, and it is stored before the connection
    // starts below.
    host_ticket_server_id = pending.task.host_identity();
    presence_connect_string = platform::steam_host_connect_string(host);
    steam.publish_presence("Playing a friend's match", presence_connect_string,
                           std::to_string(host));
    // Unlike the fallback above, this request keeps its Steam host id.
    if (!start_match_transport(pending.request, pending.timeout_ms,
                               std::move(pending.player_name))) {
        std::string message = connection ? connection->status().error : status_message;
        // The message was copied out first because status_message may itself be the source. An
        // empty one is replaced, so the player is never shown a blank reason.
        status_message = message.empty() ? std::string(connect_failed) : std::move(message);
        fail_match_loading(status_message);
    }
}

// Friends see where the player plays, when other players can reach it.
void NativeFrontendModule::Impl::publish_match_presence(const ServerConnectRequest& request) {
    // These matches are left alone rather than cleared: a Steam join or a Steam host has already
    // published its own connect string, which must survive this call.
    if (request.steam_host_id != 0 || steam_host_tunnel.running() || local_host.server ||
        steam_client_tunnel.running())
        return;
    if (const std::optional<std::string> connect =
            platform::endpoint_connect_string(request.host, request.port)) {
        // Remembered even while Steam is not ready; only the publishing itself needs the runtime.
        presence_connect_string = *connect;
        const std::string label = live_match.match_presence_label.empty()
                                      ? request.identifier
                                      : live_match.match_presence_label;
        if (steam.ready())
            steam.publish_presence("Playing " + label, *connect,
                                   request.host + ":" + std::to_string(request.port));
        return;
    }
    // An address with no connect string withdraws what was published before. An empty string means
    // there is nothing to withdraw.
    if (presence_connect_string.empty()) return;
    presence_connect_string.clear();
    if (steam.ready()) steam.clear_presence();
}

// Drains the joins Steam handed over and queues or drops each one; a dropped request does not stop
// those after it.
void NativeFrontendModule::Impl::take_steam_join_requests() {
    for (platform::SteamJoinRequest& request : steam.take_join_requests()) {
        // A lobby id needs no text parsed, so it is queued directly and passes by the checks and
        // the repeat filter below.
        if (request.lobby_id != 0) {
            queue_steam_join(request.lobby_id, true, {}, "a Steam lobby invite");
            continue;
        }
        const std::optional<platform::SteamJoinTarget> target =
            platform::parse_steam_join_target(request.connect);
        if (!target) {
            core::diagnostic("steam", "ignored an unrecognised join from Steam Join Game");
            continue;
        }
        // Text another user sent must not point this client at its own
        // machine, where any local program could stand in for the server.
        if (request.friend_id != 0 && platform::join_target_names_this_machine(*target)) {
            core::diagnostic("steam", "refused a join from Steam that names this machine");
            continue;
        }
        // Asked last, so that a join refused above is never entered in the repeat filter.
        if (!steam_join_dedup.accept(*target, std::chrono::steady_clock::now())) continue;
        if (target->kind == platform::SteamJoinTargetKind::endpoint) {
            core::diagnostic("steam", "join queued from Steam Join Game");
            // An endpoint join has no Steam id, hence the 0 and the false lobby flag. It replaces
            // a join that was still waiting.
            pending_steam_join = PendingSteamJoin{0, false, target->password, target->endpoint};
        } else {
            queue_steam_join(target->steam_id, target->kind == platform::SteamJoinTargetKind::lobby,
                             target->password, "Steam Join Game");
        }
    }
}

// Returns false with the reason in error, and in that case publishes no presence and starts no
// lobby.
bool NativeFrontendModule::Impl::start_steam_host(std::uint16_t local_server_port,
                                                  const std::string& server_identity,
                                                  std::string& error) {
    stop_steam_host();
    if (!ensure_steam_runtime(std::chrono::seconds(0))) {
        error = "Steam is not running, so the match cannot be hosted over Steam";
        return false;
    }
    platform::SteamP2PHostConfig host;
    host.local_server_port = local_server_port;
    host.server_identity = server_identity;
    if (!steam_host_tunnel.start(steam, std::move(host), error)) return false;
    // The same string goes into both members; stop_steam_host compares them to tell whether the
    // presence is still the host's.
    hosted_steam_connect = platform::steam_host_connect_string(steam.steam_id());
    presence_connect_string = hosted_steam_connect;
    const std::string status = "Hosting a match";
    steam.publish_presence(status, hosted_steam_connect, std::to_string(steam.steam_id()));
    // The lobby waits for Steam's answer: off the main thread.
    steam_lobby_creation =
        std::async(std::launch::async, [this, status, connect = hosted_steam_connect] {
            // The task uses this object, so it must finish before the object goes; stop_steam_host
            // collects it. Status and connect string are copies, so clearing the member does not
            // reach the worker.
            return steam.create_lobby(status, connect, hosted_lobby_members, lobby_answer_wait);
        });
    // Success means that the tunnel runs. The lobby may still be in the making, with
    // hosted_steam_lobby at 0.
    return true;
}

void NativeFrontendModule::Impl::stop_steam_host() {
    // Blocks until the lobby task ends, so that a lobby which came up late is still left. get()
    // empties the future, and a second stop skips this.
    if (steam_lobby_creation.valid()) hosted_steam_lobby = steam_lobby_creation.get();
    if (hosted_steam_lobby != 0) steam.leave_lobby(hosted_steam_lobby);
    hosted_steam_lobby = 0;
    // Presence published since by something else has another connect string and is kept. The
    // host's string must be cleared only after this comparison.
    if (!hosted_steam_connect.empty() && presence_connect_string == hosted_steam_connect) {
        steam.clear_presence();
        presence_connect_string.clear();
    }
    hosted_steam_connect.clear();
    steam_host_tunnel.stop();
}

// The runtime stops last, after the tunnels, the lobby and the presence that use it.
void NativeFrontendModule::Impl::stop_steam() {
    stop_steam_host();
    stop_steam_client_tunnel();
    // Only the end of the lookup matters here, not its result, hence wait() and not get().
    if (steam_lobby_lookup.valid()) steam_lobby_lookup.wait();
    steam.stop();
}

}  // namespace quarrion::frontend
