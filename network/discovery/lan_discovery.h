#pragma once
// Game servers on this machine and the local network: one "HELLOLAN"
// datagram to each target and the JSON answers collected until a time-out.
// Plain POSIX UDP; every run owns its socket and blocks for at most its
// time-out, so the callers run it on a task or a worker thread.
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "network/discovery/server_endpoint.h"

namespace quarrion::network {

struct LanDiscoveryConfig {
    std::vector<std::uint16_t> ports{27015, 32887};  // the first 64 are queried; 0 is skipped
    std::chrono::milliseconds timeout{650};          // how long answers are collected
    std::uint64_t max_servers = 128;
    bool broadcast = true;  // also ask 255.255.255.255
};

// Asks 127.0.0.1 (and, with broadcast, the broadcast address) on each port.
DiscoveryResult discover_lan_servers(const LanDiscoveryConfig& config);

// Asks this one server and returns at its first valid answer, or with no
// server when the time-out passes first.
DiscoveryResult probe_lan_server(const ServerEndpoint& endpoint, std::chrono::milliseconds timeout);

// The servers of a list that gave no ping (65000) are asked once each with
// the same query, all at once, on their query port (the game port when it
// is 0); an answer within the time-out sets the server's ping to the
// measured time. Only numeric IPv4 hosts are asked (no name is looked up),
// at most 256 of them; a server that does not answer keeps 65000.
void measure_unknown_pings(std::span<DiscoveredServer> servers, std::chrono::milliseconds timeout);

// One server record from one answer datagram of `sender`, or an error.
DiscoveryResult parse_lan_server_response(std::string_view datagram, const ServerEndpoint& sender,
                                          std::uint16_t ping_ms);

// The engine of both runs: the query to each target, then the answers, one
// per sender, until the time-out or `max_servers` servers. A server that
// answers from 127.0.0.1 and from another address is listed once, as
// 127.0.0.1.
DiscoveryResult query_lan(std::span<const ServerEndpoint> targets,
                          std::chrono::milliseconds timeout, std::uint64_t max_servers,
                          bool broadcast);

namespace lan_discovery_messages {
inline constexpr std::string_view invalid_request = "invalid LAN discovery request";
inline constexpr std::string_view no_socket = "cannot create LAN discovery socket";
inline constexpr std::string_view invalid_json = "invalid LAN response JSON: ";
inline constexpr std::string_view not_an_object = "LAN response must be a JSON object";
}  // namespace lan_discovery_messages

}  // namespace quarrion::network
