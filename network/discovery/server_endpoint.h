#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {

// A game server's address: a DNS name or dotted IPv4 host and its UDP port.
struct ServerEndpoint {
    std::string host;
    std::uint16_t port = 27015;

    // "zhq://" host ":" port: the key of found servers, favourites and
    // friends' servers.
    std::string identifier() const;
    friend bool operator==(const ServerEndpoint&, const ServerEndpoint&) = default;
};

// One server found by a discovery run.
struct DiscoveredServer {
    ServerEndpoint endpoint;
    std::uint16_t query_port = 0;  // 0: the endpoint's port
    std::uint16_t ping_ms = 0;
    std::string name;
    std::string map;
    std::string mode = "tdm";
    std::string region = "europe";
    std::string texture_skin;
    std::string identifier;  // the server's own identifier, when it gives one
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;
    bool classic = false;
    bool official = false;
    bool lan = false;
    bool identity_ticket = false;
    std::uint64_t steam_host_id = 0;
    std::uint16_t human_players = 0;
    bool password_required = false;
};

struct DiscoveryResult {
    std::vector<DiscoveredServer> servers;
    std::string error;  // empty on success; a result with an error has no servers
};

// Parses an address from outside (a typed text, the command line, a list
// entry). On failure `out` is untouched and `error` holds one sentence; the
// error is cleared first in every call.
bool parse_server_endpoint(std::string_view input, ServerEndpoint& out, std::string& error,
                           std::uint16_t default_port);

// Why `host` cannot name a server under the parser's rules for a host (at
// most 255 bytes; ASCII letters, digits, "-" and "."; not beginning or ending
// with "."), or empty text when it can. For hosts that come from outside
// without the parser: a server list's rows.
std::string_view server_host_fault(std::string_view host);

std::optional<DiscoveredServer> find_discovered_server(std::span<const DiscoveredServer> servers,
                                                       std::string_view identifier);
DiscoveryResult select_discovered_servers(DiscoveryResult result,
                                          std::span<const std::string> identifiers);

namespace endpoint_messages {
inline constexpr std::string_view malformed =
    "Enter a host or IPv4 address, optionally followed by :port";
inline constexpr std::string_view bracketed =
    "Protocol 168 currently accepts IPv4/DNS endpoints only";
inline constexpr std::string_view ipv6 =
    "IPv6 endpoints are not supported by the Protocol 168 transport";
inline constexpr std::string_view bad_port = "Port must be between 1 and 65535";
inline constexpr std::string_view empty_host = "Host cannot be empty";
inline constexpr std::string_view bad_host_character = "Host contains an unsupported character";
}  // namespace endpoint_messages

}  // namespace quarrion::network
