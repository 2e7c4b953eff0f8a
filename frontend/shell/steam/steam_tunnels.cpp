// The Steam runtime, the Steam tunnels of a match and the joins Steam hands
// over. The runtime is started at most once until a caller allows another
// try; without it hosting goes on over the relay and joins are ignored.
// Joining a friend's match is a polled task: the relays, the client tunnel
// and the host's hello come up over several ticks while the loading screen
// shows, and only then does the protocol connection start, toward the
// tunnel's loopback port. Hosting over Steam waits for the relays the same
// way, then puts the host tunnel in front of the local server, advertises it
// as rich presence and creates a lobby off the main thread.
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "assets/retail_game.h"
#include "core/diagnostic.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/steam/steam_room_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "platform/steam/native_steam_client.h"

namespace quarrion::frontend {

namespace {
constexpr const char* steam_not_running = "Steam is not running, so this match cannot be joined";
constexpr const char* friend_unreachable = "Could not reach that friend's match through Steam.";
constexpr const char* host_ended_match = "The host ended the match.";
constexpr std::int32_t hosted_lobby_members = 24;
constexpr auto lobby_answer_wait = std::chrono::seconds(5);
constexpr auto host_relay_wait = std::chrono::seconds(15);
constexpr auto host_silence_limit = std::chrono::seconds(120);

bool has_direct_endpoint(const ServerConnectRequest& request) {
    return !request.host.empty() && request.port != 0;
}
}  // namespace

bool SteamRoomImpl::ensure_steam_runtime(std::chrono::seconds timeout) {
    if (steam.ready()) return true;
    if (steam_runtime_start_attempted) return false;
    steam_runtime_start_attempted = true;
    // The start returns after initialisation whatever the budget: the relays
    // come up while the frontend ticks, and whoever needs them polls
    // relay_status().
    (void)timeout;
    platform::SteamNetworkingRuntimeConfig runtime_config;
    runtime_config.app_id = assets::retail_game::steam_app_id;
    runtime_config.library_directory = places.library_directory;
    runtime_config.relay_wait = std::chrono::seconds(0);
    std::string error;
    if (steam.start(std::move(runtime_config), error)) {
        steam_unavailable_reason.clear();
        // Steam may have attached the client as another app than it asked for.
        services_.projects.set_steam_app_id(steam.app_id());
        return true;
    }
    // The retries run for the whole session: only a new reason is news.
    if (error != steam_unavailable_reason)
        core::diagnostic("steam", "unavailable, using the Tindervale relay: " + error);
    steam_unavailable_reason = std::move(error);
    return false;
}

void SteamRoomImpl::queue_steam_join(std::optional<platform::SteamJoinTarget> target,
                                     std::string_view source) {
    if (!target) {
        core::diagnostic("steam", "ignored an unrecognised join from " + std::string(source));
        return;
    }
    // Join texts come from other users, from links that relaunch the client
    // and from the launch line such a link sets: none may point the client at
    // its own machine, where any local program could stand in for a server.
    // A server's name is looked up off this thread, and the join goes on
    // toward the address it was checked on.
    if (platform::join_target_needs_lookup(*target)) {
        steam_join_lookup.check(std::move(*target), std::string(source));
        return;
    }
    admit_steam_join(platform::check_join_target(*target), source);
}

void SteamRoomImpl::admit_steam_join(platform::SteamJoinCheck checked, std::string_view source) {
    std::optional<platform::SteamJoinTarget>& target = checked.target;
    if (!target) {
        core::diagnostic("steam",
                         "refused a join from " + std::string(source) + " that " + checked.refusal);
        if (source == lobby_source)
            services_.say_on_active_screen("That Steam lobby no longer leads to a match.");
        return;
    }
    if (target->kind == platform::SteamJoinTargetKind::host && hosted_steam_id != 0 &&
        target->steam_id == hosted_steam_id)
        return;
    if (!steam_join_dedup.accept(*target, services_.clock())) return;
    core::diagnostic("steam", "join queued from " + std::string(source));
    pending_steam_join = std::move(target);
}

bool SteamRoomImpl::request_uses_steam_tunnel(const ServerConnectRequest& request) const {
    return steam_client_tunnel.running() && request.host == "127.0.0.1" &&
           request.port == steam_client_tunnel.local_port();
}

bool SteamRoomImpl::targets_running_steam_tunnel(const ServerConnectRequest& request) const {
    if (request_uses_steam_tunnel(request)) return true;
    return steam_client_tunnel.running() && request.steam_host_id != 0 &&
           request.steam_host_id == steam_tunnel_host;
}

void SteamRoomImpl::stop_steam_client_tunnel() {
    steam_transport.reset();
    steam_client_tunnel.stop();
    // Friends no longer see the player in the match he has left.
    if (steam_tunnel_host != 0 &&
        presence_connect_string == platform::steam_host_connect_string(steam_tunnel_host)) {
        presence_connect_string.clear();
        if (steam.ready()) steam.clear_presence();
    }
    steam_tunnel_host = 0;
}

void SteamRoomImpl::leave_match_of_lost_tunnel() {
    if (steam_tunnel_host == 0 || !steam_client_tunnel.started() || steam_client_tunnel.running())
        return;
    const std::string message =
        steam_client_tunnel.closed_by_host()
            ? std::string(host_ended_match)
            : "Lost the connection to the host through Steam: " + steam_client_tunnel.last_error();
    core::diagnostic("steam", "left the friend's match: " + message);
    stop_steam_client_tunnel();
    services_.navigation.leave_match_instant();
    services_.say_on_active_screen(message);
}

RoomResult SteamRoomImpl::begin_steam_transport(const ServerConnectRequest& request,
                                                std::uint32_t timeout_ms, std::string player_name) {
    stop_steam_client_tunnel();
    std::string error;
    if (ensure_steam_runtime(std::chrono::seconds(20))) {
        const std::chrono::seconds connect_timeout(has_direct_endpoint(request) ? 8 : 30);
        steam_transport.emplace(PendingSteamTransport{
            request, timeout_ms, std::move(player_name),
            SteamJoinTask(request.steam_host_id, connect_timeout, services_.clock())});
        return {};
    }
    error = steam_not_running;
    core::diagnostic("steam",
                     "joining " + std::to_string(request.steam_host_id) + " failed: " + error);
    if (has_direct_endpoint(request)) {
        core::diagnostic("steam", "joining " + std::to_string(request.steam_host_id) +
                                      " over the relay network failed (" + error +
                                      "), using the Tindervale relay instead");
        ServerConnectRequest direct = request;
        direct.steam_host_id = 0;
        return services_.live.start_match_transport(direct, timeout_ms, std::move(player_name));
    }
    return {std::move(error)};
}

void SteamRoomImpl::pump_steam_transport() {
    if (!steam_transport) return;
    const SteamJoinStep step =
        steam_transport->task.advance(steam, steam_client_tunnel, services_.clock());
    if (step != SteamJoinStep::joined && step != SteamJoinStep::failed) return;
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
            RoomResult started = services_.live.start_match_transport(
                pending.request, pending.timeout_ms, std::move(pending.player_name));
            if (!started.error.empty()) services_.live.fail_match_entry(std::move(started.error));
            return;
        }
        services_.live.fail_match_entry(error.empty() ? std::string(friend_unreachable) : error);
        return;
    }
    steam_tunnel_host = host;
    host_ticket_server_id = pending.task.host_identity();
    presence_connect_string = platform::steam_host_connect_string(host);
    steam.publish_presence("Playing a friend's match", presence_connect_string,
                           std::to_string(host));
    RoomResult started = services_.live.start_match_transport(pending.request, pending.timeout_ms,
                                                              std::move(pending.player_name));
    if (!started.error.empty()) services_.live.fail_match_entry(std::move(started.error));
}

// Friends see where the player plays, when other players can reach it.
void SteamRoomImpl::publish_match_presence(const ServerConnectRequest& request) {
    if (request.steam_host_id != 0 || steam_host_tunnel.running() ||
        services_.hosting.holds_local_server() || steam_client_tunnel.running())
        return;
    if (const std::optional<std::string> connect =
            platform::endpoint_connect_string(request.host, request.port)) {
        presence_connect_string = *connect;
        const std::string label = services_.live.view().match_presence_label.empty()
                                      ? request.identifier
                                      : services_.live.view().match_presence_label;
        if (steam.ready())
            steam.publish_presence("Playing " + label, *connect,
                                   request.host + ":" + std::to_string(request.port));
        return;
    }
    if (presence_connect_string.empty()) return;
    presence_connect_string.clear();
    if (steam.ready()) steam.clear_presence();
}

void SteamRoomImpl::take_steam_join_requests() {
    std::vector<platform::SteamJoinRequest> requests;
    if (steam.ready()) requests = steam.take_join_requests();
    // The native client's own join requests join them, once per tick.
    for (platform::SteamJoinRequest& request : services_.identity.take_native_steam_join_events())
        requests.push_back(std::move(request));
    for (platform::SteamJoinRequest& request : requests) {
        if (request.lobby_id != 0) {
            queue_steam_join(
                platform::SteamJoinTarget{
                    platform::SteamJoinTargetKind::lobby, request.lobby_id, {}, {}},
                "a Steam lobby invite");
            continue;
        }
        queue_steam_join(platform::parse_steam_join_target(request.connect),
                         request.friend_id != 0 ? "Steam Join Game" : "a Steam relaunch");
    }
}

bool SteamRoomImpl::start_steam_host(std::uint16_t port, std::string server_identity) {
    stop_steam_host();
    if (port == 0 || !ensure_steam_runtime(std::chrono::seconds(20))) return false;
    steam_host_wait =
        PendingSteamHost{port, std::move(server_identity), services_.clock() + host_relay_wait};
    return true;
}

void SteamRoomImpl::pump_steam_host() {
    if (steam_lobby_creation.valid() &&
        steam_lobby_creation.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const std::uint64_t lobby = steam_lobby_creation.get();
        if (lobby != 0 && leave_steam_lobby_when_created)
            steam.leave_lobby(lobby);
        else if (lobby != 0)
            hosted_steam_lobby = lobby;
        leave_steam_lobby_when_created = false;
    }
    if (!steam_host_wait) return;
    if (!steam.ready()) {
        steam_host_wait.reset();
        core::diagnostic("steam",
                         "hosting over the relay network failed: the Steam runtime stopped");
        return;
    }
    // The relays are awaited at most 15 s; the host starts either way.
    if (!steam.relay_status().available && services_.clock() < steam_host_wait->relay_deadline)
        return;
    PendingSteamHost wait = std::move(*steam_host_wait);
    steam_host_wait.reset();
    platform::SteamP2PHostConfig host;
    host.local_server_port = wait.port;
    host.virtual_port = 0;
    host.max_clients = hosted_lobby_members;
    host.idle_timeout = host_silence_limit;
    host.server_identity = std::move(wait.server_identity);
    std::string error;
    if (!steam_host_tunnel.start(steam, std::move(host), error)) {
        core::diagnostic("steam", "hosting over the relay network failed: " + error);
        return;
    }
    const std::uint64_t id = steam.steam_id();
    const std::string text = "Hosting " + (services_.live.view().match_presence_label.empty()
                                               ? std::string("a Quarrion match")
                                               : services_.live.view().match_presence_label);
    hosted_steam_connect = platform::steam_host_connect_string(id);
    presence_connect_string = hosted_steam_connect;
    steam.publish_presence(text, hosted_steam_connect, std::to_string(id));
    if (!steam_lobby_creation.valid() && hosted_steam_lobby == 0) {
        leave_steam_lobby_when_created = false;
        // The lobby waits for Steam's answer: off the main thread. The
        // runtime's calls are safe from any thread.
        steam_lobby_creation = std::async(std::launch::async, [runtime = &steam, text,
                                                               connect = hosted_steam_connect] {
            return runtime->create_lobby(text, connect, hosted_lobby_members, lobby_answer_wait);
        });
    }
    hosted_steam_id = id;
    services_.say_on_active_screen("Friends can join with steam:" + std::to_string(id));
}

void SteamRoomImpl::stop_steam_host() {
    steam_host_wait.reset();
    if (steam_lobby_creation.valid()) leave_steam_lobby_when_created = true;
    if (hosted_steam_lobby != 0) steam.leave_lobby(hosted_steam_lobby);
    hosted_steam_lobby = 0;
    if (!hosted_steam_connect.empty() && presence_connect_string == hosted_steam_connect) {
        steam.clear_presence();
        presence_connect_string.clear();
    }
    hosted_steam_connect.clear();
    hosted_steam_id = 0;
    steam_host_tunnel.stop();
}

void SteamRoomImpl::stop_steam() {
    stop_steam_host();
    // The frontend goes: a lobby still being created is waited for and left.
    if (steam_lobby_creation.valid()) {
        if (const std::uint64_t lobby = steam_lobby_creation.get(); lobby != 0)
            steam.leave_lobby(lobby);
    }
    leave_steam_lobby_when_created = false;
    stop_steam_client_tunnel();
    if (steam_lobby_lookup.valid()) steam_lobby_lookup.wait();
    steam.stop();
}

void SteamRoomImpl::try_steam_runtime_at_start() {
    if (!ensure_steam_runtime(std::chrono::seconds(0))) steam_runtime_start_attempted = false;
}

std::unique_ptr<SteamRoom> SteamRoom::make(SteamServices services, SteamPlaces places) {
    return std::make_unique<SteamRoomImpl>(std::move(services), std::move(places));
}

SteamRoomImpl::SteamRoomImpl(SteamServices services, SteamPlaces places)
    : services_(std::move(services)), places(std::move(places)) {}
SteamRoomImpl::~SteamRoomImpl() = default;

SteamRoomView SteamRoomImpl::view() const {
    return {steam,
            steam_client_tunnel,
            steam_host_tunnel,
            steam_unavailable_reason,
            pending_steam_join,
            steam_transport ? std::optional(steam_transport->task.step()) : std::nullopt,
            steam_host_wait.has_value(),
            hosted_steam_id,
            hosted_steam_lobby,
            steam_lobby_creation.valid(),
            leave_steam_lobby_when_created,
            workshop_maps.service != nullptr,
            steam_overlay_gate.open()};
}

bool SteamRoomImpl::steam_ready() const {
    return steam.ready();
}

std::uint64_t SteamRoomImpl::steam_id() const {
    return steam.steam_id();
}

std::string SteamRoomImpl::steam_persona_name() const {
    return steam.persona_name();
}

std::vector<platform::SteamFriendMatch> SteamRoomImpl::steam_friend_matches() const {
    return steam.friend_matches();
}

std::vector<platform::SteamFriendMatch> SteamRoomImpl::steam_friends() const {
    return steam.friends();
}

std::string SteamRoomImpl::steam_launch_command_line() const {
    return steam.launch_command_line();
}

bool SteamRoomImpl::steam_overlay_open() const {
    return steam_overlay_gate.open();
}

std::uint16_t SteamRoomImpl::client_tunnel_port() const {
    return steam_client_tunnel.local_port();
}

void SteamRoomImpl::expect_tunnel_game_connection() {
    steam_client_tunnel.expect_new_game_connection();
}

bool SteamRoomImpl::invite_to_hosted_match() {
    return steam.ready() && (hosted_steam_lobby != 0 || !hosted_steam_connect.empty()) &&
           steam.open_invite_dialog(hosted_steam_connect, hosted_steam_lobby);
}

bool SteamRoomImpl::invite_steam_friends() {
    if (!steam.ready()) return false;
    if (invite_to_hosted_match()) return true;
    // A friend who accepts before the match runs is told on his screen that
    // it cannot be reached yet.
    return steam.open_invite_dialog(platform::steam_host_connect_string(steam.steam_id()), 0);
}

}  // namespace quarrion::frontend
