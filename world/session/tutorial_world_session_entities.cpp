/*
 * Places objects in the world, ages them each tick, lets them act on the local player and drops
 * them once spent. spawn_entity checks a request and stores the object, and update_entities then
 * drives it: timers and motion first, next the reaction to the player, then requested detonations,
 * and last the erasing of whatever was marked removed. When the session is network authoritative,
 * the reaction and detonation passes are skipped, leaving timers, motion and presentation. Results
 * leave through the entity_events_ queue. Objects are marked rather than erased while they are
 * stepped, so indexes into entities_ hold until the tick ends.
 */
#include <algorithm>
#include <cmath>

#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/map/vxl_map.h"
#include "world/motion/entity_terrain_physics.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr VxlColor flare_block_colour{255, 255, 82, 255};
// Used when the flare block's definition has no positive light radius.
constexpr float flare_block_default_radius = 5.0f;

constexpr double medpack_heal = 25.0;
constexpr double block_fire_damage_period = 0.3;
constexpr double block_fire_burn_period = 0.4;
constexpr double turret_acquire_range = 30.0;
// Wider than the acquire range on purpose of stability: at distance 40 a turret that is already
// tracking keeps its target, while an idle one does not pick it up.
constexpr double turret_keep_range = 50.0;
constexpr double turret_reload = 1.5;
constexpr double objective_drop_cooldown = 2.5;

// A local med pack's uses are the med pack tool's, not the entity row's amount.
std::uint16_t local_medpack_uses() {
    const WeaponDefinition* medpack = find_weapon_definition(51);
    const auto uses =
        medpack ? find_retail_weapon_constant(*medpack, "MEDPACK_USES") : std::nullopt;
    // The bounds make the narrowing cast well defined, and a NaN fails them too. A value of 2.9
    // gives 2 uses, while 0.5 or 70000 falls back to 3.
    return uses && uses->has_value && uses->value >= 1.0 && uses->value <= 65535.0
               ? static_cast<std::uint16_t>(uses->value)
               : 3;
}

// Kinds whose fuse the live world counts down between server updates.
bool server_fuse_kind(std::uint8_t kind) {
    return kind == 14 || kind == 15 || kind == 16 || kind == 35 || kind == 36;
}

std::size_t part_count(const EntityDefinition& definition, std::uint8_t variant) {
    // The floor of one makes an entity without model parts still count against the part budget.
    return std::max<std::size_t>(model_part_count(definition, variant), 1);
}

}  // namespace

// Recounted from entities_ on each call, so there is no running total to keep in step. Entities
// waiting to respawn still count, and a kind without a definition adds nothing.
std::size_t TutorialWorldSession::entity_parts_in_use() const {
    std::size_t parts = 0;
    for (const LocalEntity& entity : entities_)
        if (const EntityDefinition* definition = find_entity_definition(entity.kind))
            parts += part_count(*definition, entity.ugc_variant);
    return parts;
}

// Returns 0 when the request is refused, with nothing changed. A successful call may grow
// entities_, so do not hold a reference or pointer into it across this call.
std::uint64_t TutorialWorldSession::spawn_entity(std::uint8_t kind, Vec3 position,
                                                 std::uint8_t team, std::uint8_t face) {
    const EntityDefinition* definition = find_entity_definition(kind);
    // Faces run from 0 to 5. Non-finite coordinates must be turned away here because the flare
    // branch converts the position to unsigned cell numbers, which is undefined for NaN.
    if (!definition || definition->category == EntityCategory::not_spawnable || face > 5 ||
        !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return 0;
    // Variant 255 is also what the new entity stores below, so the cost tested here equals what
    // entity_parts_in_use counts for it afterwards.
    if (entity_parts_in_use() + part_count(*definition, 255) > entity_part_budget_) return 0;

    // A flare block becomes a coloured voxel plus a static light instead of a LocalEntity, so it
    // is never stepped by update_entities.
    if (kind == entity_kind::flare_block) {
        // Out-of-range positions land on the nearest permitted cell: x of -3.2 becomes 0 and x of
        // 600 becomes 511.
        const std::uint32_t x = floor_clamped(position.x, 511.0);
        const std::uint32_t y = floor_clamped(position.y, 511.0);
        const std::uint32_t z = floor_clamped(position.z, 238.0);
        // An occupied cell is refused, so a flare cannot overwrite terrain.
        if (!map_ || map_->solid(x, y, z)) return 0;
        map_->set_voxel(x, y, z, flare_block_colour);
        mark_dirty(x, y);
        const float radius =
            definition->light_radius > 0.0f ? definition->light_radius : flare_block_default_radius;
        const StaticLight light{x, y, z, flare_block_colour, radius};
        if (static_lights_.add(light)) mark_light_dirty(light);
        // The event carries id 0 because no entity is stored. The number returned next tells the
        // caller the call succeeded, but it matches no entry in entities_.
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
    if (kind == entity_kind::medpack) entity.uses = local_medpack_uses();
    // A negative fuse or lifetime means there is none, since step_entity_timers counts down only
    // values from zero upwards.
    entity.fuse = definition->fuse > 0.0f ? definition->fuse : -1.0;
    entity.lifetime = definition->lifetime > 0.0f ? definition->lifetime : -1.0;
    // Without an arming time the entity starts armed, and the arming event 2 is not queued for it.
    entity.armed = !(entity.arming_time > 0.0);
    entity.ugc_variant = 255;
    entities_.push_back(entity);
    entity_events_.push_back({0, entity.id, kind, position, 0.0, 0});
    return entity.id;
}

// The pickup cooldown is lowered before a pending death is handled, so an objective dropped by
// that death starts with its full cooldown. Death also comes before the loop, which lets the
// spawned grave and objective be stepped in the same tick. Damage dealt inside the loop raises
// death_pending_ too late for this pass.
void TutorialWorldSession::update_entities() {
    const bool network = config_.network_authoritative;
    if (pickup_cooldown_ > 0.0) pickup_cooldown_ -= config_.tick_step;
    if (death_pending_) handle_player_death();
    if (!server_flares_.empty()) refresh_server_flares();
    refresh_patch_lights();
    // Indexes, not references: a step may append projectiles or entities.
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        const EntityDefinition* definition = find_entity_definition(entities_[i].kind);
        if (!definition) {
            entities_[i].removed = true;
            continue;
        }
        step_entity_timers(entities_[i], *definition);
        // Tested after the timers, because they may have just expired the entity or brought it
        // back. One that respawns this tick can be touched at once.
        if (!network && entities_[i].active && !entities_[i].removed)
            step_entity_behaviour(i, *definition);
    }
    if (!network) {
        // Detonations wait until every entity has been stepped. The test looks at the request
        // alone, so an entity whose fuse and lifetime both end in one tick is still passed to
        // detonate_entity.
        for (std::size_t i = 0; i < entities_.size(); ++i) {
            if (!entities_[i].detonation_requested) continue;
            if (const EntityDefinition* definition = find_entity_definition(entities_[i].kind))
                detonate_entity(entities_[i], *definition);
            else
                entities_[i].detonation_requested = false;
        }
    }
    // Erasing earlier would shift the indexes that both loops above rely on.
    std::erase_if(entities_, [](const LocalEntity& entity) { return entity.removed; });
}

// Z grows downwards, so adding half the contact offset moves from the player's position down into
// the body. Touch, trip and block fire distances are measured from this point.
Vec3 TutorialWorldSession::body_centre() const {
    return {player_.position.x, player_.position.y,
            player_.position.z +
                0.5 * player_contact_offset(player_.crouched != 0, player_.in_water != 0)};
}

void TutorialWorldSession::queue_entity_event(std::uint8_t kind, const LocalEntity& entity,
                                              double value) {
    entity_events_.push_back({kind, entity.id, entity.kind, entity.position, value, 0});
}

// Takes one of three paths. An inactive entity only counts down to its respawn, a flying one only
// moves, and the rest run presentation, timers and terrain physics. A flying entity therefore does
// not advance its arming time, fuse or lifetime here.
void TutorialWorldSession::step_entity_timers(LocalEntity& entity,
                                              const EntityDefinition& definition) {
    const double dt = config_.tick_step;
    entity.age += dt;
    entity.cooldown = std::max(entity.cooldown - dt, 0.0);
    if (!entity.active) {
        entity.respawn_countdown -= dt;
        if (entity.respawn_countdown > 0.0) return;
        entity.active = true;
        // The position goes back to home before event 5 is queued, so the event reports the
        // respawn point and not the place where the entity was last.
        entity.position = entity.home;
        entity.velocity = {};
        entity.health = definition.health;
        entity.ammunition = definition.ammunition;
        entity.uses = definition.amount;
        entity.anchored = entity.resting = false;
        queue_entity_event(5, entity, 0.0);
        return;
    }
    // A projectile mine flies while it has any velocity. Once all three components are exactly
    // zero it takes the ordinary path and its arming starts to run.
    const bool moving =
        entity.velocity.x != 0.0 || entity.velocity.y != 0.0 || entity.velocity.z != 0.0;
    if (definition.category == EntityCategory::projectile ||
        (entity.kind == entity_kind::projectile_mine && moving)) {
        fly_projectile_entity(entity);
        return;
    }
    advance_entity_presentation(entity, dt);
    const bool network = config_.network_authoritative;
    if (!network) {
        // arming_time ends at or below zero, which closes this block for good, so event 2 is
        // queued once.
        if (entity.arming_time > 0.0) {
            entity.arming_time -= dt;
            if (entity.arming_time <= 0.0) {
                entity.armed = true;
                queue_entity_event(2, entity, 0.0);
            }
        }
        if (entity.fuse >= 0.0) {
            entity.fuse -= dt;
            // Only a request: update_entities carries it out after all entities have been stepped.
            if (entity.fuse <= 0.0) entity.detonation_requested = true;
        }
        if (entity.lifetime >= 0.0) {
            entity.lifetime -= dt;
            if (entity.lifetime <= 0.0) {
                queue_entity_event(4, entity, 0.0);
                entity.removed = true;
                // Leaves before the terrain physics, since the entity is erased at the end of the
                // tick.
                return;
            }
        }
        if (entity.reload_cooldown > 0.0) entity.reload_cooldown -= dt;
    } else if (server_fuse_kind(entity.kind) && entity.fuse > 0.0) {
        // The countdown stops at zero and requests nothing, as no detonation pass runs in a
        // networked session.
        entity.fuse = std::max(entity.fuse - dt, 0.0);
    }
    if (!map_) return;
    // An objective that lands without bouncing makes its resting place the new home.
    const EntityTerrainStep step = step_entity_terrain_physics(entity, definition, *map_, dt);
    if (step.landed && !step.bounced && definition.category == EntityCategory::carried_objective)
        entity.home = entity.position;
    if (!network) return;
    if (step.dropped) queue_entity_event(9, entity, 0.0);
    // The range test depends on the crate kinds having consecutive numbers, from the ammo crate to
    // the jetpack crate.
    if (step.landed && entity.kind >= entity_kind::ammo_crate &&
        entity.kind <= entity_kind::jetpack_crate)
        queue_entity_event(10, entity, step.landing_speed);
    // Neither kind is listed in server_fuse_kind, so the fuse is not lowered twice in one tick.
    if (entity.kind == entity_block_fire || entity.kind == entity_block_goo)
        entity.fuse = std::max(entity.fuse - dt, 0.0);
}

// Updates velocity first and then moves with the new velocity. The factor g scales a pull of 30
// per second squared, so kind 23 falls at 45 and kind 22 at 0.75. No collision is tested here.
void TutorialWorldSession::fly_projectile_entity(LocalEntity& entity) {
    const double dt = config_.tick_step;
    double g = 1.0;
    switch (entity.kind) {
        case 21:
            g = 0.05;
            break;
        case 22:
            g = 0.025;
            break;
        case 23:
            g = 1.5;
            break;
        case 24:
            g = 0.5;
            break;
        default:
            break;
    }
    Vec3& v = entity.velocity;
    v.z += 30.0 * g * dt;
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Scales all three components by one factor, which limits the speed without turning the flight
    // path.
    if (speed > 511.98999) {
        const double k = 511.98999 / speed;
        v = {v.x * k, v.y * k, v.z * k};
    }
    entity.position = {entity.position.x + v.x * dt, entity.position.y + v.y * dt,
                       entity.position.z + v.z * dt};
    switch (entity.kind) {
        case 23:
            // A fixed step of 10 degrees per call, independent of the tick length, unlike the case
            // below.
            entity.spin = std::fmod(entity.spin + 10.0, 360.0);
            break;
        case 27:
        case 32:
        case 33:
        case 34:
        case entity_kind::projectile_mine:
            // The spin rate follows the squared speed up to 1000 degrees per second: speed 20
            // turns at 400, and anything above about 31.6 turns at the limit.
            entity.spin = std::fmod(entity.spin + dt * std::min(speed * speed, 1000.0), 360.0);
            break;
        default:
            break;
    }
}

// Applies what an active entity does to the player, once per tick after its timers.
// update_entities calls it only when the session is not network authoritative. Mines merely
// request their detonation here.
void TutorialWorldSession::step_entity_behaviour(std::size_t index,
                                                 const EntityDefinition& definition) {
    const double dt = config_.tick_step;
    const Vec3 reference = body_centre();
    LocalEntity* entity = &entities_[index];
    const bool touching = within_touch_radius(*entity, reference, definition.touch_radius);
    switch (definition.category) {
        case EntityCategory::crate: {
            if (!touching) return;
            switch (entity->kind) {
                case entity_kind::ammo_crate:
                    inventory_.restock_from_ammo_crate();
                    break;
                case entity_kind::health_crate:
                    // The crate is used up by the touch even if the player is at full health and
                    // heal changes nothing.
                    heal(definition.amount);
                    break;
                case entity_kind::block_crate:
                    inventory_.restock_blocks();
                    // blocks_remaining_ mirrors the inventory's count and must be refreshed after
                    // each change to it.
                    blocks_remaining_ = inventory_.blocks();
                    break;
                case entity_kind::jetpack_crate:
                    restock_jetpack_fuel();
                    break;
                default:
                    break;
            }
            queue_entity_event(1, *entity, 0.0);
            if (definition.respawn_delay > 0.0f) {
                // While inactive the entity skips this method, and step_entity_timers reactivates
                // it when the countdown ends.
                entity->active = false;
                entity->respawn_countdown = definition.respawn_delay;
            } else {
                entity->removed = true;
            }
            return;
        }
        case EntityCategory::carried_objective:
            // The cooldown keeps a player who has just dropped an objective from taking it back
            // while still standing on it.
            if (pickup_cooldown_ > 0.0 || !touching) return;
            if (weapon_sandbox_) {
                inventory_.set_carried_pickup(entity->kind, true);
                entity = &entities_[index];
            }
            carried_kind_ = entity->kind;
            queue_entity_event(1, *entity, 0.0);
            player_.pickup_burden = 1;
            entity->removed = true;
            return;
        case EntityCategory::deployable:
            if (entity->kind == entity_kind::rocket_turret) {
                step_turret(*entity, definition);
            } else if (entity->kind == entity_kind::medpack) {
                // One use is spent per tick of contact while health is below 100. With 3 uses and
                // 40 health, three ticks give 65, 90 and 100, and the pack is then removed.
                if (!touching || health_ >= 100.0 || entity->uses == 0) return;
                heal(medpack_heal);
                if (--entity->uses == 0) {
                    queue_entity_event(1, *entity, 0.0);
                    entity->removed = true;
                }
            } else if (entity->armed && definition.trip_range > 0.0f &&
                       within_trip_volume(*entity, reference, definition.trip_range,
                                          definition.trip_layers)) {
                entity->detonation_requested = true;
            }
            return;
        case EntityCategory::static_effect: {
            if (entity->kind != entity_block_fire) return;
            entity->block_fire_timer += dt;
            entity->block_fire_spread_timer += dt;
            if (entity->block_fire_timer >= block_fire_damage_period) {
                // Resetting to zero discards any overshoot, so the time between hits is a whole
                // number of ticks of at least 0.3 seconds.
                entity->block_fire_timer = 0.0;
                if (squared_distance(reference, entity->position) <= 1.5 * 1.5)
                    apply_damage(definition.blast_damage, 0);
            }
            if (entity->block_fire_spread_timer >= block_fire_burn_period) {
                entity->block_fire_spread_timer = 0.0;
                const Vec3 p = entity->position;
                // The burning cell is the one underneath, because z grows downwards: a fire at z
                // 60.4 damages cell 61.
                const double below = std::floor(p.z) + 1.0;
                damage_voxel(floor_clamped(p.x, 511.0), floor_clamped(p.y, 511.0),
                             floor_clamped(below, 238.0), definition.blast_block_damage, true);
            }
            return;
        }
        case EntityCategory::base:
            // Runs on each tick of contact, but heal returns early at full health and so queues no
            // repeated events.
            if (touching) heal(100.0);
            return;
        default:
            return;
    }
}

// Tracks the player, turns towards them and fires when on target. Losing or gaining the target
// queues event 7 with value 0 or 1. The reload cooldown tested here is lowered in
// step_entity_timers, and an empty turret goes on aiming without firing.
void TutorialWorldSession::step_turret(LocalEntity& entity, const EntityDefinition& definition) {
    // The third model part serves as the muzzle, so a definition with fewer cannot aim.
    if (definition.parts.size() <= 2) return;
    const Vec3 muzzle = entity_presentation_position(entity, definition.parts[2]);
    const Vec3 d{player_.position.x - muzzle.x, player_.position.y - muzzle.y,
                 player_.position.z - muzzle.z};
    const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Guards the division by distance below, and the negated comparison also rejects NaN.
    if (!(distance > 1e-9)) return;
    if (entity.turret_tracking) {
        if (distance > turret_keep_range) {
            entity.turret_tracking = 0;
            queue_entity_event(7, entity, 0.0);
            return;
        }
    } else {
        if (distance > turret_acquire_range) return;
        entity.turret_tracking = 1;
        queue_entity_event(7, entity, 1.0);
    }
    entity.target_yaw = std::atan2(d.y, d.x) * degrees_per_radian;
    // Negated because z grows downwards: a target at offset (10, 0, -10) is above the muzzle and
    // gives a pitch of +45.
    entity.target_pitch = -std::atan2(d.z, std::hypot(d.x, d.y)) * degrees_per_radian;
    const TurretAimStep aim = step_turret_aim(entity.aim_yaw, entity.aim_pitch, entity.target_yaw,
                                              entity.target_pitch, 180.0, config_.tick_step, 0.1);
    entity.aim_yaw = aim.yaw;
    entity.aim_pitch = aim.pitch;
    if (!aim.on_target || entity.reload_cooldown > 0.0 || entity.ammunition == 0) return;
    --entity.ammunition;
    entity.reload_cooldown = turret_reload;
    // The rocket leaves along the exact line to the player's position, not along the turret's
    // current aim angles.
    const Vec3 unit{d.x / distance, d.y / distance, d.z / distance};
    TutorialProjectile rocket;
    rocket.id = next_projectile_id_++;
    rocket.tool_id = 12;
    rocket.position =
        rocket.launch_position = {muzzle.x + unit.x, muzzle.y + unit.y, muzzle.z + unit.z};
    rocket.velocity = {75.0 * unit.x, 75.0 * unit.y, 75.0 * unit.z};
    rocket.turret_fired = 1;
    rocket.fuse = 5.0;
    rocket.gravity_multiplier = 0.0;
    rocket.motion_kind = 1;
    rocket.block_damage = 10.0;
    rocket.blast_cell_radius = 3;
    projectiles_.push_back(rocket);
    // Built by hand because queue_entity_event would report the turret's own position instead of
    // the muzzle.
    entity_events_.push_back({6, entity.id, entity.kind, muzzle, 0.0, 0});
}

// Throws the carried objective along the aim direction. It returns false before touching any
// carrying state when the tool places no such objective or the spawn is refused, so the player
// then keeps it.
bool TutorialWorldSession::drop_carried_objective(const WeaponAction& action) {
    const std::uint8_t kind = entity_placed_by_tool(action.tool);
    if (tool_carrying_entity(kind) == 0) return false;
    const std::uint64_t id = spawn_entity(kind, player_.position, 0, 4);
    if (id == 0) return false;
    const Vec3 d = aim_direction();
    // The throw adds to the player's own motion: aiming along x while moving at 2 along x sends a
    // bomb off at 12 and another objective at 17.
    const double s = kind == entity_kind::bomb_pickup ? 10.0 : 15.0;
    if (LocalEntity* entity = find_entity(id))
        entity->velocity = {s * d.x + player_.velocity.x, s * d.y + player_.velocity.y,
                            s * d.z + player_.velocity.z};
    carried_kind_ = 0;
    pickup_cooldown_ = objective_drop_cooldown;
    player_.pickup_burden = 0;
    // The carrying tool goes with the objective, so a second drop has nothing
    // to drop.
    inventory_.set_carried_pickup(0, false);
    return true;
}

// Does nothing in a networked session. The id counter is left alone, so entities spawned later do
// not reuse earlier ids.
void TutorialWorldSession::clear_entities() {
    if (config_.network_authoritative) return;
    entities_.clear();
    entity_events_.clear();
}

void TutorialWorldSession::debug_cycle_entity_type(int step) {
    const auto n = static_cast<long long>(spawnable_entities().size());
    if (step == 0 || n == 0) return;
    const long long index = static_cast<long long>(debug_entity_index_) + step;
    // The double modulo wraps negative steps as well: with 5 kinds, stepping back from 0 gives -1,
    // then 4.
    debug_entity_index_ = static_cast<std::size_t>((index % n + n) % n);
}

std::optional<std::uint8_t> TutorialWorldSession::debug_selected_entity_type() const {
    const std::vector<const EntityDefinition*> kinds = spawnable_entities();
    if (kinds.empty()) return std::nullopt;
    return kinds[std::min(debug_entity_index_, kinds.size() - 1)]->kind;
}

// Lays one entity of each spawnable kind on a near-square grid in front of the player. Ten kinds
// give 4 columns, at side offsets from -5.25 to 5.25, and rows 7, 10.5 and 14 ahead. With no kinds
// g is 0, but the loop that divides by it does not run.
std::size_t TutorialWorldSession::debug_spawn_every_entity() {
    if (config_.network_authoritative) return 0;
    const std::vector<const EntityDefinition*> kinds = spawnable_entities();
    const std::size_t n = kinds.size();
    const auto g = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double yaw = yaw_ / degrees_per_radian;
    // Yaw zero looks along negative x, hence the negated sine and cosine.
    const double fx = -std::cos(yaw), fy = -std::sin(yaw);
    const double sx = -std::sin(yaw), sy = std::cos(yaw);
    std::size_t spawned = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double row = static_cast<double>(i / g);
        const double column = static_cast<double>(i % g);
        const double forward = 7.0 + 3.5 * row;
        const double side = (column - (static_cast<double>(g) - 1.0) / 2.0) * 3.5;
        const Vec3 at{player_.position.x + fx * forward + sx * side,
                      player_.position.y + fy * forward + sy * side, player_.position.z};
        if (spawn_entity(kinds[i]->kind, at, 0, 4)) ++spawned;
    }
    return spawned;
}

}  // namespace quarrion::world
