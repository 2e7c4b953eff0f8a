#pragma once
// Finding game servers: the public server list over HTTPS and the local
// network (lan_discovery.h).
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "network/discovery/lan_discovery.h"
#include "network/discovery/server_endpoint.h"

namespace quarrion::network {

// The server list's address on the score and server-list service, whose
// origin is a build setting.
std::string default_public_server_list_url();

struct PublicDiscoveryConfig {
    std::string url = default_public_server_list_url();  // an https:// address
    std::chrono::milliseconds timeout{5000};             // to connect, and for the whole fetch
    std::uint64_t max_response_bytes = 1'048'576;        // of the decoded body
    std::uint64_t max_servers = 512;
    std::string ca_file;  // the CA file to trust; empty: the system's bundle
};

// Blocks until its answer, for at most the time-out; it runs on a task's own
// thread, and a stop asked through `stop` ends it at libcurl's next progress
// report. A failure is the result's error, never a throw.
DiscoveryResult discover_public_servers(const PublicDiscoveryConfig& config, std::stop_token stop);

// The servers of one list body: rows that fail to name a server, and repeats
// of one endpoint, are skipped; a broken document is one error.
DiscoveryResult parse_public_server_list(std::string_view body, std::uint64_t max_servers);

namespace public_list_messages {
inline constexpr std::string_view invalid_config = "invalid public discovery configuration";
inline constexpr std::string_view library_failed = "curl global initialization failed";
inline constexpr std::string_view no_request = "cannot create public discovery request";
inline constexpr std::string_view cancelled = "public server list request cancelled";
inline constexpr std::string_view too_large = "public server list exceeded its size limit";
inline constexpr std::string_view request_failed = "public server list request failed: ";
inline constexpr std::string_view http_status = "public server list returned HTTP ";
inline constexpr std::string_view empty = "server list response is empty";
inline constexpr std::string_view invalid_json = "invalid server list JSON: ";
inline constexpr std::string_view not_an_array = "server list response must be a JSON array";
}  // namespace public_list_messages

}  // namespace quarrion::network
