#pragma once
// The input router: every window event of the frontend, in arrival order --
// window state, keys, text, pointer and wheel -- routed to the room that owns
// the screen on top (ScreenRoom), the in-match keys of the HUD, the pointer's
// capture and relative mode, and the main-menu and pause-menu actions.
// The room owns the relative-mouse state, the held scoreboard key and the
// summed look movement.
//
// Thread: the frontend thread (the shell's tick hands it each event); it
// starts no task or thread.
//
// Services: shell.navigation, shell.window, shell.window_focused and
// shell.window_minimized, shell.world, shell.live_match,
// shell.layout_editor,
// shell.settings and shell.config, shell.audio and shell.audio_ready (menu
// sounds), shell.canvas, shell.frame_extent, shell.drawn_screen and
// shell.drawn_slide (what the player saw), shell.boot_preload_active,
// shell.show_screen_notice (the developer tools' refusal),
// shell.quit_requested, shell.frontend_clock.
//
// Other rooms, besides each screen's owner:
// - hud_room: toggle_visible, show_banner;
// - overlays_room: the chat (begin_chat, close_chat, chat_open,
//   append_chat_text, erase_chat_code_point), the vote (cast_vote,
//   vote_shown), the kick vote (open_kick_vote_select,
//   refresh_kick_vote_roster, release_kick_vote, kick_vote_menu_open,
//   kick_vote_pointer_*, close_kick_vote_menu), the results
//   (match_results_shown), the selection screens (change_class_key,
//   in_game_selection_menu, close_selection_menu_to_world,
//   open_class_selection_from_match, available_team_classes,
//   handle_class_selection_action, consume_change_team_action,
//   selection_shows_ugc_loadout, class_selection_*, change_team_*,
//   cancel_*_pointer, configure_change_team_menu, take_class_selection_cue),
//   the pause menu (pause_message, show_pause_message, hide_pause_message,
//   pause_menu_pointer_*, reset_pause_menu, rebuild_pause_menu) and
//   toggle_tool_help;
// - loadout_room: open_ugc_loadout_from_pause, ugc_loadout_input,
//   ugc_loadout_pointer_move, ugc_loadout_pointer_release, ugc_loadout_wheel;
// - cue_room: consume_class_selection_audio;
// - live_room: live_match_running, local_player_id, send_client_in_menu,
//   handle_loading_click, submit_server_password, and its loading screen,
//   password prompt and connection;
// - world_room: begin_tutorial, route_tutorial_key;
// - presentation_room: cycle_death_camera_target, and its death camera and
//   debug view mode;
// - editor_room: request_ugc_save, request_retail_screenshot, is_ugc_host,
//   the prefab control and the screenshot HUD;
// - menu_room: open_parity_browser, cancel_pointers;
// - browser_room, create_match_room, identity_room, inventory_room,
//   projects_room, scores_room, settings_room, social_room and steam_room:
//   their screens' input and intents.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "frontend/shell/native_frontend_module.h"
#include "platform/window_port.h"
#include "settings/client_settings.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

class InputRoom {
public:
    InputRoom(const InputRoom&) = delete;
    InputRoom& operator=(const InputRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (input_room_impl.h, which only its sources include).
    static std::unique_ptr<InputRoom> make(NativeFrontendModule::Impl& shell);
    virtual ~InputRoom() = default;

    // One routing step per window event, in arrival order.
    virtual void route_window_event(const platform::WindowEvent& event) = 0;
    // Back as the screen on top takes it: the pause menu over the HUD, the
    // selection menus' own back, else the screen below.
    virtual void handle_back_press() = 0;
    virtual bool binding_matches(settings::ControlAction action, std::uint32_t scancode) const = 0;
    // Whether the scoreboard key is held on the HUD.
    virtual bool scoreboard_key_held() const = 0;
    virtual void set_text_input(bool enabled) = 0;

    // Developer tools.
    virtual void enforce_developer_access() = 0;
    virtual void show_developer_tools_message() = 0;
    // Developer tools are off while a live or hosted match is on.
    virtual bool developer_tools_blocked() const = 0;

    // What input may reach now.
    virtual bool match_connected() const = 0;
    // Start-up preload, the navigation slide and so on: menus ignore input.
    virtual bool menu_input_blocked() const = 0;
    virtual void play_menu_sound(std::uint8_t sound) = 0;  // 0 confirm, 1 back, 2 scroll

    // The pointer: every capture let go, the aim pressed, and relative mouse
    // mode on the HUD of a world, off over the overlays that take the
    // pointer; release_mouse turns it off now.
    virtual void cancel_pointer_capture() = 0;
    virtual void press_aim() = 0;
    virtual void update_relative_mouse_mode() = 0;
    virtual void release_mouse() = 0;

    // The main menu's and the pause menu's actions.
    virtual void activate(MainMenuAction action) = 0;
    // Main-menu action 6: the create-match screens for a match this player hosts.
    virtual void open_create_match() = 0;
    virtual void consume_pause_action(std::optional<PauseMenuAction> action) = 0;
    virtual void open_selection_from_world(PauseMenuAction action) = 0;
    // The pause and change-team menus' rows for the match as it is now.
    virtual void refresh_pause_menu() = 0;

protected:
    InputRoom() = default;
};

}  // namespace quarrion::frontend
