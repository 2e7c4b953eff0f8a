#pragma once
// The client's one connection to the Steam client: the Steamworks library
// loaded at run time and bound by name, one callback-dispatch thread, and the
// lobby, presence, achievement, overlay and join-request operations on top of
// it; beside it the peer-to-peer tunnels that carry a match over the relays.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::platform {

inline constexpr std::uint32_t steam_example_app_id = 480;

struct SteamNetworkingRuntimeConfig {
    std::uint32_t app_id = 0;
    std::uint32_t fallback_app_id = steam_example_app_id;  // 0: no retry
    std::filesystem::path library_path;                    // tried first when set
    std::filesystem::path library_directory;               // searched for libsteam_api.so
    std::chrono::seconds relay_wait{20};                   // how long start waits for the relays
};

struct SteamRelayStatus {
    bool available = false;
    std::string detail;
};

struct SteamLobbyListing {
    std::uint64_t lobby_id = 0;
    std::string status;
    std::string connect;
    std::int32_t members = 0;
};

struct SteamFriendMatch {
    std::uint64_t steam_id = 0;
    std::string persona_name;
    std::string status;
    std::string connect;
};

struct SteamJoinRequest {
    std::string connect;          // empty for a lobby invitation
    std::uint64_t lobby_id = 0;   // set only for a lobby invitation
    std::uint64_t friend_id = 0;  // 0 for a relaunch
};

// The names of the retail game's achievements, sorted; the only ones unlocked.
extern const std::array<std::string_view, 77> retail_achievements;

// Writes the app id into SteamAppId and SteamGameId. The client calls it
// before its first thread starts; the runtime's fallback only replaces them.
void set_steam_app_environment(std::uint32_t app_id);

// Every operation may be called from any thread; start and stop only by the
// owner, and only after the tunnels have stopped.
class SteamNetworkingRuntime {
public:
    struct Impl;

    SteamNetworkingRuntime();
    ~SteamNetworkingRuntime();
    SteamNetworkingRuntime(const SteamNetworkingRuntime&) = delete;
    SteamNetworkingRuntime& operator=(const SteamNetworkingRuntime&) = delete;

    bool start(SteamNetworkingRuntimeConfig config, std::string& error);
    void stop();
    bool ready() const;
    void* steamworks_symbol(const char* name) const;
    std::uint64_t steam_id() const;
    std::string persona_name() const;
    std::uint32_t app_id() const;
    SteamRelayStatus relay_status() const;
    bool wait_for_relays(std::chrono::seconds timeout);
    std::string last_error() const;

    std::uint64_t add_service(std::function<void()> service);
    void remove_service(std::uint64_t token);

    // Lobbies and presence. The three lobby waits block their caller.
    std::uint64_t create_lobby(const std::string& status, const std::string& connect,
                               std::int32_t max_members, std::chrono::seconds timeout);
    std::vector<SteamLobbyListing> list_lobbies(std::int32_t max_results,
                                                std::chrono::seconds timeout);
    std::string resolve_lobby_connect(std::uint64_t lobby_id, std::chrono::seconds timeout);
    std::string lobby_data(std::uint64_t lobby_id, const std::string& key) const;
    void leave_lobby(std::uint64_t lobby_id);
    bool publish_presence(const std::string& status, const std::string& connect,
                          const std::string& group);
    void clear_presence();
    // Every immediate friend, in Steam's order (connect empty when he is in
    // no joinable match), read without a log line; and those in a joinable
    // match, logged.
    std::vector<SteamFriendMatch> friends() const;
    std::vector<SteamFriendMatch> friend_matches() const;
    bool open_invite_dialog(const std::string& connect, std::uint64_t lobby_id);

    // Achievements, statistics, overlay and joins.
    bool tracking_enabled() const;
    bool unlock_achievement(const std::string& name);
    bool report_achievement_progress(const std::string& name, std::uint32_t current,
                                     std::uint32_t maximum);
    bool set_statistic(const std::string& name, std::int32_t value);
    std::optional<std::int32_t> statistic(const std::string& name) const;
    bool store_statistics();
    bool overlay_enabled() const;
    bool overlay_active() const;
    std::uint64_t overlay_activations() const;
    std::string launch_command_line() const;
    std::vector<SteamJoinRequest> take_join_requests();

    Impl* impl() const { return state.get(); }

private:
    std::unique_ptr<Impl> state;
};

// What a message from the host over a client tunnel is: the host's hello
// ("QVP2P-HELLO", 0x01 and the identity its server authorizes players for:
// at most 256 printable ASCII bytes, none when it needs no authorization), a
// hello that is refused (`refusal` says why), or a game datagram for the
// local game connection. A message of no bytes is none of them.
struct SteamP2PHostMessage {
    enum class Kind : std::uint8_t { empty, hello, refused_hello, datagram };
    Kind kind = Kind::empty;
    std::string_view identity;  // of a hello: inside the message
    std::string refusal;
};
SteamP2PHostMessage read_steam_p2p_host_message(std::span<const std::uint8_t> message);
// The host's hello naming `identity`.
std::vector<std::uint8_t> steam_p2p_hello(std::string_view identity);

// A UDP socket bound to 127.0.0.1 on a port the system picks, non-blocking,
// connected to 127.0.0.1:connect_port unless that is 0; -1 on failure.
int open_loopback_socket(std::uint16_t connect_port, std::uint16_t& bound_port);

struct SteamP2PHostConfig {
    std::uint16_t local_server_port = 0;
    std::int32_t virtual_port = 0;
    std::uint64_t max_clients = 24;
    std::chrono::seconds idle_timeout{120};
    std::uint16_t ip_port = 0;  // listen on this plain IP port instead of the relays
    std::string server_identity;
};

// Makes the local game server reachable for players joining over the relays:
// each joiner gets its own loopback socket connected to the server.
class SteamP2PHost {
public:
    struct Impl;

    SteamP2PHost();
    ~SteamP2PHost();
    SteamP2PHost(const SteamP2PHost&) = delete;
    SteamP2PHost& operator=(const SteamP2PHost&) = delete;

    bool start(SteamNetworkingRuntime& runtime, SteamP2PHostConfig config, std::string& error);
    void stop();
    bool running() const;
    std::uint64_t connected_clients() const;
    std::string last_error() const;

private:
    std::unique_ptr<Impl> state;
};

struct SteamP2PClientConfig {
    std::uint64_t host_steam_id = 0;
    std::int32_t virtual_port = 0;
    std::chrono::seconds connect_timeout{30};
    std::uint16_t ip_port = 0;  // connect to 127.0.0.1 at this plain IP port instead
};

// The joining side: one connection to the host and one loopback socket the
// game connection talks to as if the host's server ran here.
class SteamP2PClient {
public:
    struct Impl;

    SteamP2PClient();
    ~SteamP2PClient();
    SteamP2PClient(const SteamP2PClient&) = delete;
    SteamP2PClient& operator=(const SteamP2PClient&) = delete;

    bool start(SteamNetworkingRuntime& runtime, SteamP2PClientConfig config, std::string& error);
    // The identity the host's hello named, when one has arrived; never waits.
    std::optional<std::string> host_hello() const;
    // Gives up waiting for the hello: the error names what was missing.
    void fail_hello_wait();
    // Blocks, polling every 50 ms, until the hello, the loss or the time-out.
    std::optional<std::string> wait_for_host_hello(std::chrono::seconds timeout);
    // The first local sender owns the tunnel; a new game connection on a kept
    // tunnel calls this so that its first datagram takes the tunnel over.
    void expect_new_game_connection();
    void stop();
    bool running() const;
    bool started() const { return state != nullptr; }
    std::uint16_t local_port() const;
    std::int32_t ping_milliseconds() const;
    bool connected() const;
    // The tunnel ended because the host closed its end.
    bool closed_by_host() const;
    std::string last_error() const;

private:
    std::unique_ptr<Impl> state;
};

}  // namespace quarrion::platform
