/*
 * Keeps the uploaded meshes of projectiles and terrain effects in step with the lists passed in.
 * Each sync refills the set of present ids, clears the slots of ids no longer in it, then uploads
 * a mesh for each newcomer. An id is recorded only after its upload succeeded, so whatever a sync
 * leaves undone is picked up by a later one.
 */
#include "frontend/presentation/models/effect_meshes.h"

#include "frontend/presentation/camera/world_frame_rules.h"
#include "frontend/presentation/characters/remote_player_rigs.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/presentation/presentation_limits.h"
#include "world/effects/terrain_effects.h"

namespace quarrion::frontend {
namespace {

// Frees the slots of objects that are gone; false when a clearing upload failed.
template <class Alive>
bool release_gone(TransientSlotMap<std::uint64_t>& slots, Alive&& alive,
                  PresentationMeshServices& services) {
    // The ids are gathered first, so that forgetting one does not change the slot map while it is
    // being walked.
    std::vector<std::uint64_t> gone;
    for (const auto& [id, slot] : slots.entries())
        if (!alive(id)) gone.push_back(id);
    for (std::uint64_t id : gone) {
        // On failure the id still holds its slot, so the next sync tries to clear it again.
        if (!services.upload(*slots.slot_of(id), world::ChunkMesh{})) return false;
        slots.forget(id);
    }
    return true;
}

}  // namespace

ProjectileMeshes::ProjectileMeshes()
    : slots_(world_model_slots::local_projectiles),
      meshes_(world_model_slots::local_projectiles.count()) {}

void ProjectileMeshes::clear() {
    // Nothing is uploaded here; remembered failures go too, so a missing model is tried and
    // reported afresh.
    slots_.clear();
    meshes_.clear();
}

bool ProjectileMeshes::sync(std::span<const PresentedProjectile> projectiles,
                            PresentationMeshServices& services) {
    present_.take(projectiles, [](const PresentedProjectile& p) { return p.id; });
    if (!release_gone(
            slots_, [&](std::uint64_t id) { return present_.contains(id); }, services))
        return false;
    for (const PresentedProjectile& projectile : projectiles) {
        if (slots_.slot_of(projectile.id)) continue;
        const std::optional<std::uint32_t> slot = slots_.lowest_free();
        // A full range is no failure: the remaining projectiles wait for a later sync.
        if (!slot) return true;
        const std::string file = "kv6/" + std::string(projectile_model_file(projectile.tool));
        const MeshKey key{file, projectile.color ? color_key(*projectile.color) : 0u};
        // Skips a remembered failure quietly; get_or_build would hand back its reason and have it
        // reported on every sync.
        if (const auto* known = meshes_.find(key); known && !known->value) continue;
        std::string error;
        const world::ChunkMesh* mesh = meshes_.get_or_build(
            key,
            [&](std::string& reason) -> std::optional<world::ChunkMesh> {
                auto model = services.runtime_model(file, &reason);
                if (!model) {
                    if (reason.empty()) reason = file;
                    return std::nullopt;
                }
                // The colour goes into the mesh itself, which is why it is part of the cache key.
                if (projectile.color) model->apply_default_color(*projectile.color);
                return runtime_model_mesh(*model);
            },
            &error);
        if (!mesh) {
            services.report("projectile model failed: " + error);
            return false;
        }
        // The built mesh stays cached, so a retry after a failed upload need not load the model
        // again.
        if (!services.upload(*slot, *mesh)) {
            services.report("projectile model failed: " + services.renderer_error());
            return false;
        }
        slots_.assign(projectile.id, *slot);
    }
    return true;
}

TerrainEffectMeshes::TerrainEffectMeshes() : slots_(world_model_slots::terrain_effects) {}

bool TerrainEffectMeshes::sync(std::span<const world::TerrainEffectInstance> instances,
                               PresentationMeshServices& services) {
    present_.take(instances, [](const world::TerrainEffectInstance& i) { return i.id; });
    if (!release_gone(
            slots_, [&](std::uint64_t id) { return present_.contains(id); }, services))
        return false;
    for (const world::TerrainEffectInstance& instance : instances) {
        // An instance that has no mesh yet takes no slot and is looked at again next sync.
        if (slots_.slot_of(instance.id) || !instance.mesh) continue;
        const std::optional<std::uint32_t> slot = slots_.lowest_free();
        if (!slot) return true;
        if (!services.upload(*slot, *instance.mesh)) return false;
        slots_.assign(instance.id, *slot);
    }
    return true;
}

}  // namespace quarrion::frontend
