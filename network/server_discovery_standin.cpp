// This build finds no servers: neither the server-list download nor the
// local-network query is built in yet, so both answer with the one reason.
#include "network/server_discovery.h"

namespace quarrion::network {

DiscoveryResult discover_public_servers(const PublicDiscoveryConfig&, std::stop_token) {
    return {{}, std::string(discovery_unavailable)};
}

DiscoveryResult discover_lan_servers(const LanDiscoveryConfig&) {
    return {{}, std::string(discovery_unavailable)};
}

}  // namespace quarrion::network
