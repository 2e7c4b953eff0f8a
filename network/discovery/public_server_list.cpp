// The public server list: one HTTPS GET of the list's address and the strict
// reading of its JSON rows into found servers.
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "core/ascii_case.h"
#include "core/json_nesting.h"
#include "network/discovery/row_readers.h"
#include "network/discovery/server_discovery.h"
#include "network/online/https_request.h"

#ifndef QUARRION_SCORE_SERVICE_ORIGIN
#error "QUARRION_SCORE_SERVICE_ORIGIN must be set by the build"
#endif

namespace quarrion::network {

namespace {

namespace list_msg = public_list_messages;
using discovery_rows::boolean_value;
using discovery_rows::bounded_integer;
using discovery_rows::bounded_string;

constexpr std::uint16_t default_port = 27015;
// A row without a usable "ping" gets this high value, since 0 would read as the fastest server of
// all. It has to fit the 16 bits of ping_ms.
constexpr std::uint16_t unknown_ping = 65'000;
constexpr std::uint16_t default_max_players = 32;
constexpr long max_redirects = 2;
// A token's position is the number in a "mode=" tag, so the order is part of the format: "mode=3"
// means "mh" and "mode=11" means "cctf". A token added at the end also raises the highest number
// mode_tag accepts.
constexpr std::array<std::string_view, 13> mode_tokens = {
    "nor", "dem", "zom", "mh", "oc", "dia", "tdm", "vip", "ctf", "tc", "tut", "cctf", "ugc"};

std::string lowercase(std::string text) {
    return core::ascii_lowered(std::move(text));
}

// The pointer leads into the row and is good only while the row lives. Missing tags and tags that
// are not an array both give null, which the callers treat as having no tags.
const nlohmann::json* row_tags(const nlohmann::json& row) {
    const auto it = row.find("tags");
    return it != row.end() && it->is_array() ? &*it : nullptr;
}

// Only the row's element is lowered before the comparison, so the tag passed in must already be
// lower case or it can never match. Elements that are not strings are passed over.
bool tag_present(const nlohmann::json& row, std::string_view tag) {
    const nlohmann::json* tags = row_tags(row);
    if (!tags) return false;
    for (const nlohmann::json& element : *tags) {
        if (element.is_string() && lowercase(element.get<std::string>()) == tag) return true;
    }
    return false;
}

// "mode=" and one to four digits worth at most 12: the mode's number.
std::optional<std::size_t> mode_tag(std::string_view tag) {
    constexpr std::string_view prefix = "mode=";
    // The length limits refuse a bare "mode=" and hold the number to 9999 at most, so the sum
    // below cannot overflow. "mode=0012" gives 12, while "mode=00012" is refused for its fifth
    // digit.
    if (tag.size() < prefix.size() + 1 || tag.size() > prefix.size() + 4) return std::nullopt;
    if (tag.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::size_t number = 0;
    for (const char c : tag.substr(prefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    // Every number returned is a valid index into mode_tokens; apply_mode_tags relies on this and
    // indexes without a check.
    if (number >= mode_tokens.size()) return std::nullopt;
    return number;
}

// Two or more mode tags name the mode by the first one that is not 1.
void apply_mode_tags(const nlohmann::json& row, std::string& mode) {
    const nlohmann::json* tags = row_tags(row);
    if (!tags) return;
    std::size_t count = 0;
    std::optional<std::size_t> chosen;
    for (const nlohmann::json& element : *tags) {
        if (!element.is_string()) continue;
        const std::optional<std::size_t> number = mode_tag(lowercase(element.get<std::string>()));
        if (!number) continue;
        ++count;
        // A 1 is counted but never chosen. With "mode=1" and "mode=3" the count is 2 and the
        // choice is 3, so the mode becomes "mh".
        if (!chosen && *number != 1) chosen = number;
    }
    // A single mode tag, or several that are all 1, leaves the mode that was read from the row's
    // own fields.
    if (count >= 2 && chosen) mode = std::string(mode_tokens[*chosen]);
}

// The leading decimal number of a string, after white space; 0 when there is
// none or it passes 64 bits.
std::uint64_t steam_host_id(const nlohmann::json& row) {
    const auto it = row.find("steam_host_id");
    if (it == row.end() || !it->is_string()) return 0;
    std::string_view text = it->get_ref<const std::string&>();
    while (!text.empty() &&
           std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    std::uint64_t value = 0;
    for (const char c : text) {
        // The first character that is no digit ends the number: "76x9" gives 76, and "-5" gives 0.
        if (c < '0' || c > '9') break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently. With
        // value 1844674407370955161 a digit 5 still fits and reaches the 64-bit maximum, while a
        // digit 6 returns 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Where the row's server is, or none: "ip" and "port", else "identifier".
// An "ip" must be a host the endpoint parser would take, as it goes on to the
// resolver and into every key of the server.
std::optional<ServerEndpoint> row_endpoint(const nlohmann::json& row) {
    ServerEndpoint endpoint;
    const auto ip = row.find("ip");
    // An "ip" that is missing, empty or no string leads to the "identifier". One that is present
    // but faulty drops the row at once, even if its identifier would parse.
    if (ip != row.end() && ip->is_string() && !ip->get_ref<const std::string&>().empty()) {
        const std::string& host = ip->get_ref<const std::string&>();
        if (!server_host_fault(host).empty()) return std::nullopt;
        endpoint.host = host;
        // The fallback 0 marks a port that is missing or out of range, such as 70000, and the last
        // test of this function then refuses the row.
        endpoint.port = bounded_integer(row, "port", 0);
    } else {
        const auto identifier = row.find("identifier");
        if (identifier == row.end() || !identifier->is_string()) return std::nullopt;
        std::string error;
        // The parser's sentence in `error` is dropped, as a row without a usable address is
        // skipped rather than reported.
        if (!parse_server_endpoint(identifier->get_ref<const std::string&>(), endpoint, error,
                                   default_port))
            return std::nullopt;
    }
    if (endpoint.host.empty() || endpoint.port == 0) return std::nullopt;
    return endpoint;
}

DiscoveredServer read_row(const nlohmann::json& row, ServerEndpoint endpoint) {
    DiscoveredServer server;
    // Built before the endpoint is moved into the server, since the move may empty the host. It
    // then stands in for a missing identifier or name.
    const std::string key = endpoint.identifier();
    server.endpoint = std::move(endpoint);
    server.identifier = bounded_string(row, "identifier", key);
    server.query_port = bounded_integer(row, "queryPort", server.endpoint.port);
    server.ping_ms = bounded_integer(row, "ping", unknown_ping);
    server.name = bounded_string(row, "name", key);
    server.map = bounded_string(row, "map", "Unknown");
    // The inner read supplies the fallback of the outer one: "mode_tla" first, then "game_mode",
    // then "tdm". An empty string counts as a value and stops the search.
    server.mode =
        lowercase(bounded_string(row, "mode_tla", bounded_string(row, "game_mode", "tdm")));
    // Has to run before `classic` is worked out: tags that turn the mode into "cctf" also make the
    // server classic.
    apply_mode_tags(row, server.mode);
    server.region = lowercase(bounded_string(row, "region", "europe"));
    server.texture_skin = bounded_string(row, "texture_skin", "");
    server.players = bounded_integer(row, "players", bounded_integer(row, "count", 0));
    server.max_players =
        bounded_integer(row, "max_players", bounded_integer(row, "max", default_max_players));
    server.classic =
        boolean_value(row, "classic") || server.mode == "cctf" || tag_present(row, "classic");
    server.official = boolean_value(row, "official");
    server.password_required = tag_present(row, "password") || boolean_value(row, "password") ||
                               bounded_integer(row, "visibility", 0) == 1;
    server.identity_ticket = tag_present(row, "identity=ticket-v1");
    server.steam_host_id = steam_host_id(row);
    // Falls back to the player count, so it must come after `players` is set.
    server.human_players = bounded_integer(row, "human_players", server.players);
    return server;
}

// Transfer failures take the general text with the request's own error added. The caller asks only
// after a failure, so `none` is listed just to complete the switch.
std::string failure_message(const HttpsResponse& response) {
    switch (response.failure) {
        case HttpsFailure::library:
            return std::string(list_msg::library_failed);
        case HttpsFailure::handle:
            return std::string(list_msg::no_request);
        case HttpsFailure::cancelled:
            return std::string(list_msg::cancelled);
        case HttpsFailure::too_large:
            return std::string(list_msg::too_large);
        case HttpsFailure::transfer:
        case HttpsFailure::none:
            break;
    }
    return std::string(list_msg::request_failed) + response.error;
}

}  // namespace

std::string default_public_server_list_url() {
    return std::string(QUARRION_SCORE_SERVICE_ORIGIN) + "/serverlist/";
}

DiscoveryResult parse_public_server_list(std::string_view body, std::uint64_t max_servers) {
    if (body.empty() || max_servers == 0) return {{}, std::string(list_msg::empty)};
    // Runs before the parser, so a body with a nesting fault is never parsed.
    if (const auto fault = core::json_nesting_fault(body))
        return {{}, std::string(list_msg::invalid_json) + *fault};
    nlohmann::json document;
    try {
        // The last two arguments make the parser throw on bad syntax and refuse comments. The
        // throw is caught right here and becomes the result's error.
        document = nlohmann::json::parse(body.begin(), body.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception& error) {
        return {{}, std::string(list_msg::invalid_json) + error.what()};
    }
    const nlohmann::json* rows = &document;
    // The rows may come bare or wrapped as {"value": [...]}. An object without "value" stays
    // selected and fails the array test below.
    if (document.is_object()) {
        const auto value = document.find("value");
        if (value != document.end()) rows = &*value;
    }
    if (!rows->is_array()) return {{}, std::string(list_msg::not_an_array)};

    DiscoveryResult result;
    std::set<std::string, std::less<>> kept;
    for (const nlohmann::json& row : *rows) {
        // The limit counts kept servers, not rows read. With a limit of 2, a bad row, A, A again,
        // B and C give A and B.
        if (result.servers.size() >= max_servers) break;
        if (!row.is_object()) continue;
        std::optional<ServerEndpoint> endpoint = row_endpoint(row);
        if (!endpoint) continue;
        // The first row for an endpoint wins. The key is the endpoint's, not the row's own
        // "identifier", so two rows with different identifiers but one address count as repeats.
        if (!kept.insert(endpoint->identifier()).second) continue;
        result.servers.push_back(read_row(row, std::move(*endpoint)));
    }
    return result;
}

DiscoveryResult discover_public_servers(const PublicDiscoveryConfig& config, std::stop_token stop) {
    if (config.url.empty() || config.timeout.count() <= 0 || config.max_response_bytes == 0 ||
        config.max_servers == 0)
        return {{}, std::string(list_msg::invalid_config)};
    HttpsRequest request;
    request.url = config.url;
    request.connect_timeout = config.timeout;
    request.timeout = config.timeout;
    request.max_response_bytes = config.max_response_bytes;
    request.max_redirects = max_redirects;
    request.ca_file = config.ca_file;
    request.admit_loopback_http = true;  // a stand-in of the service on this computer
    const HttpsResponse response = perform_https_request(request, std::move(stop));
    // Tested before the status, which says something only once an answer has arrived.
    if (response.failure != HttpsFailure::none) return {{}, failure_message(response)};
    if (response.status != 200)
        return {{}, std::string(list_msg::http_status) + std::to_string(response.status)};
    return parse_public_server_list(response.body, config.max_servers);
}

}  // namespace quarrion::network
