// The routing step of every window event, the key-down, key-up, text and
// window-state chains, the semantic keys' way to the active screen and the
// developer-tools gate. Pointer events go on to _pointer.cpp, the actions
// that keys end in to _actions.cpp.
#include "audio/openal_frontend_audio.h"
#include "frontend/input/scancodes.h"
#include "frontend/input/semantic_key.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "settings/retail_key_names.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

using platform::WindowEventType;
using settings::ControlAction;

// Each mask has two bits set, and held() is satisfied by either one, so one key of a pair is
// enough. Asking for both Ctrl and Shift takes two calls, as the F10 and F11 shortcuts do.
constexpr std::uint16_t shift_bits = 0x0003;
constexpr std::uint16_t ctrl_bits = 0x00C0;
constexpr std::uint16_t alt_bits = 0x0300;

constexpr std::string_view developer_tools_message =
    "Developer tools are disabled during online and hosted matches.";

// True when at least one bit of the mask is set. A mask joined from two modifiers would therefore
// mean either of them, not both.
bool held(const platform::WindowEvent& event, std::uint16_t bits) {
    return (event.modifiers & bits) != 0;
}

bool enter_key(std::uint32_t code) {
    return code == scancode::return_key || code == scancode::keypad_enter;
}

// The digit keys 1 to 9 and 0 as indices 0 to 9.
std::optional<std::size_t> digit_index(std::uint32_t code) {
    // The scancodes from digit_1 to digit_0 are taken as one unbroken run with 0 at its end, so
    // the key 3 gives 2 and the key 0 gives 9. Callers with fewer than ten choices have to check
    // the index themselves.
    if (code < scancode::digit_1 || code > scancode::digit_0) return std::nullopt;
    return code - scancode::digit_1;
}

// A range test, so it depends on the order of the enum: a screen declared between CreateMatch and
// CreateMatchLobby counts as a create-match screen. An empty optional orders below every value,
// fails the first comparison and gives false.
bool create_match_screen(std::optional<FrontendScreen> screen) {
    return screen >= FrontendScreen::CreateMatch && screen <= FrontendScreen::CreateMatchLobby;
}

bool developer_screen(std::optional<FrontendScreen> screen) {
    return screen == FrontendScreen::GameplayDebug || screen == FrontendScreen::ParityDebug;
}

}  // namespace

// The existence of the connection object is the whole test; nothing is asked about how far the
// connection has come.
bool NativeFrontendModule::Impl::match_connected() const {
    return connection != nullptr;
}

bool NativeFrontendModule::Impl::developer_tools_blocked() const {
    // A hosted match is played through a connection to the local server too.
    return match_connected();
}

// Reads the committed controls on every call, so a changed binding works for the next key once it
// is committed, with no cached table to refresh.
bool NativeFrontendModule::Impl::binding_matches(ControlAction action, std::uint32_t code) const {
    return settings::retail_key_matches(settings.committed().controls, action, code);
}

// Gates handle_input() only. The branches of route_key_down() that act on a raw scancode never
// pass through here and have to make their own check where they need one. The create-match pages
// have a second gate of their own, asked only while one of their screens is active.
bool NativeFrontendModule::Impl::menu_input_blocked() const {
    return boot_preload_active || !navigation.shell().accepts_input() ||
           (create_match_screen(navigation.active()) && !create_match_pages.accepts_input());
}

void NativeFrontendModule::Impl::set_text_input(bool enabled) {
    window.set_text_input_enabled(enabled);
}

// 0 is confirm, 1 is back and every other value is scroll; the callers in this file pass 2 for
// that. Before the audio is ready the call does nothing, so callers need no check.
void NativeFrontendModule::Impl::play_menu_sound(std::uint8_t sound) {
    if (!audio_ready || !audio) return;
    if (sound == 0)
        audio->play_menu_confirm();
    else if (sound == 1)
        audio->play_menu_back();
    else
        audio->play_menu_scroll();
}

void NativeFrontendModule::Impl::show_developer_tools_message() {
    status_message = std::string(developer_tools_message);
}

// Steps through modes 0 to 7 and wraps: from 7, (7 + 1) % 8 gives 0. While the tools are blocked
// the mode keeps its value and only the message appears.
void NativeFrontendModule::Impl::cycle_debug_view_mode() {
    if (developer_tools_blocked()) {
        show_developer_tools_message();
        return;
    }
    debug_view_mode = static_cast<std::uint8_t>((debug_view_mode + 1) % 8);
}

void NativeFrontendModule::Impl::enforce_developer_access() {
    // In the menus and the tutorial the tools stay open; only a live or
    // hosted match switches them off.
    if (!developer_tools_blocked()) return;
    // Has to be read before the editor is closed and the screens are popped, since afterwards
    // nothing would show that a tool had been open. It keeps the message away when there was
    // nothing to switch off.
    const bool anything_on = layout_editor.active() || developer_screen(navigation.active());
    layout_editor.set_active(false);
    // There are two developer screens and one may lie on top of the other, so up to two pops are
    // made, stopping at the first ordinary screen. If a pop fails, no screen is left to return to,
    // and the reset to the main menu keeps a developer screen from staying active.
    for (int pops = 0; pops < 2 && developer_screen(navigation.active()); ++pops) {
        if (!navigation.pop()) {
            navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
            break;
        }
    }
    if (anything_on) show_developer_tools_message();
}

// Takes each event through fixed stages: the overlay filter, F11, the layout editor, the router
// for its type, and last the clean-up for a changed screen. A stage that consumes the event
// returns at once and skips the clean-up as well. The overlay filter compares a range of event
// types, so it depends on their order in the enum.
void NativeFrontendModule::Impl::route_window_event(const platform::WindowEvent& event) {
    // While the Steam overlay is shown, it has the keys, the text and the
    // pointer; window events still reach the frontend.
    if (steam_overlay_gate.open() && event.type >= WindowEventType::key_down &&
        event.type <= WindowEventType::mouse_wheel)
        return;
    // Screen and create-match page are noted before routing because the handlers navigate by
    // themselves; comparing afterwards is how a change is noticed. An empty navigation counts as
    // the main menu.
    const FrontendScreen before = navigation.active().value_or(FrontendScreen::MainMenu);
    const std::optional<ui::ScreenId> page_before = create_match_pages.active();

    if (event.type == WindowEventType::key_down && event.scancode == scancode::f11 &&
        !event.repeat && !boot_preload_active) {
        // F11 shoots the match results; Ctrl+Shift+F11 is the developer
        // tools' key.
        if (held(event, shift_bits) && held(event, ctrl_bits))
            show_developer_tools_message();
        else if (before == FrontendScreen::GameHud && match_results.visible)
            request_retail_screenshot();
        // A first F11 press ends here even when neither case applied, so it never reaches the
        // layout editor or the key chain.
        return;
    }

    // An active editor sits in front of the ordinary routing and takes over editing keys, text,
    // wheel and left-button work. Window-state events fall out of this switch and are routed as
    // usual.
    if (layout_editor.active()) {
        // The editor works in units eight times as large as those of canvas_point(), so canvas x
        // 400 becomes 50. There is no value when the pointer has no canvas point, and the editor
        // is then not told of the event.
        const auto pixels = [&]() -> std::optional<ui::Point> {
            const std::optional<ui::Point> p = canvas_point(event.x, event.y);
            if (!p) return std::nullopt;
            return ui::Point{p->x / 8, p->y / 8};
        };
        const bool left = event.button == platform::MouseButton::left;
        switch (event.type) {
            case WindowEventType::mouse_motion:
                if (const std::optional<ui::Point> p = pixels()) layout_editor.pointer_move(*p);
                return;
            case WindowEventType::mouse_button_down:
            case WindowEventType::mouse_button_up:
                // Other buttons leave the editor's switch and go on to the ordinary pointer
                // routing below.
                if (!left) break;
                if (const std::optional<ui::Point> p = pixels()) {
                    if (event.type == WindowEventType::mouse_button_down)
                        layout_editor.pointer_press(*p);
                    else
                        layout_editor.pointer_release(*p);
                }
                return;
            case WindowEventType::key_down: {
                if (event.repeat) break;
                const bool ctrl = held(event, ctrl_bits);
                const bool shift = held(event, shift_bits);
                switch (event.scancode) {
                    case scancode::s:
                        if (ctrl) layout_editor.save();
                        return;
                    case scancode::r:
                        if (ctrl) {
                            layout_editor.reload();
                            release_text_textures();
                        }
                        return;
                    case scancode::escape:
                        layout_editor.set_active(false);
                        play_menu_sound(1);
                        return;
                    case scancode::del:
                        layout_editor.reset_selected();
                        return;
                    case scancode::right:
                        // Arrows move by one step along one axis, with y growing downwards, so
                        // Down is +1 and Up is -1. Shift is handed on, and nudge() decides what it
                        // changes.
                        layout_editor.nudge(1, 0, shift);
                        return;
                    case scancode::left:
                        layout_editor.nudge(-1, 0, shift);
                        return;
                    case scancode::down:
                        layout_editor.nudge(0, 1, shift);
                        return;
                    case scancode::up:
                        layout_editor.nudge(0, -1, shift);
                        return;
                    default:
                        return;
                }
            }
            case WindowEventType::key_up:
            case WindowEventType::text_input:
            case WindowEventType::mouse_wheel:
                return;
            default:
                break;
        }
    }

    // The default branch catches every type not named here, so a new event type lands in
    // route_window_state(), where most types also clear window_minimized.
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

    // The lobby chat is typed into only while a create-match screen shows:
    // a screen left by this event, or by anything since the last one, ends
    // the typing before another key can reach the hidden field.
    if (create_match_menu.chat_focused() && !create_match_screen(navigation.active()))
        end_create_match_chat();

    const FrontendScreen after = navigation.active().value_or(FrontendScreen::MainMenu);
    // The page is compared too because the create-match pages keep their own active page, which
    // can change while the navigation's screen stays the same.
    if (after == before && create_match_pages.active() == page_before) return;
    // Text input follows the direct-connect screen: on when it is entered, off when it is left.
    // Doing it here covers every way in or out that an event can take, so the single handlers need
    // not remember it.
    if (after == FrontendScreen::DirectConnect) {
        direct_connect_menu.focus_input();
        set_text_input(true);
    } else if (before == FrontendScreen::DirectConnect) {
        set_text_input(false);
    }
    // A press begun on the old screen or page must not be finished by a release on the new one.
    cancel_pointer_capture();
}

// Handles whatever is neither key, text nor pointer action. Events that take the window or pointer
// away return early; the others run on to the flag updates and the new hover position.
void NativeFrontendModule::Impl::route_window_state(const platform::WindowEvent& event) {
    switch (event.type) {
        case WindowEventType::close_requested:
            // A replayed close arrives only through the events; the run ends
            // at the end of this tick, without a frame.
            quit_requested = true;
            return;
        case WindowEventType::minimized:
        case WindowEventType::focus_lost:
        case WindowEventType::mouse_left:
            cancel_pointer_capture();
            // The pointer leaving the window ends only the capture. Focus, the scoreboard and the
            // world's held input stay as they are, since the keyboard still belongs to the window.
            if (event.type == WindowEventType::mouse_left) return;
            if (event.type == WindowEventType::minimized) window_minimized = true;
            window_focused = false;
            // A key released while the window is away never arrives.
            scoreboard_held = false;
            // Held movement and actions are dropped for the same reason as the scoreboard: without
            // their key-up they would go on running in the world.
            if (world) world->clear_input();
            return;
        default:
            break;
    }
    // A resize or a returning pointer is no proof that the window is back, so neither clears the
    // flag. Focus is stricter still and is set only by a restore, a maximize or a focus gain.
    if (event.type != WindowEventType::resized && event.type != WindowEventType::mouse_entered)
        window_minimized = false;
    if (event.type == WindowEventType::restored || event.type == WindowEventType::maximized ||
        event.type == WindowEventType::focus_gained)
        window_focused = true;
    // Hover follows a resize, a restore or the pointer's return.
    const platform::MouseState mouse = window.mouse_state();
    // The position is asked of the window, because a resize or focus event is not a pointer event
    // with coordinates of its own.
    pointer_move(canvas_point(mouse.x, mouse.y));
}

// A chain of tests in order of priority, where the first match consumes the key. Open text fields
// and prompts stand before shortcuts and bindings, so that typing a letter cannot trigger an
// action. What nobody takes becomes a semantic key for handle_input() at the end. Moving a block
// changes who wins when two of them want the same key.
void NativeFrontendModule::Impl::route_key_down(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = navigation.active();
    const std::uint32_t code = event.scancode;
    const bool first = !event.repeat;

    if (active == FrontendScreen::GameHud && ugc_screenshot_hud_open &&
        (code == scancode::escape || binding_matches(ControlAction::menu, code))) {  // K1
        // Only the first press closes the HUD, but repeats are consumed too; otherwise a held
        // Escape would run on into the rest of the chain.
        if (first) close_ugc_screenshot_hud();
        return;
    }
    if (active == FrontendScreen::GameHud && route_ugc_settings_key(event)) return;
    // Every first press ends in this block, known or not. Repeats pass on to handle_input(), whose
    // Identity case accepts presses only, so holding Backspace erases one code point and not a run
    // of them.
    if (active == FrontendScreen::Identity && first) {  // K3
        if (enter_key(code)) {
            if (identity_menu.phase() == IdentityPhase::form)
                launch_identity_operation(IdentityOperation::login);
            else if (identity_menu.phase() == IdentityPhase::recovery_code)
                submit_identity();
        } else if (code == scancode::backspace) {
            identity_menu.erase_code_point();
        } else if (code == scancode::tab) {
            identity_menu.focus_next();
        }
        return;
    }
    // While the lobby chat has the focus all keys stop here, so that letters and arrows do not
    // steer the menu behind it. Enter and Escape count once per press, while Backspace also
    // follows key repeat.
    if (create_match_screen(active) && create_match_menu.chat_focused()) {  // K4
        if (first && enter_key(code)) {
            create_match_menu.submit_chat();
            consume_create_match_effects(std::nullopt);
        } else if (first && code == scancode::escape) {
            create_match_menu.cancel_chat();
            set_text_input(false);
        } else if (code == scancode::backspace) {
            create_match_menu.erase_chat_code_point();
        }
        return;
    }
    // Only Backspace is taken from the title field. Enter, Escape and the rest go on to the
    // lobby's own model as semantic keys.
    if (active == FrontendScreen::UgcEditorLobby && ugc_editor_lobby.title_editing() &&
        code == scancode::backspace) {
        ugc_editor_lobby.erase_title_character();
        return;
    }
    if (active == FrontendScreen::FriendsLobby) {  // K5
        if (code == scancode::backspace && friends_lobby_menu.search_focused()) {
            friends_lobby_menu.erase_search_code_point();
        } else if (first && code != scancode::space) {
            if (const auto kind = semantic_key(code, event.modifiers))
                handle_input({*kind, ui::InputPhase::Press});
        }
        return;
    }
    // An open chat swallows every key, bound or not, so typing a word does not reload or change
    // the team. This has to stay ahead of route_match_key() below.
    if (active == FrontendScreen::GameHud && chat.active) {  // K6
        if (first && enter_key(code))
            close_chat(true);
        else if (code == scancode::escape)
            close_chat(false);
        else if (code == scancode::backspace || code == scancode::del)
            chat.erase_code_point();
        return;
    }
    if (active == FrontendScreen::ChangeTeam && first) {  // K7
        static constexpr ChangeTeamAction digit_teams[] = {
            ChangeTeamAction::Team1, ChangeTeamAction::Team2, ChangeTeamAction::Spectator};
        const std::optional<std::size_t> digit = digit_index(code);
        // Keys 1 to 3 choose from digit_teams: key 2 gives index 1 and so Team2. A digit whose
        // team is disabled is still consumed, while 4 to 0 go on down the chain.
        if (digit && *digit < 3) {
            if (change_team_menu.enabled(digit_teams[*digit]))
                consume_change_team_action(digit_teams[*digit]);
            return;
        }
    }
    // The binding that opens a selection menu from the match also closes it. The test comes before
    // the class digits, so a change-class action bound to a digit closes the menu instead of
    // pressing a class.
    if (first && in_game_selection_menu() && !class_selection_ugc_loadout) {  // K8
        const ControlAction closing = active == FrontendScreen::ClassSelection
                                          ? ControlAction::change_class
                                          : ControlAction::change_team;
        if (binding_matches(closing, code)) {
            close_selection_menu_to_world();
            return;
        }
    }
    if (active == FrontendScreen::ClassSelection && first && !class_selection_ugc_loadout) {  // K9
        if (const std::optional<std::size_t> digit = digit_index(code)) {
            // This is only the press half; route_key_up() sends the matching release. Key repeats
            // are left out, so the menu sees one press for each release.
            class_selection_menu.class_key_press(*digit);
            return;
        }
    }
    // Has to stand before the next block, which consumes every key on the gameplay debug screen;
    // after it, this shortcut could no longer leave that screen.
    if (code == scancode::f10 && first && held(event, shift_bits) && held(event, ctrl_bits) &&
        !boot_preload_active) {  // K10
        if (active == FrontendScreen::GameplayDebug) {
            cancel_pointer_capture();
            if (navigation.pop()) play_menu_sound(1);
        } else {
            show_developer_tools_message();
        }
        return;
    }
    if (active == FrontendScreen::GameplayDebug) {  // K11
        show_developer_tools_message();
        enforce_developer_access();
        return;
    }
    // False from route_match_key() means that no binding wanted the key, and it goes on to the
    // semantic step. Repeats skip the match keys entirely, so a held key casts one vote or toggles
    // the HUD once.
    if (active == FrontendScreen::GameHud && first && route_match_key(event)) return;  // K12
    if (code == scancode::f12 && first && !boot_preload_active) {                      // K13
        if (active == FrontendScreen::ParityDebug) {
            cancel_pointer_capture();
            if (navigation.pop()) play_menu_sound(1);
        } else {
            open_parity_browser();  // past the developer gate only
        }
        return;
    }
    // Escape is let through so that it can become a Back at the end of the chain. All other keys
    // stop here; their characters arrive separately through route_text().
    if (active == FrontendScreen::DirectConnect && code != scancode::escape) {  // K15
        if (code == scancode::backspace) {
            direct_connect_menu.erase_character();
        } else if (first && enter_key(code)) {
            consume_direct_connect(direct_connect_menu.submit());
        } else if (first && code == scancode::v && held(event, ctrl_bits) &&
                   !held(event, alt_bits) && direct_connect_menu.input_focused()) {
            direct_connect_menu.paste_text(window.clipboard_text());
        }
        return;
    }
    if (active == FrontendScreen::GameLoading && live_match.password_prompt_open &&
        code != scancode::escape) {  // K16
        // Set for every key but Escape, including those that change nothing in the prompt;
        // route_text() sets it as well.
        live_match.password_prompt_typed = true;
        if (first && code == scancode::v && held(event, ctrl_bits) && !held(event, alt_bits)) {
            password_prompt.append_text(window.clipboard_text());
        } else if (first && enter_key(code)) {
            submit_server_password();
        } else if (code == scancode::backspace) {
            password_prompt.erase_character();
        }
        return;
    }
    // Keys that get this far are dropped, so neither Enter nor Escape reaches the confirmation as
    // a semantic key.
    if (active == FrontendScreen::ResolutionConfirmation) return;  // K17
    if (active == FrontendScreen::Settings && settings_menu && navigation.shell().accepts_input()) {
        // While a control waits for its new key, the raw scancode is captured before any meaning
        // is given to it, so Enter or an arrow can be bound too. Repeats are excluded, or a held
        // Enter that started the capture could bind itself.
        if (first && settings_menu->presentation().capture) {
            settings_menu->capture_scancode(code);
            consume_settings_effects();
            return;
        }
        if (settings_menu->text_editing() &&
            (code == scancode::backspace || code == scancode::del)) {
            settings_menu->text_erase(code == scancode::del);
            return;
        }
    }
    if (const std::optional<ui::InputEventKind> kind = semantic_key(code, event.modifiers))
        handle_input({*kind, event.repeat ? ui::InputPhase::Repeat : ui::InputPhase::Press});
}

// Runs for a first press on the HUD with the chat closed and returns true when the key is used up.
// Bindings may share a key, so the order of the tests decides which action gets it.
bool NativeFrontendModule::Impl::route_match_key(const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    // For anyone but the host of a UGC session the key is not consumed and may serve a later
    // binding.
    if (binding_matches(ControlAction::quick_save, code) && is_ugc_host()) {
        if (!request_ugc_save(UgcSaveOrigin::hotkey))
            hud.set_big_message(localized_text("UGC_MAP_SAVE_ERROR"), false, 4.0);
        return true;
    }
    if (binding_matches(ControlAction::global_chat, code)) {
        begin_chat(ChatChannel::global);
        return true;
    }
    if (binding_matches(ControlAction::team_chat, code)) {
        begin_chat(ChatChannel::team);
        return true;
    }
    static constexpr ControlAction map_votes[] = {
        ControlAction::map_vote_1, ControlAction::map_vote_2, ControlAction::map_vote_3};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!binding_matches(map_votes[i], code)) continue;
        cast_vote(i);
        // The vote is cast first and the panel checked afterwards. With no vote showing, the key
        // is not used up, so a digit bound to a map vote can still equip an inventory slot further
        // down.
        if (votes.visible) return true;
        break;
    }
    // The open kick menu keeps all remaining keys from the game. It must be tested before the kick
    // binding below, which would otherwise open the menu again instead of closing it.
    if (kick_vote_menu.visible) {
        if (code == scancode::escape || binding_matches(ControlAction::kick_player, code) ||
            binding_matches(ControlAction::menu, code)) {
            kick_vote_menu.close();
            play_menu_sound(1);
        }
        return true;
    }
    if (binding_matches(ControlAction::kick_player, code)) {
        open_kick_vote_select();
        return true;
    }
    if (binding_matches(ControlAction::view_scores, code)) {
        // Stays set until route_key_up() sees the release or the window loses focus.
        scoreboard_held = true;
        return true;
    }
    // With the results on screen nothing below is reached; chat, votes and the scoreboard were
    // handled above and still work.
    if (match_results.visible) return true;
    if (match_connected()) {
        if (binding_matches(ControlAction::change_class, code)) {
            change_class_key();
            return true;
        }
        if (binding_matches(ControlAction::change_team, code)) {
            open_selection_from_world(PauseMenuAction::change_team);
            return true;
        }
    }
    if (binding_matches(ControlAction::menu, code)) {
        // Goes through handle_input() instead of opening the pause menu directly, so the same
        // input gate applies. From there handle_back_press() pushes the pause menu.
        handle_input({ui::InputEventKind::Back, ui::InputPhase::Press});
        return true;
    }
    // On the HUD the pause menu hangs on the menu binding alone. An Escape bound to something else
    // is stopped here before route_key_down() could turn it into a Back.
    if (code == scancode::escape) return true;
    if (code == scancode::f3) {
        // Ctrl+Shift+F3 steps the view model's debug mode.
        if (held(event, shift_bits) && held(event, ctrl_bits)) cycle_debug_view_mode();
        return true;
    }
    if (code >= scancode::f4 && code <= scancode::f9) {
        show_developer_tools_message();
        return true;
    }
    // The tutorial is told of the key without consuming it, so the world below still acts on the
    // same press. Keys used up above are not reported as pressed.
    route_tutorial_key(code, true);
    // During the death camera the weapon and slot keys are skipped, while the help and HUD toggles
    // after this block go on working.
    if (world && !death_camera.active()) {
        if (binding_matches(ControlAction::reload, code)) {
            world->request_reload();
            return true;
        }
        if (binding_matches(ControlAction::weapon_custom, code)) {
            world->set_weapon_custom_held(true);
            return true;
        }
        if (binding_matches(ControlAction::aim, code)) {
            press_aim();
            return true;
        }
        if (const std::optional<std::size_t> digit = digit_index(code))
            if (world->equip_inventory_slot(*digit)) return true;
    }
    // The help panel's own key: "[H] Close" on the panel says so.
    if (binding_matches(ControlAction::tool_help, code)) {
        toggle_tool_help(live_match_running() && live_match.ugc_role != 0);
        return true;
    }
    if (binding_matches(ControlAction::toggle_hud, code)) {
        hud.toggle_hud();
        return true;
    }
    return false;
}

// Ends what a press began: the scoreboard, a class digit, the held weapon action and the aim. The
// active screen is read anew, as it may have changed between press and release.
void NativeFrontendModule::Impl::route_key_up(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = navigation.active();
    const std::uint32_t code = event.scancode;
    // Released on any screen: a scoreboard held on the HUD and let go on the
    // pause menu must not stay open.
    const bool scores = binding_matches(ControlAction::view_scores, code);
    if (scores) scoreboard_held = false;
    if (active == FrontendScreen::GameHud && chat.active) return;
    if (active == FrontendScreen::ClassSelection && !class_selection_ugc_loadout) {
        if (const std::optional<std::size_t> digit = digit_index(code)) {
            // The class menu gets the release first; the sound it causes is collected right after
            // it.
            class_selection_menu.class_key_release(*digit);
            consume_class_selection_audio();
        }
        return;
    }
    if (active != FrontendScreen::GameHud) return;
    // A key bound to the scoreboard is skipped because its press was consumed before reaching the
    // world, so there is nothing to let go.
    if (world && !scores) {
        if (binding_matches(ControlAction::weapon_custom, code))
            world->set_weapon_custom_held(false);
        if (binding_matches(ControlAction::aim, code)) world->set_secondary_held(false);
    }
    route_tutorial_key(code, false);
}

// Gives typed text to the one field that is open. The conditions mirror those in route_key_down(),
// which handles erasing and submitting for the same fields; a new text field needs a branch in
// both. Text that finds no open field is dropped.
void NativeFrontendModule::Impl::route_text(std::string_view text) {
    const std::optional<FrontendScreen> active = navigation.active();
    if (active == FrontendScreen::GameHud && route_ugc_settings_text(text)) return;
    if (active == FrontendScreen::DirectConnect) {
        direct_connect_menu.append_text(text);
    } else if (active == FrontendScreen::GameLoading && live_match.password_prompt_open) {
        live_match.password_prompt_typed = true;
        password_prompt.append_text(text);
    } else if (active == FrontendScreen::Identity) {
        identity_menu.append_text(text);
    } else if (active == FrontendScreen::UgcEditorLobby && ugc_editor_lobby.title_editing()) {
        // One character at a time, as typed.
        for (const char c : text)
            ugc_editor_lobby.append_title_text(std::string_view(&c, 1));
    } else if (active == FrontendScreen::FriendsLobby) {
        friends_lobby_menu.append_search_text(text);
    } else if (create_match_screen(active) && create_match_menu.chat_focused()) {
        create_match_menu.append_chat_text(text);
    } else if (active == FrontendScreen::GameHud && chat.active) {
        chat.append_text(text);
    } else if (active == FrontendScreen::Settings && settings_menu &&
               settings_menu->text_editing()) {
        settings_menu->text_input(text);
    }
}

// Takes semantic input, from keys and from the menu binding, to the model of the active screen.
// The gate and the inventory view come first, then Back is settled, and only then does the
// screen's own case run.
void NativeFrontendModule::Impl::handle_input(ui::InputEvent event) {
    if (menu_input_blocked()) return;
    if (inventory_view_input(event)) return;
    const std::optional<FrontendScreen> active = navigation.active();
    // Any input that gets this far on the loading screen sets the flag, whatever its kind or
    // phase.
    if (active == FrontendScreen::GameLoading) match_loading.tab_chosen = true;
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press) {
        // Back is split in two: the screens listed here receive it in their own model, and all
        // others, new ones included, go to handle_back_press(). Only a press counts, so a held key
        // does not step back through several screens.
        switch (active.value_or(FrontendScreen::MainMenu)) {
            case FrontendScreen::MainMenu:
            case FrontendScreen::Identity:
            case FrontendScreen::ResolutionConfirmation:
            case FrontendScreen::UgcSelect:
            case FrontendScreen::UgcPublish:
            case FrontendScreen::UgcEditorBrowser:
            case FrontendScreen::UgcEditorLobby:
            case FrontendScreen::CreateMatch:
            case FrontendScreen::CreateMatchRules:
            case FrontendScreen::CreateMatchMaps:
            case FrontendScreen::CreateMatchLobby:
                break;  // the screen's model takes its Back below
            case FrontendScreen::Settings:
                // Without a settings model nobody could handle the Back, so plain navigation takes
                // it and the player can still leave the screen.
                if (settings_menu) break;
                handle_back_press();
                return;
            default:
                handle_back_press();
                return;
        }
    }
    const bool release = event.phase == ui::InputPhase::Release;
    switch (active.value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::MainMenu:
            if (const std::optional<MainMenuAction> action = main_menu.handle(event))
                activate(*action);
            return;
        case FrontendScreen::Settings:
            if (!settings_menu) return;
            settings_menu->handle(event);
            consume_settings_effects();
            return;
        case FrontendScreen::JoinMatch:
            if (const std::optional<JoinMatchRoute> route = join_match_menu.handle(event))
                open_join_route(*route);
            return;
        case FrontendScreen::DirectConnect:
            if (!release && event.kind == ui::InputEventKind::Activate)
                consume_direct_connect(direct_connect_menu.submit());
            return;
        case FrontendScreen::PublicMatch:
            dispatch_quick_play_intent(quick_play_menu.handle(event));
            return;
        case FrontendScreen::CustomMatch:
            consume_custom_match_intent(custom_match_menu.handle(event));
            return;
        case FrontendScreen::ClassSelection:
            if (class_selection_ugc_loadout) {
                ugc_loadout_input(event);
                return;
            }
            // A locked selection ignores Activate, so a choice already locked in is not sent
            // again. The UGC loadout above has its own handler and receives releases as well.
            if (!release && event.kind == ui::InputEventKind::Activate &&
                !class_selection_menu.locked())
                handle_class_selection_action(ClassSelectionAction::Select);
            return;
        case FrontendScreen::ParityDebug:
            // The gate is asked on each event and not only on opening, so a match connected since
            // then stops the browser from acting.
            if (developer_tools_blocked()) {
                show_developer_tools_message();
                return;
            }
            dispatch_parity_intent(parity_debug_menu.handle(event));
            return;
        case FrontendScreen::UgcSelect:
            if (const std::optional<UgcSelectActivation> activation = ugc_select_menu.handle(event))
                open_ugc_route(*activation);
            return;
        case FrontendScreen::UgcPublish:
            consume_ugc_publish_effect(ugc_publish_menu.handle(event));
            return;
        case FrontendScreen::UgcEditorBrowser:
            consume_ugc_editor_browser_intent(ugc_editor_browser.handle(event));
            return;
        case FrontendScreen::UgcEditorLobby:
            consume_ugc_editor_lobby_intent(ugc_editor_lobby.handle(event));
            // The intent may have left the lobby. The text input is matched to the title field
            // only if the lobby is still active, so that another screen's setting is not
            // overwritten.
            if (navigation.active() == FrontendScreen::UgcEditorLobby)
                set_text_input(ugc_editor_lobby.title_editing());
            return;
        case FrontendScreen::CreateMatch:
        case FrontendScreen::CreateMatchRules:
        case FrontendScreen::CreateMatchMaps:
        case FrontendScreen::CreateMatchLobby: {
            // The copy has to be taken before handle() changes the model, as the effects step
            // needs the earlier state. The chat path in route_key_down() has no such copy and
            // passes an empty optional.
            CreateMatchMenuPresentation before = create_match_menu.presentation();
            create_match_menu.handle(event);
            consume_create_match_effects(std::move(before));
            return;
        }
        case FrontendScreen::Identity:
            // Repeats are refused so that a held Activate does not launch one login after another.
            if (event.phase != ui::InputPhase::Press) return;
            if (event.kind == ui::InputEventKind::Next)
                identity_menu.focus_next();
            else if (event.kind == ui::InputEventKind::Activate)
                launch_identity_operation(IdentityOperation::login);
            return;
        case FrontendScreen::PlayerProfile:
            handle_inventory_input(event);
            return;
        case FrontendScreen::FriendsLobby: {
            if (release) return;
            bool changed = false;
            switch (event.kind) {
                case ui::InputEventKind::Up:
                case ui::InputEventKind::Down:
                    changed = friends_lobby_menu.move_selection(
                        event.kind == ui::InputEventKind::Up ? -1 : 1);
                    break;
                case ui::InputEventKind::Left:
                case ui::InputEventKind::Previous:
                    changed = friends_lobby_menu.cycle_tab(-1);
                    break;
                case ui::InputEventKind::Right:
                case ui::InputEventKind::Next:
                    changed = friends_lobby_menu.cycle_tab(1);
                    break;
                case ui::InputEventKind::Activate:
                    // Activate starts a search when the search field has the focus and holds text.
                    // In every other case it performs the primary button's intent, and does
                    // nothing if the button has none.
                    if (friends_lobby_menu.search_focused() &&
                        !friends_lobby_menu.search_text().empty())
                        submit_social_intent({FriendsLobbyActionKind::search,
                                              {},
                                              std::string(friends_lobby_menu.search_text())});
                    else if (auto intent = friends_lobby_menu.primary_button().intent)
                        submit_social_intent(std::move(*intent));
                    return;
                default:
                    return;
            }
            // The scroll sound depends on the model reporting a change, so a move that has no
            // effect stays silent.
            if (changed) play_menu_sound(2);
            return;
        }
        default:
            return;
    }
}

// Leaves the active screen, or opens the pause menu from the HUD. Screens with a duty on leaving
// have a case of their own; the rest are simply popped.
void NativeFrontendModule::Impl::handle_back_press() {
    switch (navigation.active().value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::GameHud:
            // Held input is dropped before the menu opens, because key releases on the pause menu
            // no longer reach the world and the player would keep moving.
            if (world) world->clear_input();
            refresh_pause_menu();
            // The server is told of the menu, and the sound played, only if the push succeeded; a
            // failed push must not leave the client marked as in a menu.
            if (navigation.push_instant(FrontendScreen::PauseMenu)) {
                send_client_in_menu(true);
                play_menu_sound(1);
            }
            return;
        case FrontendScreen::PauseMenu:
            pause_menu.hide_message();
            // Undoes the notice sent when the pause menu was opened. The two calls belong
            // together, and another way out of the menu needs this one as well.
            send_client_in_menu(false);
            navigation.pop_instant();
            play_menu_sound(0);
            return;
        case FrontendScreen::ChangeTeam:
            // The same screen serves two routes: opened from a running match it closes back to the
            // world, and otherwise Back is an ordinary menu action.
            if (in_game_selection_menu())
                close_selection_menu_to_world();
            else
                consume_change_team_action(ChangeTeamAction::Back);
            return;
        case FrontendScreen::ClassSelection:
            if (in_game_selection_menu())
                close_selection_menu_to_world();
            else
                handle_class_selection_action(ClassSelectionAction::Back);
            return;
        case FrontendScreen::FriendsLobby:
            submit_social_intent({FriendsLobbyActionKind::back, {}, {}});
            return;
        default:
            // On the lowest screen the pop fails and nothing happens, not even a sound.
            if (navigation.pop()) play_menu_sound(1);
            return;
    }
}

}  // namespace quarrion::frontend
