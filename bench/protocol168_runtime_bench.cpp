// Protocol 168 runtime figures: one Damage of the largest footprint (the
// radius-8 sphere) with collapse on a completely solid map, applied through
// the terrain replica; a slab cut loose, applied at once and kept off the
// frame, with the falling body it becomes; and decode throughput of a mixed
// runtime stream.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/effects/terrain_effects.h"
#include "world/map/vxl_map.h"

namespace {
namespace network = quarrion::network;
namespace world = quarrion::world;

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_f32(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    put_u32(out, bits);
}

void put_text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Every column solid from z 0 to the bottom: one coloured top cell per
// column, the rest implicit ground.
world::VxlMap solid_map() {
    Bytes vxl;
    vxl.reserve(512u * 512u * 8u);
    for (std::uint32_t i = 0; i < 512u * 512u; ++i) {
        vxl.insert(vxl.end(), {0, 0, 0, 0});
        vxl.insert(vxl.end(), {0x40, 0x60, 0x80, 0x7F});
    }
    auto loaded = world::VxlMap::load(vxl);
    if (!loaded.map) {
        std::printf("solid map failed to load: %s\n", loaded.error.c_str());
        return world::VxlMap{};
    }
    return std::move(*loaded.map);
}

Bytes damage_packet(std::uint8_t kind, float x, float y, float z, std::uint8_t seed) {
    Bytes out{37, 3, kind, 255, 0, 1, seed, 0xFF, 0xFF};
    put_f32(out, x);
    put_f32(out, y);
    put_f32(out, z);
    return out;
}

std::vector<Bytes> mixed_stream() {
    std::vector<Bytes> packets;
    packets.push_back({46, 1, 2, 8, 5, 0, 1, 0});                 // KillAction
    packets.push_back({5, 80, 2, 0x40, 0, 0x80, 0, 0, 0x80});     // SetHP
    packets.push_back({16, 1, 0, 1, 0x40, 0, 0x40, 0, 0x40, 0});  // ChangeEntity
    Bytes chat{49, 3, 0};
    put_text(chat, "a chat line of ordinary length, with some words in it");
    packets.push_back(chat);
    Bytes entity{21};
    put_u16(entity, 7);
    entity.insert(entity.end(), {10, 2, 3});
    for (int i = 0; i < 11; ++i)  // position, velocity, yaw, colour, extra value
        put_u16(entity, 0x0040);
    entity.push_back(5);
    put_u16(entity, 0x0100);
    entity.insert(entity.end(), {4, 2, 0});
    for (int i = 0; i < 4; ++i)
        put_u32(entity, static_cast<std::uint32_t>(i));
    put_u16(entity, 0x20);
    put_u16(entity, 0x40);
    packets.push_back(entity);
    Bytes sound{23, 4, 3};
    for (int i = 0; i < 2; ++i)
        put_u16(sound, 0x40);
    sound.push_back(6);
    for (int i = 0; i < 4; ++i)
        put_u16(sound, 0x40);
    packets.push_back(sound);
    Bytes vote{47, 1, 2};
    put_u16(vote, 2);
    put_text(vote, "yes");
    put_u32(vote, 3);
    put_text(vote, "no");
    put_u32(vote, 1);
    put_text(vote, "Kick player?");
    put_text(vote, "");
    vote.push_back(1);
    packets.push_back(vote);
    Bytes localised{50, 1, 1};
    put_text(localised, "match.objective.captured");
    localised.push_back(2);
    put_text(localised, "Blue");
    put_text(localised, "North Base");
    localised.push_back(0);
    packets.push_back(localised);
    packets.push_back({117, 2, 8, 0x40, 0x10, 3});  // TeamProgress
    packets.push_back({106, 1, 5, 2, 3, 0x20, 0});  // TerritoryBaseState
    Bytes stats{67};
    put_u32(stats, 32);
    put_u32(stats, 1);
    for (std::uint32_t i = 0; i < 32; ++i) {
        put_u32(stats, i);
        put_u32(stats, i % 30);
    }
    packets.push_back(stats);
    return packets;
}

// A floating slab of `side` x `side` x `thickness` voxels from (x0, x0, 100)
// down, on one pillar from its middle to the bottom row; a blast 4 cells
// below the slab cuts the pillar (and dents the slab), and the collapse takes
// the slab out of the map.
struct Slab {
    std::uint32_t x0 = 0;
    std::uint32_t side = 0;
    std::uint32_t thickness = 0;
    int runs = 0;  // timed runs, the best kept

    std::uint32_t middle() const { return x0 + side / 2; }
    std::uint32_t bottom() const { return 100 + thickness; }
    Bytes cut() const {
        return damage_packet(16, static_cast<float>(middle()), static_cast<float>(middle()),
                             static_cast<float>(bottom() + 4), 3);
    }
};

world::VxlMap slab_map(const Slab& slab) {
    world::VxlMap map;
    for (std::uint32_t x = slab.x0; x < slab.x0 + slab.side; ++x)
        for (std::uint32_t y = slab.x0; y < slab.x0 + slab.side; ++y)
            for (std::uint32_t z = 100; z < slab.bottom(); ++z)
                map.set_voxel(x, y, z, {1, 2, 3, 255});
    for (std::uint32_t z = slab.bottom(); z < 240; ++z)
        map.set_voxel(slab.middle(), slab.middle(), z, {1, 2, 3, 255});
    return map;
}

constexpr double frame_budget_ms = 8.0;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct SlabFrames {
    double worst_ms = 0.0;      // the costliest frame
    double first_ms = 0.0;      // the frame that applies the Damage
    int frames = 0;             // until the body is drawn
    double until_drawn_ms = 0;  // wall time from the Damage to the drawn body
    std::size_t fell = 0;
};

// The client's frames of one slab cut: the Damage and its own cells; then,
// one frame each, the collapse's cells out of the map within the live
// match's 3 ms, the body spawned and ticked, until its mesh is drawn. Each
// frame's figure is the main thread's time in these calls.
SlabFrames slab_cut_frames(const Slab& slab) {
    // The replica and its worker come with the match, long before a slab is
    // cut: here while the slab is built.
    world::VxlMap map;
    network::Protocol168TerrainReplica replica(map, 1.0f, false, false);
    replica.set_background_collapse(true);
    map = slab_map(slab);
    world::TerrainEffectSimulation effects;
    SlabFrames out;
    const auto start = Clock::now();
    const auto frame_start = Clock::now();
    replica.apply(slab.cut());
    for (auto& component : replica.take_falling_components())
        effects.spawn_falling(std::move(component));
    (void)replica.take_dirty_chunks();
    effects.tick(1.0 / 60.0, map);
    out.first_ms = out.worst_ms = ms_between(frame_start, Clock::now());
    out.frames = 1;
    for (;;) {
        // The frame's other work, and the 60 Hz pacing, would pass here.
        const auto next_frame = Clock::now() + std::chrono::microseconds(16'667);
        while (Clock::now() < next_frame)
            std::this_thread::yield();
        const auto begin = Clock::now();
        if (replica.advance_collapse(begin + std::chrono::milliseconds(3))) {
            for (auto& component : replica.take_falling_components()) {
                out.fell += component.size();
                effects.spawn_falling(std::move(component));
            }
            (void)replica.take_dirty_chunks();
        }
        effects.tick(1.0 / 60.0, map);
        out.worst_ms = std::max(out.worst_ms, ms_between(begin, Clock::now()));
        ++out.frames;
        if (!replica.collapse_pending() && !effects.instances().empty()) break;
    }
    out.until_drawn_ms = ms_between(start, Clock::now());
    return out;
}

void slab_cut_figures(const Slab& slab) {
    // The synchronous path for reference: the whole collapse inside one apply.
    double synchronous_ms = 1e30;
    std::size_t fell = 0;
    for (int run = 0; run < slab.runs; ++run) {
        world::VxlMap map = slab_map(slab);
        network::Protocol168TerrainReplica replica(map, 1.0f, false, false);
        const auto start = Clock::now();
        const auto result = replica.apply(slab.cut());
        synchronous_ms = std::min(synchronous_ms, ms_between(start, Clock::now()));
        fell = 0;
        for (const auto& component : result.applied.falling_components)
            fell += component.size();
    }
    std::printf(
        "Damage kind 16 cutting a %u x %u x %u slab loose in one call: %.2f ms (best of %d), "
        "%zu voxels fell\n",
        slab.side, slab.side, slab.thickness, synchronous_ms, slab.runs, fell);

    SlabFrames best;
    best.worst_ms = 1e30;
    for (int run = 0; run < slab.runs; ++run) {
        const SlabFrames frames = slab_cut_frames(slab);
        if (frames.worst_ms < best.worst_ms) best = frames;
    }
    std::printf(
        "the same slab cut kept off the frame: worst frame %.2f ms (%.2f x the %.0f ms budget, "
        "best of %d), Damage frame %.2f ms, body drawn after %d frames (%.0f ms), %zu voxels "
        "fell\n",
        best.worst_ms, best.worst_ms / frame_budget_ms, frame_budget_ms, slab.runs, best.first_ms,
        best.frames, best.until_drawn_ms, best.fell);
}

}  // namespace

int main() {
    world::VxlMap map = solid_map();
    std::printf("solid map: %llu solid voxels\n",
                static_cast<unsigned long long>(map.solid_voxels()));
    network::Protocol168TerrainReplica replica(map, 1.0f, false, false);
    const Bytes blast = damage_packet(16, 256.0f, 256.0f, 120.0f, 7);
    const auto start = Clock::now();
    const auto result = replica.apply(blast);
    const double blast_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf(
        "Damage kind 16 (radius-8 sphere) with collapse on a solid map: %.2f ms, %llu destroyed, "
        "%zu falling components, %zu dirty chunks%s\n",
        blast_ms, static_cast<unsigned long long>(result.applied.destroyed_count),
        result.applied.falling_components.size(), replica.take_dirty_chunks().size(),
        result.error.empty() ? "" : " (error)");

    slab_cut_figures({200, 112, 10, 5});
    // A component of two million voxels: the body keeps its bounded share.
    slab_cut_figures({0, 512, 8, 2});

    const auto stream = mixed_stream();
    std::size_t stream_bytes = 0;
    for (const Bytes& packet : stream)
        stream_bytes += packet.size();
    constexpr int rounds = 200'000;
    std::size_t decoded = 0;
    const auto decode_start = Clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const Bytes& packet : stream)
            decoded += network::decode_runtime_packet(packet).packet ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - decode_start).count();
    const double packets = static_cast<double>(rounds) * stream.size();
    std::printf(
        "mixed runtime stream (%zu kinds): %.0f packets/s, %.1f MB/s (%zu of %.0f decoded)\n",
        stream.size(), packets / seconds,
        rounds * static_cast<double>(stream_bytes) / seconds / 1e6, decoded, packets);
    return decoded == static_cast<std::size_t>(packets) ? 0 : 1;
}
