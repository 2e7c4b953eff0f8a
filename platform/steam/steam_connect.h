#pragma once
// The text a player joins through Steam with: the launch line, a friend's
// rich presence, a lobby's "connect" value, and their checks. No Steam calls.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// A join target as it may be acted on. An endpoint's host is replaced by the
// IPv4 address it was checked on, which the connection then uses as it
// stands: a name that answers one way for the check cannot lead the
// connection elsewhere.
struct SteamJoinCheck {
    std::optional<SteamJoinTarget> target;  // present when it may be joined
    std::string refusal;                    // otherwise why, as a clause: "names this machine"
};

// The addresses a host name stands for, as numeric texts; empty when it does
// not resolve. May wait for the system's resolver.
using SteamHostLookup = std::function<std::vector<std::string>(const std::string& name)>;
std::vector<std::string> system_host_lookup(const std::string& name);

// Whether checking the target needs a lookup: an endpoint whose host is a
// name rather than an address in one of its numeric spellings.
bool join_target_needs_lookup(const SteamJoinTarget& target);

// Checks a target sent by another user: one that points at this machine
// would hand the match to whatever listens on a local port, and one whose
// host does not resolve to an IPv4 address cannot be checked; both are
// refused. Calls `lookup` only when join_target_needs_lookup.
SteamJoinCheck check_join_target(const SteamJoinTarget& target,
                                 const SteamHostLookup& lookup = system_host_lookup);

// Checks the targets that need a lookup on a thread of its own, so that a
// resolver that does not answer never holds the caller. One target is
// checked at a time; one sent while it runs waits, and a newer one replaces
// it. Every member is called from one thread.
class SteamJoinLookup {
public:
    struct Checked {
        SteamJoinCheck check;
        std::string source;  // where the target came from, for the log
    };

    explicit SteamJoinLookup(SteamHostLookup lookup = system_host_lookup);
    ~SteamJoinLookup();  // waits for the lookup in flight
    SteamJoinLookup(const SteamJoinLookup&) = delete;
    SteamJoinLookup& operator=(const SteamJoinLookup&) = delete;

    void check(SteamJoinTarget target, std::string source);
    // The targets checked since the last call, in the order they were sent.
    std::vector<Checked> take_checked();

private:
    struct Shared;  // the waiting target and the answers, behind one mutex
    std::unique_ptr<Shared> shared;
    std::jthread worker;
};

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
