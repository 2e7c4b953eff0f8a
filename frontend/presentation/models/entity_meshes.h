#pragma once
// Meshes and draws of the session's entities: every model part of every
// entity gets a world-model slot in 1664..1919 holding its mesh, built in the
// entity's team or own colour and its owner's cosmetic; each frame draws the
// parts that have a slot. Three uploads per sync, none in a live tick that
// built a player rig. A part whose model is missing is reported once and left
// without a slot (the failure is remembered under its mesh key); only a
// failed upload fails the sync. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/presentation/models/bounded_cache.h"
#include "frontend/presentation/models/mesh_services.h"
#include "frontend/presentation/presentation_limits.h"
#include "render/world/world_draw_requests.h"
#include "world/gameplay/local_entity.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
struct EntityDefinition;
}  // namespace quarrion::world

namespace quarrion::frontend {

// Entity id << 8 | part number.
constexpr std::uint64_t entity_part_key(std::uint64_t entity_id, std::size_t part) {
    return entity_id << 8 | (part & 0xFF);
}

struct EntityPartColor {
    std::optional<world::VxlColor> color;
    bool team_material = false;
    bool team_bit = false;
};

// Teams 2 and 3 take their own or the team colour with the team material;
// other teams their own colour, or the team colour when the catalogue asks;
// a snowball takes its thrower's build colour when one is known, never the
// team material.
EntityPartColor entity_part_color(const world::LocalEntity& entity,
                                  const world::EntityDefinition& definition,
                                  world::VxlColor team_color,
                                  std::optional<world::VxlColor> owner_build_color);
// Kind, part, the variant of a marker, the team bit and the colour, packed.
std::uint64_t entity_mesh_key(std::uint8_t kind, std::size_t part, std::uint8_t ugc_variant,
                              const EntityPartColor& color);

class EntityMeshServices : public PresentationMeshServices {
public:
    virtual world::VxlColor team_color(std::uint8_t team) = 0;
    // The owner's build colour for snowballs, when known.
    virtual std::optional<world::VxlColor> owner_build_color(std::uint8_t owner) = 0;
    virtual std::optional<InventoryCosmetic> cosmetic(const world::LocalEntity& entity) = 0;
    // The cosmetic's model for a part (its verified model for a tombstone,
    // else its character part of that file name), when it has one.
    virtual std::optional<world::Kv6Model> cosmetic_model(const InventoryCosmetic& cosmetic,
                                                          const std::string& part_file) = 0;
};

class EntityMeshes {
public:
    using MeshKey = std::pair<std::uint64_t, std::string>;

    EntityMeshes();

    // False only when an upload failed (the status text holds the reason).
    bool sync(std::span<const world::LocalEntity> entities, bool live_match,
              bool rig_built_this_tick, EntityMeshServices& services);
    // One draw per part with a slot, in entity and part order. `hidden`
    // entities (a sticky grenade on the local player) are left out.
    template <class Hidden>
    std::vector<render::WorldModelDraw> draws(std::span<const world::LocalEntity> entities,
                                              bool live_match, Hidden&& hidden) const {
        std::vector<render::WorldModelDraw> out;
        for (const world::LocalEntity& entity : entities)
            if (!hidden(entity)) append_draws(entity, live_match, out);
        return out;
    }

    const std::map<std::uint64_t, std::uint32_t>& slots() const { return slots_; }
    std::size_t cached_meshes() const { return meshes_.size(); }
    void clear();

private:
    void append_draws(const world::LocalEntity& entity, bool live_match,
                      std::vector<render::WorldModelDraw>& out) const;

    std::map<std::uint64_t, std::uint32_t> slots_;
    std::map<std::uint64_t, std::string> part_cosmetics_;
    std::map<std::uint64_t, float> part_floors_;
    BoundedCache<MeshKey, world::ChunkMesh> meshes_;
};

// Ground shadows: the listed characters, then every active health crate.
std::vector<render::SpotShadowDraw> spot_shadow_draws(std::span<const world::Vec3> characters,
                                                      std::span<const world::LocalEntity> entities,
                                                      const world::VxlMap& map);

}  // namespace quarrion::frontend
