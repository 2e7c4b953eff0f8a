// The server of the running match as a favourite: whether it can be kept,
// under which identifier and label, and the settings menu's add and remove.
#include "frontend/match/live_match_state.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/shell/browser/browser_room_impl.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/steam/steam_room.h"

namespace quarrion::frontend {

std::optional<BrowserRoomImpl::LiveFavourite> BrowserRoomImpl::live_favourite() const {
    // Only a server joined by its address: neither a Steam host, nor the
    // tunnel to one, nor a map-editor session. This build runs no local
    // server process of its own.
    if (!services_.live.live_match_running() || !services_.live.has_connection() ||
        !services_.live_match.active_request)
        return std::nullopt;
    const ServerConnectRequest& request = *services_.live_match.active_request;
    if (request.steam_host_id != 0 || services_.steam.request_uses_steam_tunnel(request) ||
        services_.live_match.live_initial_info.ugc_mode != 0)
        return std::nullopt;
    if (!FavoriteServerStore::valid_identifier(request.identifier)) return std::nullopt;
    const std::string& name = services_.live_match.live_initial_info.server_name;
    return LiveFavourite{request.identifier, name.empty() ? request.identifier : name};
}

bool BrowserRoomImpl::is_favorite_server(std::string_view identifier) const {
    return favorite_server_ids.contains(identifier);
}

std::string BrowserRoomImpl::live_server_name() const {
    return services_.live.live_match_running() ? services_.live_match.live_initial_info.server_name
                                               : std::string();
}

void BrowserRoomImpl::set_live_favourite(bool favorite) {
    const std::optional<LiveFavourite> live = live_favourite();
    if (!live) return;
    change_favourite_server(live->identifier, favorite);
}

}  // namespace quarrion::frontend
