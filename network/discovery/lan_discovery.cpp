/*
 * Finds game servers by sending a small UDP query and reading JSON answers until a deadline. The
 * public calls differ mainly in how they pick targets; query_lan does the sending, waiting and
 * collecting for all of them. Each datagram from a new sender goes through
 * parse_lan_server_response, and a valid record is then merged into the result. The time since the
 * run began serves as the ping, which measure_unknown_pings copies back into an existing list.
 */
#include "network/discovery/lan_discovery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/ascii_case.h"
#include "core/json_nesting.h"
#include "network/discovery/row_readers.h"

namespace quarrion::network {

namespace {

using Clock = std::chrono::steady_clock;
namespace msg = lan_discovery_messages;
using discovery_rows::bounded_integer;
using discovery_rows::bounded_string;

constexpr std::string_view query_datagram = "HELLOLAN";
constexpr std::size_t max_answer_bytes = 8'192;
constexpr std::size_t max_queried_ports = 64;
constexpr std::string_view loopback_host = "127.0.0.1";
constexpr std::string_view broadcast_host = "255.255.255.255";
constexpr std::uint16_t unmeasured_ping = 65'000;  // what the public list stores without one
constexpr std::size_t max_measured_servers = 256;

// Closes the run's socket on every way out.
class Socket {
public:
    // Close-on-exec keeps the descriptor out of programs the process starts. A failed call leaves
    // a negative descriptor, which query_lan tests.
    Socket() : descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (descriptor >= 0) ::close(descriptor);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int descriptor;
};

// Failures are not reported: a target that cannot be resolved or sent to simply gives no answer.
// Only the first address found is used.
void send_query(int descriptor, const ServerEndpoint& target) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    // The port is already a number, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(target.port);
    if (::getaddrinfo(target.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return;
    (void)::sendto(descriptor, query_datagram.data(), query_datagram.size(), MSG_NOSIGNAL,
                   found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
}

// Waits until the socket has a datagram or the deadline passes. A signal
// that breaks the wait does not end it: it waits again for the time left.
bool readable_before(int descriptor, Clock::time_point deadline) {
    while (true) {
        // Worked out again on every pass, so a wait broken by a signal does not extend the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        // A deadline already passed becomes a zero wait, which makes ppoll check once and return;
        // a negative time would be an invalid argument.
        const std::int64_t micros = std::max<std::int64_t>(left.count(), 0);
        // Splits microseconds into seconds and nanoseconds: 1,500,000 gives 1 s and 500,000,000
        // ns.
        const timespec wait{static_cast<std::time_t>(micros / 1'000'000),
                            static_cast<long>(micros % 1'000'000) * 1'000};
        pollfd watched{descriptor, POLLIN, 0};
        const int ready = ::ppoll(&watched, 1, &wait, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        // A time-out, another poll error or an event without readable data all return false, and
        // query_lan then stops collecting.
        return ready > 0 && (watched.revents & POLLIN) != 0;
    }
}

// A server on this machine answers the loop-back query and the broadcast:
// it is kept once, under 127.0.0.1.
void merge_server(std::vector<DiscoveredServer>& servers, DiscoveredServer found) {
    // Records count as the same server only if port, name, map and mode all match and at least one
    // of the two is the loop-back address. Two other machines with identical settings therefore
    // stay separate.
    for (DiscoveredServer& kept : servers) {
        if (kept.endpoint.port != found.endpoint.port || kept.name != found.name ||
            kept.map != found.map || kept.mode != found.mode)
            continue;
        const bool found_local = found.endpoint.host == loopback_host;
        if (!found_local && kept.endpoint.host != loopback_host) continue;
        // The loop-back record replaces the kept one whole, ping included; otherwise the new
        // record is dropped.
        if (found_local) kept = std::move(found);
        return;
    }
    servers.push_back(std::move(found));
}

}  // namespace

// Returns either exactly one server or a non-empty error. query_lan depends on this when it takes
// the front element after testing only the error.
DiscoveryResult parse_lan_server_response(std::string_view datagram, const ServerEndpoint& sender,
                                          std::uint16_t ping_ms) {
    // Nesting is checked on the raw text, before the parser sees the datagram.
    if (const auto fault = core::json_nesting_fault(datagram))
        return {{}, std::string(msg::invalid_json) + *fault};
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(datagram.begin(), datagram.end(), nullptr, true, false);
    } catch (const std::exception& error) {
        return {{}, std::string(msg::invalid_json) + error.what()};
    }
    if (!answer.is_object()) return {{}, std::string(msg::not_an_object)};
    DiscoveredServer server;
    server.endpoint = sender;
    // The answer came from this port, so later queries can be sent to it.
    server.query_port = sender.port;
    server.ping_ms = ping_ms;
    server.name = bounded_string(answer, "name", sender.identifier());
    server.map = bounded_string(answer, "map", "Unknown");
    // Lower-cased before the classic test below, so "CCTF" and "cctf" both count.
    server.mode = core::ascii_lowered(bounded_string(answer, "game_mode", "tdm"));
    server.players = bounded_integer(answer, "players_current", 0);
    server.max_players = bounded_integer(answer, "players_max", 32);
    server.classic = server.mode == "cctf";
    server.lan = true;
    server.region = "europe";
    return {{std::move(server)}, {}};
}

DiscoveryResult query_lan(std::span<const ServerEndpoint> targets,
                          std::chrono::milliseconds timeout, std::uint64_t max_servers,
                          bool broadcast) {
    if (timeout.count() <= 0 || targets.empty() || max_servers == 0)
        return {{}, std::string(msg::invalid_request)};
    const Socket socket;
    if (socket.descriptor < 0) return {{}, std::string(msg::no_socket)};
    if (broadcast) {
        // Sending to the broadcast address is refused by the system unless this option is set on
        // the socket.
        const int on = 1;
        (void)::setsockopt(socket.descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // Taken once before all the sends, so every ping counts from the start of the run and includes
    // the time spent sending to earlier targets.
    const Clock::time_point start = Clock::now();
    for (const ServerEndpoint& target : targets)
        send_query(socket.descriptor, target);
    const Clock::time_point deadline = start + timeout;

    DiscoveryResult result;
    std::set<std::string> senders;
    std::array<char, max_answer_bytes> buffer{};
    // The clock is tested on every pass, so a steady stream of ignored datagrams cannot hold the
    // loop past the deadline.
    while (Clock::now() < deadline && result.servers.size() < max_servers) {
        if (!readable_before(socket.descriptor, deadline)) break;
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        // A datagram larger than the buffer is cut to 8,192 bytes, and the cut text usually fails
        // to parse.
        const ssize_t received = ::recvfrom(socket.descriptor, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &from_size);
        // Receive errors and empty datagrams are skipped without ending the run.
        if (received <= 0 || from.sin_family != AF_INET) continue;
        char address[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address) || !address[0]) continue;
        // The port arrives in network byte order and must be converted before it is compared or
        // shown.
        const ServerEndpoint sender{address, ntohs(from.sin_port)};
        // A sender's first datagram decides, valid or not.
        if (!senders.insert(sender.host + ":" + std::to_string(sender.port)).second) continue;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Clamped before narrowing: 70,000 ms becomes 65,535 instead of wrapping to 4,464.
        const auto ping = static_cast<std::uint16_t>(std::clamp<std::int64_t>(elapsed, 0, 65'535));
        DiscoveryResult answer = parse_lan_server_response(
            std::string_view(buffer.data(), static_cast<std::size_t>(received)), sender, ping);
        if (!answer.error.empty()) continue;
        merge_server(result.servers, std::move(answer.servers.front()));
    }
    return result;
}

DiscoveryResult discover_lan_servers(const LanDiscoveryConfig& config) {
    std::vector<ServerEndpoint> targets;
    // The limit counts list entries, so zeros among the first 64 use up places. With broadcast on,
    // 64 ports make up to 128 targets.
    const std::size_t count = std::min(config.ports.size(), max_queried_ports);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t port = config.ports[i];
        if (port == 0) continue;
        targets.push_back({std::string(loopback_host), port});
        if (config.broadcast) targets.push_back({std::string(broadcast_host), port});
    }
    return query_lan(targets, config.timeout, config.max_servers, config.broadcast);
}

void measure_unknown_pings(std::span<DiscoveredServer> servers, std::chrono::milliseconds timeout) {
    std::vector<ServerEndpoint> targets;
    // Runs parallel to targets: asked[i] points at the caller's record that targets[i] was built
    // from, so both must grow together.
    std::vector<DiscoveredServer*> asked;
    for (DiscoveredServer& server : servers) {
        // The cap counts accepted targets, not rows looked at, so rows skipped for other reasons
        // do not use it up.
        if (server.ping_ms != unmeasured_ping || targets.size() == max_measured_servers) continue;
        in_addr numeric{};
        // Parsed only to prove the host is a numeric IPv4 address; the value itself is not used.
        if (::inet_pton(AF_INET, server.endpoint.host.c_str(), &numeric) != 1) continue;
        const std::uint16_t port =
            server.query_port != 0 ? server.query_port : server.endpoint.port;
        if (port == 0) continue;
        targets.push_back({server.endpoint.host, port});
        asked.push_back(&server);
    }
    if (targets.empty()) return;
    // Answers are matched back by host and port. The inner loop does not stop at the first match,
    // so two rows with the same host and query port both get their ping from one answer.
    const DiscoveryResult answers = query_lan(targets, timeout, targets.size(), false);
    for (const DiscoveredServer& answer : answers.servers)
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].host == answer.endpoint.host && targets[i].port == answer.endpoint.port)
                asked[i]->ping_ms = answer.ping_ms;
}

// Views the single endpoint as a one-element list, without a copy; the limit of one server ends
// the run at the first valid answer.
DiscoveryResult probe_lan_server(const ServerEndpoint& endpoint,
                                 std::chrono::milliseconds timeout) {
    return query_lan(std::span<const ServerEndpoint>(&endpoint, 1), timeout, 1, false);
}

}  // namespace quarrion::network
