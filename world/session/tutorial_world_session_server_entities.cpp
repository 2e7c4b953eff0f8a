/*
 * Applies the server's messages about entities to local state, refusing bad input by returning
 * false. Most entities live in entities_, while flare blocks become a coloured voxel plus a light
 * tracked in server_flares_, and thrown items join projectiles_. An entity must be added before
 * snapshots, aim, mutations or removal can find it by id. Optional stamps order snapshots against
 * turret aim so that late packets do not undo newer ones. Adding and removing entities also queues
 * entity events.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr std::uint8_t drill_kind = 23;
constexpr VxlColor server_flare_colour{255, 255, 82, 255};
constexpr float server_flare_radius = 5.0f;
// One cell more than the flare's light radius of 5, so the area redrawn after a light goes out
// covers all it could reach.
constexpr std::int32_t flare_relight_reach = 6;
constexpr double drill_contact_cooldown = 0.5;
constexpr double same_position = 1e-6;

// Compares per axis with a tolerance, so tiny rounding differences do not count as movement.
bool near(const Vec3& a, const Vec3& b) {
    return std::abs(a.x - b.x) <= same_position && std::abs(a.y - b.y) <= same_position &&
           std::abs(a.z - b.z) <= same_position;
}

bool moving(const Vec3& v) {
    return v.x != 0.0 || v.y != 0.0 || v.z != 0.0;
}

// A stamp is newer than the stored one; none stored counts as oldest.
bool newer(std::int32_t stamp, const std::optional<std::int32_t>& stored) {
    return !stored || stamp > *stored;
}

}  // namespace

// The pointer leads into entities_ and goes stale as soon as an entity is added or erased.
LocalEntity* TutorialWorldSession::find_entity(std::uint64_t id) {
    const auto found = std::find_if(entities_.begin(), entities_.end(),
                                    [id](const LocalEntity& e) { return e.id == id; });
    return found == entities_.end() ? nullptr : &*found;
}

// Expects a valid index. The event is queued first because entity refers to the slot about to be
// erased.
void TutorialWorldSession::remove_entity_at(std::size_t index) {
    const LocalEntity& entity = entities_[index];
    entity_events_.push_back({4, entity.id, entity.kind, entity.position, 0.0, 0});
    entities_.erase(entities_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Keeps locally assigned ids above those the server has used: with next id 5, server id 9 raises
// it to 10 and id 3 leaves it. The largest value is skipped because adding 1 would wrap to 0.
void TutorialWorldSession::raise_entity_ids(std::uint64_t id) {
    if (id != std::numeric_limits<std::uint64_t>::max())
        next_entity_id_ = std::max(next_entity_id_, id + 1);
}

// Takes the entity by value and fills in the local fields from its definition. False means it was
// refused, true that it exists now, even if it did before.
bool TutorialWorldSession::apply_server_entity(LocalEntity entity) {
    const EntityDefinition* definition = find_entity_definition(entity.kind);
    if (!definition || entity.face > 5 || !all_finite(entity.position) ||
        !all_finite(entity.velocity) || !std::isfinite(entity.target_yaw))
        return false;
    const std::uint64_t id = entity.id;
    // A repeated create leaves the existing entity or flare as it is, so local progress is not
    // reset.
    if (find_entity(id) ||
        std::any_of(server_flares_.begin(), server_flares_.end(),
                    [id](const ServerFlare& flare) { return flare.entity_id == id; }))
        return true;
    if (entity.kind == entity_kind::flare_block) return apply_server_flare(entity);

    const std::size_t parts = model_part_count(*definition, entity.ugc_variant);
    if (parts == 0 && entity.kind == entity_kind::ugc_entity) return false;
    // An entity without model parts still costs one, so such entities cannot grow the list past
    // the budget.
    if (entity_parts_in_use() + std::max<std::size_t>(parts, 1) > entity_part_budget_) return false;

    // home holds the last position the server gave; snapshots compare against it to tell news from
    // repetition.
    entity.home = entity.position;
    entity.age = -config_.tick_step;
    entity.health = definition->health;
    entity.ammunition = definition->ammunition;
    entity.arming_time = definition->arming_time;
    entity.uses = definition->amount;
    if (entity.kind != entity_kind::ugc_entity) entity.ugc_variant = 255;
    // The negated test also replaces a NaN fuse, which the checks above do not cover. Without a
    // fuse in the definition the value is -1.
    if (!(entity.fuse > 0.0)) entity.fuse = definition->fuse > 0.0f ? definition->fuse : -1.0;
    // An entity with no arming time is armed from the start.
    entity.armed = !(entity.arming_time > 0.0);
    entity.lifetime = definition->lifetime > 0.0f ? definition->lifetime : -1.0;
    entity.resting = false;
    if ((entity.kind == entity_kind::dynamite || entity.kind == entity_kind::c4) &&
        entity.face != 4)
        entity.anchored = true;
    entity.active = true;
    entity.removed = false;
    entities_.push_back(entity);
    entity_events_.push_back({0, entity.id, entity.kind, entity.position, 0.0, 0});
    raise_entity_ids(id);
    return true;
}

// Places the flare's block in the map and tries to light it. Nothing is recorded unless the voxel
// can be set, so a refused flare leaves no trace in server_flares_.
bool TutorialWorldSession::apply_server_flare(const LocalEntity& entity) {
    const Vec3& p = entity.position;
    if (!map_ || !all_finite(p) || p.x < 0.0 || p.y < 0.0 || p.z < 0.0) return false;
    if (server_flares_.size() >= world_session_limits::server_flares) return false;
    if (std::any_of(server_flares_.begin(), server_flares_.end(),
                    [&](const ServerFlare& flare) { return flare.entity_id == entity.id; }))
        return true;
    // A position of (10.7, 20.2, 30.9) lands in cell (10, 20, 30). Range checks run on the
    // doubles, before the conversion to unsigned could go wrong.
    const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    if (fx > 511.0 || fy > 511.0 || fz > 238.0) return false;
    const VoxelCell cell{static_cast<std::uint32_t>(fx), static_cast<std::uint32_t>(fy),
                         static_cast<std::uint32_t>(fz)};
    const VxlColor colour = entity.has_color
                                ? VxlColor{entity.color_r, entity.color_g, entity.color_b, 255}
                                : server_flare_colour;
    if (!map_->set_voxel(cell.x, cell.y, cell.z, colour)) return false;
    mark_dirty(cell.x, cell.y);
    const StaticLight light{cell.x, cell.y, cell.z, colour, server_flare_radius};
    // The light may be refused while the block stays; owns_light remembers which, so
    // refresh_server_flares skips flares that have none.
    const bool lit = static_lights_.add(light);
    if (lit) mark_light_dirty(light);
    server_flares_.push_back({entity.id, cell.x, cell.y, cell.z, static_cast<std::uint8_t>(lit)});
    raise_entity_ids(entity.id);
    return true;
}

// Puts out the light of a flare whose block has gone, for instance after a blast. The record
// itself stays so that a later destroy message still finds its id.
void TutorialWorldSession::refresh_server_flares() {
    for (ServerFlare& flare : server_flares_) {
        if (!flare.owns_light || (map_ && map_->solid(flare.x, flare.y, flare.z))) continue;
        if (static_lights_.remove_at(flare.x, flare.y, flare.z))
            mark_dirty_around(flare.x, flare.y, flare_relight_reach);
        flare.owns_light = 0;
    }
}

// Checks everything before the first write, so a refused snapshot leaves the entity unchanged. The
// kind must match, which guards against an id now used for something else.
bool TutorialWorldSession::apply_server_entity_snapshot(const LocalEntity& snapshot,
                                                        std::optional<std::int32_t> stamp) {
    LocalEntity* entity = find_entity(snapshot.id);
    if (!entity || entity->kind != snapshot.kind || snapshot.face > 5 ||
        !all_finite(snapshot.position) || !all_finite(snapshot.velocity) ||
        !std::isfinite(snapshot.target_yaw) || !std::isfinite(snapshot.fuse))
        return false;
    const EntityDefinition* definition = find_entity_definition(entity->kind);
    if (!definition) return false;
    if (stamp) {
        // Equal stamps are refused too, so a repeated packet has no effect.
        if (*stamp < 0 || !newer(*stamp, entity->snapshot_stamp)) return false;
        entity->snapshot_stamp = stamp;
    }
    const bool gravity = uses_entity_terrain_gravity(*definition);
    // Entities under local gravity may have fallen since the server last spoke. If home is z 100,
    // the entity has dropped to 120 and the snapshot still says 100, position and velocity are
    // kept; otherwise each repeat would lift it back up.
    if (!(gravity && near(snapshot.position, entity->home))) {
        if (!near(snapshot.position, entity->position)) entity->resting = false;
        entity->position = snapshot.position;
        entity->velocity = snapshot.velocity;
        if (gravity) entity->home = snapshot.position;
    }
    // A turret aim message with the same or a later stamp wins: with aim stamp 50, a snapshot
    // stamped 48 updates the other fields but not the yaw.
    if (!stamp || newer(*stamp, entity->aim_stamp)) {
        entity->target_yaw = snapshot.target_yaw;
        entity->aim_yaw = snapshot.target_yaw;
    }
    entity->state = snapshot.state;
    entity->owner = snapshot.owner;
    entity->face = snapshot.face;
    entity->fuse = snapshot.fuse;
    entity->color_r = snapshot.color_r;
    entity->color_g = snapshot.color_g;
    entity->color_b = snapshot.color_b;
    entity->has_color = snapshot.has_color;
    return true;
}

// Accepts aim for rocket turrets only and sets target and current angles together, so no
// difference is left between them.
bool TutorialWorldSession::apply_server_turret_aim(std::uint64_t id, double yaw, double pitch,
                                                   std::optional<std::int32_t> stamp) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return false;
    LocalEntity* entity = find_entity(id);
    if (!entity || entity->kind != entity_kind::rocket_turret) return false;
    if (stamp) {
        // An aim must be newer than the last aim but may share its stamp with the last snapshot:
        // after snapshot 50, aim 50 passes and 49 is refused.
        if (*stamp < 0 || !newer(*stamp, entity->aim_stamp) ||
            (entity->snapshot_stamp && *stamp < *entity->snapshot_stamp))
            return false;
        entity->aim_stamp = stamp;
    }
    entity->target_yaw = entity->aim_yaw = yaw;
    entity->target_pitch = entity->aim_pitch = pitch;
    return true;
}

// Changes one property chosen by mutation.kind. Each case checks its value before writing, so
// false means the entity is untouched.
bool TutorialWorldSession::apply_server_entity_update(const ServerEntityMutation& mutation) {
    LocalEntity* entity = find_entity(mutation.entity_id);
    if (!entity) return false;
    const std::int32_t integer = mutation.integer;
    const Vec3& v = mutation.vector;
    switch (mutation.kind) {
        case 0:
            if (integer < 0 || integer > 255) return false;
            entity->state = static_cast<std::uint8_t>(integer);
            return true;
        case 1:
            if (!all_finite(v)) return false;
            // home moves along, so a later snapshot repeating this place does not count as a new
            // position for a falling entity.
            entity->position = entity->home = v;
            entity->resting = false;
            return true;
        case 2:
            if (!all_finite(v)) return false;
            entity->velocity = v;
            // Motion releases an entity that was fixed or at rest; a zero velocity leaves both
            // flags as they were.
            if (moving(v)) entity->anchored = entity->resting = false;
            return true;
        case 3:
            if (integer < 0 || integer > 127) return false;
            entity->owner = static_cast<std::uint8_t>(integer);
            return true;
        case 4: {
            if (!all_finite(v)) return false;
            const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // A vector of almost no length has no direction, and dividing by it would yield
            // unusable angles.
            if (!(length > 1e-9)) return false;
            const Vec3 unit{v.x / length, v.y / length, v.z / length};
            entity->target_yaw = entity->aim_yaw = yaw_of(unit);
            entity->target_pitch = entity->aim_pitch = pitch_of(unit);
            return true;
        }
        case 5: {
            // -1 means no target. target_player is then stored as 0, which is also a valid player,
            // so readers must check has_target first.
            if (integer < -1 || integer > 127) return false;
            const std::uint8_t has = integer != -1 ? 1 : 0;
            const std::uint8_t target = has ? static_cast<std::uint8_t>(integer) : 0;
            const bool gained_or_lost = has != entity->has_target;
            const bool replaced = has && entity->has_target && target != entity->target_player;
            entity->has_target = has;
            entity->target_player = target;
            // Queued only on a change: 4 to 4 is silent, 4 to 9 sends 1.0 and 9 to -1 sends 0.0.
            if (gained_or_lost || replaced)
                entity_events_.push_back(
                    {7, entity->id, entity->kind, entity->position, has ? 1.0 : 0.0, 0});
            return true;
        }
        case 6:
            if (!std::isfinite(mutation.value)) return false;
            entity->fuse = mutation.value;
            // Marks that this fuse came from the server rather than from the local default.
            if (entity->kind == entity_kind::attached_sticky_grenade) entity->server_fuse = true;
            return true;
        case 7:
            // Written as a negated range so that NaN is refused as well. The limit fits 16 bits
            // after rounding: 12.5 is stored as 13.
            if (!(mutation.value >= 0.0 && mutation.value <= 65535.0)) return false;
            entity->ammunition = static_cast<std::uint16_t>(std::round(mutation.value));
            return true;
        default:
            return false;
    }
}

// Hands the entity to the caller and removes it without a blast, though the removal event is still
// queued. Flares are not found here.
std::optional<LocalEntity> TutorialWorldSession::take_server_entity(std::uint64_t id) {
    LocalEntity* entity = find_entity(id);
    if (!entity) return std::nullopt;
    LocalEntity taken = *entity;
    // The pointer difference gives the index because the entities lie next to each other in
    // memory. The copy above must come first, as the erase ends the pointer's use.
    remove_entity_at(static_cast<std::size_t>(entity - entities_.data()));
    return taken;
}

// Flares are looked up first since they are not in entities_. For other entities the closing
// effect is queued while the entity still exists, and the removal follows.
bool TutorialWorldSession::destroy_server_entity(std::uint64_t id,
                                                 std::optional<std::uint8_t> presented_tool) {
    const auto flare = std::find_if(server_flares_.begin(), server_flares_.end(),
                                    [id](const ServerFlare& f) { return f.entity_id == id; });
    if (flare != server_flares_.end()) {
        if (static_lights_.remove_at(flare->x, flare->y, flare->z))
            mark_dirty_around(flare->x, flare->y, flare_relight_reach);
        // The block may already have been shot away, in which case there is nothing to clear.
        if (map_ && map_->solid(flare->x, flare->y, flare->z)) {
            map_->clear_voxel(flare->x, flare->y, flare->z);
            mark_dirty(flare->x, flare->y);
        }
        server_flares_.erase(flare);
        return true;
    }
    LocalEntity* entity = find_entity(id);
    if (!entity) return false;
    const EntityDefinition* definition = find_entity_definition(entity->kind);
    if (entity->kind == entity_kind::projectile_mine) {
        // A mine at rest disappears quietly; one still in flight ends with a blast.
        if (moving(entity->velocity)) present_projectile_blast(*entity, presented_tool);
    } else if ((definition && definition->category == EntityCategory::projectile) ||
               entity->kind == entity_kind::attached_sticky_grenade) {
        present_projectile_blast(*entity, presented_tool);
    } else if (entity->kind == entity_kind::grave) {
        // Built directly instead of through explode_projectile, so this path presents the grave's
        // explosion without damaging voxels or collapsing terrain.
        TerrainImpactEvent event;
        event.kind = terrain_impact_kind::grave_explosion;
        event.cell = {floor_clamped(entity->position.x, 511.0),
                      floor_clamped(entity->position.y, 511.0),
                      floor_clamped(entity->position.z, 239.0)};
        event.color = entity->has_color
                          ? VxlColor{entity->color_r, entity->color_g, entity->color_b, 255}
                          : grave_colour;
        event.face_normal = {0, 0, 0};
        event.destroyed = true;
        event.radius = definition ? static_cast<float>(definition->terrain_blast_radius) : 3.0f;
        event.tool = 0;
        event.position = {static_cast<float>(entity->position.x),
                          static_cast<float>(entity->position.y),
                          static_cast<float>(entity->position.z)};
        event.velocity = {static_cast<float>(entity->velocity.x),
                          static_cast<float>(entity->velocity.y),
                          static_cast<float>(entity->velocity.z)};
        event.has_position = true;
        terrain_impacts_.push_back(event);
    }
    remove_entity_at(static_cast<std::size_t>(entity - entities_.data()));
    return true;
}

// Plays the blast under the entity's own tool and leaves the entity in the list, for callers that
// handle its removal themselves.
void TutorialWorldSession::present_server_entity_blast(const LocalEntity& entity) {
    present_projectile_blast(entity, std::nullopt);
}

// Moves an entity without changing home, so for one under gravity a snapshot repeating the old
// server position does not pull it back.
bool TutorialWorldSession::carry_server_entity(std::uint64_t id, Vec3 position) {
    LocalEntity* entity = all_finite(position) ? find_entity(id) : nullptr;
    if (!entity) return false;
    entity->position = position;
    entity->velocity = {};
    return true;
}

// Adds a projectile thrown by another player. Unlike spawn_projectile it uses the server's
// velocity as given, with no aim or player motion added.
bool TutorialWorldSession::apply_server_oriented_item(std::uint8_t thrower, std::uint8_t tool,
                                                      double value, Vec3 position, Vec3 velocity) {
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (!definition || !definition->oriented_item || !std::isfinite(value) ||
        !all_finite(position) || !all_finite(velocity))
        return false;
    // A hostile server could otherwise grow a list that every tick walks.
    if (projectiles_.size() >= world_session_limits::live_projectiles) return false;
    TutorialProjectile projectile = launched_projectile(*definition, value);
    if (definition->category == weapon_category::grenade) {
        // Cooking only shortens a fuse: the server's never outlasts the tool's.
        const double whole = definition->fuse_override.value_or(definition->fuse);
        // With a full fuse of 4, a server value of 9 is cut to 4, while 2.5 stays. The floor
        // matches the 0.05 used in launched_projectile.
        if (whole > 0.0) projectile.fuse = std::min(projectile.fuse, std::max(whole, 0.05));
    }
    projectile.position = projectile.launch_position = position;
    projectile.velocity = velocity;
    // apply_server_drill_contact uses this to match a drill to its player.
    projectile.owner_player = thrower;
    projectiles_.push_back(projectile);
    return true;
}

// Starts the contact cooldown on one drill: the named entity if it is a drill, else the player's
// nearest drill entity, else the player's nearest drill projectile. Returns false when none is
// found.
bool TutorialWorldSession::apply_server_drill_contact(std::int16_t entity_id, std::uint8_t player,
                                                      Vec3 position) {
    if (!all_finite(position)) return false;
    // The sign is checked before the cast, since a negative id would turn into a huge unsigned
    // one. An id that is unknown or names another kind falls through to the search.
    if (entity_id >= 0) {
        LocalEntity* named = find_entity(static_cast<std::uint64_t>(entity_id));
        if (named && named->kind == drill_kind) {
            named->cooldown = drill_contact_cooldown;
            return true;
        }
    }
    LocalEntity* nearest_entity = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (LocalEntity& entity : entities_) {
        if (entity.kind != drill_kind || entity.owner != player) continue;
        const double d = squared_distance(entity.position, position);
        // Squared distances rank the same as real ones, so no root is needed. On a tie the earlier
        // entity wins, and there is no limit on how far away it may be.
        if (d < best) best = d, nearest_entity = &entity;
    }
    if (nearest_entity) {
        nearest_entity->cooldown = drill_contact_cooldown;
        return true;
    }
    TutorialProjectile* nearest_projectile = nullptr;
    best = std::numeric_limits<double>::infinity();
    for (TutorialProjectile& projectile : projectiles_) {
        // The tools given drill motion by motion_kind_for, so a new drill tool has to be added in
        // both places.
        if ((projectile.tool_id != 14 && projectile.tool_id != 47) ||
            projectile.owner_player != player)
            continue;
        const double d = squared_distance(projectile.position, position);
        if (d < best) best = d, nearest_projectile = &projectile;
    }
    if (!nearest_projectile) return false;
    nearest_projectile->bite_timer = drill_contact_cooldown;
    return true;
}

}  // namespace quarrion::world
