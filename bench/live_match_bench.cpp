// The live match driver's hot paths on the generated map, in a match joined
// on the loopback protocol server as a player joins one, with the recording
// graphics device: one live tick of 32 players (a 32-row WorldUpdate, 60
// runtime packets, the session's tick and the state packet) against the
// 16.667 ms tick; terrain packets per second through the packet pump beside
// the terrain replica alone; calls of up to 24 chunk re-meshes against their
// 2 ms budget (by the clock and by the thread's own processor time), and a
// re-meshed chunk beside the bulk mesher's chunk.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "bench/live_join.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "render/gpu/device.h"
#include "tests/network/protocol168/test_server.h"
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
    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) return 1;

    // The 32 players' ground along x.
    constexpr std::uint8_t players = 32;
    std::vector<float> ground(players);
    for (std::uint8_t id = 0; id < players; ++id)
        ground[id] = static_cast<float>(
            quarrion::testing::generated_map_detail::terrain(200 + id * 3, 256) - 2.25);
    const quarrion::testing::wire::Bytes loadout{2, 6, 5, 11};

    // The loopback server hands over the generated map with the local
    // player 0 and player 1 in its handshake, and spawns the local player on
    // its ground once the player's start asks for it.
    quarrion::testing::HandshakeScript script;
    script.vxl = quarrion::testing::generated_map_vxl();
    script.local_player_id = 0;
    script.other_player_id = 1;
    std::vector<quarrion::testing::ServerStep> steps = quarrion::testing::handshake_steps(script);
    steps.push_back(quarrion::testing::ServerStep::await(15));
    steps.push_back(quarrion::testing::ServerStep::send(quarrion::testing::wire::create_player(
        0, 3, 1, "player0", loadout, {200.5f, 256.5f, ground[0]})));
    quarrion::testing::Protocol168TestServer server;
    if (!server.start(std::move(steps))) {
        std::fprintf(stderr, "live_match_bench: the loopback server did not start\n");
        return 1;
    }
    bench::FixedPort port;
    frontend::NativeFrontendConfig config = bench::fixture_frontend_config(folder, true);
    if (!bench::store_offline_guest(config, folder, "live_match_bench")) return 1;
    config.connect_address = "127.0.0.1:" + std::to_string(server.port());
    frontend::NativeFrontendModule frontend(port, std::move(config));
    if (!bench::start_frontend(frontend, "live_match_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    const frontend::LiveMatchState& live = impl.live_match;
    std::uint64_t index = 0;
    const auto tick_until = [&](const auto& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done())
            if (frontend.tick(bench::presented_tick(index++)) != 0 ||
                std::chrono::steady_clock::now() > until)
                return false;
        return true;
    };
    // Joined and the map loaded behind the loading screen; then START, the
    // first team and its first class, as a player would.
    if (!tick_until([&] { return bench::match_map_loaded(impl); })) {
        std::fprintf(stderr, "live_match_bench: the map did not load: %s\n",
                     impl.status_message.c_str());
        return 1;
    }
    if (!bench::choose_first_team_and_class(impl)) {
        std::fprintf(stderr, "live_match_bench: START was refused\n");
        return 1;
    }
    if (!tick_until([&] { return impl.world != nullptr; })) {
        std::fprintf(stderr, "live_match_bench: no spawn: %s\n", impl.status_message.c_str());
        return 1;
    }

    // The other 30 players as the server creates them, on the ground along x.
    for (std::uint8_t id = 2; id < players; ++id)
        impl.live_room->handle_live_packet(quarrion::testing::wire::create_player(
            id, id % 2 ? 2 : 3, 1, "player" + std::to_string(id), loadout,
            {200.0f + id * 3.0f, 256.0f, ground[id]}));
    if (live.roster.players().size() < players) {
        std::fprintf(stderr, "live_match_bench: %zu players in the roster: %s\n",
                     live.roster.players().size(), impl.status_message.c_str());
        return 1;
    }
    const std::string status_before = impl.status_message;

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
    if (impl.status_message != status_before)
        std::fprintf(stderr, "live_match_bench: live tick: %s\n", impl.status_message.c_str());
    const network::RemotePlayerReplica* moved = live.roster.player(players - 1);
    if (!moved || moved->applied_loop_count <= 0) {
        std::fprintf(stderr, "live_match_bench: the world updates did not reach the roster\n");
        return 1;
    }
    const std::string status_after_ticks = impl.status_message;
    std::printf(
        "live tick of %u players (32-row WorldUpdate, 60 runtime packets, session tick, "
        "ClientData): %.3f ms per tick (budget 16.667 ms)\n",
        players, tick_seconds * 1000.0 / ticks);

    // Terrain: builds in the sky, one cell each, through the pump into the
    // match's map and alone into a fresh one; each run builds one layer
    // lower, so that every build fills an empty cell.
    constexpr std::size_t builds = 20'000;
    std::vector<Bytes> packets;
    double pump_seconds = 1e30;
    double replica_seconds = 1e30;
    for (int run = 0; run < 3; ++run) {
        packets.clear();
        packets.push_back({11, 3, 10, 40, 200});  // the builder's colour first
        for (std::size_t i = 0; i < builds; ++i)
            packets.push_back(wire::block_build(
                static_cast<std::uint32_t>(i), 3, static_cast<std::int16_t>(i % 512),
                static_cast<std::int16_t>((i / 512) % 512), static_cast<std::int16_t>(10 - run)));
        pump_seconds = std::min(pump_seconds, bench::best_of(1, [&] {
                                    for (const Bytes& packet : packets)
                                        impl.live_room->handle_live_packet(packet);
                                }));
        const auto alone = std::make_shared<world::VxlMap>(*loaded.map);
        network::Protocol168TerrainReplica replica(*alone, 1.0f, false, false);
        replica_seconds = std::min(replica_seconds, bench::best_of(1, [&] {
                                       for (const Bytes& packet : packets) {
                                           (void)replica.apply(packet);
                                           (void)replica.take_dirty_chunks();
                                       }
                                   }));
    }
    if (impl.status_message != status_after_ticks)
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
    const frontend::LiveMatchRoomView room = impl.live_room->view();
    const frontend::RemeshSchedulerView& remesh = room.remesh;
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
        // What the builds left queued is meshed first, outside the figures.
        for (int call = 0; call < 10'000 && !remesh.queue.empty(); ++call)
            impl.live_room->pump_live_chunk_remeshes(24, {});
        impl.live_room->queue_all_live_chunks();
        double worst = 0.0;
        double worst_cpu = 0.0;
        double total = 0.0;
        calls = 0;
        meshed = 0;
        while (!remesh.queue.empty() && calls < 2'000) {
            const std::size_t before = remesh.queue.size();
            const double cpu_before = thread_cpu_seconds();
            const double seconds =
                bench::best_of(1, [&] { impl.live_room->pump_live_chunk_remeshes(24, {}); });
            worst_cpu = std::max(worst_cpu, thread_cpu_seconds() - cpu_before);
            device.frame();
            meshed += before - remesh.queue.size();
            worst = std::max(worst, seconds);
            total += seconds;
            ++calls;
        }
        if (!remesh.queue.empty() || meshed == 0) {
            std::fprintf(stderr, "live_match_bench: the re-mesher left %zu chunks: %s\n",
                         remesh.queue.size(), impl.status_message.c_str());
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
