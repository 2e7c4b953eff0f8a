#pragma once
// Joining a match that a Steam friend hosts, one tick at a time: wait for the
// relay network (at most 15 s), open the client tunnel to the host, then wait
// for the host's hello (at most 30 s), which names the server identity to
// authorise for. Nothing here waits; the frontend advances it every tick
// while the loading screen shows.
#include <chrono>
#include <cstdint>
#include <string>

namespace quarrion::platform {
class SteamNetworkingRuntime;
class SteamP2PClient;
}  // namespace quarrion::platform

namespace quarrion::frontend {

enum class SteamJoinStep : std::uint8_t { relays, tunnel, hello, joined, failed };

class SteamJoinTask {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds relay_wait{15};
    static constexpr std::chrono::seconds hello_wait{30};

    SteamJoinTask(std::uint64_t host_steam_id, std::chrono::seconds connect_timeout,
                  Clock::time_point now);

    // One step forward; the client tunnel is the frontend's and outlives this.
    SteamJoinStep advance(platform::SteamNetworkingRuntime& runtime,
                          platform::SteamP2PClient& client, Clock::time_point now);

    SteamJoinStep step() const { return current; }
    std::uint64_t host() const { return host_steam_id; }
    const std::string& error() const { return failure; }
    // Once joined: the identity the host's hello named and the tunnel's port.
    const std::string& host_identity() const { return identity; }
    std::uint16_t local_port() const { return port; }

private:
    SteamJoinStep fail(platform::SteamP2PClient& client, std::string reason);

    std::uint64_t host_steam_id;
    std::chrono::seconds connect_timeout;
    Clock::time_point step_start;
    SteamJoinStep current = SteamJoinStep::relays;
    std::string failure;
    std::string identity;
    std::uint16_t port = 0;
};

}  // namespace quarrion::frontend
