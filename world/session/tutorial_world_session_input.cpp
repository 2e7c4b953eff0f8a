#include <algorithm>
#include <cmath>

#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

std::size_t index_of(TutorialAction action) {
    return static_cast<std::size_t>(action);
}

}  // namespace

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

void TutorialWorldSession::set_action_held(TutorialAction action, bool held) {
    if (action == TutorialAction::none) return;
    ActionInput& state = actions_[index_of(action)];
    if (held) {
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
        if (definition && definition->category != weapon_category::melee) sprint_recovery_ = 0.5;
    }
    if ((action == TutorialAction::jump && player_.jetpack_kind != 4) ||
        (action == TutorialAction::hover && player_.jetpack_kind == 4))
        player_.jetpack_thrust = 0;
}

bool TutorialWorldSession::action_held(TutorialAction action) const {
    return action != TutorialAction::none && actions_[index_of(action)].held != 0;
}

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
    if (held && !primary_held_) primary_pressed_combat_ = primary_pressed_tick_ = true;
    primary_held_ = held;
}

void TutorialWorldSession::set_look_preferences(double sensitivity, bool invert) {
    config_.look_sensitivity = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) : 0.0;
    config_.invert_look = invert;
}

void TutorialWorldSession::apply_look_delta(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    double factor = 1.0;
    if (zoomed_) {
        const std::optional<std::uint8_t> tool = selected_tool_id();
        if (const WeaponDefinition* definition = tool ? find_weapon_definition(*tool) : nullptr)
            factor = definition->zoomed_look_factor.value_or(0.5);
    }
    const double scale = config_.look_sensitivity * factor;
    yaw_ += dx * scale;
    pitch_ = clamp_pitch(pitch_ + (config_.invert_look ? -dy : dy) * scale);
    if (yaw_ > 180.0)
        yaw_ -= 360.0;
    else if (yaw_ < -180.0)
        yaw_ += 360.0;
}

void TutorialWorldSession::set_look_angles(double yaw, double pitch) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    yaw_ = std::remainder(yaw, 360.0);
    pitch_ = clamp_pitch(pitch);
}

void TutorialWorldSession::unzoom() {
    zoomed_ = false;
}

void TutorialWorldSession::update_zoom_level(double dt) {
    const std::optional<std::uint8_t> tool = selected_tool_id();
    if (!tool) {
        zoom_level_ = 0.0;
        return;
    }
    double target = zoom_target_multiplier(*tool, zoomed_);
    if (zoomed_ && skin_zoom_ && skin_zoom_->first == *tool) target = skin_zoom_->second;
    zoom_level_ = advance_zoom_level(zoom_level_, target, *tool, dt);
}

void TutorialWorldSession::update_reload_aim() {
    const bool reloading = weapon_sandbox_ ? inventory_.runtime().reload_remaining() > 0.0
                                           : pistol_reload_timer_ > 0.0;
    const std::optional<std::uint8_t> tool = selected_tool_id();
    if (reloading) {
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
    reload_remembered_tool_.reset();
}

void TutorialWorldSession::reset_tool_transition_state() {
    reload_remembered_tool_.reset();
    primary_held_ = primary_pressed_combat_ = primary_pressed_tick_ = effective_primary_ = false;
    secondary_held_ = false;
    zoomed_ = false;
    zoom_level_ = 0.0;
    weapon_action_sequence_ = 0;
    sprint_recovery_ = 0.0;
    seconds_since_primary_ = 1e9;
    inventory_.runtime().cancel_interaction();
    inventory_.runtime().take_actions();
}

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
    const TutorialLessonStage stage =
        weapon_sandbox_ ? TutorialLessonStage::climb : lessons_.stage();
    std::vector<TutorialTool> tools;
    for (std::uint8_t id : TutorialLessons::loadout(stage))
        if (const std::optional<TutorialTool> tool = tutorial_tool_of(id)) tools.push_back(*tool);
    return tools;
}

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

}  // namespace quarrion::world
