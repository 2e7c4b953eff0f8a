// The gameplay debug lab's screen: opening and closing it, the start-up
// effect, and its keys, buttons and wheel.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "frontend/input/key_chords.h"
#include "frontend/screens/debug_lab/gameplay_debug_keys.h"
#include "frontend/screens/debug_lab/gameplay_debug_presentation.h"
#include "frontend/shell/debug_lab/debug_lab_room_impl.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/shell_types.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/gameplay_debug_lab.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

// Where the start-up effect plays, just in front of the lab's preview.
constexpr float lab_start_effect_origin[3] = {-0.8f, 0.0f, 1.1288f};
// Twenty-four presses in one direction make a full turn.
constexpr float lab_rotate_step_degrees = 15.0f;
constexpr float lab_zoom_step = 0.1f;
constexpr int lab_colour_step = 16;

// The match is exact and case-sensitive, so "Grave" falls through to the rocket like any unknown
// name.
world::DebugVfxKind lab_effect_of(std::string_view text) {
    if (text == "corpse") return world::DebugVfxKind::player_death;
    if (text == "grave") return world::DebugVfxKind::grave_display;
    if (text == "grenade") return world::DebugVfxKind::grenade_impact;
    return world::DebugVfxKind::rocket_impact;
}

}  // namespace

// The services hold references, so moving them copies the references and the room still uses the
// caller's objects.
std::unique_ptr<DebugLabRoom> DebugLabRoom::make(DebugLabServices services) {
    return std::make_unique<DebugLabRoomImpl>(std::move(services));
}

// The lab is created with the room, which is why the other functions dereference the pointer
// without a check.
DebugLabRoomImpl::DebugLabRoomImpl(DebugLabServices services)
    : services_(services), gameplay_debug_lab(std::make_unique<world::GameplayDebugLab>()) {}

// Defined here and not in the header, where the lab is only forward-declared: destroying the
// unique_ptr needs the complete type.
DebugLabRoomImpl::~DebugLabRoomImpl() = default;

DebugLabRoomView DebugLabRoomImpl::view() const {
    return {*gameplay_debug_lab};
}

// The navigation is asked first, so a refusal leaves the lab and the pending flag untouched.
bool DebugLabRoomImpl::start_on_effect(std::string_view effect) {
    if (!services_.navigation.start(FrontendScreen::GameplayDebug)) return false;
    gameplay_debug_lab->set_vfx_origin(lab_start_effect_origin[0], lab_start_effect_origin[1],
                                       lab_start_effect_origin[2]);
    // Selected without playing; pump() plays it once the preload is over.
    gameplay_debug_lab->select_vfx(lab_effect_of(effect), false);
    start_effect_pending = true;
    return true;
}

// The close branch comes before the developer gate, so a lab already on screen can be closed even
// while the tools are blocked. The gate applies to opening alone.
void DebugLabRoomImpl::toggle() {
    if (services_.navigation.active() == FrontendScreen::GameplayDebug) {
        close();
        return;
    }
    if (services_.input.developer_tools_blocked()) {
        services_.input.show_developer_tools_message();
        return;
    }
    // Done before the push, so a drag begun on the previous screen does not carry over into the
    // lab.
    services_.input.cancel_pointer_capture();
    // The confirm sound depends on the push succeeding; a refused screen change stays silent.
    if (services_.navigation.push(FrontendScreen::GameplayDebug))
        services_.input.play_menu_sound(menu_sound::confirm);
}

// The triggers are released before the pop, since pump() stops ticking the lab once another screen
// is active and a held trigger would still be set on return.
void DebugLabRoomImpl::close() {
    services_.input.cancel_pointer_capture();
    release_triggers();
    if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
}

// Both are simply set to false, so calling this twice, as when close() is followed by
// screen_shut(), does no harm.
void DebugLabRoomImpl::release_triggers() {
    gameplay_debug_lab->set_primary(false);
    gameplay_debug_lab->set_secondary(false);
}

void DebugLabRoomImpl::pump(double period_seconds) {
    // Checked before the active screen, so the start-up effect fires even if the player has
    // already left the lab. The flag is cleared first and makes it a single shot.
    if (start_effect_pending && !services_.boot_preload_active) {
        start_effect_pending = false;
        gameplay_debug_lab->trigger_vfx();
    }
    // The lab stands still while hidden: its time advances only on ticks where its screen is the
    // active one.
    if (services_.navigation.active() != FrontendScreen::GameplayDebug) return;
    gameplay_debug_lab->tick(period_seconds, nullptr);
    // The lab's weapon has no world to act in: its actions are counted and
    // shown, then dropped.
    gameplay_debug_lab->take_actions();
}

// Translates the scancode into an operation and carries it out on the lab; an unmapped key ends
// here. It checks neither match nor preload, which screen_key_down() does beforehand.
void DebugLabRoomImpl::key_press(std::uint32_t scancode) {
    const std::optional<GameplayDebugOperation> operation = gameplay_debug_operation(scancode);
    if (!operation) return;
    world::GameplayDebugLab& lab = *gameplay_debug_lab;
    using Op = GameplayDebugOperation;
    // There is no default case, so compilers that check enum switches can point out an operation
    // added without a branch.
    switch (*operation) {
        case Op::previous_class:
            lab.cycle_class(-1);
            break;
        case Op::next_class:
            lab.cycle_class(1);
            break;
        case Op::previous_tool:
            lab.cycle_tool(-1);
            break;
        case Op::next_tool:
            lab.cycle_tool(1);
            break;
        case Op::equip_tool:
            lab.select_current_tool();
            break;
        case Op::zombie_preset:
            lab.select_class_and_tool(world::class_id::zombie, world::tool_id::zombie_hand);
            break;
        case Op::next_skin:
            lab.cycle_skin(1);
            break;
        case Op::toggle_team:
            lab.toggle_team();
            break;
        case Op::next_channel:
            lab.cycle_color_channel(1);
            break;
        case Op::raise_channel:
            // Raising and lowering share one step with opposite signs, so one press of each undoes
            // the other unless the lab hits a limit.
            lab.adjust_team_color(lab_colour_step);
            break;
        case Op::lower_channel:
            lab.adjust_team_color(-lab_colour_step);
            break;
        case Op::rotate_left:
            lab.rotate_preview(-lab_rotate_step_degrees);
            break;
        case Op::rotate_right:
            lab.rotate_preview(lab_rotate_step_degrees);
            break;
        case Op::zoom_in:
            lab.zoom_preview(lab_zoom_step);
            break;
        case Op::zoom_out:
            lab.zoom_preview(-lab_zoom_step);
            break;
        case Op::reload:
            lab.reload();
            break;
        case Op::restock_ammunition:
            lab.restock_ammunition();
            break;
        case Op::restock_blocks:
            lab.restock_blocks();
            break;
        case Op::spend_block:
            lab.spend_block();
            break;
        case Op::spawn_class:
            lab.spawn_selected_class();
            break;
        case Op::spawn_all_classes:
            lab.spawn_all_classes();
            break;
        case Op::clear_models:
            lab.clear_spawned();
            break;
        case Op::next_mode:
            lab.cycle_inspection_mode(1);
            break;
        case Op::next_effect:
            lab.cycle_vfx(1);
            break;
        case Op::replay_effect:
            lab.trigger_vfx();
            break;
        case Op::corpse_effect:
            // Passing true plays the chosen effect at once, unlike the silent selection in
            // start_on_effect().
            lab.select_vfx(world::DebugVfxKind::player_death, true);
            break;
        case Op::grave_effect:
            lab.select_vfx(world::DebugVfxKind::grave_display, true);
            break;
        case Op::grenade_effect:
            lab.select_vfx(world::DebugVfxKind::grenade_impact, true);
            break;
        case Op::rocket_effect:
            lab.select_vfx(world::DebugVfxKind::rocket_impact, true);
            break;
        case Op::close:
            // The room's own close(), not a call on the lab: it releases the triggers and pops the
            // screen.
            close();
            break;
    }
}

// The secondary trigger follows its button directly. For the primary, release is tested before the
// mode, so a trigger held while the mode changes to effects is still let go.
void DebugLabRoomImpl::pointer_button(bool left, bool pressed) {
    world::GameplayDebugLab& lab = *gameplay_debug_lab;
    constexpr std::uint8_t effect_mode = 3;
    if (!left)
        lab.set_secondary(pressed);
    else if (!pressed)
        lab.set_primary(false);
    else if (lab.inspection_mode == effect_mode)
        lab.trigger_vfx();
    else
        lab.set_primary(true);
}

// The sign is flipped: a positive wheel movement arrives as 1 and moves the tool by -1.
void DebugLabRoomImpl::wheel(std::int32_t steps) {
    gameplay_debug_lab->cycle_tool(-steps);
}

void DebugLabRoomImpl::set_grave_model(const world::Kv6Model& model) {
    gameplay_debug_lab->set_grave_model(model);
}

namespace {

// Static storage matters here, because owned_screens() returns a span over this array that must
// stay valid after the call.
constexpr std::array debug_lab_screens{FrontendScreen::GameplayDebug};

}  // namespace

std::span<const FrontendScreen> DebugLabRoomImpl::owned_screens() const {
    return debug_lab_screens;
}

// The screen argument is ignored because the room owns a single screen. The list is built from the
// lab's current state at each call and changes nothing in it.
ui::DrawList DebugLabRoomImpl::screen_draw_list(FrontendScreen, ui::PixelExtent extent) const {
    return GameplayDebugPresentation::build(view().lab, {window_extent_of(extent)});
}

// Not a plain query: when the tools are blocked it also shows the message and enforces the access
// rule, so callers run it once per event.
bool DebugLabRoomImpl::refused_in_match() {
    if (!services_.input.developer_tools_blocked()) return false;
    services_.input.show_developer_tools_message();
    services_.input.enforce_developer_access();
    return true;
}

// The lab has every key but Ctrl+Shift+F10, which closes it.
ScreenKey DebugLabRoomImpl::screen_key_down(FrontendScreen, const platform::WindowEvent& event) {
    const bool first = !event.repeat;
    // Passed onward so that the shell handles the chord. A repeat, or the chord during the
    // preload, fails this test and is taken below.
    if (event.scancode == scancode::f10 && first &&
        key_chord::held(event.modifiers, key_chord::shift) &&
        key_chord::held(event.modifiers, key_chord::ctrl) && !services_.boot_preload_active)
        return ScreenKey::onward;
    // The match check stands first on purpose: it runs for repeats and during the preload too,
    // whereas the key itself acts on a first press after the preload.
    if (!refused_in_match() && first && !services_.boot_preload_active) key_press(event.scancode);
    return ScreenKey::taken;
}

// The lab's triggers are the left and right buttons, its wheel steps the
// weapon; no canvas point is pressed.
bool DebugLabRoomImpl::screen_pointer_button(FrontendScreen, const platform::WindowEvent& event,
                                             std::optional<ui::Point>) {
    // The event still counts as handled, so a refused or early click does not reach anything else.
    if (refused_in_match() || services_.boot_preload_active) return true;
    const bool left = event.button == platform::MouseButton::left;
    const bool down = event.type == platform::WindowEventType::mouse_button_down;
    if (down || event.type == platform::WindowEventType::mouse_button_up) {
        // Other buttons, such as the middle one, are ignored. For the right button left is false,
        // which pointer_button() reads as the secondary trigger.
        if (left || event.button == platform::MouseButton::right) pointer_button(left, down);
    } else if (event.type == platform::WindowEventType::mouse_wheel && event.delta_y != 0.0F) {
        // Only the direction counts: a delta of 3.0 moves one tool, the same as 0.5.
        wheel(event.delta_y > 0 ? 1 : -1);
    }
    return true;
}

void DebugLabRoomImpl::screen_toggle(FrontendScreen) {
    toggle();
}

// Releases the triggers without popping, since the screen is already being left; close() would pop
// again.
void DebugLabRoomImpl::screen_shut(FrontendScreen) {
    release_triggers();
}

}  // namespace quarrion::frontend
