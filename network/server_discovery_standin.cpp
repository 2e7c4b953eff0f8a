// This build has no server-list client and no LAN probe: every discovery
// fails with one sentence, so the menus show a failed search, never an
// empty success.
#include "network/server_discovery.h"

namespace quarrion::network {

DiscoveryResult discover_public_servers(const PublicDiscoveryConfig&, std::stop_token) {
    return {{}, std::string(discovery_unavailable)};
}

DiscoveryResult discover_lan_servers(const LanDiscoveryConfig&) {
    return {{}, std::string(discovery_unavailable)};
}

}  // namespace quarrion::network
