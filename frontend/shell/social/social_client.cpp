// The frontend's one social client: fixed bounds and a transport bound to
// the identity service, made fresh for every account.
#include <limits>
#include <memory>
#include <utility>

#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room_impl.h"
#include "frontend/shell/social/social_settings.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {

namespace {

network::EmberlineSocialClientConfig social_client_bounds() {
    network::EmberlineSocialClientConfig bounds;
    bounds.max_read_queue = 64;
    bounds.max_write_queue = 32;
    bounds.max_results = 128;
    bounds.idle_sync_interval = std::chrono::milliseconds(3000);
    bounds.lobby_sync_interval = std::chrono::milliseconds(1000);
    bounds.max_sync_backoff = std::chrono::milliseconds(10000);
    bounds.foreground_sync_interval = std::chrono::milliseconds(1500);
    bounds.sync_stall_limit = std::chrono::milliseconds(8000);
    bounds.max_retries = 2;
    bounds.retry_step = std::chrono::milliseconds(400);
    return bounds;
}

}  // namespace

std::unique_ptr<SocialRoom> SocialRoom::make(SocialServices services,
                                             std::function<SocialTransport()> transport_factory) {
    return std::make_unique<SocialRoomImpl>(std::move(services), std::move(transport_factory));
}

SocialRoomImpl::SocialRoomImpl(SocialServices services,
                               std::function<SocialTransport()> transport_factory)
    : services_(std::move(services)), social_transport_factory(std::move(transport_factory)) {}

SocialRoomImpl::~SocialRoomImpl() = default;

SocialRoomView SocialRoomImpl::view() const {
    return {friends_lobby_menu,   social_client.get(),     social_lobby,
            social_lobby_join,    lobby_request_in_flight, leave_after_lobby_request,
            lobby_match_starting, friends_notice};
}

SocialRoomImpl::SocialTransport SocialRoomImpl::make_social_transport() const {
    if (social_transport_factory) return social_transport_factory();
    // The transport holds the identity service while the client lives;
    // without one every request answers that an online account is needed.
    return [service = services_.identity_service()](const network::EmberlineSocialRequest& request,
                                                    std::stop_token stop) {
        if (service) return service->social_request(request, std::move(stop));
        network::EmberlineSocialResult result;
        result.request = request;
        result.error = "authentication_required";
        result.message = "Social features require an online Emberline account.";
        return result;
    };
}

std::optional<UgcSocialLobbyView> SocialRoomImpl::social_client_ugc_lobby() const {
    if (!social_client) return std::nullopt;
    const network::EmberlineSocialSnapshot snapshot = social_client->snapshot();
    if (!snapshot.active_lobby) return std::nullopt;
    return ugc_social_lobby_view(*snapshot.active_lobby);
}

bool SocialRoomImpl::enqueue_ugc_social_request(const UgcSocialRequest& request) {
    // A client that may not reach the service (no online account) sends
    // nothing: the editor stays local, as without a client.
    if (!social_client || !social_client->status(services_.clock()).enabled) return false;
    network::EmberlineSocialRequest queued;
    queued.operation_id = request.id;
    switch (request.kind) {
        case UgcSocialRequestKind::list_lobbies:
            queued.kind = network::EmberlineSocialRequestKind::list_lobbies;
            break;
        case UgcSocialRequestKind::create_lobby:
            queued.kind = network::EmberlineSocialRequestKind::create_lobby;
            break;
        case UgcSocialRequestKind::lobby_action:
            queued.kind = network::EmberlineSocialRequestKind::lobby_action;
            break;
        default:
            return false;
    }
    queued.write = request.write_lane;
    queued.dedupe_key = request.coalesce_key;
    queued.lobby_id = request.lobby_id;
    queued.action = request.action;
    if (!request.body_json.empty()) {
        queued.payload = nlohmann::json::parse(request.body_json, nullptr, false);
        if (!queued.payload.is_object()) return false;
    }
    if (!social_client->enqueue(std::move(queued))) return false;
    // The editor lobby's creation is the pending lobby request: its answer
    // opens the lobby, as a lobby made from the friends screen does.
    if (request.kind == UgcSocialRequestKind::create_lobby) {
        social_lobby.pending_lobby_operation = request.id;
        social_lobby.pending_lobby_target.clear();
    }
    return true;
}

void SocialRoomImpl::initialize_social_client() {
    services_.projects.attach_ugc_social_service(
        [this] { return social_client_ugc_lobby(); },
        [this](const UgcSocialRequest& request) { return enqueue_ugc_social_request(request); });
    // The previous account's lobby requests, views and chat are forgotten.
    leave_after_lobby_request = false;
    lobby_request_in_flight = false;
    social_lobby.forget_account();
    // The new client counts its snapshots from the start: the screen takes
    // its first one whatever its revision.
    social_revision_shown = std::numeric_limits<std::uint64_t>::max();
    // The new client is installed first; the previous one is destroyed only
    // then, its destructor stopping its lanes.
    std::unique_ptr<network::EmberlineSocialClient> previous =
        std::exchange(social_client, std::make_unique<network::EmberlineSocialClient>(
                                         make_social_transport(), social_client_bounds()));
    previous.reset();
    social_client_running = true;
}

void SocialRoomImpl::ensure_social_client() {
    if (!social_client || social_client->status(services_.clock()).stopped)
        initialize_social_client();
}

std::optional<network::EmberlineSocialSnapshot> SocialRoomImpl::social_snapshot() const {
    return social_client ? std::optional(social_client->snapshot()) : std::nullopt;
}

bool SocialRoomImpl::social_connected(std::chrono::steady_clock::time_point now) const {
    return social_client && social_client->status(now).connected;
}

void SocialRoomImpl::sign_in_social(std::string account_id, bool online) {
    friends_lobby_menu.set_identity(std::move(account_id));
    // Only an online account syncs with the social service.
    if (social_client) social_client->set_available(online);
    if (!online)
        friends_lobby_menu.set_service_status(false, "Social features require an online account.");
    else
        friends_lobby_menu.set_service_status(true, "");
    friends_lobby_menu.set_account_required(!online);
}

void SocialRoomImpl::sign_out_social() {
    // No offline announcement: the client is made again by the next sign-in.
    if (social_client) social_client->shutdown(std::chrono::milliseconds(0));
    social_client_running = false;
    friends_lobby_menu.set_identity("");
    friends_lobby_menu.set_service_status(false, "Sign in to use friends and lobbies.");
    friends_lobby_menu.set_account_required(true);
}

void SocialRoomImpl::show_match_presence(std::string_view server_id) {
    if (!social_client) return;
    // Friends see the server a player is in, and join it from their list.
    if (server_id.empty())
        social_client->set_presence("online", nullptr);
    else
        social_client->set_presence("in_game", {{"server_id", std::string(server_id)}});
}

void SocialRoomImpl::shut_down_social() {
    // A lobby waiting for this host's match learns that it will not come;
    // the shutdown's grace lets the word go out.
    queue_social_start_failed("The host closed the game.");
    if (social_client) social_client->shutdown(std::chrono::milliseconds(250));
    social_client_running = false;
    social_lobby_join.thread.request_stop();
}

}  // namespace quarrion::frontend
