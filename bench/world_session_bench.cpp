// Figures of the world session: one live tick with 31 other players' bodies,
// a full entity budget, 64 projectiles and a 30-sample replay, as a share of the 16.7 ms
// tick; and the background bootstrap of the generated 512 x 512 map beside
// one thread meshing the same 1,024 chunks in the same run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/best_of.h"
#include "core/usable_cpus.h"
#include "tests/support/generated_map.h"
#include "world/lighting/emissive_set.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace {

using namespace quarrion;
using namespace quarrion::world;

// In seconds, like the per-tick figure it is compared with.
constexpr double tick_budget = 1.0 / 60.0;

// Fills the session to its load first, then times 600 passes. The time covers the whole pass, with
// the rocket top-up, the reconcile and the draining of results, not tick() alone.
void live_tick(const std::shared_ptr<VxlMap>& map) {
    TutorialSessionConfig config;
    config.network_authoritative = true;
    config.spawn_position = {
        256.5, 256.5, static_cast<double>(testing::generated_map_detail::terrain(256, 256)) - 2.25};
    config.initial_airborne = 0;
    TutorialWorldSession session(map, config);
    std::vector<PlayerCollisionBody> bodies;
    // Rows of eight, one unit apart: body 30 stands at x 256 (30 % 8 = 6) and y 253 (30 / 8 = 3).
    for (std::uint8_t i = 0; i < 31; ++i)
        bodies.push_back({{250.0 + i % 8, 250.0 + i / 8, config.spawn_position.z}, 2.7, i});
    session.set_player_collision_bodies(bodies);
    std::size_t entities = 0;
    // A grid of 32 by 16. Only accepted spawns are counted, so the printed figure is what the
    // session really holds at the start and not the 512 asked for.
    for (int i = 0; i < 512; ++i)
        if (session.spawn_entity(28, {200.0 + i % 32, 200.0 + i / 32, 150.0}, 0, 4)) ++entities;
    session.set_action_held(TutorialAction::forward, true);
    std::int32_t sequence = 0;
    // Warm-up outside the timed span. The timed loop indexes the history at size() - 30, and that
    // unsigned subtraction would wrap to a huge index with fewer than 30 samples.
    for (; sequence < 30; ++sequence) {
        session.tick();
        session.record_network_prediction(sequence);
    }
    constexpr int ticks = 600;
    const auto start = bench::Clock::now();
    std::size_t projectiles = 0;
    for (int i = 0; i < ticks; ++i, ++sequence) {
        // Other players' rockets in flight, kept at 64.
        while (session.projectiles().size() < 64 &&
               session.apply_server_oriented_item(
                   1, 12, 30.0, {150.0 + session.projectiles().size(), 150.0, 100.0},
                   {20.0, 5.0, -10.0}))
            ;
        // Read before tick(), which may end some flights, so the peak shows the load the tick was
        // given. The top-up stops at the first refused rocket, so this can be below 64.
        projectiles = std::max(projectiles, session.projectiles().size());
        session.tick();
        session.record_network_prediction(sequence);
        const auto& oldest = session.prediction_history()[session.prediction_history().size() - 30];
        // A copy, so the offset below does not alter the recorded sample.
        Vec3 server = oldest.player.position;
        server.x += 0.5;  // off by half a cell: a full replay of 30 samples
        session.reconcile_authoritative(oldest.sequence, server, oldest.player.velocity);
        // Drained on each pass with the results dropped, so that output does not pile up over the
        // 600 ticks.
        session.take_dirty_chunks();
        session.take_entity_events();
        session.take_terrain_impacts();
    }
    // In seconds: 0.00167 would print as 1.670 ms and 10.0% of the budget.
    const double per_tick = bench::seconds_since(start) / ticks;
    std::printf(
        "live tick: %.3f ms (%.1f%% of the 16.7 ms tick) with 31 bodies, %zu entities, "
        "%zu projectiles, a 30-sample replay each tick\n",
        per_tick * 1e3, 100.0 * per_tick / tick_budget, entities, projectiles);
}

// Meshes the 32 x 32 chunks on this thread first, then lets the job do the same chunks, so that
// the speed-up is single time over parallel time.
void bootstrap(const std::shared_ptr<VxlMap>& map) {
    ChunkMesherConfig config;
    config.emissive_palette = emissive_palette_for("generated");
    const ChunkMesher mesher(config);
    const double single = bench::best_of(1, [&] {
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                (void)mesher.mesh(*map, {x, y});
    });
    double derived_seconds = 0.0;
    const double parallel = bench::best_of(1, [&] {
        // Built inside the measured call, so its construction and destruction count towards the
        // parallel time. The derived world's time starts only after construction.
        TutorialWorldBootstrap job(map, "generated", 0);
        const auto start = bench::Clock::now();
        job.start();
        std::size_t taken = 0;
        bool derived = false;
        // Both conditions are needed: the job can report ready while finished meshes still wait to
        // be taken, at most 64 per call.
        while (job.progress().phase != bootstrap_phase::ready || taken < 1024) {
            taken += job.take_ready_meshes(64).size();
            if (!derived && job.take_derived_world()) {
                derived = true;
                derived_seconds = bench::seconds_since(start);
            }
            // A failed job may never deliver the rest, and without this exit the loop could spin
            // for ever.
            if (job.progress().phase == bootstrap_phase::failed) return;
            std::this_thread::yield();
        }
    });
    std::printf(
        "bootstrap: %.1f ms on %u workers, one thread %.1f ms for the same 1,024 chunks "
        "(speed-up %.2f); derived world ready after %.1f ms\n",
        parallel * 1e3, bootstrap_worker_count(0, core::usable_cpu_count()), single * 1e3,
        single / parallel, derived_seconds * 1e3);
}

}  // namespace

int main() {
    const std::vector<std::uint8_t> bytes = testing::generated_map_vxl();
    VxlLoadResult loaded = VxlMap::load(bytes);
    if (!loaded.map) {
        std::fprintf(stderr, "world session bench: %s\n", loaded.error.c_str());
        return 1;
    }
    auto map = std::make_shared<VxlMap>(std::move(*loaded.map));
    live_tick(map);
    bootstrap(map);
    return 0;
}
