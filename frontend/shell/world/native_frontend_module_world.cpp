// The client world: the session, its bootstrap and the models the effects
// use, and the teardown that every world (tutorial or live) ends with.
#include <future>
#include <utility>

#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

bool NativeFrontendModule::Impl::load_grave_effect_model() {
    return false;
}

bool NativeFrontendModule::Impl::has_world_session() const {
    return world != nullptr;
}

std::optional<std::uint32_t> NativeFrontendModule::Impl::ensure_accessory_slot(
    const std::string& key, std::string_view model_name, std::uint64_t attachment_code,
    world::VxlColor color) {
    const CharacterAccessoryPool::Result result = accessory_pool.acquire(
        key, [&] { return character_attachment_mesh(model_name, attachment_code, color); },
        [&](std::uint32_t slot, const world::ChunkMesh& mesh) {
            return world_renderer.set_world_model_mesh(slot, mesh);
        });
    if (result.outcome == CharacterAccessoryPool::Outcome::upload_failed)
        status_message =
            "character accessory upload failed: " + std::string(world_renderer.last_error());
    return result.slot;
}

void NativeFrontendModule::Impl::retire_world_bootstrap() {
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

void NativeFrontendModule::Impl::teardown_world() {
    stop_world_audio_loops();
    retire_world_bootstrap();
    map.reset();
    world_renderer.set_model_light_sources(nullptr);
    world.reset();
    death_camera = DeathCameraController();

    // The next overview gets a name of its own, so no texture of the old map
    // is shown for it.
    release_minimap_texture();
    ++minimap_generation;
    minimap_image_name = "runtime/minimap/" + std::to_string(minimap_generation);
    minimap_texture_key = minimap_image_name;
    minimap_rgba.clear();
    minimap_revision = ~std::uint64_t{0};
    minimap_map_identity = 0;
    minimap_changed = true;
    hud.set_minimap(GameHudMinimapState{});

    uploaded_chunk_count = 0;
    expected_chunk_count = 0;
    terrain_effects.clear();
    particles.clear();
    skylight = world::SkylightMap();
    emissive.clear();
    ugc_prefab_control.reset();
    pending_entity_blasts.clear();
    clock_sync_accumulator = 0.0;
    tutorial_end_pending = false;
    tutorial_end_timer = 0.0;
    destroyed_targets_shown = 0;
    spawn_blinks.clear();

    // The slots below are emptied next; the pool and the parachute loader
    // must not keep believing their meshes are resident there, or the next
    // world would draw empty slots.
    accessory_pool.clear();
    parachute_meshes = {};
    clear_presentation();

    if (!world_renderer.is_initialized()) return;
    world_renderer.clear_chunks();
    world_renderer.clear_view_model();
    const world::ChunkMesh empty;
    const auto clear_range = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t slot = first; slot <= last; ++slot)
            world_renderer.set_world_model_mesh(slot, empty);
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

}  // namespace quarrion::frontend
