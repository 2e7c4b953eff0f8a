// The stand-in server's tick with 32 connected clients that play like bots:
// each sends its input every tick (walking, turning, jumping) and fires now
// and then, over loopback ENet. The figure is the server's time per tick
// (handling what arrived, then the tick itself) against its 60 Hz period.
#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "apps/stand_in_server/stand_in_server.h"
#include "bench/best_of.h"
#include "network/protocol168/packets/weapons.h"

namespace {

using namespace quarrion;
using Bytes = std::vector<std::uint8_t>;

constexpr int clients = 32;
// At 60 ticks a second this is 4 seconds to connect and settle, followed by 10 seconds of
// measuring.
constexpr int warm_up_ticks = 240;
constexpr int measured_ticks = 600;
constexpr double period_ms = 1000.0 / 60.0;

// Writes one 8-byte column for each of the 512 x 512 cells: a four-byte span header, whose zero
// length marks the column's last span, and one colour. Heights step in 64-cell squares between 200
// and 202; x = 130, y = 70 gives (2 + 1) % 3 = 0, so 200.
Bytes flat_map() {
    Bytes out;
    out.reserve(512u * 512u * 8u);
    for (std::uint32_t i = 0; i < 512u * 512u; ++i) {
        const auto top = static_cast<std::uint8_t>(200 + ((i % 512) / 64 + (i / 512) / 64) % 3);
        out.insert(out.end(), {0, top, top, 0, 0x40, 0x80, 0x60, 0x7F});
    }
    return out;
}

void send(ENetPeer* peer, Bytes packet, bool reliable) {
    packet.insert(packet.begin(), '0');  // the client frame, no ticket to mask with
    ENetPacket* out =
        enet_packet_create(packet.data(), packet.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet owns the packet once it is queued; only when sending fails must it be destroyed here.
    // The bytes were copied at creation, so the local vector may go.
    if (out && enet_peer_send(peer, 0, out) != 0) enet_packet_destroy(out);
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("stand-in-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        const Bytes map = flat_map();
        // The temporary stream closes at the end of this statement, so the map is fully written
        // before the server looks for it.
        std::ofstream(folder / "Bench.vxl", std::ios::binary)
            .write(reinterpret_cast<const char*>(map.data()),
                   static_cast<std::streamsize>(map.size()));
    }
    stand_in::StandInConfig config;
    // Port 0 lets the system choose a free one; the clients read it from server.port() after the
    // start.
    config.port = 0;
    config.map = "Bench";
    config.maps_path = folder;
    config.max_players = clients;
    config.bots = 0;
    stand_in::StandInServer server(config);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "stand_in_server_bench: %s\n", error.c_str());
        return 1;
    }
    ENetHost* host = enet_host_create(nullptr, clients, 1, 0, 0);
    // Both ends of an ENet connection need the same compressor, or the packets can't be unpacked.
    enet_host_compress_with_range_coder(host);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = server.port();
    std::vector<ENetPeer*> peers;
    // This only begins the handshakes. They finish in the event loop below, in any order, which is
    // why a connected peer is looked up there by pointer to find its client number.
    for (int i = 0; i < clients; ++i)
        peers.push_back(enet_host_connect(host, &address, 1, 0));
    std::vector<bool> joined(clients, false);
    std::vector<std::uint32_t> loops(clients, 1);

    std::vector<double> tick_ms;
    // Paced like the real server: one tick every period.
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    auto next = bench::Clock::now();
    for (int tick = 0; tick < warm_up_ticks + measured_ticks; ++tick) {
        // Counted from the previous deadline and not from the present time, so a late tick is
        // caught up and the pace doesn't drift.
        next += period;
        std::this_thread::sleep_until(next);
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
                const auto at = std::find(peers.begin(), peers.end(), event.peer) - peers.begin();
                // Hello with no ticket, the map check, and the player.
                send(event.peer, {105, 0, 0, 0, 0}, true);
                send(event.peer, {60, 0, 0, 0, 0}, true);
                // The second byte alternates between 2 and 3 by client number. The name follows
                // the fixed bytes and ends with the zero added below.
                Bytes join{15, static_cast<std::uint8_t>(2 + at % 2), 0, 0, 0};
                for (const char c : "Client" + std::to_string(at))
                    join.push_back(static_cast<std::uint8_t>(c));
                join.push_back(0);
                send(event.peer, join, true);
                joined[static_cast<std::size_t>(at)] = true;
            }
        }
        for (int i = 0; i < clients; ++i) {
            if (!joined[i]) continue;
            // Clients start one radian apart and turn 0.01 a tick, a full circle in about 628
            // ticks.
            const double angle = 0.01 * tick + i;
            network::ClientDataPacket input;
            input.loop_count = loops[i]++;
            input.player_id = static_cast<std::uint8_t>(i);
            input.tool = 6;
            input.orientation = {static_cast<float>(std::cos(angle)),
                                 static_cast<float>(std::sin(angle)), 0.0f};
            input.loop_phase = static_cast<std::uint8_t>((input.loop_count + 7) & 15);
            // Bit 1 is always set; 16 joins it every 45th tick, shifted by client number so that
            // they don't all do it at once.
            input.movement_flags = static_cast<std::uint8_t>(1 | ((tick + i) % 45 == 0 ? 16 : 0));
            input.action_flags = 0x10;
            send(peers[i], network::encode_packet(input), false);
            // The same shift spreads the shots: with 32 clients over 30 ticks, one or two fire in
            // each tick once all have joined.
            if ((tick + i) % 30 == 0) {
                network::ShootPacket shot;
                shot.sequence = input.loop_count;
                shot.player_id = static_cast<std::uint8_t>(i);
                shot.position = {256.0f, 256.0f, 190.0f};
                shot.direction = input.orientation;
                shot.shot_mode = 2;
                send(peers[i], network::encode_packet(shot), true);
            }
        }
        // Pushes the queued packets out before the clock starts, so the clients' own work stays
        // out of the figure and the server finds the input waiting.
        enet_host_flush(host);
        const auto start = bench::Clock::now();
        server.service(0);
        server.tick();
        if (tick >= warm_up_ticks) tick_ms.push_back(1e3 * bench::seconds_since(start));
    }
    const std::size_t players = server.connected_players();
    server.shutdown();
    enet_host_destroy(host);
    std::filesystem::remove_all(folder);

    std::sort(tick_ms.begin(), tick_ms.end());
    double sum = 0.0;
    for (const double ms : tick_ms)
        sum += ms;
    const double mean = sum / static_cast<double>(tick_ms.size());
    // With 600 samples the index is 594, which leaves five slower ticks above it. The sort above
    // is needed for this and for the worst value at the back.
    const double p99 = tick_ms[tick_ms.size() * 99 / 100];
    std::printf(
        "stand-in server tick with %zu connected clients: mean %.3f ms, 99th percentile %.3f ms, "
        "worst %.3f ms per tick; the mean is %.1f%% of its %.3f ms period (budget 100%%)\n",
        players, mean, p99, tick_ms.back(), 100.0 * mean / period_ms, period_ms);
    // A run with missing players carried less load than stated, so it counts as failed even though
    // the figures were printed.
    return players == clients ? 0 : 1;
}
