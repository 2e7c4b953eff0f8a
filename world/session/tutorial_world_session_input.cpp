/*
 * Turns key, button and look input into held states, aim angles, tool choice and the flag bytes
 * that describe them. Two toolbars exist: with weapon_sandbox_ set, queries and selections go to
 * inventory_ and its weapon runtime, otherwise to tutorial_toolbar_ and the simple pistol
 * counters. A successful tool change ends in reset_tool_transition_state, so no trigger, zoom or
 * reload state leaks from one tool to the next. Zoom has two parts: zoomed_ is the wish, and
 * zoom_level_ follows it over time through update_zoom_level.
 */
#include <algorithm>
#include <cmath>

#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

// Must not be used for TutorialAction::none, which callers filter out before indexing actions_.
std::size_t action_index(TutorialAction action) {
    return static_cast<std::size_t>(action);
}

}  // namespace

// The one place, with its const twin, that decides which toolbar is live.
RetailInventory& TutorialWorldSession::active_toolbar() {
    return weapon_sandbox_ ? inventory_.toolbar() : tutorial_toolbar_;
}

const RetailInventory& TutorialWorldSession::active_toolbar() const {
    return weapon_sandbox_ ? inventory_.toolbar() : tutorial_toolbar_;
}

const RetailInventory& TutorialWorldSession::inventory() const {
    return active_toolbar();
}

std::optional<std::uint8_t> TutorialWorldSession::selected_tool_id() const {
    return active_toolbar().selected_tool_id();
}

// Records edges as well as state. A release clears held but leaves pressed set, so a tap that is
// already over can still be noticed.
void TutorialWorldSession::set_action_held(TutorialAction action, bool held) {
    if (action == TutorialAction::none) return;
    ActionInput& state = actions_[action_index(action)];
    if (held) {
        // Repeated press reports for a key that is already down are dropped, so they cannot latch
        // a second jump.
        if (state.held) return;
        if (action == TutorialAction::jump) jump_latch_ = true;
        state.pressed = 1;
        state.held = 1;
        if (action == TutorialAction::sprint) unzoom();
        return;
    }
    const bool was_held = state.held != 0;
    state.held = 0;
    if (action == TutorialAction::sprint && was_held) {
        const std::optional<std::uint8_t> tool = selected_tool_id();
        const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
        // Ending a sprint with anything but a melee weapon starts half a second of recovery.
        // pullout_remaining includes it, which keeps weapon_trigger_live false for that time.
        if (definition && definition->category != weapon_category::melee) sprint_recovery_ = 0.5;
    }
    // Jetpack kind 4 thrusts on hover and the others on jump, so only the release of the matching
    // key cuts the thrust.
    if ((action == TutorialAction::jump && player_.jetpack_kind != 4) ||
        (action == TutorialAction::hover && player_.jetpack_kind == 4))
        player_.jetpack_thrust = 0;
}

bool TutorialWorldSession::action_held(TutorialAction action) const {
    return action != TutorialAction::none && actions_[action_index(action)].held != 0;
}

// Lets go of every control at once, including latches and pending presses. It leaves the weapon
// runtime alone: clear_input and the death handling cancel the interaction themselves.
void TutorialWorldSession::clear_held_input() {
    reload_remembered_tool_.reset();
    actions_ = {};
    jump_latch_ = false;
    primary_held_ = primary_pressed_combat_ = primary_pressed_tick_ = effective_primary_ = false;
    secondary_held_ = custom_held_ = false;
    zoomed_ = false;
    zoom_level_ = 0.0;
    sprint_recovery_ = 0.0;
    player_.jetpack_thrust = 0;
    movement_events_ = {};
}

void TutorialWorldSession::clear_input() {
    clear_held_input();
    inventory_.runtime().cancel_interaction();
}

void TutorialWorldSession::set_primary_held(bool held) {
    // The rising edge sets two separate flags, so one reader can consume its flag without hiding
    // the press from the other. Releasing the button clears neither.
    if (held && !primary_held_) primary_pressed_combat_ = primary_pressed_tick_ = true;
    primary_held_ = held;
}

void TutorialWorldSession::set_look_preferences(double sensitivity, bool invert) {
    // A non-finite sensitivity becomes 0, which stops mouse look instead of spreading NaN into the
    // angles.
    config_.look_sensitivity = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) : 0.0;
    config_.invert_look = invert;
}

void TutorialWorldSession::apply_look_delta(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    double factor = 1.0;
    if (zoomed_) {
        const std::optional<std::uint8_t> tool = selected_tool_id();
        // Zooming slows the look by the weapon's own factor, or by half if it has none. At
        // sensitivity 0.2 a dx of 10 turns 2 degrees, or 1 when halved.
        if (const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr)
            factor = definition->zoomed_look_factor.value_or(0.5);
    }
    const double scale = config_.look_sensitivity * factor;
    yaw_ += dx * scale;
    pitch_ = clamp_pitch(pitch_ + (config_.invert_look ? -dy : dy) * scale);
    // Brings yaw back by one turn: 175 plus 10 gives 185, stored as -175.
    if (yaw_ > 180.0)
        yaw_ -= 360.0;
    else if (yaw_ < -180.0)
        yaw_ += 360.0;
}

void TutorialWorldSession::set_look_angles(double yaw, double pitch) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    // The remainder lies between -180 and 180, so 270 is stored as -90.
    yaw_ = std::remainder(yaw, 360.0);
    pitch_ = clamp_pitch(pitch);
}

// Drops the wish to zoom but not zoom_level_, which update_zoom_level then moves towards the new
// target.
void TutorialWorldSession::unzoom() {
    zoomed_ = false;
}

// With no tool selected the level snaps straight to zero, since there is no tool to take a zoom
// rate from.
void TutorialWorldSession::update_zoom_level(double dt) {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    if (!tool) {
        zoom_level_ = 0.0;
        return;
    }
    zoom_level_ = advance_zoom_level(zoom_level_, zoom_target(), *tool, dt);
}

// Suspends zoom during a reload and may restore it afterwards. While reloading, each call
// remembers the current tool and unzooms. The first call after the reload zooms again if the same
// tool is selected, the secondary button is still held and the player is not sprinting.
void TutorialWorldSession::update_reload_aim() {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    if (reloading()) {
        reload_remembered_tool_ = tool;
        unzoom();
        return;
    }
    if (!reload_remembered_tool_) return;
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    if (definition && tool == reload_remembered_tool_ && secondary_held_ &&
        !action_held(TutorialAction::sprint)) {
        const std::uint8_t behaviour = weapon_secondary_behavior(*definition);
        zoomed_ = behaviour == 1 || behaviour == 2;
    } else {
        unzoom();
    }
    // Forgetting the tool makes the restoration happen once per reload.
    reload_remembered_tool_.reset();
}

// Clears weapon input after a tool change but, unlike clear_held_input, leaves the movement keys
// held, so switching tools does not stop the player.
void TutorialWorldSession::reset_tool_transition_state() {
    reload_remembered_tool_.reset();
    primary_held_ = primary_pressed_combat_ = primary_pressed_tick_ = effective_primary_ = false;
    secondary_held_ = custom_held_ = false;
    zoomed_ = false;
    zoom_level_ = 0.0;
    weapon_action_sequence_ = 0;
    sprint_recovery_ = 0.0;
    // A very large value reads as no recent shot by the new tool.
    seconds_since_primary_ = 1e9;
    inventory_.runtime().cancel_interaction();
    // The returned actions are discarded, so anything queued by the previous tool is not carried
    // out under the new one.
    inventory_.runtime().take_actions();
}

// Releases the secondary button even when the selection fails or changes nothing. In the tutorial
// a tool without a slot is ignored.
void TutorialWorldSession::equip_tool(TutorialTool tool, InventorySelectionOrigin origin) {
    secondary_held_ = false;
    const std::uint8_t id = tool_id_of(tool);
    bool changed = false;
    if (weapon_sandbox_) {
        changed = inventory_.select_tool(id, origin);
    } else {
        const auto slots = tutorial_toolbar_.slots();
        const auto found = std::find_if(slots.begin(), slots.end(),
                                        [id](const InventorySlot& s) { return s.tool_id == id; });
        if (found == slots.end()) return;
        changed = tutorial_toolbar_.select_slot(static_cast<std::size_t>(found - slots.begin()),
                                                origin, true);
    }
    if (changed) reset_tool_transition_state();
}

std::optional<TutorialTool> TutorialWorldSession::equipped_tool() const {
    const std::optional<std::uint8_t> id = selected_tool_id();
    return id ? tutorial_tool_of(*id) : std::nullopt;
}

std::vector<TutorialTool> TutorialWorldSession::unlocked_tools() const {
    // The sandbox has no lesson progress to follow, so it uses the climb stage's loadout.
    const TutorialLessonStage stage =
        weapon_sandbox_ ? TutorialLessonStage::climb : lessons_.stage();
    std::vector<TutorialTool> tools;
    for (std::uint8_t id : TutorialLessons::loadout(stage))
        if (const std::optional<TutorialTool> tool = tutorial_tool_of(id)) tools.push_back(*tool);
    return tools;
}

// Rebuilds the tutorial toolbar from the unlocked tools with nothing selected, then equips the
// requested one if given. The slots must be in place first, because equip_tool searches them.
void TutorialWorldSession::sync_inventory_slots(std::optional<TutorialTool> tool,
                                                InventorySelectionOrigin origin) {
    std::vector<InventorySlot> slots;
    for (TutorialTool unlocked : unlocked_tools()) {
        InventorySlot slot;
        slot.tool_id = tool_id_of(unlocked);
        if (const WeaponDefinition* definition = find_weapon_definition(slot.tool_id))
            slot.toolbar = definition->toolbar;
        slots.push_back(slot);
    }
    tutorial_toolbar_.set_slots(std::move(slots), std::nullopt);
    if (tool) equip_tool(*tool, origin);
}

// Also counts an action marked effective, so an action can still be reported after action_held has
// turned false.
bool TutorialWorldSession::sent_held(TutorialAction action) const {
    if (action == TutorialAction::none) return false;
    const ActionInput& state = actions_[action_index(action)];
    return state.held || state.effective;
}

std::uint8_t TutorialWorldSession::secondary_behaviour() const {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    return definition ? weapon_secondary_behavior(*definition) : 0;
}

bool TutorialWorldSession::reloading() const {
    return weapon_sandbox_ ? inventory_.runtime().reload_remaining() > 0.0
                           : pistol_reload_timer_ > 0.0;
}

// Behaviours 1 and 2 make the button a zoom toggle: a press flips zoomed_, and the release leaves
// it as it is. Reloading hands the decision to update_reload_aim, and sprinting forces the zoom
// off.
void TutorialWorldSession::set_secondary_held(bool held) {
    const bool press = held && !secondary_held_;
    secondary_held_ = held;
    const std::uint8_t behaviour = secondary_behaviour();
    const bool zooms = behaviour == 1 || behaviour == 2;
    if (reloading()) {
        update_reload_aim();
    } else if (action_held(TutorialAction::sprint)) {
        unzoom();
    } else if (press && zooms) {
        zoomed_ = !zoomed_;
    } else if (!zooms) {
        unzoom();
    }
    if (weapon_sandbox_)
        inventory_.runtime().set_secondary(held && behaviour >= 3 && behaviour <= 5);
}

void TutorialWorldSession::set_weapon_custom_held(bool held) {
    if (held && !custom_held_) {
        custom_held_ = true;
        if (weapon_sandbox_) {
            // Set on the first press and not cleared by the release here, so a short press stays
            // on record.
            custom_latch_ = true;
            inventory_.runtime().set_custom(true);
        }
        return;
    }
    custom_held_ = held;
    if (weapon_sandbox_) inventory_.runtime().set_custom(held);
}

// In the tutorial this returns true without starting anything. In the sandbox true means that a
// reload began, and on failure the aim state is brought up to date first.
bool TutorialWorldSession::request_reload() {
    if (!weapon_sandbox_) return true;
    if (inventory_.runtime().request_reload() != reload_result::started) {
        update_reload_aim();
        return false;
    }
    return true;
}

// Bit n stands for the TutorialAction whose value is n, so reordering the first eight actions
// would change the meaning of the byte. A deployed or deploying machine gun reports no movement at
// all.
std::uint8_t TutorialWorldSession::movement_flags() const {
    if (machine_gun_deployed() || machine_gun_deploying()) return 0;
    std::uint8_t flags = 0;
    for (std::size_t bit = 0; bit < 8; ++bit)
        if (sent_held(static_cast<TutorialAction>(bit)))
            flags = static_cast<std::uint8_t>(flags | (1u << bit));
    return flags;
}

// Bit 0x10 is set in every result. Holding primary while zoomed gives 0x15, that is 0x10, 0x01 and
// 0x04 together.
std::uint8_t TutorialWorldSession::action_flags() const {
    std::uint8_t flags = 0x10;
    // The primary bit is held back while the machine gun's deployment hold is in progress.
    if ((primary_held_ || effective_primary_) && !machine_gun_.hold_in_progress) flags |= 0x01;
    if (secondary_held_) flags |= 0x02;
    if (zoomed_) flags |= 0x04;
    if (machine_gun_deployed()) flags |= 0x40;
    if (sent_held(TutorialAction::hover)) flags |= 0x80;
    return flags;
}

// Refused while the machine gun is deployed or deploying. Otherwise the secondary button is
// released first, even if the slot turns out not to change.
bool TutorialWorldSession::equip_inventory_slot(std::size_t index) {
    if (machine_gun_deployed() || machine_gun_deploying()) return false;
    secondary_held_ = false;
    const bool changed =
        weapon_sandbox_
            ? inventory_.select_slot(index, InventorySelectionOrigin::player)
            : tutorial_toolbar_.select_slot(index, InventorySelectionOrigin::player, true);
    if (changed) reset_tool_transition_state();
    return changed;
}

bool TutorialWorldSession::cycle_tool(int step) {
    if (machine_gun_deployed() || machine_gun_deploying()) return false;
    secondary_held_ = false;
    const bool changed =
        weapon_sandbox_ ? inventory_.cycle(step) : tutorial_toolbar_.cycle(step, true);
    if (changed) reset_tool_transition_state();
    return changed;
}

std::span<const std::string> TutorialWorldSession::inventory_prefabs() const {
    return weapon_sandbox_ ? inventory_.prefabs() : std::span<const std::string>{};
}

const std::string* TutorialWorldSession::selected_prefab() const {
    return weapon_sandbox_ ? inventory_.selected_prefab() : nullptr;
}

std::optional<std::uint8_t> TutorialWorldSession::selected_ugc_item() const {
    return weapon_sandbox_ ? inventory_.selected_ugc_item() : std::nullopt;
}

bool TutorialWorldSession::cycle_selected_ugc_item_variant() {
    if (!weapon_sandbox_ || !inventory_.cycle_selected_ugc_item_variant()) return false;
    reset_tool_transition_state();
    return true;
}

// Starts as class 0 with every tool and selects the pistol. The flag is set first, so the calls
// that follow already see the sandbox toolbar as the active one.
void TutorialWorldSession::enable_weapon_sandbox() {
    weapon_sandbox_ = true;
    inventory_.spawn_as(0, PlayerLoadoutScope::every_tool);
    inventory_.select_tool(tool_id::pistol, InventorySelectionOrigin::game);
    reset_tool_transition_state();
    blocks_remaining_ = inventory_.blocks();
}

void TutorialWorldSession::debug_grant_full_loadout() {
    if (config_.network_authoritative) return;
    if (weapon_sandbox_)
        inventory_.restock_ammunition();
    else
        enable_weapon_sandbox();
}

void TutorialWorldSession::debug_cycle_class(int step) {
    if (config_.network_authoritative) return;
    // Happens before the step is examined, so even a step of 0 switches the sandbox on.
    if (!weapon_sandbox_) enable_weapon_sandbox();
    const std::span<const ClassDefinition> classes = class_catalog();
    if (classes.empty() || step == 0) return;
    const auto found =
        std::find_if(classes.begin(), classes.end(),
                     [this](const ClassDefinition& c) { return c.id == inventory_.class_id(); });
    const std::size_t n = classes.size();
    const std::size_t current =
        found == classes.end() ? 0 : static_cast<std::size_t>(found - classes.begin());
    // Only the sign of step matters. Adding n before subtracting keeps the unsigned value from
    // wrapping below zero: with 5 classes, going back from 0 gives 4.
    const std::size_t next = step < 1 ? (current + n - 1) % n : (current + 1) % n;
    const ClassDefinition& definition = classes[next];
    // Read before spawn_as replaces the loadout, so the same tool can be requested again
    // afterwards.
    const std::optional<std::uint8_t> remembered = selected_tool_id();
    secondary_held_ = false;
    unzoom();
    inventory_.spawn_as(definition.id, PlayerLoadoutScope::every_tool);
    // Movement settings belong to the class, so they are rebuilt with it, and the flight profile
    // is applied on top of the fresh values.
    movement_ = movement_config_for_class(definition.id, config_.movement_speed_scale,
                                          config_.movement_flag);
    apply_flight_profile(movement_, config_.flight_profile);
    std::vector<std::uint8_t> items;
    for (std::uint16_t item : default_class_items(definition, false, true))
        if (item <= class_item_limit) items.push_back(static_cast<std::uint8_t>(item));
    sync_movement_equipment(items);
    blocks_remaining_ = inventory_.blocks();
    if (remembered) inventory_.select_tool(*remembered, InventorySelectionOrigin::game);
    reset_tool_transition_state();
}

std::uint8_t TutorialWorldSession::debug_class_id() const {
    return weapon_sandbox_ ? inventory_.class_id() : 0;
}

void TutorialWorldSession::restock_ammunition() {
    if (weapon_sandbox_) inventory_.restock_ammunition();
}

void TutorialWorldSession::restock_from_ammo_crate() {
    if (weapon_sandbox_) inventory_.restock_from_ammo_crate();
}

void TutorialWorldSession::restock_blocks() {
    if (!weapon_sandbox_) return;
    inventory_.restock_blocks();
    blocks_remaining_ = inventory_.blocks();
}

void TutorialWorldSession::grant_blocks(std::uint16_t count) {
    if (!weapon_sandbox_ || count == 0) return;
    inventory_.add_blocks(count);
    blocks_remaining_ = inventory_.blocks();
}

// Returns how many blocks were really taken: asking for 5 with 3 in stock spends and returns 3.
// Outside a networked sandbox session, or with unlimited blocks, nothing is spent and the result
// is 0.
std::uint16_t TutorialWorldSession::spend_server_confirmed_blocks(std::uint16_t count) {
    if (!config_.network_authoritative || !weapon_sandbox_ || count == 0 || unlimited_blocks)
        return 0;
    const std::uint16_t spent = std::min(count, inventory_.blocks());
    if (spent > 0) inventory_.spend_blocks(spent);
    blocks_remaining_ = inventory_.blocks();
    return spent;
}

void TutorialWorldSession::set_block_color(VxlColor colour) {
    // Build colours are always opaque, whatever alpha the caller passes.
    colour.a = 255;
    build_color_ = colour;
}

double TutorialWorldSession::zoom_target() const {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    if (!tool) return 0.0;
    // A skin's zoom replaces the standard one only while zoomed with the tool it was set for.
    if (zoomed_ && skin_zoom_ && skin_zoom_->first == *tool) return skin_zoom_->second;
    return zoom_target_multiplier(*tool, zoomed_);
}

// One override exists at a time. An absent or non-finite multiplier removes it, whichever tool is
// named.
void TutorialWorldSession::set_skin_zoom(std::uint8_t tool, std::optional<double> multiplier) {
    if (multiplier && std::isfinite(*multiplier))
        skin_zoom_ = std::pair{tool, std::clamp(*multiplier, 0.0, 1.6)};
    else
        skin_zoom_.reset();
}

// Falls back to the tutorial counter outside the sandbox, and also when the sandbox inventory has
// no pistol ammunition entry.
std::uint16_t TutorialWorldSession::pistol_clip() const {
    const WeaponAmmo* ammo = weapon_sandbox_ ? inventory_.ammo(tool_id::pistol) : nullptr;
    return ammo ? ammo->clip : pistol_clip_;
}

std::uint16_t TutorialWorldSession::pistol_stock() const {
    const WeaponAmmo* ammo = weapon_sandbox_ ? inventory_.ammo(tool_id::pistol) : nullptr;
    return ammo ? ammo->reserve : pistol_reserve_;
}

double TutorialWorldSession::weapon_reload_remaining() const {
    return weapon_sandbox_ ? inventory_.runtime().reload_remaining() : pistol_reload_timer_;
}

// For grenades and thrown weapons the time comes from the running interaction, and a negative
// elapsed time means there is none, reported as 1e9. Tool 4 uses the interaction time while there
// is one and the ordinary counter otherwise.
double TutorialWorldSession::seconds_since_primary() const {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    if (!weapon_sandbox_ || !definition) return seconds_since_primary_;
    const double elapsed = inventory_.runtime().interaction_elapsed();
    if (definition->category == weapon_category::grenade ||
        definition->category == weapon_category::thrown)
        return elapsed >= 0.0 ? elapsed : 1e9;
    if (*tool == 4 && elapsed >= 0.0) return elapsed;
    return seconds_since_primary_;
}

// The three delays overlap rather than add up, so the longest decides: 0.2, 1.5 and 0.5 give 1.5.
double TutorialWorldSession::pullout_remaining() const {
    return std::max(
        {active_toolbar().pullout_remaining(), weapon_reload_remaining(), sprint_recovery_});
}

double TutorialWorldSession::weapon_crosshair_radius_pixels(double viewport_height) const {
    if (weapon_sandbox_)
        return inventory_.runtime().crosshair_radius_pixels(viewport_height,
                                                            75.0 - 37.5 * zoom_level_, zoomed_);
    const std::optional<std::uint8_t> tool = selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    // Without a definition the wider radius of 6 applies, as it does for class names ending in
    // "Weapon".
    if (!definition || definition->class_name.ends_with("Weapon")) return 6.0;
    return 1.0;
}

double TutorialWorldSession::weapon_spin_fraction() const {
    return inventory_.runtime().spin_fraction();
}

bool TutorialWorldSession::weapon_trigger_live() const {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    // Outside the sandbox the answer is false. A non-null definition implies that a tool is
    // selected, which makes the later use of *tool valid.
    if (!primary_held_ || pullout_remaining() > 0.0 || !definition || !weapon_sandbox_)
        return false;
    if (action_held(TutorialAction::sprint) &&
        !WeaponRuntime::can_use_while_sprinting(*definition, false))
        return false;
    const WeaponAmmo* ammo = inventory_.ammo(*tool);
    if (!ammo || ammo->clip == 0) return false;
    return ammo->reloading == 0;
}

bool TutorialWorldSession::weapon_view_model_visible() const {
    if (view_model_hidden) return false;
    // Sprinting hides the held item unless it is a melee weapon.
    if (!action_held(TutorialAction::sprint)) return true;
    const std::optional<std::uint8_t> tool = selected_tool_id();
    const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr;
    return definition && definition->category == weapon_category::melee;
}

FootstepInput TutorialWorldSession::footstep_input() const {
    FootstepInput input;
    // Only horizontal speed counts, so falling straight down is not walking, and the threshold
    // ignores tiny leftover drift.
    input.moving = std::hypot(player_.velocity.x, player_.velocity.y) > 0.02 ? 1 : 0;
    input.airborne = player_.airborne;
    input.crouched = player_.crouched;
    input.sneaking = 0;  // this producer never sneaks
    input.sprinting = action_held(TutorialAction::sprint) ? 1 : 0;
    input.in_water = player_.in_water;
    return input;
}

std::optional<double> TutorialWorldSession::machine_gun_deployment_progress() const {
    if (!machine_gun_.hold_in_progress) return std::nullopt;
    const double progress = machine_gun_.progress();
    // A finished deployment reports no progress, even if the hold flag is still set.
    return progress < 1.0 ? std::optional<double>(progress) : std::nullopt;
}

double TutorialWorldSession::weapon_deployment_yaw() const {
    if (!machine_gun_deployed() && !machine_gun_deploying()) return 0.0;
    const double a = machine_gun_.yaw / degrees_per_radian;
    // Turns the gun's yaw by half a circle and keeps it within 180 degrees either way: 30 becomes
    // -150, and 90 becomes -90.
    return std::atan2(-std::sin(a), -std::cos(a)) * degrees_per_radian;
}

const WeaponAmmo* TutorialWorldSession::selected_ammo() const {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    return weapon_sandbox_ && tool ? inventory_.ammo(*tool) : nullptr;
}

double TutorialWorldSession::weapon_mechanism_phase() const {
    return weapon_sandbox_ ? inventory_.runtime().spin_rotation_fraction().second : 0.0;
}

Vec3 TutorialWorldSession::weapon_view_model_shake() const {
    return weapon_sandbox_ ? inventory_.runtime().block_sucker_shake() : Vec3{};
}

std::uint8_t TutorialWorldSession::weapon_block_sucker_state() const {
    return weapon_sandbox_ ? inventory_.runtime().block_sucker_state() : 0;
}

}  // namespace quarrion::world
