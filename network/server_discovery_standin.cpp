// This build has no public server list: the download is not built in yet,
// so it answers with the one reason.
#include "network/server_discovery.h"

namespace quarrion::network {

DiscoveryResult discover_public_servers(const PublicDiscoveryConfig&, std::stop_token) {
    return {{}, std::string(discovery_unavailable)};
}

}  // namespace quarrion::network
