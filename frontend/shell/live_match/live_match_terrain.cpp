// Live terrain: the live world's loading behind the loading screen, the
// replay of terrain packets that came before the replica, the collapses kept
// off the frame, and the chunk re-meshing that follows every terrain change
// within its time budget, and the server's prefab builds and erasures
// expanded against the prefab model.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "core/allocator_policy.h"
#include "core/diagnostic.h"
#include "core/runtime_limits.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/effects/terrain_effects.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/static_light_field.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/motion/block_placement.h"
#include "world/motion/prefab_assets.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace {

using Clock = std::chrono::steady_clock;
// The most meshes one tick takes from the world bootstrap. It also marks the end of the supply: a
// batch of exactly this size may have more behind it, so the load is completed only after a
// shorter batch.
constexpr std::size_t meshes_per_tick = 64;

assets::PreloadSnapshot preload_snapshot(assets::PreloadBatchState state, double progress) {
    assets::PreloadSnapshot snapshot;
    snapshot.state = state;
    snapshot.progress = progress;
    return snapshot;
}

}  // namespace

// Polled while the bootstrap exists. Each call reads its progress, uploads one batch of meshes
// and, once the bootstrap is ready and drained, moves its results into the shared services, builds
// the terrain replica and picks how the load goes on.
void LiveMatchRoomImpl::pump_live_world_loading() {
    LiveMatchState& live = services_.live_match;
    if (!live_match_active || !services_.world.has_world_bootstrap()) return;
    // Read before the meshes are taken, so a ready phase seen here refers to a moment before the
    // batch below. A bootstrap that turns ready in between is simply completed on a later tick.
    const world::BootstrapProgress progress = services_.world.world_bootstrap_progress();
    if (progress.phase == world::bootstrap_phase::failed) {
        fail_match_entry("live map loading failed: " + progress.error);
        services_.world.retire_world_bootstrap();
        retire_match_connection(false);
        return;
    }
    // With 130 meshes the ticks take 64, 64 and 2, and the third may complete the map. With 128
    // they take 64, 64 and 0, since a full batch cannot prove that it was the last.
    const std::vector<world::ChunkMesh> meshes =
        services_.world.take_bootstrap_meshes(meshes_per_tick);
    for (const world::ChunkMesh& mesh : meshes) {
        // Without an initialized renderer the upload is skipped, not failed, and the mesh is still
        // remembered below.
        if (services_.world_renderer.is_initialized() &&
            !services_.world_renderer.upload_chunk(mesh)) {
            core::diagnostic("renderer", "terrain chunk synchronization failed: " +
                                             std::string(services_.world_renderer.last_error()));
            fail_match_loading(msg::catchup_failed_key);
            services_.world.retire_world_bootstrap();
            retire_match_connection(false);
            return;
        }
        remesh.remember(mesh);
    }
    match_loading.world_build_progress(progress.fraction);
    // Ready, and every mesh taken: the derived world completes the map.
    if (progress.phase != world::bootstrap_phase::ready || meshes.size() == meshes_per_tick) return;
    std::optional<world::BootstrapDerivedWorld> derived =
        services_.world.take_bootstrap_derived_world();
    // The derived world may not be there yet even though the phase is ready. The bootstrap is kept
    // and the next tick asks again.
    if (!derived) return;

    // The map has to be taken while the bootstrap still exists, and before the minimap and the
    // terrain replica, which both use it through this handle. The bootstrap is retired only after
    // everything has been moved out.
    services_.map = services_.world.bootstrap_map();
    services_.skylight = std::move(derived->skylight);
    services_.emissive = std::move(derived->emissive);
    services_.world.adopt_minimap_image(std::move(derived->minimap_rgba), derived->map_revision,
                                        *services_.map);
    services_.world.set_map_name(live.live_map_name);
    services_.world.retire_world_bootstrap();
    apply_ground_color_table();
    const network::Protocol168InitialInfo& info = live.live_initial_info;
    terrain_replica = std::make_unique<network::Protocol168TerrainReplica>(
        *services_.map, info.block_health_multiplier, false, false);
    // Collapses are then worked off in slices by advance_collapse, so whoever applies terrain
    // packets must drive a pending collapse to its end before the next packet.
    terrain_replica->set_background_collapse(true);
    live.world_map_waiting = true;
    // Three ways on: packets that came early are replayed first, an empty re-mesh queue completes
    // the load at once, and otherwise the queued chunks are meshed under the loading screen.
    // During a replay live_map_loading is not set here, so an empty re-mesh queue cannot complete
    // the load ahead of the replay.
    if (!terrain_catchup_queue.empty()) {
        terrain_catchup_active = true;
        terrain_catchup_read_index = 0;
        match_loading.syncing_map();
        match_loading.set_preload_snapshot(preload_snapshot(assets::PreloadBatchState::Running, 0));
    } else if (remesh.empty()) {
        complete_live_map_loading();
    } else {
        live_map_loading = true;
        live_map_remesh_total = remesh.size();
        match_loading.syncing_map();
    }
}

// While the map loads, the total follows the queue's largest size so that the progress shown
// cannot drop below zero. If a total of 10 meets a queue grown to 14, the total becomes 14 and the
// progress 0, where the old total would give -0.4.
void LiveMatchRoomImpl::queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys) {
    remesh.queue(keys);
    if (live_map_loading)
        live_map_remesh_total = std::max<std::uint64_t>(live_map_remesh_total, remesh.size());
}

// Keeps the loading total by the same rule as queue_live_chunk_remeshes.
void LiveMatchRoomImpl::queue_all_live_chunks() {
    remesh.queue_all();
    if (live_map_loading)
        live_map_remesh_total = std::max<std::uint64_t>(live_map_remesh_total, remesh.size());
}

// The common end of every loading path, reached with nothing left to re-mesh. The loading flag and
// total are cleared before the player enters, so chunks queued from then on count as the match's
// own and no longer move the loading progress.
void LiveMatchRoomImpl::complete_live_map_loading() {
    match_loading.syncing_map();
    match_loading.set_preload_snapshot(preload_snapshot(assets::PreloadBatchState::Complete, 1.0));
    live_map_loading = false;
    live_map_remesh_total = 0;
    // The load's transfer, decoding and meshes went free on several threads;
    // their pages go back before the match is played.
    (void)core::return_freed_memory(core::runtime_limits::kept_freed_memory_bytes);
    // The server spawned the player before the map was there.
    services_.world.enter_if_pending();
}

// Asked anew for each slice, so a change of the intermediate frame period takes effect with the
// next one.
std::int64_t LiveMatchRoomImpl::remesh_budget_ns() const {
    return services_.presentation->intermediate_frame_period() > 0
               ? lim::remesh_budget_intermediate_ns
               : lim::remesh_budget_ns;
}

// Meshes queued chunks until the count, the deadline or the budget stops it, and returns how many
// were done. Zero can mean an empty queue, a collapse being taken out, or no map or renderer yet;
// in the latter cases the chunks stay queued. An empty deadline leaves only the count and the
// budget as limits.
std::uint64_t LiveMatchRoomImpl::pump_live_chunk_remeshes(
    std::uint64_t max_chunks, std::optional<std::chrono::steady_clock::time_point> deadline) {
    LiveMatchState& live = services_.live_match;
    const bool legacy = effective_legacy_lighting();
    // The first call only records the lighting. A later change is recorded only when a client
    // world exists; before that the old value stays, so the difference is still noticed once the
    // world is there.
    if (!live_mesh_legacy_lighting) {
        live_mesh_legacy_lighting = legacy;
    } else if (*live_mesh_legacy_lighting != legacy && services_.client_world) {
        live_mesh_legacy_lighting = legacy;
        // With no emissive palette for the map, the switch re-meshes just the chunks its static
        // lights reach. With one, every chunk is queued, because the mesher gets the palette only
        // outside legacy lighting.
        if (world::palette_is_empty(world::emissive_palette_for(live.live_map_name))) {
            std::vector<world::ChunkKey> keys;
            // Chunk coordinates are signed here because a light near the map's edge can reach past
            // it. Negative ones are dropped before the cast, which would turn -1 into 4294967295.
            for (const auto& light : services_.client_world->static_lights().lights())
                for (const world::StaticLightChunk chunk :
                     services_.client_world->static_lights().affected_chunks(light,
                                                                             lim::chunk_size))
                    if (chunk.x >= 0 && chunk.y >= 0)
                        keys.push_back({static_cast<std::uint32_t>(chunk.x),
                                        static_cast<std::uint32_t>(chunk.y)});
            queue_live_chunk_remeshes(keys);
        } else {
            queue_all_live_chunks();
        }
    }
    // Tested after the lighting switch, so chunks queued by it are meshed in this same call.
    // During loading, an empty queue is what completes the map.
    if (remesh.empty()) {
        if (live_map_loading) complete_live_map_loading();
        return 0;
    }
    // A collapse part-way out of the map would have its chunks show the group
    // half gone and nothing falling: they wait the tick or few until it is
    // out whole and falls as a body.
    if (terrain_replica && terrain_replica->collapse_taking_out()) return 0;
    // Once a client world exists its map is the one meshed; until then it is the map taken from
    // the bootstrap.
    const std::shared_ptr<world::VxlMap>& target =
        services_.client_world ? services_.client_world->map() : services_.map;
    if (!target || !services_.world_renderer.is_initialized()) return 0;
    const PerformanceScope scope("terrain_remesh", 2000);

    world::ChunkMesherConfig mesher_config;
    mesher_config.chunk_size = lim::chunk_size;
    const auto& grounds = live.ground_color_table;
    // The last row of the ground color table gives the base color, always opaque. An empty table
    // leaves the mesher's own default.
    if (!grounds.empty())
        mesher_config.base_color = {grounds.back()[0], grounds.back()[1], grounds.back()[2], 255};
    if (!legacy) mesher_config.emissive_palette = world::emissive_palette_for(live.live_map_name);
    mesher_config.static_lights =
        services_.client_world ? &services_.client_world->static_lights() : nullptr;
    mesher_config.legacy_lighting = legacy;
    const world::ChunkMesher mesher(mesher_config);

    // The callback meshes one chunk and reports whether its upload worked; a false shows up as a
    // failed slice. The mesher and its config live on this stack frame, so the callback must not
    // outlive the call.
    const RemeshScheduler::Slice slice = remesh.run(
        max_chunks, deadline, remesh_budget_ns(), [&](world::ChunkKey key, world::ChunkMesh& mesh) {
            mesher.mesh_into(*target, key, mesh);
            if (!services_.world_renderer.upload_chunk(mesh)) return false;
            const std::uint32_t x0 = key.x * lim::chunk_size;
            const std::uint32_t y0 = key.y * lim::chunk_size;
            // The skylight is refreshed only for a chunk whose upload worked. Both ends of the
            // region are inclusive, hence the minus one: with a chunk size of 16, key 2 covers 32
            // to 47.
            services_.skylight.refresh_region(*target, x0, y0, x0 + lim::chunk_size - 1,
                                              y0 + lim::chunk_size - 1);
            return true;
        });
    const std::uint64_t done = slice.done;
    if (slice.failed) {
        // The loading screen says it while the map loads, the HUD's banner
        // in the match.
        report_match_failure("renderer",
                             "terrain chunk synchronization failed: " +
                                 std::string(services_.world_renderer.last_error()),
                             !live_map_loading);
        if (live_map_loading) fail_match_loading(msg::catchup_failed_key);
        return done;
    }
    if (!live_map_loading) return done;
    if (remesh.empty()) {
        complete_live_map_loading();
        return done;
    }
    const double total = static_cast<double>(live_map_remesh_total);
    // The share of the total no longer queued: with 10 of 40 chunks left it shows 0.75. A total of
    // zero counts as done and avoids the division.
    match_loading.set_preload_snapshot(
        preload_snapshot(assets::PreloadBatchState::Running,
                         total == 0 ? 1.0 : 1.0 - static_cast<double>(remesh.size()) / total));
    return done;
}

void LiveMatchRoomImpl::pump_tick_remeshes(Clock::time_point tick_start) {
    // A tick whose packets already took the heavy share (a collapse's
    // terrain lands in one) meshes only what fits before its re-mesh end, or
    // nothing, a few ticks at most in a row, so that the two do not add up in
    // one frame. The chunks keep their order; they only show a tick or two
    // later.
    if (live_map_loading || remesh.empty() ||
        remesh_deferred_ticks >= lim::max_remesh_deferred_ticks) {
        // These cases run without a deadline. An empty queue still goes through the pump, because
        // that is where a lighting switch is noticed. After too many deferred ticks in a row this
        // branch guarantees a full slice, so busy ticks cannot hold the chunks back for good.
        remesh_deferred_ticks = 0;
        pump_live_chunk_remeshes(lim::remesh_chunks_per_tick, {});
        return;
    }
    const Clock::time_point now = Clock::now();
    // The earlier of the tick's re-mesh end and a full budget from now. With an end at 10 ms and a
    // budget of 4 ms, a call 3 ms into the tick may run to 7 ms, one at 8 ms to 10 ms. One at 12
    // ms is past the end, and the max below makes its deadline the present moment.
    const Clock::time_point end =
        std::min(tick_start + std::chrono::nanoseconds(lim::remesh_tick_end_ns),
                 now + std::chrono::nanoseconds(remesh_budget_ns()));
    const std::uint64_t done =
        pump_live_chunk_remeshes(lim::remesh_chunks_per_tick, std::max(end, now));
    // Any chunk done resets the count. A tick that did none counts as deferred whatever the
    // reason, a collapse being taken out included.
    remesh_deferred_ticks = done == 0 ? remesh_deferred_ticks + 1 : 0;
}

// Spare time is used only in the match; the loading's re-meshing and its completion stay with the
// tick's pump.
void LiveMatchRoomImpl::pump_idle_remeshes(Clock::time_point deadline) {
    if (!live_map_loading) pump_live_chunk_remeshes(lim::remesh_chunks_per_tick, deadline);
}

// Replays the terrain packets that came before the replica, in order and at most max_packets a
// call. When the last one is read and no collapse is pending, the changed chunks are queued and
// the load either completes or goes on to re-meshing.
void LiveMatchRoomImpl::pump_live_terrain_catchup(std::uint64_t max_packets) {
    if (!terrain_catchup_active || !terrain_replica) return;
    std::vector<std::vector<std::uint8_t>>& queue = terrain_catchup_queue;
    // A collapse the replay set off is out of the map before the next packet.
    const bool collapsed = terrain_replica->advance_collapse(
        Clock::now() + std::chrono::nanoseconds(lim::collapse_budget_ns));
    // The collapse test is repeated before every packet, so a packet that sets one off ends this
    // call's replay. The packets after it then meet the map with the collapsed group already gone.
    for (std::uint64_t n = 0; collapsed && !terrain_replica->collapse_pending() &&
                              n < max_packets && terrain_catchup_read_index < queue.size();
         ++n) {
        // The index moves on before the packet is handled, so one skipped by a continue is not
        // read again. The reference points into the queue, which must not grow or shrink while the
        // loop runs.
        const std::vector<std::uint8_t>& packet = queue[terrain_catchup_read_index++];
        if (packet.empty()) continue;
        // The replay reports its packets' failures as the router does.
        if (packet[0] == 29) {
            // Completes a staged prefab without effects. An error here is only logged and the
            // replay goes on, whereas a failed packet below ends the load.
            RoomResult completed = complete_live_prefab_packet(false);
            if (!completed.error.empty()) core::diagnostic("network", completed.error);
            continue;
        }
        const network::TerrainReplicaResult result = packet[0] == 30 || packet[0] == 31
                                                         ? apply_live_prefab_mutation(packet, false)
                                                         : terrain_replica->apply(packet);
        if (!result.decoded || !result.error.empty()) {
            terrain_catchup_active = false;
            fail_match_loading(msg::catchup_failed_key);
            core::diagnostic("network", result.error);
            return;
        }
    }
    // Replayed packets show no effects.
    (void)terrain_replica->take_impact_events();
    (void)terrain_replica->take_falling_components();
    if (terrain_catchup_read_index < queue.size() || terrain_replica->collapse_pending()) {
        // The replay's progress reaches at most one half: 300 of 1200 packets read show 0.125.
        match_loading.set_preload_snapshot(
            preload_snapshot(assets::PreloadBatchState::Running,
                             0.5 * static_cast<double>(terrain_catchup_read_index) /
                                 static_cast<double>(queue.size())));
        // The read packets are erased only when there are enough of them and they make up at least
        // half the queue. An erase therefore never moves more packets than it drops, which keeps
        // the cost of a long replay from growing with every call.
        if (terrain_catchup_read_index > lim::catchup_compact_index &&
            2 * terrain_catchup_read_index >= queue.size()) {
            queue.erase(queue.begin(),
                        queue.begin() + static_cast<std::ptrdiff_t>(terrain_catchup_read_index));
            terrain_catchup_read_index = 0;
            // The erase moved every packet left; counting them again costs no more.
            terrain_catchup_bytes = 0;
            for (const std::vector<std::uint8_t>& left : queue)
                terrain_catchup_bytes += left.size();
        }
        return;
    }
    queue.clear();
    terrain_catchup_bytes = 0;
    terrain_catchup_read_index = 0;
    terrain_catchup_active = false;
    // The replay leaves its changed chunks with the replica until this point, so they are meshed
    // from the map as it stands after the last packet. They are queued before the total is set,
    // which then counts them.
    terrain_replica->take_dirty_chunks(dirty_chunks_taken);
    queue_live_chunk_remeshes(dirty_chunks_taken);
    if (remesh.empty()) {
        complete_live_map_loading();
    } else {
        live_map_loading = true;
        live_map_remesh_total = remesh.size();
        match_loading.syncing_map();
    }
}

// Gives a pending collapse one time slice. True means that nothing is pending any more and terrain
// packets may go on; false means that it needs another call.
bool LiveMatchRoomImpl::advance_live_collapse() {
    if (!terrain_replica || !terrain_replica->collapse_pending()) return true;
    const PerformanceScope scope("terrain_collapse", lim::collapse_budget_ns / 1000);
    // Until the collapse is out whole, its falling pieces and changed chunks stay with the
    // replica. They are then handed over in the same call, so the gap in the terrain and the
    // falling body belong together.
    if (!terrain_replica->advance_collapse(Clock::now() +
                                           std::chrono::nanoseconds(lim::collapse_budget_ns)))
        return false;
    for (std::vector<world::FallingVoxel>& component : terrain_replica->take_falling_components())
        services_.terrain_effects.spawn_falling(std::move(component));
    terrain_replica->take_dirty_chunks(dirty_chunks_taken);
    queue_live_chunk_remeshes(dirty_chunks_taken);
    return true;
}

// Expands a prefab packet into cells of the map. An erasure and a build with a color change the
// replica at once; a build without one is only staged. A result with decoded false means the
// packet could not be read as a prefab mutation; decoded true with an error means it was
// understood but could not be carried out.
network::TerrainReplicaResult LiveMatchRoomImpl::apply_live_prefab_mutation(
    std::span<const std::uint8_t> packet, bool present) {
    LiveMatchState& live = services_.live_match;
    network::TerrainReplicaResult result;
    result.decoded = true;
    if (!terrain_replica) {
        result.error = "prefab mutation arrived before terrain replica";
        return result;
    }
    const network::ToolActionDecodeResult decoded = network::decode_tool_action_packet(packet);
    if (!decoded.packet) {
        result.decoded = false;
        result.error = decoded.error;
        return result;
    }
    // What both kinds say: the prefab, its turn, the voxel range and the origin.
    std::string name;
    std::array<std::uint8_t, 3> turns{};
    std::int64_t start = 0;
    std::int64_t end = 0;
    world::PrefabPlacementCell origin;
    std::optional<std::uint32_t> color;
    std::uint8_t player = 0;
    bool build = false;
    if (const auto* add = std::get_if<network::BuildPrefabActionPacket>(&*decoded.packet)) {
        name = add->prefab;
        turns = {add->yaw_turns, add->pitch_turns, add->roll_turns};
        // Despite their names, reserved is used as the first voxel index and cell_count as the
        // index one past the last: 100 and 250 stand for 150 voxels. A negative value passes
        // through the cast and is refused by the range check further down.
        start = static_cast<std::int32_t>(add->reserved);
        end = static_cast<std::int32_t>(add->cell_count);
        origin = {add->cell[0], add->cell[1], add->cell[2]};
        // Whether a color is set decides the path taken below: with one the whole model is placed
        // at once, without one only the packet's voxel range is staged.
        if (add->consumes_blocks) color = add->color;
        player = add->player_id;
        build = true;
    } else if (const auto* erase =
                   std::get_if<network::ErasePrefabActionPacket>(&*decoded.packet)) {
        name = erase->prefab;
        turns = {erase->yaw_turns, erase->pitch_turns, erase->roll_turns};
        start = static_cast<std::int32_t>(erase->reserved);
        end = static_cast<std::int32_t>(erase->cell_count);
        // An erasure carries a position with fractions, rounded to the nearest cell. Halves go
        // away from zero: 12.5 becomes 13.
        origin = {static_cast<std::int32_t>(std::lround(erase->position[0])),
                  static_cast<std::int32_t>(std::lround(erase->position[1])),
                  static_cast<std::int32_t>(std::lround(erase->position[2]))};
    } else {
        result.decoded = false;
        result.error = "packet is not a prefab terrain mutation";
        return result;
    }

    if (!world::valid_prefab_name(name)) {
        // The name comes from the server: it names no file unless it is plain.
        result.error = "server prefab name is not a valid prefab name";
        return result;
    }
    // One model is kept, the last one loaded, so the packets of a prefab sent in several ranges
    // read its file once.
    if (!live.live_prefab_model || live.live_prefab_name != name) {
        const std::optional<std::filesystem::path> path =
            resolve_prefab_model(services_.config.retail_asset_root, name);
        if (!path) {
            result.error = "server prefab asset is unavailable: " + name;
            return result;
        }
        std::string error;
        std::optional<world::Kv6Model> model = world::Kv6Model::load_file(*path, &error);
        if (!model) {
            // Model and name are cleared together, so the pair never names a model that is not
            // held.
            live.live_prefab_model.reset();
            live.live_prefab_name.clear();
            result.error =
                "server prefab asset failed to load: " + (error.empty() ? path->string() : error);
            return result;
        }
        live.live_prefab_model = std::make_shared<world::Kv6Model>(std::move(*model));
        live.live_prefab_name = name;
    }
    const world::Kv6Model& model = *live.live_prefab_model;
    // The voxel is turned in the model's own coordinates first and moved to the origin after. A
    // turned cell of 2, 0, 1 at origin 100, 200, 50 lands on 102, 200, 51.
    const auto placed = [&](const world::Kv6Voxel& voxel) {
        const world::PrefabPlacementCell turned =
            world::rotate_prefab_cell({voxel.x, voxel.y, voxel.z}, turns[0], turns[1], turns[2]);
        return world::PrefabPlacementCell{turned.x + origin.x, turned.y + origin.y,
                                          turned.z + origin.z};
    };
    if (build && color) {
        // The color is packed with red in bits 16 to 23, green in 8 to 15 and blue lowest:
        // 0x336699 gives 51, 102, 153. Higher bits are dropped by the cast.
        const world::VxlColor tint{static_cast<std::uint8_t>(*color >> 16),
                                   static_cast<std::uint8_t>(*color >> 8),
                                   static_cast<std::uint8_t>(*color), 255};
        std::vector<network::ColoredTerrainCell> cells;
        cells.reserve(model.voxels.size());
        for (const world::Kv6Voxel& voxel : model.voxels) {
            const world::PrefabPlacementCell cell = placed(voxel);
            if (cell.x < 0 || cell.y < 0 || cell.z < 0) continue;
            cells.push_back(
                {static_cast<std::uint32_t>(cell.x), static_cast<std::uint32_t>(cell.y),
                 static_cast<std::uint32_t>(cell.z),
                 world::retail_prefab_blend(tint, {voxel.r, voxel.g, voxel.b, voxel.a})});
        }
        result = terrain_replica->apply_prefab_user_blocks(cells);
        // The sound is for the local player's own build, heard at the middle of the origin cell.
        // It stays silent in a replay and when the build changed nothing.
        if (present && result.applied.changed && local_player == player)
            play_live_one_shot(world::placement_sound_stem(world::PlacementFeedbackKind::prefab),
                               {origin.x + 0.5, origin.y + 0.5, origin.z + 0.5}, false);
        return result;
    }
    // An empty range is refused as well; an end equal to the voxel count is the largest allowed.
    // This makes the indexing below stay inside the model.
    if (start < 0 || start >= end || end > static_cast<std::int64_t>(model.voxels.size())) {
        result.error = "server prefab packet contains an invalid voxel range";
        return result;
    }
    std::vector<world::VoxelCell> removed;
    std::vector<world::PrefabPlacementVoxel> staged;
    for (std::int64_t i = start; i < end; ++i) {
        const world::Kv6Voxel& voxel = model.voxels[static_cast<std::size_t>(i)];
        const world::PrefabPlacementCell cell = placed(voxel);
        // Voxels outside these bounds are skipped one by one, so a prefab that overhangs the edge
        // still has its remaining voxels built or erased.
        if (cell.x < 0 || cell.x > 511 || cell.y < 0 || cell.y > 511 || cell.z < 0 || cell.z > 238)
            continue;
        if (build)
            staged.push_back({cell.x, cell.y, cell.z, {voxel.r, voxel.g, voxel.b, 255}});
        else
            removed.push_back({static_cast<std::uint32_t>(cell.x),
                               static_cast<std::uint32_t>(cell.y),
                               static_cast<std::uint32_t>(cell.z)});
    }
    if (!build) return terrain_replica->apply_removed_cells(removed);
    // A refused batch also drops what earlier packets had staged, so the prefab is not left partly
    // staged.
    if (!live.live_prefab_transaction.stage(staged)) {
        live.live_prefab_transaction.clear();
        result.error = "server prefab transaction exceeded its bounded voxel budget";
        return result;
    }
    // Says that the packet was accepted; the map itself has not been touched on this path.
    result.applied.changed = true;
    return result;
}

}  // namespace quarrion::frontend
