// Figures of the world effects against a frame budget of 8 ms, on a generated
// 512 x 512 height field:
//   - 4,096 live particles (mixed blend modes, layers and atlases, half of
//     them colliding, some leaving trails): tick plus draw list per frame;
//   - a terrain effects tick with 40 effects, one a 20,000-voxel body, with
//     the instances sharing the effect meshes and with a copy of every mesh
//     per instance (as a consumer copying them each tick would pay);
//   - both hitscan replicators for one shotgun shot beside bare voxel traces.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "world/effects/particle_system.h"
#include "world/effects/replicated_shot.h"
#include "world/effects/terrain_effects.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::world;
using Clock = std::chrono::steady_clock;

// Serves only as the base of the printed percentages: a mean of 0.4 ms shows as 5 %. Going over it
// fails nothing, as main returns 0 regardless.
constexpr double budget_ms = 8.0;

// Converts to fractional milliseconds, so spans far below 1 ms are not cut to zero. The steady
// clock never steps back, so a difference cannot be negative.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The waves add at most 42 to either side of 150, so the height stays within 108 to 192 and the
// clamp takes effect only if these constants change. It also keeps the cast to unsigned away from
// negative values.
std::uint32_t surface(std::uint32_t x, std::uint32_t y) {
    const double h =
        150 + 30 * std::sin(x / 31.0) * std::cos(y / 47.0) + 12 * std::sin((x + y) / 13.0);
    return static_cast<std::uint32_t>(std::clamp(h, 60.0, 238.0));
}

std::unique_ptr<VxlMap> generated_map() {
    auto map = std::make_unique<VxlMap>();
    for (std::uint32_t x = 0; x < 512; ++x)
        for (std::uint32_t y = 0; y < 512; ++y) {
            const std::uint32_t top = surface(x, y);
            // Each column gets a skin of three voxels, top to top + 2, with z growing downward.
            // The bound of 239 would thin the skin only where top exceeds 236.
            for (std::uint32_t z = top; z < std::min(top + 3, 239u); ++z)
                map->set_voxel(x, y, z, {static_cast<std::uint8_t>(60 + z / 4), 120, 70, 255});
        }
    return map;
}

// Particle i of the mix; every 64th leaves a trail, whose puffs take slots
// round robin like any other emission.
ParticleSpawn mixed_particle(std::uint32_t i) {
    ParticleSpawn s;
    // Both multipliers share no factor with 384, so 384 successive indices land on 384 different
    // columns, all within 64 to 447 and so clear of the map's edge. Index 64 gives 64 + 2368 % 384
    // = 128.
    const float x = static_cast<float>(64 + (i * 37) % 384);
    const float y = static_cast<float>(64 + (i * 91) % 384);
    s.position = {x, y, static_cast<float>(surface(std::uint32_t(x), std::uint32_t(y))) - 4.0f};
    s.velocity = {0.02f * static_cast<float>(i % 7) - 0.06f, 0.01f * static_cast<float>(i % 5),
                  -0.05f};
    s.color = {200, 150, 100, 255};
    s.size_start = 0.3f;
    s.size_end = 0.0f;
    // Far beyond the 600 / 60 = 10 seconds one run simulates, so age alone does not empty the
    // pool.
    s.lifetime = 1000.0f;
    s.gravity = 0.3f;
    // The divisors 1, 3 and 9 make the three fields count like digits, so any 54 successive
    // indices cover every combination once. Index 64 gives blend 1, layer 0 and atlas 1.
    s.blend = static_cast<std::uint8_t>(i % 3);
    s.layer = static_cast<std::uint8_t>((i / 3) % 3);
    s.atlas = static_cast<std::uint8_t>((i / 9) % 6);
    s.columns = 8;
    s.rows = 8;
    s.frames_per_second = 30;
    s.loop = 1;
    s.collide = i % 2;
    // Multiples of 64 are even, so a particle that leaves a trail never collides.
    s.trail = i % 64 == 0 ? 1 : 0;
    return s;
}

// Tops the pool up to 4,096 live particles (outside the timed frame).
void fill_particles(ParticleSystem& system, std::uint32_t& next) {
    // Ends only because emit raises live_count. The caller keeps `next` across frames, so refills
    // continue the mix instead of starting it again at index 0.
    while (system.live_count < ParticleSystem::capacity)
        system.emit(mixed_particle(next++));
}

void particles_bench(const VxlMap& map) {
    constexpr int frames = 600;
    for (int repeat = 0; repeat < 3; ++repeat) {
        auto system = std::make_unique<ParticleSystem>();
        std::uint32_t next = 0;
        double total = 0.0;
        double worst = 0.0;
        std::size_t drawn = 0;
        std::size_t live = 0;
        for (int frame = 0; frame < frames; ++frame) {
            fill_particles(*system, next);
            // Sampled after the refill and before the tick, so the printed mean shows the load
            // going into a frame, not what survives it.
            live += system->live_count;
            const auto start = Clock::now();
            system->tick(1.0 / 60.0, map);
            system->build_draw_list({256.0f, 256.0f, 100.0f}, 600.0f, 0.5);
            const double ms = ms_since(start);
            total += ms;
            worst = std::max(worst, ms);
            // Read after the clock has stopped. Each frame overwrites it, so the printed count is
            // that of the last frame, while the live count is a mean.
            drawn = system->instances().size();
        }
        const double mean = total / frames;
        std::printf(
            "particles: %zu live, %zu drawn, tick + draw list %.3f ms a frame (worst %.3f), "
            "%.1f %% of %.0f ms\n",
            live / frames, drawn, mean, worst, 100.0 * mean / budget_ms, budget_ms);
    }
}

void terrain_effects_bench(const VxlMap& map) {
    constexpr int ticks = 300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        double shared_ms = 0.0;
        double copied_ms = 0.0;
        // The shared pass must come first: the copying pass prints both means, and shared_ms would
        // still be 0 otherwise.
        for (const bool copy : {false, true}) {
            TerrainEffectSimulation sim;
            sim.falling_gravity = 0.0f;  // the bodies hover, so all 40 stay
            std::vector<FallingVoxel> body;
            for (std::uint32_t x = 0; x < 50; ++x)
                for (std::uint32_t y = 0; y < 40; ++y)
                    for (std::uint32_t z = 0; z < 10; ++z)
                        body.push_back({100 + x, 100 + y, 20 + z, 120, 110, 100, 0});
            sim.spawn_falling(std::move(body));
            // Each small effect is a 3 x 3 x 3 cube. A step of 8 in x leaves five empty voxels
            // between neighbours, and the last cube spans x 314 to 316, clear of the large body.
            for (std::uint32_t i = 0; i < 39; ++i) {
                std::vector<FallingVoxel> small;
                for (std::uint32_t k = 0; k < 27; ++k)
                    small.push_back(
                        {10 + i * 8 + k % 3, 300 + (k / 3) % 3, 10 + k / 9, 90, 90, 90, 0});
                sim.spawn_falling(std::move(small));
            }
            std::size_t vertices = 0;
            // Spawning stays outside the measured span.
            const auto start = Clock::now();
            for (int t = 0; t < ticks; ++t) {
                sim.tick(1.0 / 60.0, map);
                if (copy) {
                    // Declared inside the loop so that allocating and freeing the copies counts in
                    // every tick.
                    std::vector<ChunkMesh> copies;
                    copies.reserve(sim.instances().size());
                    for (const TerrainEffectInstance& instance : sim.instances())
                        copies.push_back(*instance.mesh);
                    // Needs at least one instance, and the printed label relies on the first being
                    // the large body, which was spawned first.
                    vertices = copies.front().vertices.size();
                }
            }
            (copy ? copied_ms : shared_ms) = ms_since(start) / ticks;
            if (copy)
                std::printf(
                    "terrain effects: %zu effects (body mesh %zu vertices): shared meshes "
                    "%.4f ms a tick (%.2f %% of %.0f ms), copied meshes %.3f ms (%.1f %%)\n",
                    sim.effects().size(), vertices, shared_ms, 100.0 * shared_ms / budget_ms,
                    budget_ms, copied_ms, 100.0 * copied_ms / budget_ms);
        }
    }
}

void hitscan_bench(const VxlMap& map) {
    constexpr int shots = 20000;
    constexpr std::uint8_t shotgun = 9;  // ten pellets
    const std::array<float, 3> origin = {256.0f, 256.0f, 100.0f};
    for (int repeat = 0; repeat < 3; ++repeat) {
        // Collects results from both loops and is printed at the end, so the compiler cannot drop
        // the measured calls as unused.
        std::size_t hits = 0;
        auto start = Clock::now();
        for (int i = 0; i < shots; ++i) {
            // The heading turns by 0.01 radians a shot, a full circle in about 628 shots. The
            // second loop repeats the same directions, so both timings cover the same ground.
            const std::array<float, 3> direction = {std::cos(i * 0.01f), std::sin(i * 0.01f), 0.6f};
            hits += replicated_hitscan_pellets(map, origin, direction, shotgun,
                                               static_cast<std::uint8_t>(i), false, {})
                        .size();
            hits += replicated_hitscan_impacts(map, origin, direction, shotgun,
                                               static_cast<std::uint8_t>(i), false, {})
                        .size();
        }
        const double both_us = ms_since(start) * 1000.0 / shots;
        start = Clock::now();
        for (int i = 0; i < shots; ++i) {
            const std::array<float, 3> direction = {std::cos(i * 0.01f), std::sin(i * 0.01f), 0.6f};
            for (int pellet = 0; pellet < 12; ++pellet)
                hits += trace_first_solid(map, origin, direction, 150.0f).has_value();
        }
        const double traces_us = ms_since(start) * 1000.0 / shots;
        // The 20 stands for ten pellets through two replicators, the 12 for the inner loop's
        // traces; both must follow any change to those counts.
        std::printf(
            "hitscan: both replicators for a 10-pellet shot %.2f us (%.2f us a pellet "
            "trace pair), 12 bare traces %.2f us (%.2f us a trace) [%zu]\n",
            both_us, both_us / 20.0, traces_us, traces_us / 12.0, hits);
    }
}

}  // namespace

int main() {
    // Built once before any clock starts, then passed as const to all three benchmarks, so they
    // measure over the same field.
    const auto map = generated_map();
    particles_bench(*map);
    terrain_effects_bench(*map);
    hitscan_bench(*map);
    return 0;
}
