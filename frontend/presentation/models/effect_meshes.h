#pragma once
// World-model slots of the session's short-lived models: local projectiles
// (slots 64..95, the model chosen by the tool, snowballs recoloured) and
// falling terrain chunks (slots 24..63, meshes of their own). An object takes
// the lowest free slot of its range when it appears and gives it back when it
// is gone; while the range is full, newcomers have no mesh. A projectile
// model that fails to load is reported once and remembered under its file
// and colour. Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "frontend/presentation/models/bounded_cache.h"
#include "frontend/presentation/models/mesh_services.h"
#include "frontend/presentation/models/runtime_models.h"

namespace quarrion::world {
struct TerrainEffectInstance;
}

namespace quarrion::frontend {

struct PresentedProjectile {
    std::uint64_t id = 0;
    std::uint8_t tool = 0;
    // Snowballs: the thrower's colour (the session's block colour for the
    // local player's).
    std::optional<world::VxlColor> color;
};

class ProjectileMeshes {
public:
    ProjectileMeshes();
    // False when a model failed to load for the first time or an upload
    // failed (the status text holds the reason).
    bool sync(std::span<const PresentedProjectile> projectiles, PresentationMeshServices& services);
    std::optional<std::uint32_t> slot_of(std::uint64_t id) const { return slots_.slot_of(id); }
    void clear();

private:
    using MeshKey = std::pair<std::string, std::uint32_t>;  // file, colour (0: none)
    TransientSlotMap<std::uint64_t> slots_;
    BoundedCache<MeshKey, world::ChunkMesh> meshes_;
    PresentIds present_;
};

class TerrainEffectMeshes {
public:
    TerrainEffectMeshes();
    // False when an upload failed.
    bool sync(std::span<const world::TerrainEffectInstance> instances,
              PresentationMeshServices& services);
    std::optional<std::uint32_t> slot_of(std::uint64_t id) const { return slots_.slot_of(id); }
    void clear() { slots_.clear(); }

private:
    TransientSlotMap<std::uint64_t> slots_;
    PresentIds present_;
};

}  // namespace quarrion::frontend
