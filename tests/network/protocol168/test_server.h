#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::testing {

// One step of the server's script. Steps run in order once a client has
// connected: sends go out at once, an await holds the script until the
// client sends a packet with that id.
struct ServerStep {
    enum class Kind : std::uint8_t { send_packet, send_raw, await_client, disconnect, stall };
    Kind kind = Kind::send_packet;
    wire::Bytes bytes;           // send_packet: the packet; send_raw: the datagram
    std::uint8_t client_id = 0;  // await_client
    std::uint32_t reason = 0;    // disconnect; stall: milliseconds
    char prefix = '0';           // send_packet: outer prefix

    static ServerStep send(wire::Bytes packet, char prefix = '0') {
        return {Kind::send_packet, std::move(packet), 0, 0, prefix};
    }
    static ServerStep raw(wire::Bytes datagram) { return {Kind::send_raw, std::move(datagram)}; }
    static ServerStep await(std::uint8_t id) { return {Kind::await_client, {}, id}; }
    static ServerStep disconnect(std::uint32_t reason) { return {Kind::disconnect, {}, 0, reason}; }
    // The server's thread is held up: nothing is received, acknowledged or
    // sent for that long.
    static ServerStep stall(std::chrono::milliseconds held) {
        return {Kind::stall, {}, 0, static_cast<std::uint32_t>(held.count())};
    }
};

// A packet the server received, unmasked with the client's ticket.
struct ClientPacket {
    wire::Bytes packet;    // id first
    wire::Bytes datagram;  // as it came off ENet
    bool unsequenced = false;
    bool reliable = false;
};

// What a standard handshake script sends; each part is optional.
struct HandshakeScript {
    std::optional<std::string> password;  // ask for this password first
    wire::InitialInfoFixture initial_info;
    wire::Bytes vxl;                             // the map to transfer; empty: generated_vxl()
    std::optional<std::uint32_t> server_crc;     // MapDataValidation value; none: not sent
    std::optional<wire::Bytes> overlay_records;  // send these records instead of a full snapshot
    bool send_map_data = false;                  // a MapData transfer before MapSync
    std::uint8_t local_player_id = 7;
    std::vector<wire::Bytes> before_state;  // packets sent just before StateData
    bool send_skybox = true;
    std::string skybox = "Night Sky.txt";  // the sky SkyboxData names
    std::uint8_t other_player_id = 3;
    std::vector<std::string> prefab_names{"bunker"};  // the map's, in StateData
    bool map_ended = false;                           // StateData: the match is over
    wire::MatchStateFixture match;                    // StateData: the mode and the teams
};
std::vector<ServerStep> handshake_steps(const HandshakeScript& script);
// The standard handshake, then the spawn the player's start asks for: the
// local player on team 2 on the generated map's ground, whose top at column
// (128, 129) is z 208.
std::vector<ServerStep> join_and_spawn_steps(const HandshakeScript& script = {});

// A protocol 168 server on loopback, written on libenet from the wire layouts.
// It owns one thread; every public member is safe from the test thread.
// Each client has a script of its own: the one `start` is given serves the
// first client, and each script added serves the next client to connect.
// Once every script has had its client, a client connecting takes the first
// script whose client has left. The members naming a client (0: the
// first) report on that script; those that do not, on the first.
class Protocol168TestServer {
public:
    Protocol168TestServer();
    ~Protocol168TestServer();
    Protocol168TestServer(const Protocol168TestServer&) = delete;
    Protocol168TestServer& operator=(const Protocol168TestServer&) = delete;

    // Binds 127.0.0.1 at `port` (0: a free port) and starts the thread.
    bool start(std::vector<ServerStep> steps, std::uint16_t port = 0);
    std::uint16_t port() const;
    void stop();

    // A script for the next client that connects; returns that client's
    // number.
    std::size_t serve_another_client(std::vector<ServerStep> steps);

    // Appends steps to the script (for example a map change while live).
    void push(std::vector<ServerStep> steps, std::size_t client = 0);

    // Waits for the next received packet with this id (after those already
    // returned), up to the deadline.
    std::optional<ClientPacket> wait_for(
        std::uint8_t id, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True once the script has run out of steps.
    bool wait_script_done(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                          std::size_t client = 0);
    // The datagrams sent to the current client so far, those of the script
    // and those the server sends unasked while it awaits a joining client.
    // Once the script has run out, a client has taken every datagram sent
    // when it has received this many.
    std::uint64_t datagrams_sent() const;
    bool wait_disconnected(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                           std::size_t client = 0);
    bool wait_connected(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                        std::size_t client = 0);
    std::vector<ClientPacket> received() const;
    // Where the script stands, for a failure message: the client it waits
    // for, or the packet id its next step awaits, with the ids received.
    std::string script_position(std::size_t client = 0) const;
    wire::Bytes ticket() const;
    std::uint32_t connect_data(std::size_t client = 0) const;
    // The data of the client's disconnect, once it came.
    std::optional<std::uint32_t> disconnect_data() const;

private:
    struct State;
    std::shared_ptr<State> state;
    std::thread thread;
};

}  // namespace quarrion::testing
