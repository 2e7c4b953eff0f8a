#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/protocol168/connection/live_protocol168_status.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/state_info.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::network {

struct Protocol168SessionConfig;

// Where to connect and how long the connect and the handshake may take.
struct EnetProtocol168Config {
    std::string host;
    std::uint16_t port = 0;                       // 0 is invalid
    std::uint32_t handshake_timeout_ms = 30'000;  // without progress; 0 is invalid
    std::uint32_t connect_timeout_ms = 5'000;     // 0: as handshake_timeout_ms
};

// What a finished handshake hands to the main thread, once per map generation.
struct Protocol168WorldBootstrap {
    std::uint64_t map_generation = 0;
    Protocol168InitialInfo initial_info;
    Protocol168StateInfo state_info;
    std::string skybox = "User_Grassland.txt";
    std::shared_ptr<world::VxlMap> map;
    Protocol168Roster roster;
    std::uint8_t local_player_id = 0;
    std::uint32_t next_client_loop_count = 0;
};

// One connection to a game server. Its network thread owns ENet and the
// handshake session. Every member is called from the main thread; only
// stop(), a restarting start() and the destructor wait for the network thread.
class LiveProtocol168Connection {
public:
    LiveProtocol168Connection();
    ~LiveProtocol168Connection();
    LiveProtocol168Connection(const LiveProtocol168Connection&) = delete;
    LiveProtocol168Connection& operator=(const LiveProtocol168Connection&) = delete;

    bool start(EnetProtocol168Config endpoint, Protocol168SessionConfig session);
    LiveProtocol168Status status() const;
    std::unique_ptr<Protocol168WorldBootstrap> take_bootstrap();
    std::vector<std::vector<std::uint8_t>> take_inbound(
        std::size_t max_packets, std::optional<std::uint64_t> expected_generation);
    // The same packets written over `into`, a list the caller keeps.
    void take_inbound(std::size_t max_packets, std::optional<std::uint64_t> expected_generation,
                      std::vector<std::vector<std::uint8_t>>& into);
    bool send(std::span<const std::uint8_t> packet);
    bool provide_password(std::string password);
    void request_stop();
    void stop();

private:
    struct Shared;  // mutex, queues, status, stop flag; shared with the thread
    std::unique_ptr<Shared> shared;
};

}  // namespace quarrion::network
