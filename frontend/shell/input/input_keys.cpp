// The routing step of every window event, the key-down, key-up, text and
// window-state chains, the semantic keys' way to the active screen and the
// developer-tools gate. Pointer events go on to _pointer.cpp, the actions
// that keys end in to _actions.cpp.
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/input/key_chords.h"
#include "frontend/input/scancodes.h"
#include "frontend/input/semantic_key.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room_impl.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/frontend_text.h"
#include "settings/retail_key_names.h"
#include "settings/settings_session.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

using platform::WindowEventType;
using settings::ControlAction;

constexpr std::string_view developer_tools_message =
    "Developer tools are disabled during online and hosted matches.";

// Chords ask for Shift and Ctrl in two separate calls, so both must be down however
// key_chord::held treats a mask of several bits.
bool held(const platform::WindowEvent& event, std::uint16_t bits) {
    return key_chord::held(event.modifiers, bits);
}

// An empty optional equals no enumerator, so having no active screen counts as not being on a
// developer screen.
bool developer_screen(std::optional<FrontendScreen> screen) {
    return screen == FrontendScreen::GameplayDebug || screen == FrontendScreen::ParityDebug;
}

}  // namespace

bool InputRoomImpl::match_connected() const {
    return services_.live->has_connection();
}

bool InputRoomImpl::developer_tools_blocked() const {
    // A hosted match is played through a connection to the local server too.
    return match_connected();
}

// Reads the committed controls at each call, so a changed binding counts from the first key event
// after the settings are committed.
bool InputRoomImpl::binding_matches(ControlAction action, std::uint32_t code) const {
    return settings::retail_key_matches(services_.settings_session.committed().controls, action,
                                        code);
}

// The common gate of handle_input, the pointer steps and the wheel. Input is held back during the
// boot preload, while the navigation shell refuses it, or when the active screen's owner does. A
// screen without an owner does not block by itself.
bool InputRoomImpl::menu_input_blocked() const {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const ScreenRoom* owner = services_.screen_owner(active);
    return services_.boot_preload_active || !services_.navigation.shell().accepts_input() ||
           (owner && !owner->screen_accepts_input(active.value_or(FrontendScreen::MainMenu)));
}

void InputRoomImpl::set_text_input(bool enabled) {
    services_.window.set_text_input_enabled(enabled);
}

// 0 is the confirm sound, 1 the back sound, and any other number the scroll sound. Without ready
// audio the call does nothing, so callers need no check of their own.
void InputRoomImpl::play_menu_sound(std::uint8_t sound) {
    if (!services_.audio_ready || !services_.audio) return;
    if (sound == 0)
        services_.audio->play_menu_confirm();
    else if (sound == 1)
        services_.audio->play_menu_back();
    else
        services_.audio->play_menu_scroll();
}

void InputRoomImpl::show_developer_tools_message() {
    services_.show_screen_notice(services_.navigation.active().value_or(FrontendScreen::MainMenu),
                                 std::string(developer_tools_message));
}

// The gate is tested in here, so the F3 branch of route_match_key can call it without asking
// first. The F4 to F9 branch has to test the gate itself, as world_debug_key does not.
void InputRoomImpl::cycle_debug_view_mode() {
    if (developer_tools_blocked()) {
        show_developer_tools_message();
        return;
    }
    services_.presentation->step_debug_view_mode();
}

// The developer's keys: what each did is for the log, not a line of the game.
void InputRoomImpl::world_debug_key(std::uint32_t code) {
    if (!services_.client_world) return;
    world::TutorialWorldSession& session = *services_.client_world;
    // Gives "none" both for an empty selection and for a kind the catalog does not know, so the
    // log lines can be built without a null check.
    const auto kind_name = [](std::optional<std::uint8_t> kind) {
        const world::EntityDefinition* definition =
            kind ? world::find_entity_definition(*kind) : nullptr;
        return definition ? std::string(definition->name) : std::string("none");
    };
    switch (code) {
        case scancode::f4:
            session.debug_grant_full_loadout();
            core::diagnostic("debug", "Weapon sandbox: every tool, ammunition restocked.");
            return;
        case scancode::f5: {
            session.debug_cycle_class(1);
            // Looked up after the step, so the log names the class just switched to.
            const world::ClassDefinition* definition =
                world::find_class_definition(session.debug_class_id());
            core::diagnostic("debug", "Weapon sandbox: class " +
                                          std::string(definition ? definition->name : "unknown") +
                                          ".");
            return;
        }
        case scancode::f6:
            session.debug_cycle_entity_type(1);
            core::diagnostic(
                "debug", "Debug entity: " + kind_name(session.debug_selected_entity_type()) + ".");
            return;
        case scancode::f7: {
            // Seven cells ahead at the player's height, as the whole set is.
            const std::optional<std::uint8_t> kind = session.debug_selected_entity_type();
            // The yaw is in degrees, the cosine and sine want radians. Ahead is the negative
            // direction: at yaw 0 the entity lands at x - 7 with y unchanged, at yaw 90 at y - 7
            // with x unchanged.
            const double yaw = session.yaw() * std::numbers::pi / 180.0;
            const world::Vec3 at{session.player().position.x - 7.0 * std::cos(yaw),
                                 session.player().position.y - 7.0 * std::sin(yaw),
                                 session.player().position.z};
            // An empty selection stops before the dereference and is logged as refused, the same
            // as a spawn that returns 0.
            const bool spawned = kind && session.spawn_entity(*kind, at, 0, 4) != 0;
            core::diagnostic("debug",
                             (spawned ? "Debug entity spawned: " : "Debug entity refused: ") +
                                 kind_name(kind) + ".");
            return;
        }
        case scancode::f8:
            core::diagnostic("debug", "Debug entities spawned: " +
                                          std::to_string(session.debug_spawn_every_entity()) + ".");
            return;
        // route_match_key passes F4 to F9, so what is left for this branch is F9. Another code
        // handed in would clear the entities too.
        default:
            session.clear_entities();
            core::diagnostic("debug", "Debug entities cleared.");
            return;
    }
}

// Shuts the developer tools once a connection exists, whatever way they were opened before it. It
// can be called repeatedly: with nothing open it posts no notice.
void InputRoomImpl::enforce_developer_access() {
    // In the menus and the tutorial the tools stay open; only a live or
    // hosted match switches them off.
    if (!developer_tools_blocked()) return;
    // Has to be read before the editor is switched off and the screens are popped, because
    // afterwards both tests would come out false and the player would get no message.
    const bool anything_on =
        services_.layout_editor.active() || developer_screen(services_.navigation.active());
    services_.layout_editor.set_active(false);
    for (const FrontendScreen screen : {FrontendScreen::GameplayDebug, FrontendScreen::ParityDebug})
        if (ScreenRoom* owner = services_.screen_owner(screen)) owner->screen_shut(screen);
    // The two developer screens can lie on top of each other, hence up to two pops: from HUD,
    // GameplayDebug, ParityDebug the loop gets back to the HUD. If a pop fails, the developer
    // screen has nothing beneath it to return to, so the stack is reset to the main menu.
    for (int pops = 0; pops < 2 && developer_screen(services_.navigation.active()); ++pops) {
        if (!services_.navigation.pop()) {
            services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
            break;
        }
    }
    // Comes after the pops, so the notice goes to the screen the player ends up on and not to the
    // one just closed.
    if (anything_on) show_developer_tools_message();
}

void InputRoomImpl::route_window_events(std::span<const platform::WindowEvent> events) {
    // The window hands a key press and the text it makes over together; a
    // text of a later tick comes from a key pressed since.
    chat_opening_text_pending = false;
    // The events are routed strictly in order, since one of them may change the screen, open the
    // chat or end a capture that the next one depends on.
    for (const platform::WindowEvent& event : events)
        route_window_event(event);
    chat_opening_text_pending = false;
}

// Takes one event through the filters in order: the Steam overlay, F11, the layout editor, then
// the chain for its type. After the chain, the rooms are told and a change of screen or page is
// settled. An event that returns early skips this last part. The overlay test compares
// enumerators, so the key, text and pointer types must stay together between key_down and
// mouse_wheel.
void InputRoomImpl::route_window_event(const platform::WindowEvent& event) {
    // While the Steam overlay is shown, it has the keys, the text and the
    // pointer; window events still reach the frontend.
    if (services_.steam->steam_overlay_open() && event.type >= WindowEventType::key_down &&
        event.type <= WindowEventType::mouse_wheel)
        return;
    // The screen and its page are noted before anything is routed, so the comparison at the end
    // can tell whether this event changed them.
    const FrontendScreen before = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    const std::optional<ui::ScreenId> page_before = page_of(before);

    // Tested ahead of the layout editor and the screens, so a first F11 press reaches neither,
    // even when it has nothing to shoot.
    if (event.type == WindowEventType::key_down && event.scancode == scancode::f11 &&
        !event.repeat && !services_.boot_preload_active) {
        // F11 shoots the match results; Ctrl+Shift+F11 is the developer
        // tools' key.
        if (held(event, key_chord::shift) && held(event, key_chord::ctrl))
            show_developer_tools_message();
        else if (before == FrontendScreen::GameHud && services_.overlays->match_results_shown())
            services_.editor->request_retail_screenshot();
        return;
    }

    if (services_.layout_editor.active()) {
        const auto pixels = [&]() -> std::optional<ui::Point> {
            // Canvas points are in eighths of a pixel, while the editor works in whole pixels: x =
            // 803 becomes 100. A point that canvas_point cannot give stays empty, and the event is
            // then dropped without moving anything.
            const std::optional<ui::Point> p = canvas_point(event.x, event.y);
            if (!p) return std::nullopt;
            return ui::Point{p->x / 8, p->y / 8};
        };
        const bool left = event.button == platform::MouseButton::left;
        switch (event.type) {
            case WindowEventType::mouse_motion:
                if (const std::optional<ui::Point> p = pixels())
                    services_.layout_editor.pointer_move(*p);
                return;
            case WindowEventType::mouse_button_down:
            case WindowEventType::mouse_button_up:
                if (!left) break;
                if (const std::optional<ui::Point> p = pixels()) {
                    if (event.type == WindowEventType::mouse_button_down)
                        services_.layout_editor.pointer_press(*p);
                    else
                        services_.layout_editor.pointer_release(*p);
                }
                return;
            case WindowEventType::key_down: {
                if (event.repeat) break;
                const bool ctrl = held(event, key_chord::ctrl);
                const bool shift = held(event, key_chord::shift);
                switch (event.scancode) {
                    // S and R are taken with or without Ctrl, so a plain letter does not reach the
                    // screen being edited.
                    case scancode::s:
                        if (ctrl) services_.layout_editor.save();
                        return;
                    case scancode::r:
                        if (ctrl) {
                            // The text textures are released along with the reload, so that none
                            // made under the former layout stays in use.
                            services_.layout_editor.reload();
                            services_.text.release_text_textures();
                        }
                        return;
                    // Returning here keeps the same Escape from also going back on the screen
                    // under the editor.
                    case scancode::escape:
                        services_.layout_editor.set_active(false);
                        play_menu_sound(1);
                        return;
                    case scancode::del:
                        services_.layout_editor.reset_selected();
                        return;
                    case scancode::right:
                        // The arguments are the step in x, the step in y and the Shift state. Down
                        // is +1, so y grows towards the bottom.
                        services_.layout_editor.nudge(1, 0, shift);
                        return;
                    case scancode::left:
                        services_.layout_editor.nudge(-1, 0, shift);
                        return;
                    case scancode::down:
                        services_.layout_editor.nudge(0, 1, shift);
                        return;
                    case scancode::up:
                        services_.layout_editor.nudge(0, -1, shift);
                        return;
                    default:
                        return;
                }
            }
            // Swallowed so that the screen beneath does not get a release, a text or a scroll that
            // was meant for the editor.
            case WindowEventType::key_up:
            case WindowEventType::text_input:
            case WindowEventType::mouse_wheel:
                return;
            // Window-state events go on to the usual chain: closing, focus and resizing must work
            // while the editor is up.
            default:
                break;
        }
    }

    switch (event.type) {
        case WindowEventType::key_down:
            route_key_down(event);
            break;
        case WindowEventType::key_up:
            route_key_up(event);
            break;
        case WindowEventType::text_input:
            route_text(event.text);
            break;
        case WindowEventType::mouse_motion:
        case WindowEventType::mouse_button_down:
        case WindowEventType::mouse_button_up:
        case WindowEventType::mouse_wheel:
            route_pointer_event(event);
            break;
        default:
            route_window_state(event);
            break;
    }

    // Each room hears of the event, not just the active one. This runs before the screen is read
    // again below, so a room that changes the screen here still gets the entry steps.
    for (ScreenRoom* room : services_.screen_rooms)
        room->screen_event_done(services_.navigation.active());

    const FrontendScreen after = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    // A new page within the same screen counts as an entry too. Two empty pages are equal, so a
    // screen without pages is entered only when the screen itself changes.
    if (after == before && page_of(after) == page_before) return;
    ScreenRoom* const entered = services_.screen_owner(after);
    if (entered) entered->screen_entered(after);
    // Text input is switched on for a screen that types at once, and off when such a screen is
    // left for one that does not. Between two screens that do neither, the state is left as it is.
    if (entered && entered->screen_types_on_entry(after)) {
        set_text_input(true);
    } else if (const ScreenRoom* left = services_.screen_owner(before);
               left && left->screen_types_on_entry(before)) {
        set_text_input(false);
    }
    // A press begun on the old screen must not be completed by its release on the new one.
    cancel_pointer_capture();
}

// Losses are dealt with in the first switch and return. What passes it is a resize, a regain or
// another window change, which updates the flags that update_relative_mouse_mode reads and then
// refreshes the hover.
void InputRoomImpl::route_window_state(const platform::WindowEvent& event) {
    switch (event.type) {
        case WindowEventType::close_requested:
            // A replayed close arrives only through the events; the run ends
            // at the end of this tick, without a frame.
            services_.quit_requested = true;
            return;
        case WindowEventType::minimized:
        case WindowEventType::focus_lost:
        case WindowEventType::mouse_left:
            cancel_pointer_capture();
            // The pointer leaving the window ends a drag but does not take the keyboard focus, so
            // the flags and the held keys stay.
            if (event.type == WindowEventType::mouse_left) return;
            if (event.type == WindowEventType::minimized) services_.window_minimized = true;
            services_.window_focused = false;
            // A key released while the window is away never arrives.
            scoreboard_held = false;
            if (services_.client_world) services_.client_world->clear_input();
            return;
        default:
            break;
    }
    // A resize or the pointer's entry is not taken as a sign that the window is back from being
    // minimized. Any other event that gets here is.
    if (event.type != WindowEventType::resized && event.type != WindowEventType::mouse_entered)
        services_.window_minimized = false;
    if (event.type == WindowEventType::restored || event.type == WindowEventType::maximized ||
        event.type == WindowEventType::focus_gained)
        services_.window_focused = true;
    // Hover follows a resize, a restore or the pointer's return.
    const platform::MouseState mouse = services_.window.mouse_state();
    pointer_move(canvas_point(mouse.x, mouse.y));
}

// Offers the key to one taker after another and stops at the first that takes it: the HUD's open
// layers, the screen's owner, the F10 chord, the match keys, F12, the owner's late keys, and last
// the semantic key. Moving a step changes which of two uses of the same key wins.
void InputRoomImpl::route_key_down(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const std::uint32_t code = event.scancode;
    const bool first = !event.repeat;
    // Text after another key press is that key's: the opening key made none.
    chat_opening_text_pending = false;
    ScreenRoom* const owner = services_.screen_owner(active);
    const FrontendScreen screen = active.value_or(FrontendScreen::MainMenu);

    if (active == FrontendScreen::GameHud && route_hud_key(event)) return;
    // Without an owner the key simply goes onward.
    switch (owner ? owner->screen_key_down(screen, event) : ScreenKey::onward) {
        case ScreenKey::taken:
            return;
        // The owner chooses this to have the key treated as a menu key right away. It goes out as
        // a Press even for a repeat, unlike the last step of this method, which passes repeats on
        // as Repeat.
        case ScreenKey::menu_press:
            if (const auto kind = semantic_key(code, event.modifiers))
                handle_input({*kind, ui::InputPhase::Press});
            return;
        case ScreenKey::onward:
            break;
    }
    // The developer keys, past the developer gate only.
    if (code == scancode::f10 && first && held(event, key_chord::shift) &&
        held(event, key_chord::ctrl) && !services_.boot_preload_active) {
        toggle_screen(FrontendScreen::GameplayDebug);
        return;
    }
    // Repeats skip the match keys, so a held key does not reopen the chat or toggle the HUD over
    // and over.
    if (active == FrontendScreen::GameHud && first && route_match_key(event)) return;
    // Comes after the match keys, so on the HUD an action bound to F12 takes the key first.
    if (code == scancode::f12 && first && !services_.boot_preload_active) {
        toggle_screen(FrontendScreen::ParityDebug);
        return;
    }
    if (owner && owner->screen_key_down_late(screen, event)) return;
    // A repeat keeps its own phase, which matters to handle_input: it treats Back as a step back
    // on a Press, so holding the key does not leave screen after screen.
    if (const std::optional<ui::InputEventKind> kind = semantic_key(code, event.modifiers))
        handle_input({*kind, event.repeat ? ui::InputPhase::Repeat : ui::InputPhase::Press});
}

std::optional<ui::ScreenId> InputRoomImpl::page_of(FrontendScreen screen) const {
    const ScreenRoom* owner = services_.screen_owner(screen);
    return owner ? owner->screen_page(screen) : std::nullopt;
}

// False both when the screen has no owner and when the owner declines to open it.
bool InputRoomImpl::open_screen(FrontendScreen screen, FrontendScreen from) {
    ScreenRoom* owner = services_.screen_owner(screen);
    return owner && owner->screen_open(screen, from);
}

void InputRoomImpl::toggle_screen(FrontendScreen screen) {
    if (ScreenRoom* owner = services_.screen_owner(screen)) owner->screen_toggle(screen);
}

// The layers that lie over the match, from the screenshot view through the settings panel to the
// chat. True means the key is used up and neither the HUD's owner nor the match sees it.
bool InputRoomImpl::route_hud_key(const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    const bool first = !event.repeat;
    if (services_.editor->ugc_screenshot_view_open() &&
        (code == scancode::escape || binding_matches(ControlAction::menu, code))) {
        // A repeat is taken without closing, so a key already held when the view opened does not
        // shut it at once.
        if (first) services_.editor->close_ugc_screenshot_hud();
        return true;
    }
    if (services_.projects->route_ugc_settings_key(event)) return true;
    if (!services_.overlays->chat_open()) return false;
    // Enter needs a fresh press: if the chat was opened by a key that also counts as Enter, its
    // repeats would otherwise close it again. Erasing has no such test, so holding Backspace goes
    // on deleting.
    if (first && key_chord::enter(code))
        services_.overlays->close_chat(true);
    else if (code == scancode::escape)
        services_.overlays->close_chat(false);
    else if (code == scancode::backspace || code == scancode::del)
        services_.overlays->erase_chat_code_point();
    // With the chat open every key ends here, even those the chat has no use for, so typing a
    // message does not reload or switch tools.
    return true;
}

// Gets first presses on the HUD that no open layer and no owner took. The order decides between
// actions sharing a key, and a return of false lets route_key_down go on.
bool InputRoomImpl::route_match_key(const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    // For a player who is not the host the key is not used up here, so it can still serve a later
    // binding.
    if (binding_matches(ControlAction::quick_save, code) && services_.editor->is_ugc_host()) {
        if (!services_.editor->request_ugc_save(UgcSaveOrigin::hotkey))
            services_.hud.show_banner(services_.text.localized("UGC_MAP_SAVE_ERROR"), false, 4.0);
        return true;
    }
    for (const auto& [action, channel] :
         {std::pair{ControlAction::global_chat, ChatChannel::global},
          std::pair{ControlAction::team_chat, ChatChannel::team}}) {
        if (!binding_matches(action, code)) continue;
        services_.overlays->begin_chat(channel);
        // With the chat on T, the press opens it and the same key's "t" follows as a text event,
        // which route_text then drops. The flag follows chat_open, so a chat that did not open
        // does not cost the next text.
        chat_opening_text_pending = services_.overlays->chat_open();
        return true;
    }
    static constexpr ControlAction map_votes[] = {
        ControlAction::map_vote_1, ControlAction::map_vote_2, ControlAction::map_vote_3};
    // The vote keys may be digits that also pick inventory slots. The key is used up while a vote
    // is shown; otherwise the loop ends and the same press goes on to the slot below.
    for (std::size_t i = 0; i < 3; ++i) {
        if (!binding_matches(map_votes[i], code)) continue;
        services_.overlays->cast_vote(i);
        if (services_.overlays->vote_shown()) return true;
        break;
    }
    // While the menu is open it takes each press that gets here, whether it closes the menu or
    // not, so the game behind it stays still. The chat and the map votes were tested earlier and
    // still work.
    if (services_.overlays->kick_vote_menu_open()) {
        if (code == scancode::escape || binding_matches(ControlAction::kick_player, code) ||
            binding_matches(ControlAction::menu, code)) {
            services_.overlays->close_kick_vote_menu();
            play_menu_sound(1);
        }
        return true;
    }
    // The open menu was handled just above, so the same key opens it here and closes it there.
    if (binding_matches(ControlAction::kick_player, code)) {
        services_.overlays->open_kick_vote_select();
        return true;
    }
    if (binding_matches(ControlAction::view_scores, code)) {
        // Stays set until route_key_up sees the release or the window loses its focus.
        scoreboard_held = true;
        return true;
    }
    // The results hold the match's keys, but the menu still opens over
    // them: the player can always leave or reach the settings.
    if (binding_matches(ControlAction::menu, code)) {
        // Sent as a Back press through handle_input, so the blocked-input test, the inventory view
        // and the HUD's owner have their say before the pause menu opens.
        handle_input({ui::InputEventKind::Back, ui::InputPhase::Press});
        return true;
    }
    if (services_.overlays->match_results_shown()) return true;
    // Without a connection these two keys are not taken and may still serve another action further
    // down.
    if (match_connected()) {
        if (binding_matches(ControlAction::change_class, code)) {
            services_.overlays->change_class_key();
            return true;
        }
        if (binding_matches(ControlAction::change_team, code)) {
            open_selection_from_world(PauseMenuAction::change_team);
            return true;
        }
    }
    // If the menu is bound to another key, Escape stops here and does not reach the semantic step,
    // where it could act as a menu key.
    if (code == scancode::escape) return true;
    if (code == scancode::f3) {
        // Ctrl+Shift+F3 steps the view model's debug mode.
        if (held(event, key_chord::shift) && held(event, key_chord::ctrl)) cycle_debug_view_mode();
        return true;
    }
    if (code >= scancode::f4 && code <= scancode::f9) {
        // Ctrl+Shift+F4 to F9 are the world's developer keys.
        if (held(event, key_chord::shift) && held(event, key_chord::ctrl) &&
            !developer_tools_blocked())
            world_debug_key(code);
        else
            show_developer_tools_message();
        return true;
    }
    // Reported without using the key up, so the tutorial sees the press and the action below still
    // happens. Presses taken further up are not reported.
    services_.world.route_tutorial_key(code, true);
    // The death camera switches off the weapon keys. They then fall through to the help and HUD
    // toggles, which stay usable.
    if (services_.client_world && !services_.presentation->death_camera_active()) {
        if (binding_matches(ControlAction::reload, code)) {
            services_.client_world->request_reload();
            return true;
        }
        if (binding_matches(ControlAction::weapon_custom, code)) {
            // A held state, unlike the reload request: route_key_up has to end it.
            services_.client_world->set_weapon_custom_held(true);
            return true;
        }
        if (binding_matches(ControlAction::aim, code)) {
            press_aim();
            return true;
        }
        // A slot that cannot be equipped leaves the key free for the bindings below.
        if (const std::optional<std::size_t> digit = key_chord::digit_index(code))
            if (services_.client_world->equip_inventory_slot(*digit)) return true;
    }
    // The help panel's own key: "[H] Close" on the panel says so.
    if (binding_matches(ControlAction::tool_help, code)) {
        services_.overlays->toggle_tool_help(services_.live->live_match_running() &&
                                             services_.live_match.ugc_role != 0);
        return true;
    }
    if (binding_matches(ControlAction::toggle_hud, code)) {
        services_.hud.toggle_visible();
        return true;
    }
    return false;
}

void InputRoomImpl::route_key_up(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const std::uint32_t code = event.scancode;
    // Released on any screen: a scoreboard held on the HUD and let go on the
    // pause menu must not stay open.
    const bool scores = binding_matches(ControlAction::view_scores, code);
    // Done before the first return, so no open layer or other screen can keep the scoreboard up.
    if (scores) scoreboard_held = false;
    // The world's held controls are not let go here. They are cleared when
    // update_relative_mouse_mode frees the mouse for the chat.
    if (active == FrontendScreen::GameHud && services_.overlays->chat_open()) return;
    if (ScreenRoom* owner = services_.screen_owner(active);
        owner && owner->screen_key_up(active.value_or(FrontendScreen::MainMenu), event))
        return;
    if (active != FrontendScreen::GameHud) return;
    // A view_scores press ended in route_match_key before the weapon controls, so its release must
    // not end a hold that it did not start.
    if (services_.client_world && !scores) {
        if (binding_matches(ControlAction::weapon_custom, code))
            services_.client_world->set_weapon_custom_held(false);
        if (binding_matches(ControlAction::aim, code))
            services_.client_world->set_secondary_held(false);
    }
    services_.world.route_tutorial_key(code, false);
}

void InputRoomImpl::route_text(std::string_view text) {
    // Reads and clears the flag in one step, so exactly one text is dropped: the one belonging to
    // the key that opened the chat.
    if (std::exchange(chat_opening_text_pending, false)) return;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (active == FrontendScreen::GameHud && services_.projects->route_ugc_settings_text(text))
        return;
    if (ScreenRoom* owner = services_.screen_owner(active))
        owner->screen_text(active.value_or(FrontendScreen::MainMenu), text);
}

// Offers the event to the inventory view, then to the active screen's owner. The default step back
// is taken when the owner does not use a Back press; a screen without an owner does not get it.
void InputRoomImpl::handle_input(ui::InputEvent event) {
    if (menu_input_blocked()) return;
    if (services_.inventory->inventory_view_input(event)) return;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const bool back =
        event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press;
    // The test for back stands last on purpose: the owner must be given each event, not just the
    // Back presses.
    if (ScreenRoom* owner = services_.screen_owner(active);
        owner && !owner->screen_input(active.value_or(FrontendScreen::MainMenu), event) && back)
        handle_back_press();
}

void InputRoomImpl::handle_back_press() {
    switch (services_.navigation.active().value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::GameHud:
            // Controls held at this moment would otherwise keep acting in the world behind the
            // menu.
            if (services_.client_world) services_.client_world->clear_input();
            refresh_pause_menu();
            // The match is told and the sound played after the push has succeeded, so a refused
            // push leaves no player marked as being in the menu.
            if (services_.navigation.push_instant(FrontendScreen::PauseMenu)) {
                services_.live->send_client_in_menu(true);
                play_menu_sound(1);
            }
            return;
        case FrontendScreen::PauseMenu:
            services_.overlays->hide_pause_message();
            services_.live->send_client_in_menu(false);
            services_.navigation.pop_instant();
            play_menu_sound(0);
            return;
        // Team and class selection have two origins. Opened from a running game they close back to
        // the world; otherwise Back is handed to the screen's own action, which knows its previous
        // step. Both return without a plain pop.
        case FrontendScreen::ChangeTeam:
            if (services_.overlays->in_game_selection_menu())
                services_.overlays->close_selection_menu_to_world();
            else
                services_.overlays->consume_change_team_action(ChangeTeamAction::Back);
            return;
        case FrontendScreen::ClassSelection:
            if (services_.overlays->in_game_selection_menu())
                services_.overlays->close_selection_menu_to_world();
            else
                services_.overlays->handle_class_selection_action(ClassSelectionAction::Back);
            return;
        default:
            // A pop that fails, with nothing to go back to, stays silent.
            if (services_.navigation.pop()) play_menu_sound(1);
            return;
    }
}

bool InputRoomImpl::scoreboard_key_held() const {
    return scoreboard_held;
}

}  // namespace quarrion::frontend
