#include <algorithm>
#include <cmath>

#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr std::uint8_t flare_block_kind = 13;
constexpr VxlColor flare_block_colour{255, 255, 82, 255};
constexpr float flare_block_default_radius = 5.0f;

std::size_t part_count(const EntityDefinition& definition, std::uint8_t variant) {
    return std::max<std::size_t>(model_part_count(definition, variant), 1);
}

}  // namespace

std::size_t TutorialWorldSession::entity_parts_in_use() const {
    std::size_t parts = 0;
    for (const LocalEntity& entity : entities_)
        if (const EntityDefinition* definition = find_entity_definition(entity.kind))
            parts += part_count(*definition, entity.ugc_variant);
    return parts;
}

std::uint64_t TutorialWorldSession::spawn_entity(std::uint8_t kind, Vec3 position,
                                                 std::uint8_t team, std::uint8_t face) {
    const EntityDefinition* definition = find_entity_definition(kind);
    if (!definition || definition->category == EntityCategory::not_spawnable || face > 5 ||
        !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return 0;
    if (entity_parts_in_use() + part_count(*definition, 255) > entity_part_budget_) return 0;

    if (kind == flare_block_kind) {
        const std::uint32_t x = floor_clamped(position.x, 511.0);
        const std::uint32_t y = floor_clamped(position.y, 511.0);
        const std::uint32_t z = floor_clamped(position.z, 238.0);
        if (!map_ || map_->solid(x, y, z)) return 0;
        map_->set_voxel(x, y, z, flare_block_colour);
        mark_dirty(x, y);
        const float radius =
            definition->light_radius > 0.0f ? definition->light_radius : flare_block_default_radius;
        const StaticLight light{x, y, z, flare_block_colour, radius};
        if (static_lights_.add(light)) mark_light_dirty(light);
        entity_events_.push_back({0, 0, kind, position, 0.0, 0});
        return next_entity_id_++;
    }

    LocalEntity entity;
    entity.id = next_entity_id_++;
    entity.kind = kind;
    entity.position = position;
    entity.home = position;
    entity.team = team;
    entity.face = face;
    entity.health = definition->health;
    entity.arming_time = definition->arming_time;
    entity.ammunition = definition->ammunition;
    entity.uses = definition->amount;
    entity.fuse = definition->fuse > 0.0f ? definition->fuse : -1.0;
    entity.lifetime = definition->lifetime > 0.0f ? definition->lifetime : -1.0;
    entity.armed = !(entity.arming_time > 0.0);
    entity.ugc_variant = 255;
    entities_.push_back(entity);
    entity_events_.push_back({0, entity.id, kind, position, 0.0, 0});
    return entity.id;
}

void TutorialWorldSession::update_entities() {
    if (pickup_cooldown_ > 0.0) pickup_cooldown_ -= config_.tick_step;
    if (death_pending_) handle_player_death();
    if (!server_flares_.empty()) refresh_server_flares();
    refresh_patch_lights();
    for (LocalEntity& entity : entities_)
        if (!find_entity_definition(entity.kind)) entity.removed = true;
    std::erase_if(entities_, [](const LocalEntity& entity) { return entity.removed; });
}

}  // namespace quarrion::world
