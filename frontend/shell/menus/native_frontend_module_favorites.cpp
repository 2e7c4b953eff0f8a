// The server of the running match as a favourite: whether it can be kept,
// under which identifier and label, and the settings menu's add and remove.
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/connection/live_protocol168_connection.h"

namespace quarrion::frontend {

std::optional<NativeFrontendModule::Impl::LiveFavourite>
NativeFrontendModule::Impl::live_favourite() const {
    // Only a server joined by its address: neither a Steam host, nor the
    // tunnel to one, nor a map-editor session. This build runs no local
    // server process of its own.
    if (!live_match_running() || !connection || !live_match.active_request) return std::nullopt;
    const ServerConnectRequest& request = *live_match.active_request;
    if (request.steam_host_id != 0 || request_uses_steam_tunnel(request) ||
        live_match.live_initial_info.ugc_mode != 0)
        return std::nullopt;
    if (!FavoriteServerStore::valid_identifier(request.identifier)) return std::nullopt;
    const std::string& name = live_match.live_initial_info.server_name;
    return LiveFavourite{request.identifier, name.empty() ? request.identifier : name};
}

bool NativeFrontendModule::Impl::is_favorite_server(std::string_view identifier) const {
    return favorite_server_ids.contains(identifier);
}

std::string NativeFrontendModule::Impl::live_server_name() const {
    return live_match_running() ? live_match.live_initial_info.server_name : std::string();
}

void NativeFrontendModule::Impl::set_live_favourite(bool favorite) {
    const std::optional<LiveFavourite> live = live_favourite();
    if (!live) return;
    change_favourite_server(live->identifier, favorite);
}

}  // namespace quarrion::frontend
