#pragma once
// Finding servers: the public server list over HTTPS and the LAN probe.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "network/server_endpoint.h"

namespace quarrion::network {

inline constexpr std::string_view discovery_unavailable =
    "server discovery is not available in this build";

struct PublicDiscoveryConfig {
    std::string address;  // the server list's HTTPS address
    std::uint32_t timeout_ms = 5'000;
    std::size_t response_limit = 1'048'576;
    std::size_t server_limit = 512;
};

struct LanDiscoveryConfig {
    std::vector<std::uint16_t> ports;  // at most 64
    std::uint32_t answer_window_ms = 650;
    std::size_t answer_limit = 128;
    bool broadcast = true;
};

DiscoveryResult discover_public_servers(const PublicDiscoveryConfig& config, std::stop_token stop);
DiscoveryResult discover_lan_servers(const LanDiscoveryConfig& config);

}  // namespace quarrion::network
