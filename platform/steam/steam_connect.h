#pragma once
// The text a player joins through Steam with: the launch line, a friend's
// rich presence, a lobby's "connect" value. Pure values: no Steam calls.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::platform {

enum class SteamJoinTargetKind : std::uint8_t { host = 0, endpoint = 1, lobby = 2 };

struct SteamJoinTarget {
    SteamJoinTargetKind kind = SteamJoinTargetKind::host;
    std::uint64_t steam_id = 0;  // the host for host, the lobby for lobby, 0 for endpoint
    std::string endpoint;        // "host:port" as it stood in the text, endpoint only
    std::string password;        // given with a connect command; empty otherwise

    friend bool operator==(const SteamJoinTarget&, const SteamJoinTarget&) = default;
};

// Join texts are at most this long; a longer one is refused whole.
inline constexpr std::size_t steam_join_text_limit = 1024;

// "+connect steam:5", "--connect host:port --password pw", "+connect_lobby 9",
// or a lone target token. Nothing for text that is not exactly one of these.
std::optional<SteamJoinTarget> parse_steam_join_target(std::string_view text);

// The Steam id of text that parses to a host target, else 0.
std::uint64_t parse_steam_host_address(std::string_view text) noexcept;

// "+connect steam:" and the id.
std::string steam_host_connect_string(std::uint64_t steam_id);

// "+connect host:port" for a server other players can reach; nothing for an
// empty host, port 0, or a host that can only mean this machine.
std::optional<std::string> endpoint_connect_string(std::string_view host, std::uint16_t port);

// Whether a host can only mean the machine it is read on: "localhost" and
// "*.localhost" in any case, or any spelling whose addresses include a
// loopback address (127/8, ::1), an "any" address (0/8, ::), IPv4 carried in
// IPv6 of either, or an address of one of this machine's interfaces. A name
// is resolved as the connection would resolve it, so this may wait for the
// system's resolver; a host that does not resolve is not this machine.
bool host_names_this_machine(std::string_view host);

// Whether a target sent by another user points at this machine: such a join
// would hand the match to whatever listens on a local port, and is refused.
bool join_target_names_this_machine(const SteamJoinTarget& target);

// Acts on a join target once per window: the same target repeated within it
// is refused, and the window is not refreshed by a refusal.
class SteamJoinDeduplicator {
public:
    explicit SteamJoinDeduplicator(std::int64_t window_ms = 5000) : window_ms(window_ms) {}
    bool accept(const SteamJoinTarget& target, std::chrono::steady_clock::time_point now);

private:
    std::int64_t window_ms;
    std::optional<SteamJoinTarget> last;
    std::chrono::steady_clock::time_point last_time{};
};

}  // namespace quarrion::platform
