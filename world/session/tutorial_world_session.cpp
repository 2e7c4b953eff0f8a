/*
 * Runs the player's side of a session in fixed steps. A session is either local, with lessons and
 * combat run here, or network authoritative, where most input is delayed by a tick and the
 * presented position can be smoothed. In each tick the view and the keys make the step input, the
 * step moves the player, and weapons, lessons, targets and entities follow. Events gather across
 * ticks until the caller drains them through the take functions.
 */
#include "world/session/tutorial_world_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "world/gameplay/class_catalog.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session_impl.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

// Hands over what has gathered and leaves a default-constructed value behind, so each event is
// reported once.
template <typename T>
T take(T& queue) {
    return std::exchange(queue, T{});
}

}  // namespace

// The later initialisers read config_ because the parameter has been moved from; config_ must
// therefore be declared before movement_. A local session finishes its set-up early, while a
// network one goes on to take the spawn velocity, the initial flags and a class inventory.
TutorialWorldSession::TutorialWorldSession(std::shared_ptr<VxlMap> map,
                                           TutorialSessionConfig config)
    : map_(std::move(map)),
      config_(std::move(config)),
      movement_(movement_config_for_class(config_.class_id, config_.movement_speed_scale,
                                          config_.movement_flag)),
      inventory_(inventory_seed),
      snapshot_sequence_(no_sequence),
      reconciled_sequence_(no_sequence),
      fuel_override_sequence_(no_sequence),
      movement_state_sequence_(no_sequence),
      entity_part_budget_(world_session_limits::entity_parts) {
    if (const WeaponDefinition* pistol = find_weapon_definition(tool_id::pistol)) {
        pistol_clip_ = pistol->clip_size;
        pistol_reserve_ = pistol->reserve;
    }
    apply_flight_profile(movement_, config_.flight_profile);

    player_.position = config_.spawn_position;
    presented_position_ = config_.spawn_position;
    player_.orientation = config_.spawn_look_direction;
    yaw_ = yaw_of(config_.spawn_look_direction);
    pitch_ = clamp_pitch(pitch_of(config_.spawn_look_direction));
    used_look_ = player_.orientation;

    if (!config_.network_authoritative) {
        sync_inventory_slots(std::nullopt, InventorySelectionOrigin::game);
        return;
    }
    snapshot_position_ = config_.spawn_position;
    player_.velocity = config_.spawn_velocity;
    player_.airborne = config_.initial_airborne.value_or(0);
    player_.in_water = config_.initial_in_water;
    player_.crouched = config_.initial_crouched;
    weapon_sandbox_ = true;
    // An empty tool list is filled from the class defaults and kept in config_, so the movement
    // equipment and the inventory below get the same list. Items above class_item_limit are left
    // out before the narrowing to one byte.
    if (config_.tool_ids.empty()) {
        if (const ClassDefinition* definition = find_class_definition(config_.class_id)) {
            for (std::uint16_t item : default_class_items(*definition, false, true))
                if (item <= class_item_limit)
                    config_.tool_ids.push_back(static_cast<std::uint8_t>(item));
        }
    }
    sync_movement_equipment(config_.tool_ids);
    inventory_.set_block_wallet_multiplier(config_.block_wallet_multiplier);
    if (!inventory_.spawn_with_selection(config_.class_id, config_.tool_ids, config_.prefab_names,
                                         config_.ugc_items))
        inventory_.spawn_as(config_.class_id, PlayerLoadoutScope::class_default);
    blocks_remaining_ = inventory_.blocks();
    if (config_.initial_tool)
        inventory_.select_tool(*config_.initial_tool, InventorySelectionOrigin::game);
    // Comes after the initial tool is selected, so that set-up leaves no action for the first
    // take_weapon_actions.
    reset_tool_transition_state();
    weapon_actions_.clear();
}

Vec3 TutorialWorldSession::look_direction() const {
    const double yaw = yaw_ / degrees_per_radian;
    const double pitch = pitch_ / degrees_per_radian;
    // Yaw 0 with pitch 0 looks along (-1, 0, 0), the way the tutorial course runs. A positive
    // pitch gives a positive z, which points down.
    Vec3 look{-std::cos(yaw) * std::cos(pitch), -std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
    if (config_.network_authoritative) {
        look.x = quantise_look_component(look.x);
        look.y = quantise_look_component(look.y);
        look.z = quantise_look_component(look.z);
    }
    return look;
}

// Merges one step into the events not yet taken, as several ticks may pass between takes. Each
// slot keeps its first non-zero value. Of positive damages the largest stays, and a negative one
// is kept only when nothing is recorded: 5, 12, -1 leaves 12, while -1 followed by 5 leaves 5.
void TutorialWorldSession::record_movement_events(const MovementStepResult& result) {
    for (std::size_t i = 0; i < result.events.size(); ++i)
        if (movement_events_.events[i] == 0) movement_events_.events[i] = result.events[i];
    if (result.fall_damage > 0)
        movement_events_.fall_damage = std::max(movement_events_.fall_damage, result.fall_damage);
    else if (result.fall_damage < 0 && movement_events_.fall_damage == 0)
        movement_events_.fall_damage = result.fall_damage;
}

// Advances by one tick_step, whatever the caller's frame time. The stages depend on their order,
// since later ones read what earlier ones wrote to player_.
void TutorialWorldSession::tick() {
    const double dt = config_.tick_step;
    const bool network = config_.network_authoritative;

    // Zoom drop, machine gun, sprint recovery, zoom level.
    if (std::exchange(zoom_drop_requested_, false) && zoomed_) {
        // The request is cleared even when nothing is zoomed, so it cannot drop a zoom that starts
        // later.
        unzoom();
        attack_events_.unzoomed = true;
    }
    advance_machine_gun_deployment();
    update_reload_aim();
    sprint_recovery_ = std::max(0.0, sprint_recovery_ - dt);
    update_zoom_level(dt);
    const Vec3 look = look_direction();

    // Effective inputs; a deployed machine gun holds the player in place.
    for (ActionInput& action : actions_) {
        // A key pressed and released between two ticks still acts for one tick.
        action.effective = (action.held || action.pressed) ? 1 : 0;
        action.pressed = 0;
    }
    effective_primary_ = primary_held_ || std::exchange(primary_pressed_tick_, false);
    if (machine_gun_deployed() || machine_gun_deploying()) {
        // Dropping the latch keeps a jump asked for now from going off once the gun is no longer
        // deployed. The held flags stay as they are, so movement resumes by itself with keys still
        // down. Sneak, sprint and hover are not blocked.
        jump_latch_ = false;
        for (TutorialAction a :
             {TutorialAction::forward, TutorialAction::backward, TutorialAction::left,
              TutorialAction::right, TutorialAction::jump, TutorialAction::crouch})
            actions_[static_cast<std::size_t>(a)].effective = 0;
    }
    auto effective = [this](TutorialAction a) {
        return actions_[static_cast<std::size_t>(a)].effective;
    };
    apply_crouch_request(player_, effective(TutorialAction::crouch) != 0, map_.get(),
                         collision_bodies_,
                         effective(TutorialAction::hover) != 0 && player_.jetpack_kind == 4);

    // Must run once per tick: it uses up the jump latch and shifts the network input delay by one.
    PlayerInputState input = build_step_input(look);
    const bool jetpack_latch = std::exchange(jetpack_latch_, false);
    tick_jetpack_latch_ = jetpack_latch ? 1 : 0;

    // Jetpack and parachute.
    if (health_ > 0.0) {
        // The last argument is true on the ground or in water, and false only for a dry player in
        // the air.
        advance_jetpack_prediction(jetpack_, player_.jetpack_kind, input, dt, jetpack_latch,
                                   player_.airborne ? player_.in_water != 0 : true);
    } else {
        const double fuel = jetpack_.fuel;
        jetpack_ = JetpackPredictionState{};
        jetpack_.fuel = fuel;
    }
    player_.jetpack_thrust = jetpack_.thrusting;
    player_.jetpack_thrust_secondary = player_.jetpack_kind == 2 ? jetpack_.thrusting : 0;
    // Only the tick on which hover or jump goes down toggles; holding the key does not. In a
    // network session the jump seen here is already a tick late, because build_step_input delayed
    // it.
    const bool toggle = (input.hover && !previous_hover_) || (input.jump && !previous_jump_);
    previous_hover_ = input.hover;
    previous_jump_ = input.jump;
    const bool parachute_allowed =
        health_ > 0.0 && player_.jetpack_kind == 0 && player_.parachute_equipped != 0;
    advance_parachute_rules(player_, toggle, parachute_allowed, input.crouch != 0, map_.get(), dt);
    // Read after the parachute rules, so a parachute opened in this tick already counts as open
    // for the landing.
    const bool parachute_open_before = player_.parachute_open != 0;
    tick_parachute_open_before_ = parachute_open_before ? 1 : 0;
    tick_parachute_toggle_ = toggle ? 1 : 0;
    // Saved before the step changes the velocity, as the landing damage is worked out from the
    // vertical speed before it.
    const double vertical_before = player_.velocity.z;
    const bool landing_pending = parachute_open_before && player_.airborne != 0;

    // The step.
    MovementStepResult result =
        step_player(player_, input, map_.get(), dt, movement_, collision_bodies_,
                    config_.movement_factor, bounds_ ? &*bounds_ : nullptr);
    if (landing_pending && (player_.airborne == 0 || player_.in_water != 0)) {
        const std::int32_t landing =
            parachute_landing_damage(vertical_before, parachute_open_before, dt,
                                     config_.movement_factor, movement_, player_.position.z);
        // A parachute landing can only raise the damage. With -1 from the step, a landing of 3
        // gives 3, but a landing of 0 leaves the -1.
        if (landing > std::max(result.fall_damage, 0)) result.fall_damage = landing;
    }
    settle_parachute_after_move(player_);
    // This is the current look, although a network step was driven by the look of the tick before.
    player_.orientation = look;
    record_movement_events(result);

    // Weapons.
    if (network)
        update_weapon_sandbox();
    else
        update_combat();
    update_reload_aim();

    if (!network) {
        const bool jumped =
            input.jump != 0 || actions_[static_cast<std::size_t>(TutorialAction::jump)].held;
        const bool crouched = actions_[static_cast<std::size_t>(TutorialAction::crouch)].held != 0;
        if (lessons_.tick(dt, player_.position.x, jumped, crouched)) handle_stage_entered();
    }
    check_targets_and_tower();
    update_entities();

    if (network) {
        if (conceal_timer_ > 0.0) {
            // Eases towards the true position while conceal_timer_ runs. At zero velocity each
            // tick keeps nine tenths of the gap: 8 against a true 10 becomes 1 + 7.2 = 8.2. The
            // velocity term carries the point along with a moving player. Once the timer is spent,
            // the next tick takes the true position directly.
            presented_position_.x = 0.1 * player_.position.x + 0.9 * presented_position_.x +
                                    16.0 * dt * player_.velocity.x;
            presented_position_.y = 0.1 * player_.position.y + 0.9 * presented_position_.y +
                                    16.0 * dt * player_.velocity.y;
            presented_position_.z = 0.1 * player_.position.z + 0.9 * presented_position_.z +
                                    16.0 * dt * player_.velocity.z;
            conceal_timer_ = std::max(0.0, conceal_timer_ - dt);
        } else {
            presented_position_ = player_.position;
        }
    }
    ++ticks_;
}

PlayerInputState TutorialWorldSession::build_step_input(const Vec3& look) {
    auto effective = [this](TutorialAction a) {
        return actions_[static_cast<std::size_t>(a)].effective;
    };
    PlayerInputState input;
    input.forward = effective(TutorialAction::forward);
    input.backward = effective(TutorialAction::backward);
    input.left = effective(TutorialAction::left);
    input.right = effective(TutorialAction::right);
    // A local player without a jetpack jumps from the latch; otherwise the key's effective state
    // decides. The latch is cleared either way, so an unused one cannot cause a jump in a later
    // tick.
    const bool jump_now = config_.network_authoritative || player_.jetpack_kind != 0
                              ? effective(TutorialAction::jump) != 0
                              : jump_latch_;
    input.jump = jump_now ? 1 : 0;
    jump_latch_ = false;
    input.crouch = effective(TutorialAction::crouch);
    input.sneak = effective(TutorialAction::sneak);
    input.sprint = effective(TutorialAction::sprint);
    input.hover = effective(TutorialAction::hover);
    input.look = look;

    if (config_.network_authoritative) {
        // One tick of input delay, as the server applies it; crouch and hover
        // stay current.
        const std::array<std::uint8_t, 8> current{input.forward, input.backward, input.left,
                                                  input.right,   input.jump,     input.crouch,
                                                  input.sneak,   input.sprint};
        // Forward effective in tick 10 moves the player in tick 11. `current` had to be copied
        // first, since these lines overwrite the input. Slot 5 holds crouch and is not read back.
        input.forward = delayed_bits_[0];
        input.backward = delayed_bits_[1];
        input.left = delayed_bits_[2];
        input.right = delayed_bits_[3];
        input.jump = delayed_bits_[4];
        input.sneak = delayed_bits_[6];
        input.sprint = delayed_bits_[7];
        delayed_bits_ = current;
        // Empty on the first network tick, which therefore uses its own look.
        if (delayed_look_) input.look = *delayed_look_;
        delayed_look_ = look;
    }
    // Records what the step really gets, after the delay, in the same slot order as delayed_bits_.
    used_bits_ = {input.forward, input.backward, input.left,  input.right,
                  input.jump,    input.crouch,   input.sneak, input.sprint};
    used_hover_ = input.hover;
    used_look_ = input.look;
    return input;
}

// Keeps only the latest stage, so two stages entered between takes are reported as one. The tools
// and blocks are still set for each stage as it is entered.
void TutorialWorldSession::handle_stage_entered() {
    entered_stage_ = lessons_.stage();
    stage_entered_ = true;
    if (entered_stage_ == TutorialLessonStage::shooting) {
        sync_inventory_slots(TutorialTool::pistol, InventorySelectionOrigin::game);
    } else if (entered_stage_ == TutorialLessonStage::climb) {
        sync_inventory_slots(TutorialTool::spade, InventorySelectionOrigin::game);
        blocks_remaining_ = 50;
    }
}

// Each done flag lets its event through once. The targets come first, so a climb stage entered
// here can be tested against the tower in the same tick.
void TutorialWorldSession::check_targets_and_tower() {
    if (!all_targets_done_ &&
        std::all_of(target_destroyed_.begin(), target_destroyed_.end(), [](bool d) { return d; })) {
        all_targets_done_ = true;
        if (lessons_.advance_external(TutorialLessonStage::shooting)) handle_stage_entered();
    }
    if (!config_.network_authoritative && !tower_reached_ &&
        lessons_.stage() == TutorialLessonStage::climb &&
        TutorialLessons::on_tower_top(player_.position.x, player_.position.y, player_.position.z)) {
        tower_reached_ = true;
        if (lessons_.advance_external(TutorialLessonStage::climb)) handle_stage_entered();
    }
}

std::uint32_t TutorialWorldSession::targets_destroyed() const {
    return static_cast<std::uint32_t>(
        std::count(target_destroyed_.begin(), target_destroyed_.end(), true));
}

Vec3 TutorialWorldSession::eye_position() const {
    // Local ticks do not update presented_position_, so a local session reads the player directly.
    return config_.network_authoritative ? presented_position_ : player_.position;
}

TutorialAttackEvents TutorialWorldSession::take_attack_events() {
    return take(attack_events_);
}
TutorialMovementEvents TutorialWorldSession::take_movement_events() {
    return take(movement_events_);
}
std::vector<ChunkKey> TutorialWorldSession::take_dirty_chunks() {
    return dirty_chunks_.take_dirty();
}
std::vector<FallingComponent> TutorialWorldSession::take_falling_components() {
    return take(falling_components_);
}
std::vector<TerrainImpactEvent> TutorialWorldSession::take_terrain_impacts() {
    return take(terrain_impacts_);
}
std::vector<ProjectileBounceEvent> TutorialWorldSession::take_projectile_bounces() {
    return take(projectile_bounces_);
}
std::vector<WeaponAction> TutorialWorldSession::take_weapon_actions() {
    return take(weapon_actions_);
}
std::vector<EntityEvent> TutorialWorldSession::take_entity_events() {
    return take(entity_events_);
}
// The first value stays at the last stage entered, while the second is 1 only on the first call
// after an entry. After climb is entered, one call gives (5, 1) and the next (5, 0).
std::pair<std::uint16_t, std::uint16_t> TutorialWorldSession::take_entered_stage() {
    const bool entered = std::exchange(stage_entered_, false);
    return {static_cast<std::uint16_t>(entered_stage_), static_cast<std::uint16_t>(entered)};
}

std::optional<InventorySelectionEvent> TutorialWorldSession::take_inventory_event() {
    return active_toolbar().take_selection_event();
}

}  // namespace quarrion::world
