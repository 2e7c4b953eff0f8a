/*
 * Runs the combat part of each tick, in one of two ways. The plain tutorial path keeps its own
 * cooldown, pistol clip and reload timer and fires or swings directly, while the weapon sandbox
 * feeds held inputs to the inventory's runtime and handles the actions it returns. Those actions
 * are recorded and then either applied here to terrain and entities or, under network authority,
 * mostly limited to recoil, sequence counting and grenades. Machine gun deployment is a separate
 * step that overrides yaw, pitch, velocity and zoom, and sends its own actions through the same
 * handler.
 */
#include <algorithm>
#include <cmath>

#include "world/gameplay/machine_gun_deployment.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr double spade_reach = 4.0;
constexpr double tutorial_spade_damage = 5.0;
constexpr double melee_reach = 4.0;
// Passed to the deployment tick only under network authority; local play uses a tolerance of 0.
constexpr double machine_gun_live_tolerance = 0.03125;

std::uint8_t kind_of(const WeaponAction& action) {
    return static_cast<std::uint8_t>(action.kind);
}

bool is_grenade_tool(std::uint8_t tool) {
    return tool == 11 || tool == 31 || tool == 32;
}

// A spread offset in -1..1 from one 32-bit hash input.
double spread_hash(std::uint32_t x) {
    // Mixes the bits so that nearby inputs give unrelated offsets, then keeps the low 16: 0 maps
    // to -1 and 65535 to 65535 / 32767.5 - 1 = 1. It holds no state, so equal inputs give equal
    // offsets.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return static_cast<double>(x & 0xFFFFu) / 32767.5 - 1.0;
}

// Builds actions that the session raises itself and that did not come from the weapon runtime,
// hence the fixed seed and the single pellet.
WeaponAction session_action(WeaponActionKind kind, std::uint8_t tool) {
    WeaponAction action;
    action.kind = kind;
    action.tool = tool;
    action.seed = 0;
    action.pellets = 1;
    return action;
}

}  // namespace

// Timers run down before input is looked at, so a cooldown that ends on this tick already allows a
// shot on it.
void TutorialWorldSession::update_combat() {
    const double dt = config_.tick_step;
    if (weapon_sandbox_) {
        update_weapon_sandbox();
        return;
    }
    seconds_since_primary_ += dt;
    tutorial_toolbar_.tick(dt);
    tutorial_cooldown_ = std::max(tutorial_cooldown_ - dt, 0.0);
    if (pistol_reload_timer_ > 0.0) {
        pistol_reload_timer_ -= dt;
        if (pistol_reload_timer_ <= 0.0) {
            pistol_reload_timer_ = 0.0;
            const WeaponDefinition* pistol = find_weapon_definition(tool_id::pistol);
            const std::uint16_t clip_size = pistol ? pistol->clip_size : 0;
            // Moves only what fits and what is left: a clip size of 10 with 3 loaded and 5 in
            // reserve takes min(5, 7) = 5, giving 8 and 0. If the definition is not found the size
            // counts as 0 and no rounds move.
            const std::uint16_t n = static_cast<std::uint16_t>(
                std::min<int>(pistol_reserve_, std::max(0, clip_size - pistol_clip_)));
            pistol_clip_ = static_cast<std::uint16_t>(pistol_clip_ + n);
            pistol_reserve_ = static_cast<std::uint16_t>(pistol_reserve_ - n);
        }
    }
    // The press is consumed even when the tool is not ready, so a click during the cooldown is
    // dropped and not saved for later. Only the spade also repeats while the button is held.
    const bool pressed = std::exchange(primary_pressed_combat_, false);
    const std::optional<std::uint8_t> tool = tutorial_toolbar_.selected_tool_id();
    if (!tool) return;
    // The exact comparison works because std::max above clamps the cooldown to 0.0.
    const bool ready = tutorial_cooldown_ == 0.0;
    if (*tool == tool_id::block) {
        if (pressed && ready && blocks_remaining_ > 0) place_block(false);
    } else if (*tool == tool_id::pistol) {
        if (pressed && ready && pistol_reload_timer_ <= 0.0) {
            if (pistol_clip_ > 0)
                fire_pistol();
            else
                attack_events_.pistol_dry_fired = true;
        }
    } else if (*tool == tool_id::spade) {
        if ((pressed || primary_held_) && ready) swing_spade();
    }
}

// Requires at least one round in the clip, which update_combat checks; the unsigned count would
// wrap below zero. The round and the cooldown are spent whether or not the ray hits.
void TutorialWorldSession::fire_pistol() {
    const WeaponDefinition* pistol = find_weapon_definition(tool_id::pistol);
    if (!pistol) return;
    --pistol_clip_;
    attack_events_.pistol_fired = true;
    tutorial_cooldown_ = pistol->use_interval;
    seconds_since_primary_ = 0.0;
    if (const std::optional<VoxelRayHit> hit = aim_ray(pistol->range)) {
        const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
        // Read before the damage, which may remove the voxel and its colour with it. The impact
        // event needs the colour as it was.
        const std::optional<VxlColor> colour = map_->color(cell.x, cell.y, cell.z);
        const bool destroyed =
            damage_voxel(cell.x, cell.y, cell.z, std::trunc(pistol->block_damage), true);
        if (colour) {
            TerrainImpactEvent event;
            event.kind = 0;
            event.cell = cell;
            event.color = *colour;
            event.face_normal = hit->normal;
            event.destroyed = destroyed;
            event.radius = 1.0f;
            event.tool = 0;
            terrain_impacts_.push_back(event);
        }
    }
    // Emptying the clip starts the reload without a key press, provided the reserve has rounds.
    if (pistol_clip_ == 0 && pistol_reserve_ > 0) {
        attack_events_.pistol_reload_started = true;
        pistol_reload_timer_ = pistol->reload_time;
    }
}

// The cooldown starts on every swing, including one that meets nothing. A struck cell without a
// colour takes no damage and raises no event.
void TutorialWorldSession::swing_spade() {
    seconds_since_primary_ = 0.0;
    attack_events_.spade_swung = true;
    if (const WeaponDefinition* spade = find_weapon_definition(tool_id::spade))
        tutorial_cooldown_ = spade->use_interval;
    const std::optional<VoxelRayHit> hit = aim_ray(spade_reach);
    if (!hit) return;
    const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
    const std::optional<VxlColor> colour = map_->color(cell.x, cell.y, cell.z);
    if (!colour) return;
    TerrainImpactEvent event;
    event.kind = 1;
    event.cell = cell;
    event.color = *colour;
    event.face_normal = hit->normal;
    event.destroyed = damage_voxel(cell.x, cell.y, cell.z, tutorial_spade_damage, true);
    event.radius = 1.0f;
    event.tool = tool_id::spade;
    terrain_impacts_.push_back(event);
    attack_events_.spade_hit_terrain = true;
}

// The order matters: the runtime gets its context and button states first, then ticks, and only
// then are the resulting actions carried out. Projectiles are updated last, after the actions that
// may spawn them.
void TutorialWorldSession::update_weapon_sandbox() {
    seconds_since_primary_ += config_.tick_step;
    WeaponRuntime& runtime = inventory_.runtime();
    // Stays 1 for tools that are not deployed, so only the three categories below can be held back
    // by a bad spot.
    std::uint8_t placement_valid = 1;
    if (const WeaponDefinition* selected = runtime.selected()) {
        const std::uint8_t category = selected->category;
        if (category == weapon_category::deployable || category == weapon_category::c4 ||
            category == weapon_category::machine_gun)
            placement_valid = deployable_target(selected->id) ? 1 : 0;
    }
    runtime.set_context({static_cast<std::uint8_t>(action_held(TutorialAction::sprint)),
                         machine_gun_.deployed, disguise_state_, placement_valid});
    // The trigger is masked while the machine gun is being set up or folded, so holding fire does
    // not shoot during the hold.
    runtime.set_primary((primary_held_ || effective_primary_) && !machine_gun_.hold_in_progress);
    runtime.set_custom(custom_held_);
    inventory_.tick(config_.tick_step);
    for (const WeaponAction& action : runtime.take_actions())
        process_weapon_action(action);
    custom_latch_ = false;
    update_projectiles();
}

void TutorialWorldSession::advance_sequence() {
    ++weapon_action_sequence_;
    seconds_since_primary_ = 0.0;
}

// Every action that gets past the checks at the top is recorded in weapon_actions_, including
// those with no local effect. Under network authority the handling stops there apart from
// sequence, recoil and grenades, so no terrain is changed from here.
void TutorialWorldSession::process_weapon_action(const WeaponAction& action) {
    const WeaponDefinition* definition = find_weapon_definition(action.tool);
    if (!definition) return;
    const bool network = config_.network_authoritative;
    const std::uint8_t kind = kind_of(action);
    // The block is paid before the action is recorded; if it can't be paid, the action is dropped
    // altogether.
    if (network && kind == 3 && (action.tool == 29 || action.tool == 48) && !unlimited_blocks) {
        if (!inventory_.spend_blocks(1)) return;
        blocks_remaining_ = inventory_.blocks();
    }
    weapon_actions_.push_back(action);
    if (kind == 23) return;
    if (network) {
        if (kind != 0 && kind != 20 && kind != 21 && kind != 22) advance_sequence();
        if (kind == 3 && is_grenade_tool(action.tool)) spawn_projectile(action, *definition);
        if (kind >= 1 && kind <= 3) apply_weapon_recoil(action, *definition);
        return;
    }
    if (kind == 0 || kind == 21 || kind == 22) return;
    const bool machine_gun = definition->category == weapon_category::machine_gun;
    switch (kind) {
        case 10:
            if (!machine_gun) place_deployable(action);
            return;
        case 12:
            if (!machine_gun) drop_carried_objective(action);
            return;
        case 11:
            detonate_all_c4();
            return;
        case 4:
            if (action.tool == tool_id::block) place_block(false);
            return;
        case 7:
            // The rejection is appended straight to the list and not passed through this method
            // again, so it has no recoil or sequence effect.
            if (!place_block(true))
                weapon_actions_.push_back(
                    session_action(WeaponActionKind::placement_rejected, action.tool));
            return;
        case 1:
        case 2:
        case 3:
            break;
        default:
            return;
    }
    // Only kinds 1, 2 and 3 get here. The deployable case counts its own sequence step, and the
    // other cases above leave the sequence unchanged.
    advance_sequence();
    if (kind == 1 && action.tool == tool_id::pistol) attack_events_.pistol_fired = true;
    if (kind == 2 && action.tool == tool_id::spade) attack_events_.spade_swung = true;
    // The kick changes yaw_ and pitch_, while aim_direction reads player_.orientation, which the
    // recoil code does not write, so the rays below still follow the aim from before the kick.
    apply_weapon_recoil(action, *definition);
    if (kind == 3) {
        spawn_projectile(action, *definition);
        return;
    }
    cast_action_rays(action, *definition);
}

// Melee casts a single ray straight along the aim; other actions cast one per pellet, and at least
// one even if the count is 0.
void TutorialWorldSession::cast_action_rays(const WeaponAction& action,
                                            const WeaponDefinition& definition) {
    if (!map_) return;
    const bool melee = kind_of(action) == 2;
    const std::uint32_t rays = melee ? 1u : std::max<std::uint32_t>(action.pellets, 1u);
    const Vec3 look = aim_direction();
    double spread = 0.0;
    if (!melee) {
        if (zoomed_ && definition.zoomed_accuracy) {
            spread = *definition.zoomed_accuracy;
        } else {
            const double a = inventory_.runtime().current_accuracy();
            // Firing without zoom doubles the spread, so an accuracy of 0.02 becomes 0.04. A
            // zoomed_accuracy value in the definition replaces the runtime figure while zoomed.
            spread = zoomed_ ? a : 2.0 * a;
        }
    }
    for (std::uint32_t i = 0; i < rays; ++i) {
        Vec3 d = look;
        if (!melee) {
            const double horizontal = std::hypot(d.x, d.y);
            // A level unit vector at right angles to the aim: looking along (1, 0, 0) gives (0,
            // 1). Looking straight up or down has no level part to divide by, so a fixed sideways
            // direction stands in.
            const double hx = horizontal > 1e-9 ? -d.y / horizontal : -1.0;
            const double hy = horizontal > 1e-9 ? d.x / horizontal : 0.0;
            // Seed and pellet index alone decide the offsets, so repeating an action with the same
            // aim and spread repeats its pattern. Unsigned overflow here wraps by definition.
            const std::uint32_t b = i * 0x3C6EF372u + action.seed;
            const double u1 = spread_hash(b + 0x9E3779B9u);
            const double u2 = spread_hash(b + 0x3C6EF372u);
            d.x += u1 * spread * hx;
            d.y += u1 * spread * hy;
            d.z += u2 * spread;
            // The offsets lengthen or shorten the vector, so it is brought back to unit length
            // before the cast.
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = length > 1e-9 ? Vec3{d.x / length, d.y / length, d.z / length}
                              : Vec3{-1.0, 0.0, 0.0};
        }
        const std::optional<VoxelRayHit> hit =
            raycast_voxels(*map_, player_.position, d, melee ? melee_reach : definition.range);
        if (!hit) continue;
        const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
        const std::optional<VxlColor> colour = map_->color(cell.x, cell.y, cell.z);
        TerrainImpactEvent event;
        event.cell = cell;
        event.face_normal = hit->normal;
        event.radius = 1.0f;
        event.tool = action.tool;
        if (melee) {
            if (!colour) continue;
            event.kind = terrain_impact_kind::melee;
            event.color = *colour;
            apply_melee_terrain(action, definition, cell, event);
            if (action.tool == tool_id::spade) attack_events_.spade_hit_terrain = true;
            continue;
        }
        const double damage = definition.block_damage_override.value_or(definition.block_damage);
        // Each ray damages and collapses the map at once, so a later pellet may pass through a gap
        // that an earlier one opened. Negative damage is raised to 0.
        const bool destroyed =
            damage_voxel(cell.x, cell.y, cell.z, damage > 0.0 ? damage : 0.0, true);
        if (!colour) continue;
        event.kind = terrain_impact_kind::bullet;
        event.color = *colour;
        event.destroyed = destroyed;
        terrain_impacts_.push_back(event);
    }
}

void TutorialWorldSession::apply_weapon_recoil(const WeaponAction& action,
                                               const WeaponDefinition& definition) {
    const double up = definition.recoil_up.value_or(0.0);
    const double side = definition.recoil_side.value_or(0.0);
    const std::uint64_t t = ticks_ * 1000 / 60;
    // The sideways kick depends on the tick count alone. It sweeps between -255.5 and 255.5 times
    // side and turns round every 512 steps without a jump: tick 60 gives t = 1000, whose low part
    // is 488 and whose 512 bit is set, so the kick is 232.5 * side.
    const double kick = (static_cast<double>(t & 511) - 255.5) * ((t & 512) != 0 ? side : -side);
    const bool moving = action_held(TutorialAction::forward) ||
                        action_held(TutorialAction::backward) ||
                        action_held(TutorialAction::left) || action_held(TutorialAction::right);
    // On the ground, standing still gives 1, moving 2 and crouching 0.5. In the air it is 4 when
    // moving upright and 2 otherwise, crouched or not.
    double m = 1.0;
    if (!player_.crouched && moving)
        m = player_.airborne ? 4.0 : 2.0;
    else if (player_.airborne)
        m = 2.0;
    else if (player_.crouched)
        m = 0.5;
    // The catalogue's values are degrees of one shot: a standing rifle shot
    // lifts the view 1.5 degrees and swings it sideways by up to about half
    // a degree. Prediction in a live match takes the same kick.
    yaw_ += m * kick;
    pitch_ = clamp_pitch(pitch_ + m * up);
    const std::uint8_t kind = kind_of(action);
    if ((kind == 1 || kind == 3) && weapon_sandbox_) {
        const std::optional<std::uint8_t> tool = selected_tool_id();
        const WeaponAmmo* ammo = tool ? inventory_.ammo(*tool) : nullptr;
        // Only raises a request, once the selected weapon's clip has run empty; zoomed_ itself is
        // not changed here.
        if (ammo && ammo->clip == 0) zoom_drop_requested_ = true;
    }
}

// Losing any precondition, such as switching tools or dying, folds the gun at once. Otherwise the
// deployment state ticks, and its limits are then applied to the view.
void TutorialWorldSession::advance_machine_gun_deployment() {
    const std::optional<std::uint8_t> tool = active_toolbar().selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    if (!definition || definition->category != weapon_category::machine_gun || !alive() || !map_) {
        fold_machine_gun();
        return;
    }
    const bool network = config_.network_authoritative;
    MachineGunDeployInput input;
    input.request = secondary_held_ || custom_held_ ? 1 : 0;
    input.crouched = player_.crouched;
    // Room is tested only before deployment; once deployed, the gun counts as having space.
    input.space = machine_gun_.deployed ? 1
                                        : static_cast<std::uint8_t>(machine_gun_deployment_space(
                                              *map_, yaw_, player_.position));
    input.yaw = yaw_;
    input.position = player_.position;
    input.tolerance = network ? machine_gun_live_tolerance : 0.0;
    const std::uint8_t result = machine_gun_.tick(input, config_.tick_step);
    if (machine_gun_.hold_in_progress) player_.velocity = {};
    yaw_ = machine_gun_.constrained_yaw(yaw_);
    pitch_ = machine_gun_.constrained_pitch(pitch_);
    // Zoom follows the deployed state, but not during the hold, when it keeps its earlier value.
    if (!machine_gun_.hold_in_progress) zoomed_ = machine_gun_.deployed != 0;
    if (result == machine_gun_result::nothing) return;
    // A completed change drops the custom hold and the runtime's secondary input, so that they do
    // not carry over into the next tick.
    custom_held_ = false;
    inventory_.runtime().set_secondary(false);
    if (!network) return;
    // A finished deployment sends two actions, deploy and then drop_or_use; other results send
    // only the second.
    if (result == machine_gun_result::deployed)
        process_weapon_action(session_action(WeaponActionKind::deploy, tool_id::machine_gun));
    process_weapon_action(session_action(WeaponActionKind::drop_or_use, tool_id::machine_gun));
}

// Does nothing further when reset returns false, which lets the deployment step call it on every
// tick without a machine gun and not send repeated actions.
void TutorialWorldSession::fold_machine_gun() {
    if (!machine_gun_.reset()) return;
    zoomed_ = false;
    if (config_.network_authoritative)
        process_weapon_action(session_action(WeaponActionKind::drop_or_use, tool_id::machine_gun));
}

// Only sets the request flag on active charges; nothing explodes inside this call. The count
// includes charges that were already flagged.
std::size_t TutorialWorldSession::detonate_all_c4() {
    std::size_t marked = 0;
    for (LocalEntity& entity : entities_)
        if (entity.kind == entity_kind::c4 && entity.active) {
            entity.detonation_requested = true;
            ++marked;
        }
    return marked;
}

// The thrower's motion is added to the launch: speed 20 along (1, 0, 0) with a player velocity of
// (0, 3, 0) gives (20, 3, 0). An unknown tool yields the player's velocity alone.
Vec3 TutorialWorldSession::action_velocity(const WeaponAction& action) const {
    const WeaponDefinition* definition = find_weapon_definition(action.tool);
    if (!definition) return player_.velocity;
    const double speed = projectile_speed(*definition, action);
    const Vec3 d = aim_direction();
    return {speed * d.x + player_.velocity.x, speed * d.y + player_.velocity.y,
            speed * d.z + player_.velocity.z};
}

}  // namespace quarrion::world
