// The client world: the session, its bootstrap and the models the effects
// use, and the teardown that every world (tutorial or live) ends with.
#include <future>
#include <memory>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room_impl.h"
#include "world/gameplay/entity_catalog.h"
#include "world/lighting/minimap_overview.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

WorldRoomView WorldRoomImpl::view() const {
    return {map_name,      skydome_name,         uploaded_chunk_count,    expected_chunk_count,
            pending_enter, tutorial_end_pending, destroyed_targets_shown, minimap_revision};
}

bool WorldRoomImpl::load_grave_effect_model() {
    // The grave's first part, pivot shifted by the part's offset, is the
    // model whose voxels the grave effect scatters, in a match and in the
    // debug lab. A failed load keeps the models there were.
    const world::EntityDefinition* grave = world::find_entity_definition(world::entity_kind::grave);
    if (grave == nullptr || grave->parts.empty()) return false;
    const world::EntityModelPart& part = grave->parts.front();
    const std::optional<std::filesystem::path> path =
        asset_model_path(shell.config.retail_asset_root / "kv6", part.file);
    if (!path) return false;
    std::optional<world::Kv6Model> model =
        load_runtime_model(*path, shell.model_reduction_factor, nullptr);
    if (!model) return false;
    model->offset_pivots({part.offset_x, part.offset_y, part.offset_z});
    shell.debug_lab_room->set_grave_model(*model);
    shell.terrain_effects.set_grave_model(std::move(*model));
    return true;
}

bool WorldRoomImpl::has_world_session() const {
    return shell.world != nullptr;
}

std::optional<std::uint32_t> WorldRoomImpl::ensure_accessory_slot(const std::string& key,
                                                                  std::string_view model_name,
                                                                  std::uint64_t attachment_code,
                                                                  world::VxlColor color) {
    const CharacterAccessoryPool::Result result =
        shell.presentation_room->acquire_accessory_slot(key, model_name, attachment_code, color);
    if (result.outcome == CharacterAccessoryPool::Outcome::upload_failed)
        core::diagnostic("world", "character accessory upload failed: " +
                                      std::string(shell.world_renderer.last_error()));
    return result.slot;
}

void WorldRoomImpl::retire_world_bootstrap() {
    if (!world_bootstrap) return;
    world_bootstrap->cancel();
    // The destructor joins the loader, meshing and derived-world threads, so
    // it runs on the queue's worker; the reservation keeps the slot taken
    // until it has. The task holds the only owner: a copy kept here would
    // make the main thread the last owner whenever the worker ends first. A
    // stopping queue, or no reservation, runs the task here.
    std::packaged_task<void()> destroy(
        [retired = std::move(world_bootstrap)]() mutable { retired.reset(); });
    bootstrap_reservation.defer(std::move(destroy));
    bootstrap_reservation = {};
}

void WorldRoomImpl::teardown_world() {
    shell.cue_room->stop_world_audio_loops();
    retire_world_bootstrap();
    shell.map.reset();
    shell.world_renderer.set_model_light_sources(nullptr);
    shell.world = nullptr;
    shell.presentation_room->reset_death_camera();

    // The next overview gets a name of its own, so no texture of the old map
    // is shown for it.
    shell.presentation_room->release_minimap_texture();
    ++minimap_generation;
    minimap_image_name = "runtime/minimap/" + std::to_string(minimap_generation);
    shell.minimap_texture_key = minimap_image_name;
    minimap_rgba.clear();
    minimap_revision = ~std::uint64_t{0};
    minimap_map_identity = 0;
    minimap_changed = true;
    shell.hud_room->clear_minimap();

    uploaded_chunk_count = 0;
    expected_chunk_count = 0;
    shell.terrain_effects.clear();
    shell.particles.clear();
    shell.skylight = world::SkylightMap();
    shell.emissive.clear();
    shell.editor_room->reset_ugc_prefab_control();
    shell.live_room->reset_world_timers();
    tutorial_end_pending = false;
    tutorial_end_timer = 0.0;
    destroyed_targets_shown = 0;

    // The slots below are emptied next; the accessory pool and the parachute
    // loader must not keep believing their meshes are resident there, or the
    // next world would draw empty slots.
    shell.presentation_room->clear_presentation();

    if (!shell.world_renderer.is_initialized()) return;
    shell.world_renderer.clear_chunks();
    shell.world_renderer.clear_view_model();
    const world::ChunkMesh empty;
    const auto clear_range = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t slot = first; slot <= last; ++slot)
            shell.world_renderer.set_world_model_mesh(slot, empty);
    };
    // Slots 3 to 11, 18 and 19 hold meshes that outlive a world.
    clear_range(world_model_slots::terrain_effects.first,
                world_model_slots::world_model_slot_count - 1);
    clear_range(0, 2);
    clear_range(world_model_slots::third_person_parachute,
                world_model_slots::first_person_parachute);
    clear_range(world_model_slots::deployable_previews.first,
                world_model_slots::deployable_previews.last);
    clear_range(world_model_slots::block_previews.first, world_model_slots::block_previews.last);
}

bool WorldRoomImpl::has_world_bootstrap() const {
    return world_bootstrap != nullptr;
}

void WorldRoomImpl::adopt_world_bootstrap(std::unique_ptr<world::TutorialWorldBootstrap> bootstrap,
                                          core::DeferredCleanupQueue::Reservation reservation) {
    world_bootstrap = std::move(bootstrap);
    bootstrap_reservation = std::move(reservation);
    world_bootstrap->start();
}

world::BootstrapProgress WorldRoomImpl::world_bootstrap_progress() const {
    return world_bootstrap->progress();
}

std::vector<world::ChunkMesh> WorldRoomImpl::take_bootstrap_meshes(std::size_t max) {
    return world_bootstrap->take_ready_meshes(max);
}

std::optional<world::BootstrapDerivedWorld> WorldRoomImpl::take_bootstrap_derived_world() {
    return world_bootstrap->take_derived_world();
}

std::shared_ptr<world::VxlMap> WorldRoomImpl::bootstrap_map() const {
    return world_bootstrap->map();
}

void WorldRoomImpl::set_map_name(std::string name) {
    map_name = std::move(name);
}

const std::vector<std::uint8_t>& WorldRoomImpl::minimap_image() const {
    return minimap_rgba;
}

bool WorldRoomImpl::minimap_image_current(std::uint64_t revision) const {
    return !minimap_rgba.empty() && minimap_revision == revision;
}

bool WorldRoomImpl::minimap_image_changed() const {
    return minimap_changed;
}

void WorldRoomImpl::refresh_minimap_image(world::VxlMap& map) {
    // An image of this very map is brought up to date tile by tile (the same
    // bytes as a new one); any other is made anew.
    if (minimap_map_identity != map.identity() ||
        !world::refresh_changed_minimap_overview_rgba(map, minimap_rgba)) {
        (void)map.take_changed_tiles();
        minimap_rgba = world::build_minimap_overview_rgba(map);
    }
    minimap_map_identity = map.identity();
    minimap_changed = true;
}

void WorldRoomImpl::adopt_minimap_image(std::vector<std::uint8_t> rgba, std::uint64_t revision,
                                        world::VxlMap& map) {
    minimap_rgba = std::move(rgba);
    minimap_revision = revision;
    minimap_changed = true;
    minimap_map_identity = 0;
    if (minimap_rgba.size() == world::minimap_bytes && map.revision() == revision) {
        // The map's tiles changed before the image was made are in it.
        (void)map.take_changed_tiles();
        minimap_map_identity = map.identity();
    }
}

const std::vector<std::uint8_t>& WorldRoomImpl::ensure_whole_minimap_image() {
    if (minimap_rgba.size() != world::minimap_bytes) {
        minimap_rgba = world::build_minimap_overview_rgba(*shell.world->map());
        minimap_changed = true;
    }
    return minimap_rgba;
}

void WorldRoomImpl::note_minimap_uploaded(std::uint64_t revision) {
    minimap_revision = revision;
    minimap_changed = false;
}

void WorldRoomImpl::drop_minimap_image() {
    minimap_rgba.clear();
    minimap_changed = true;
}

std::unique_ptr<WorldRoom> WorldRoom::make(NativeFrontendModule::Impl& shell) {
    return std::make_unique<WorldRoomImpl>(shell);
}

WorldRoomImpl::WorldRoomImpl(NativeFrontendModule::Impl& shell) : shell(shell) {}
WorldRoomImpl::~WorldRoomImpl() = default;

}  // namespace quarrion::frontend
