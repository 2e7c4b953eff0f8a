/*
 * Turns address text from outside into a host and port, and finds or filters discovered servers by
 * identifier. The parser trims the text, expands the word "local", drops the scheme, splits at the
 * colon and hands the host to the same check that list rows go through directly. Its output is
 * written only after every test has passed. The lookups accept either a server's own identifier or
 * the one built from its endpoint. No state is kept between calls.
 */
#include "network/discovery/server_endpoint.h"

#include <algorithm>

#include "core/ascii_case.h"

namespace quarrion::network {

namespace {

constexpr std::size_t max_address_bytes = 255;

bool is_trimmed_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_trimmed_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_trimmed_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool has_scheme(std::string_view text) {
    constexpr std::string_view scheme = "zhq://";
    // Guarantees the six characters that the loop below reads by index.
    if (text.size() <= 5) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (core::ascii_lower(text[i]) != scheme[i]) return false;
    }
    return true;
}

bool is_host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool parse_port(std::string_view text, std::uint16_t& port) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the value small, so a long run of digits cannot overflow.
        // "65536" fails at its last digit, while "00080" passes as 80.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool fail(std::string& error, std::string_view message) {
    error = message;
    return false;
}

bool matches(const DiscoveredServer& server, std::string_view identifier) {
    return server.identifier == identifier || server.endpoint.identifier() == identifier;
}

}  // namespace

std::string ServerEndpoint::identifier() const {
    return "zhq://" + host + ":" + std::to_string(port);
}

std::string_view server_host_fault(std::string_view host) {
    namespace m = endpoint_messages;
    if (host.size() > max_address_bytes) return m::malformed;
    // The empty test must stay first, as front() and back() are undefined on an empty view.
    if (host.empty() || host.front() == '.' || host.back() == '.') return m::empty_host;
    if (!std::all_of(host.begin(), host.end(), is_host_character)) return m::bad_host_character;
    return {};
}

bool parse_server_endpoint(std::string_view input, ServerEndpoint& out, std::string& error,
                           std::uint16_t default_port) {
    namespace m = endpoint_messages;
    error.clear();
    std::string text(trimmed(input));
    if (text == "local") text = "127.0.0.1:" + std::to_string(default_port);
    if (has_scheme(text)) text.erase(0, 6);
    if (text.empty() || text.size() > max_address_bytes) return fail(error, m::malformed);
    if (text.find_first_of("/\\?#@ \t\r\n") != std::string::npos) return fail(error, m::malformed);
    if (text.front() == '[' || text.find(']') != std::string::npos)
        return fail(error, m::bracketed);

    // A view into `text`, which must not change from here until the host is copied out.
    std::string_view host = text;
    std::uint16_t port = default_port;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        // A first colon that differs from the last means at least two, as in "fe80::1", which no
        // host with a port contains.
        if (text.find(':') != colon) return fail(error, m::ipv6);
        host = std::string_view(text).substr(0, colon);
        if (!parse_port(std::string_view(text).substr(colon + 1), port))
            return fail(error, m::bad_port);
    }
    if (const std::string_view fault = server_host_fault(host); !fault.empty())
        return fail(error, fault);
    out.host = std::string(host);
    out.port = port;
    return true;
}

std::optional<DiscoveredServer> find_discovered_server(std::span<const DiscoveredServer> servers,
                                                       std::string_view identifier) {
    // Without this, an empty identifier would match a server whose own identifier is empty.
    if (identifier.empty()) return std::nullopt;
    for (const DiscoveredServer& server : servers)
        if (matches(server, identifier)) return server;
    return std::nullopt;
}

DiscoveryResult select_discovered_servers(DiscoveryResult result,
                                          std::span<const std::string> identifiers) {
    std::erase_if(result.servers, [&](const DiscoveredServer& server) {
        // An empty identifier list matches nothing, so it removes every server; the result's error
        // passes through unchanged.
        return std::none_of(identifiers.begin(), identifiers.end(),
                            [&](const std::string& id) { return matches(server, id); });
    });
    return result;
}

}  // namespace quarrion::network
