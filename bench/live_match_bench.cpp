// The live match driver's hot paths on the generated map, with the recording
// graphics device: one live tick of 32 players (a 32-row WorldUpdate, 60
// runtime packets, the session's tick and the state packet) against the
// 16.667 ms tick; terrain packets per second through the packet pump beside
// the terrain replica alone; calls of up to 24 chunk re-meshes against their
// 2 ms budget (by the clock and by the thread's own processor time), and a
// re-meshed chunk beside the bulk mesher's chunk.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "render/gpu/device.h"
#include "tests/support/generated_map.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The server's packets, written from their wire layouts.
namespace wire {
void u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void u32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
Bytes chat_message(std::uint8_t player, std::uint8_t type, const std::string& text) {
    Bytes out(text.size() + 4, 0);
    out[0] = 49;
    out[1] = player;
    out[2] = type;
    std::copy(text.begin(), text.end(), out.begin() + 3);
    return out;
}
// A one-shot at the listener: no loop, no position, two zero values.
Bytes play_sound(std::uint8_t sound) {
    return {23, sound, 0, 0, 0, 0, 0};
}
Bytes block_build(std::uint32_t sequence, std::uint8_t player, std::int16_t x, std::int16_t y,
                  std::int16_t z) {
    Bytes out{32};
    u32(out, sequence);
    out.push_back(player);
    for (const std::int16_t value : {x, y, z})
        u16(out, static_cast<std::uint16_t>(value));
    out.push_back(0);
    return out;
}
}  // namespace wire

void put_f32(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    wire::u32(out, bits);
}

// A WorldUpdate with one 56-byte row per player walking along x, and no
// entities or turrets.
Bytes world_update(std::uint32_t loop, std::uint8_t players, const std::vector<float>& z) {
    Bytes out{2};
    wire::u32(out, loop);
    wire::u16(out, players);
    for (std::uint8_t id = 0; id < players; ++id) {
        out.push_back(id);
        const float x =
            200.0f + static_cast<float>(id) * 3.0f + static_cast<float>(loop % 60) * 0.1f;
        for (const float value : {x, 256.0f, z[id], 1.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f})
            put_f32(out, value);
        wire::u16(out, 0);
        wire::u32(out, loop);
        wire::u16(out, 100);
        for (const std::uint8_t value : {1, 0, 0, 6, 0})
            out.push_back(value);
        for (int i = 0; i < 3; ++i)
            wire::u16(out, 0);
    }
    wire::u16(out, 0);
    wire::u16(out, 0);
    return out;
}

// The processor time this thread used, which a loaded machine's other work
// does not add to.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
    const std::optional<fs::path> fixture = bench::fresh_fixture_folder("live_match_bench");
    if (!fixture) return 1;
    const fs::path& folder = *fixture;
    bench::FixedPort port;
    frontend::NativeFrontendModule frontend(port, bench::fixture_frontend_config(folder, true));
    if (!bench::start_frontend(frontend, "live_match_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) return 1;
    impl.map = std::make_shared<world::VxlMap>(*loaded.map);

    frontend::LiveMatchState& live = impl.live_match;
    live.live_match_active = true;
    live.local_player_id = 0;
    live.local_player_spawned = true;
    constexpr std::uint8_t players = 32;
    std::vector<float> ground(players);
    for (std::uint8_t id = 0; id < players; ++id) {
        ground[id] = static_cast<float>(
            quarrion::testing::generated_map_detail::terrain(200 + id * 3, 256) - 2.25);
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        packet.team = id % 2 ? 2 : 3;
        packet.class_id = 1;
        packet.position = {200.0f + id * 3.0f, 256.0f, ground[id]};
        packet.orientation = {1, 0, 0};
        packet.name = "player" + std::to_string(id);
        packet.loadout = {2, 6, 5, 11};
        if (!live.roster.apply(packet, nullptr)) return 1;
    }
    world::TutorialSessionConfig session;
    session.network_authoritative = true;
    session.spawn_position = {200.5, 256.5, ground[0]};
    session.tool_ids = {2, 6, 5, 11};
    impl.world = std::make_unique<world::TutorialWorldSession>(impl.map, session);

    // One live tick: the server's update and 60 runtime packets through the
    // pump's routing, the session's tick, the state packet with its sample.
    std::vector<Bytes> runtime;
    for (int i = 0; i < 30; ++i) {
        runtime.push_back(wire::chat_message(static_cast<std::uint8_t>(1 + i % 31), 2, "go go go"));
        runtime.push_back(wire::play_sound(static_cast<std::uint8_t>(i % 8)));
    }
    constexpr int ticks = 600;
    std::uint32_t loop = 1;
    std::int32_t sequence = 0;
    const double tick_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < ticks; ++i) {
            impl.live_room->handle_live_packet(world_update(loop++, players, ground));
            for (const Bytes& packet : runtime)
                impl.live_room->handle_live_packet(packet);
            impl.world->tick();
            impl.world->record_network_prediction(sequence);
            network::ClientDataPacket state;
            state.loop_count = static_cast<std::uint32_t>(sequence++);
            state.movement_flags = impl.world->movement_flags();
            (void)network::encode_packet(state);
        }
    });
    if (!impl.status_message.empty())
        std::fprintf(stderr, "live_match_bench: live tick: %s\n", impl.status_message.c_str());
    const network::RemotePlayerReplica* moved = live.roster.player(players - 1);
    if (!moved || moved->applied_loop_count <= 0) {
        std::fprintf(stderr, "live_match_bench: the world updates did not reach the roster\n");
        return 1;
    }
    impl.status_message.clear();
    std::printf(
        "live tick of %u players (32-row WorldUpdate, 60 runtime packets, session tick, "
        "ClientData): %.3f ms per tick (budget 16.667 ms)\n",
        players, tick_seconds * 1000.0 / ticks);

    // Terrain: builds in the sky, one cell each, through the pump and alone.
    constexpr std::size_t builds = 20'000;
    std::vector<Bytes> packets;
    packets.reserve(builds + 1);
    packets.push_back({11, 3, 10, 40, 200});  // the builder's colour first
    for (std::size_t i = 0; i < builds; ++i)
        packets.push_back(wire::block_build(static_cast<std::uint32_t>(i), 3,
                                            static_cast<std::int16_t>(i % 512),
                                            static_cast<std::int16_t>((i / 512) % 512), 10));
    const auto fresh_map = [&] { return std::make_shared<world::VxlMap>(*loaded.map); };
    double pump_seconds = 1e30;
    double replica_seconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        impl.map = fresh_map();
        impl.world.reset();
        live.terrain_replica =
            std::make_unique<network::Protocol168TerrainReplica>(*impl.map, 1.0f, false, false);
        pump_seconds = std::min(pump_seconds, bench::best_of(1, [&] {
                                    for (const Bytes& packet : packets)
                                        impl.live_room->handle_live_packet(packet);
                                }));
        const std::shared_ptr<world::VxlMap> alone = fresh_map();
        network::Protocol168TerrainReplica replica(*alone, 1.0f, false, false);
        replica_seconds = std::min(replica_seconds, bench::best_of(1, [&] {
                                       for (const Bytes& packet : packets) {
                                           (void)replica.apply(packet);
                                           (void)replica.take_dirty_chunks();
                                       }
                                   }));
    }
    if (!impl.status_message.empty())
        std::fprintf(stderr, "live_match_bench: terrain: %s\n", impl.status_message.c_str());
    if (impl.map->solid(0, 0, 10) == loaded.map->solid(0, 0, 10)) {
        std::fprintf(stderr, "live_match_bench: the builds did not reach the map\n");
        return 1;
    }
    std::printf(
        "terrain packets: %.0f per second through the packet pump, %.0f per second "
        "through Protocol168TerrainReplica::apply alone\n",
        builds / pump_seconds, builds / replica_seconds);

    // Re-meshing: every chunk of the map queued, 24 at a time without a
    // deadline, with the frame that a presenting tick draws between two calls;
    // beside it the bulk mesher over the same map, timed right before. Each
    // figure is the best of five passes (the machine is shared).
    const world::ChunkMesher bulk;
    const std::uint32_t side = bulk.chunks_per_axis();
    gpu::Device& device = *impl.ui_renderer.device();
    double bulk_chunk_ms = 1e30;
    double worst_call = 1e30;
    double worst_call_cpu = 1e30;
    double call_mean = 1e30;
    double chunk_ms = 1e30;
    std::size_t calls = 0;
    std::size_t meshed = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const double bulk_seconds = bench::best_of(1, [&] {
            for (std::uint32_t i = 0; i < side * side; ++i)
                (void)bulk.mesh(*impl.map, {i % side, i / side});
        });
        bulk_chunk_ms = std::min(bulk_chunk_ms, bulk_seconds * 1000.0 / (side * side));
        live.remesh_queue.clear();
        live.remesh_queued.fill(false);
        impl.live_room->queue_all_live_chunks();
        double worst = 0.0;
        double worst_cpu = 0.0;
        double total = 0.0;
        calls = 0;
        meshed = 0;
        while (!live.remesh_queue.empty() && calls < 2'000) {
            const std::size_t before = live.remesh_queue.size();
            const double cpu_before = thread_cpu_seconds();
            const double seconds =
                bench::best_of(1, [&] { impl.live_room->pump_live_chunk_remeshes(24, {}); });
            worst_cpu = std::max(worst_cpu, thread_cpu_seconds() - cpu_before);
            device.frame();
            meshed += before - live.remesh_queue.size();
            worst = std::max(worst, seconds);
            total += seconds;
            ++calls;
        }
        if (!live.remesh_queue.empty() || meshed == 0) {
            std::fprintf(stderr, "live_match_bench: the re-mesher left %zu chunks: %s\n",
                         live.remesh_queue.size(), impl.status_message.c_str());
            return 1;
        }
        worst_call = std::min(worst_call, worst);
        worst_call_cpu = std::min(worst_call_cpu, worst_cpu);
        call_mean = std::min(call_mean, total * 1000.0 / static_cast<double>(calls));
        chunk_ms = std::min(chunk_ms, total * 1000.0 / static_cast<double>(meshed));
    }
    std::printf(
        "chunk re-meshing: %zu chunks in %zu calls of at most 24, %.3f ms per call on "
        "average, %.3f ms at worst (%.2fx the 2 ms budget; %.3f ms of the thread's own time); "
        "%.3f ms per chunk, %.2fx the bulk mesher's %.3f ms (aim 1.5x)\n",
        meshed, calls, call_mean, worst_call * 1000.0, worst_call * 1000.0 / 2.0,
        worst_call_cpu * 1000.0, chunk_ms, chunk_ms / bulk_chunk_ms, bulk_chunk_ms);
    frontend.stop();
    fs::remove_all(folder);
    return 0;
}
