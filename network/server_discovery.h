#pragma once
// Finding game servers: the public server list and the local network.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "network/lan_discovery.h"
#include "network/server_endpoint.h"

namespace quarrion::network {

struct PublicDiscoveryConfig {
    std::string address;  // the server list's HTTPS address
    std::int64_t timeout_ms = 5000;
    std::uint64_t response_limit_bytes = 1'048'576;
    std::uint64_t server_limit = 512;
};

inline constexpr std::string_view discovery_unavailable =
    "server discovery is not available in this build";

// Blocks until its answer; it runs on a task's own thread. A failure is the
// result's error, never a throw. The local network's discovery is
// lan_discovery.h's.
DiscoveryResult discover_public_servers(const PublicDiscoveryConfig& config, std::stop_token stop);

}  // namespace quarrion::network
