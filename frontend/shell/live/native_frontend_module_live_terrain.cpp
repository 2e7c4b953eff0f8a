// Live terrain: the live world's loading behind the loading screen, the
// replay of terrain packets that came before the replica, and the chunk
// re-meshing that follows every terrain change within its time budget.
#include <chrono>

#include "frontend/shell/frame_trace.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/terrain_replica.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/static_light_field.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace {

using Clock = std::chrono::steady_clock;
// Caps the meshes taken in one call of the loading pump, which also reads a full batch as a sign
// that more may be waiting.
constexpr std::size_t meshes_per_tick = 64;

assets::PreloadSnapshot preload_snapshot(assets::PreloadBatchState state, double progress) {
    assets::PreloadSnapshot snapshot;
    snapshot.state = state;
    snapshot.progress = progress;
    return snapshot;
}

}  // namespace

// Advances the world build by one step: uploads a batch of finished meshes and, once the build is
// ready and drained, takes over its map, skylight and emissive data. What follows depends on the
// queues: packet replay first, else remeshing, else immediate completion.
void NativeFrontendModule::Impl::pump_live_world_loading() {
    LiveMatchState& live = live_match;
    if (!live.live_match_active || !world_bootstrap) return;
    // This is a copy, so the error text stays valid after the bootstrap is retired. A build that
    // turns ready later in this call is noticed on the next one.
    const world::BootstrapProgress progress = world_bootstrap->progress();
    if (progress.phase == world::bootstrap_phase::failed) {
        status_message = "live map loading failed: " + progress.error;
        fail_match_loading(status_message);
        retire_world_bootstrap();
        retire_match_connection(false);
        return;
    }
    const std::vector<world::ChunkMesh> meshes =
        world_bootstrap->take_ready_meshes(meshes_per_tick);
    for (const world::ChunkMesh& mesh : meshes)
        if (world_renderer.is_initialized() && !world_renderer.upload_chunk(mesh)) {
            status_message =
                "terrain chunk synchronization failed: " + std::string(world_renderer.last_error());
            fail_match_loading(msg::catchup_failed_key);
            retire_world_bootstrap();
            retire_match_connection(false);
            return;
        }
    match_loading.world_build_progress(progress.fraction);
    // Ready, and every mesh taken: the derived world completes the map.
    if (progress.phase != world::bootstrap_phase::ready || meshes.size() == meshes_per_tick) return;
    // Reached only after a batch that was not full. A build of 128 meshes gives 64, 64 and 0, so
    // the third call gets here. If the derived world is not there yet, a later call asks again.
    std::optional<world::BootstrapDerivedWorld> derived = world_bootstrap->take_derived_world();
    if (!derived) return;

    // The map has to be fetched before the bootstrap is retired below, and the replica is then
    // built from it.
    map = world_bootstrap->map();
    skylight = std::move(derived->skylight);
    emissive = std::move(derived->emissive);
    map_name = live.live_map_name;
    retire_world_bootstrap();
    apply_ground_color_table();
    const network::Protocol168InitialInfo& info = live.live_initial_info;
    live.terrain_replica = std::make_unique<network::Protocol168TerrainReplica>(
        *map, info.block_health_multiplier, false, false);
    // Lets the start button on the loading screen react before the world session exists;
    // end_live_match clears it.
    live.world_map_waiting = true;
    if (!live.terrain_catchup_queue.empty()) {
        live.terrain_catchup_active = true;
        live.terrain_catchup_read_index = 0;
        match_loading.syncing_map();
        match_loading.set_preload_snapshot(preload_snapshot(assets::PreloadBatchState::Running, 0));
    } else if (live.remesh_queue.empty()) {
        complete_live_map_loading();
    } else {
        live.live_map_loading = true;
        live.live_map_remesh_total = live.remesh_queue.size();
        match_loading.syncing_map();
    }
}

// Queues each chunk at most once: remesh_queued holds one flag per chunk, row by row, and mirrors
// what is in remesh_queue. Keys beyond the map's edge are dropped, which also keeps the flag index
// in range.
void NativeFrontendModule::Impl::queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys) {
    LiveMatchState& live = live_match;
    for (const world::ChunkKey key : keys) {
        if (key.x >= lim::chunks_per_side || key.y >= lim::chunks_per_side) continue;
        bool& queued = live.remesh_queued[key.y * lim::chunks_per_side + key.x];
        if (queued) continue;
        queued = true;
        live.remesh_queue.push_back(key);
    }
    // Chunks may join while the loading bar runs. With a total of 100, a queue grown to 120 would
    // give a progress of -0.2; raising the total to 120 gives 0 instead.
    if (live.live_map_loading)
        live.live_map_remesh_total =
            std::max<std::uint64_t>(live.live_map_remesh_total, live.remesh_queue.size());
}

void NativeFrontendModule::Impl::queue_all_live_chunks() {
    std::vector<world::ChunkKey> keys;
    keys.reserve(lim::chunks_per_side * lim::chunks_per_side);
    for (std::uint32_t y = 0; y < lim::chunks_per_side; ++y)
        for (std::uint32_t x = 0; x < lim::chunks_per_side; ++x)
            keys.push_back({x, y});
    queue_live_chunk_remeshes(keys);
}

// Ends the map loading at full progress. The total goes back to 0 because
// queue_live_chunk_remeshes only raises it, and a leftover value would distort the next load.
void NativeFrontendModule::Impl::complete_live_map_loading() {
    LiveMatchState& live = live_match;
    match_loading.syncing_map();
    match_loading.set_preload_snapshot(preload_snapshot(assets::PreloadBatchState::Complete, 1.0));
    live.live_map_loading = false;
    live.live_map_remesh_total = 0;
}

// Works through the remesh queue from the front until it is empty, max_chunks are done or time
// runs out. It also spots a switch of the lighting mode, which makes existing meshes stale, and it
// drives the loading bar while live_map_loading is set.
void NativeFrontendModule::Impl::pump_live_chunk_remeshes(
    std::uint64_t max_chunks, std::optional<std::chrono::steady_clock::time_point> deadline) {
    LiveMatchState& live = live_match;
    const bool legacy = effective_legacy_lighting();
    // The first call just records the mode. A later switch without a world is not recorded, so the
    // difference is still seen once the world exists.
    if (!live.live_mesh_legacy_lighting) {
        live.live_mesh_legacy_lighting = legacy;
    } else if (*live.live_mesh_legacy_lighting != legacy && world) {
        live.live_mesh_legacy_lighting = legacy;
        if (world::palette_is_empty(world::emissive_palette_for(live.live_map_name))) {
            // Without emissive colours, the chunks reached by static lights are the ones to
            // rebuild. Negative coordinates are left out before the cast, which would wrap them to
            // huge values; duplicates are dropped by the queue.
            std::vector<world::ChunkKey> keys;
            for (const auto& light : world->static_lights().lights())
                for (const world::StaticLightChunk chunk :
                     world->static_lights().affected_chunks(light, lim::chunk_size))
                    if (chunk.x >= 0 && chunk.y >= 0)
                        keys.push_back({static_cast<std::uint32_t>(chunk.x),
                                        static_cast<std::uint32_t>(chunk.y)});
            queue_live_chunk_remeshes(keys);
        } else {
            queue_all_live_chunks();
        }
    }
    if (live.remesh_queue.empty()) {
        if (live.live_map_loading) complete_live_map_loading();
        return;
    }
    // The session's map takes precedence once there is a world; until then the map adopted from
    // the bootstrap is meshed.
    const std::shared_ptr<world::VxlMap>& target = world ? world->map() : map;
    if (!target || !world_renderer.is_initialized()) return;
    const PerformanceScope scope("terrain_remesh", 2000);

    world::ChunkMesherConfig mesher_config;
    mesher_config.chunk_size = lim::chunk_size;
    const auto& grounds = live.ground_color_table;
    if (!grounds.empty())
        mesher_config.base_color = {grounds.back()[0], grounds.back()[1], grounds.back()[2], 255};
    if (!legacy) mesher_config.emissive_palette = world::emissive_palette_for(live.live_map_name);
    mesher_config.static_lights = world ? &world->static_lights() : nullptr;
    mesher_config.legacy_lighting = legacy;
    const world::ChunkMesher mesher(mesher_config);

    const std::int64_t budget = intermediate_frame_period() > 0 ? lim::remesh_budget_intermediate_ns
                                                                : lim::remesh_budget_ns;
    const Clock::time_point own_deadline = Clock::now() + std::chrono::nanoseconds(budget);
    std::uint64_t done = 0;
    while (done < max_chunks && !live.remesh_queue.empty()) {
        // With a caller's deadline, a chunk whose estimated cost would overrun it is not started,
        // not even the first. Without one, the time is checked after each chunk, so at least one
        // gets done if max_chunks allows.
        if (deadline &&
            Clock::now() + std::chrono::nanoseconds(live.remesh_cost_estimate) > *deadline)
            break;
        const world::ChunkKey key = live.remesh_queue.front();
        const Clock::time_point before = Clock::now();
        // The chunk leaves the queue only after a successful upload, so a failed one stays at the
        // front with its flag set.
        if (!world_renderer.upload_chunk(mesher.mesh(*target, key))) {
            status_message =
                "terrain chunk synchronization failed: " + std::string(world_renderer.last_error());
            if (live.live_map_loading) fail_match_loading(msg::catchup_failed_key);
            return;
        }
        // Queue entry and flag go together; a flag left set would keep this chunk from being
        // queued again.
        live.remesh_queue.pop_front();
        live.remesh_queued[key.y * lim::chunks_per_side + key.x] = false;
        const std::uint32_t x0 = key.x * lim::chunk_size;
        const std::uint32_t y0 = key.y * lim::chunk_size;
        // Both corners are inclusive, hence the -1: with a chunk size of 16, chunk 2 covers 32 to
        // 47. This runs before the time is taken, so the estimate includes it.
        skylight.refresh_region(*target, x0, y0, x0 + lim::chunk_size - 1,
                                y0 + lim::chunk_size - 1);
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
        // The estimate jumps up to a slower chunk at once but sinks by an eighth of the
        // difference: from 800, a chunk of 400 brings it to 750. One quick chunk therefore does
        // not lead to an overrun by the next.
        if (elapsed > live.remesh_cost_estimate)
            live.remesh_cost_estimate = elapsed;
        else
            live.remesh_cost_estimate -= (live.remesh_cost_estimate - elapsed) >> 3;
        ++done;
        const Clock::time_point now = Clock::now();
        if (now >= (deadline ? *deadline : own_deadline)) break;
    }
    if (!live.live_map_loading) return;
    if (live.remesh_queue.empty()) {
        complete_live_map_loading();
        return;
    }
    // Progress is the share no longer queued: 50 left of 200 gives 0.75.
    const double total = static_cast<double>(live.live_map_remesh_total);
    match_loading.set_preload_snapshot(preload_snapshot(
        assets::PreloadBatchState::Running,
        total == 0 ? 1.0 : 1.0 - static_cast<double>(live.remesh_queue.size()) / total));
}

// Replays stored packets in order, up to max_packets a call, and keeps its place in
// terrain_catchup_read_index. Remeshing waits until the last packet is applied, so a chunk changed
// by many packets is built once.
void NativeFrontendModule::Impl::pump_live_terrain_catchup(std::uint64_t max_packets) {
    LiveMatchState& live = live_match;
    if (!live.terrain_catchup_active || !live.terrain_replica) return;
    std::vector<std::vector<std::uint8_t>>& queue = live.terrain_catchup_queue;
    for (std::uint64_t n = 0; n < max_packets && live.terrain_catchup_read_index < queue.size();
         ++n) {
        // The index moves on before the packet is examined, so skipped packets count towards
        // max_packets too.
        const std::vector<std::uint8_t>& packet = queue[live.terrain_catchup_read_index++];
        if (packet.empty()) continue;
        // Prefab packets wait for the prefab glue; the replica takes the rest.
        if (packet[0] == 29 || packet[0] == 30 || packet[0] == 31) continue;
        const network::TerrainReplicaResult result = live.terrain_replica->apply(packet);
        if (!result.decoded || !result.error.empty()) {
            live.terrain_catchup_active = false;
            fail_match_loading(msg::catchup_failed_key);
            status_message = result.error;
            return;
        }
    }
    // Replayed packets show no effects.
    (void)live.terrain_replica->take_impact_events();
    (void)live.terrain_replica->take_falling_components();
    if (live.terrain_catchup_read_index < queue.size()) {
        // Replay fills the first half of the bar: 30 of 120 packets show as 0.125.
        match_loading.set_preload_snapshot(
            preload_snapshot(assets::PreloadBatchState::Running,
                             0.5 * static_cast<double>(live.terrain_catchup_read_index) /
                                 static_cast<double>(queue.size())));
        // Erasing from the front shifts all the packets that remain. Waiting until at least half
        // are read means no more packets are moved than dropped.
        if (live.terrain_catchup_read_index > lim::catchup_compact_index &&
            2 * live.terrain_catchup_read_index >= queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(
                                                           live.terrain_catchup_read_index));
            live.terrain_catchup_read_index = 0;
        }
        return;
    }
    queue.clear();
    live.terrain_catchup_read_index = 0;
    live.terrain_catchup_active = false;
    const std::vector<world::ChunkKey> dirty = live.terrain_replica->take_dirty_chunks();
    queue_live_chunk_remeshes(dirty);
    if (live.remesh_queue.empty()) {
        complete_live_map_loading();
    } else {
        live.live_map_loading = true;
        // Set here because queue_live_chunk_remeshes touches the total only while live_map_loading
        // is already on.
        live.live_map_remesh_total = live.remesh_queue.size();
        match_loading.syncing_map();
    }
}

}  // namespace quarrion::frontend
