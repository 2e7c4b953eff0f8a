#pragma once
// Finding game servers: the public server list and the local network.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "network/server_endpoint.h"

namespace quarrion::network {

struct PublicDiscoveryConfig {
    std::string address;  // the server list's HTTPS address
    std::int64_t timeout_ms = 5000;
    std::uint64_t response_limit_bytes = 1'048'576;
    std::uint64_t server_limit = 512;
};

struct LanDiscoveryConfig {
    std::vector<std::uint16_t> ports;  // at most 64
    std::int64_t answer_window_ms = 750;
    std::uint64_t answer_limit = 256;
    bool broadcast = true;
};

inline constexpr std::string_view discovery_unavailable =
    "server discovery is not available in this build";

// Both block until their answer; they run on a task's own thread. A failure
// is the result's error, never a throw.
DiscoveryResult discover_public_servers(const PublicDiscoveryConfig& config, std::stop_token stop);
DiscoveryResult discover_lan_servers(const LanDiscoveryConfig& config);

}  // namespace quarrion::network
