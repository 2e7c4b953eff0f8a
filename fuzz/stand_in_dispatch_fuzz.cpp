// Feeds bytes as client packets to the stand-in server's packet dispatch: one
// server in this process, with two bots on a flat map, and one ENet peer of
// ours that has said hello, taken the map and joined. An input is a run of
// packets (each a little-endian u16 length and its bytes; what is left over
// is one more), sent in order as client datagrams, then a ClockSync whose
// answer says the server has handled them all and stepped its match once. A
// server that dropped the peer (too many refusals, a flood) is joined again
// for the next input.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/stand_in_server/stand_in_server.h"
#include "fuzz/scratch_folder.h"
#include "network/protocol168/framing.h"

namespace {

using namespace quarrion;
using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
    if (!condition) std::abort();
}

// A flat 512 x 512 map: every column's top at z 220.
Bytes flat_map() {
    Bytes out;
    out.reserve(512u * 512u * 8u);
    for (std::uint32_t i = 0; i < 512u * 512u; ++i)
        out.insert(out.end(), {0, 220, 220, 0, 0x40, 0x80, 0x60, 0x7F});
    return out;
}

class Match {
public:
    Match() : maps("stand-in-dispatch") {
        const Bytes map = flat_map();
        std::ofstream(maps.folder / "Flat.vxl", std::ios::binary)
            .write(reinterpret_cast<const char*>(map.data()),
                   static_cast<std::streamsize>(map.size()));
        std::string error;
        stand_in::StandInConfig config;
        config.port = 0;
        config.bind_address = "127.0.0.1";
        config.map = "Flat";
        config.maps_path = maps.folder;
        config.bots = 2;
        server = std::make_unique<stand_in::StandInServer>(std::move(config));
        check(server->start(error));
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        check(client != nullptr && enet_host_compress_with_range_coder(client) == 0);
    }

    // Sends the packets and waits for the answer to the ClockSync after them.
    void play(const std::vector<std::span<const std::uint8_t>>& packets) {
        if (!joined() && !join()) return;
        for (const auto& packet : packets)
            send(packet);
        static constexpr std::uint8_t clock_sync[] = {0, 1, 0, 0, 0, 2, 0, 0, 0};
        send(clock_sync);
        wait_for(0);
        server->tick();
    }

private:
    bool joined() const { return peer != nullptr && peer->state == ENET_PEER_STATE_CONNECTED; }

    // The handshake: hello with no ticket, the map's CRC asked back, and a
    // player in the match.
    bool join() {
        if (peer) enet_peer_reset(peer);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = server->port();
        peer = enet_host_connect(client, &address, 1, 168);
        if (!peer) return false;
        for (int i = 0; i < 2000 && peer->state != ENET_PEER_STATE_CONNECTED; ++i)
            pump();
        if (!joined()) return false;
        static constexpr std::uint8_t hello[] = {'0', 105, 0, 0, 0, 0};
        send_raw(hello);
        if (!wait_for(114)) return false;
        static constexpr std::uint8_t validation[] = {60, 0, 0, 0, 0};
        send(validation);
        if (!wait_for(45)) return false;
        static constexpr std::uint8_t player[] = {15, 2, 1, 0, 0, 'F', 'u', 'z', 'z', 0};
        send(player);
        static constexpr std::uint8_t clock_sync[] = {0, 1, 0, 0, 0, 2, 0, 0, 0};
        send(clock_sync);
        return wait_for(0);
    }

    void send(std::span<const std::uint8_t> packet) {
        send_raw(network::encode_protocol168_client_datagram(packet, {}));
    }
    void send_raw(std::span<const std::uint8_t> datagram) {
        if (!joined()) return;
        ENetPacket* packet =
            enet_packet_create(datagram.data(), datagram.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }

    // One round of both hosts; the id of each server packet that came.
    void pump(std::vector<std::uint8_t>* ids = nullptr) {
        enet_host_flush(client);
        server->service(0);
        ENetEvent event;
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            std::string error;
            const auto packet = network::decode_protocol168_server_datagram(
                {event.packet->data, event.packet->dataLength}, error);
            if (packet && !packet->empty() && ids) ids->push_back((*packet)[0]);
            enet_packet_destroy(event.packet);
        }
    }

    // Until a packet of this id comes, the peer is gone or the rounds run out.
    bool wait_for(std::uint8_t id) {
        for (int i = 0; i < 4000 && joined(); ++i) {
            std::vector<std::uint8_t> ids;
            pump(&ids);
            for (const std::uint8_t got : ids)
                if (got == id) return true;
        }
        return false;
    }

    fuzzing::ScratchFolder maps;
    std::unique_ptr<stand_in::StandInServer> server;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Match* match = [] {
        check(enet_initialize() == 0);
        return new Match();
    }();
    std::vector<std::span<const std::uint8_t>> packets;
    std::span<const std::uint8_t> rest(data, size);
    while (rest.size() >= 2) {
        const std::size_t length = rest[0] | (std::size_t{rest[1]} << 8);
        if (length > rest.size() - 2) break;
        if (length > 0) packets.push_back(rest.subspan(2, length));
        rest = rest.subspan(2 + length);
    }
    if (!rest.empty()) packets.push_back(rest);
    match->play(packets);
    return 0;
}
