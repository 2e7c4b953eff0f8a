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
// Services: InputServices below names what the room reaches of the shell and
// the other rooms. A screen's keys (in two phases around the developer keys
// Ctrl+Shift+F10 and F12), buttons, pointer, drag, wheel, text, entry, page,
// pointer cancel and whether it takes input go to its owner (ScreenRoom); the
// developer keys and the menus' actions go to the owner of the screen they
// open. Besides, it calls
// - hud: toggle_visible, show_banner;
// - overlays: the chat, the vote and the kick vote, the results, the pause
//   menu and its rows, the selection screens opened from play, the tool help;
// - loadout: the map editor's loadout from the pause menu and its pointer;
// - live: the connection, the local player, send_client_in_menu;
// - world: begin_tutorial, route_tutorial_key;
// - presentation: the death camera and the debug view mode;
// - editor: the saves, the screenshots and the prefab control;
// - projects: the UGC settings panel over the HUD;
// - inventory: the inventory view over every screen;
// - steam: its overlay, which holds the input, and the join notice over
//   every screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "platform/window_port.h"
#include "settings/client_settings.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::settings {
class SettingsSession;
}  // namespace quarrion::settings

namespace quarrion::ui {
class DesignCanvas;
}  // namespace quarrion::ui

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

enum class FrontendScreen : std::uint32_t;
class FrontendNavigationModel;
class FrontendText;
class ScreenRoom;
class UiLayoutEditor;
struct LiveMatchState;
// The rooms, in the order the services name them.
class HudRoom;
class WorldRoom;
class LoadoutRoom;
class OverlaysRoom;
class LiveMatchRoom;
class PresentationRoom;
class InventoryRoom;
class EditorRoom;
class ProjectsRoom;
class SteamRoom;

struct InputServices {
    // The window, and what its events told of it.
    platform::WindowPort& window;
    bool& window_focused;
    bool& window_minimized;

    // Where the pointer lands: the canvas and the last presented frame.
    const ui::DesignCanvas& canvas;
    const std::uint64_t& frame_counter;  // none presented yet: the settled layout
    const std::optional<FrontendScreen>& drawn_screen;
    const double& drawn_slide;  // in design pixels
    // The design width a screen slides across on the renderer's frame.
    std::function<double()> slide_width;

    // Navigation, and the room that routes each screen.
    FrontendNavigationModel& navigation;
    std::function<ScreenRoom*(std::optional<FrontendScreen>)> screen_owner;
    // Every room that owns screens, once each (filled before any call).
    const std::vector<ScreenRoom*>& screen_rooms;

    // The bindings, the layout editor, the texts and the menu sounds.
    const settings::SettingsSession& settings_session;  // its committed controls
    UiLayoutEditor& layout_editor;
    // The banners' words; the layout editor's reload drops the text textures.
    FrontendText& text;
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;

    // The run: the start-up preload, and what the module reports.
    const bool& boot_preload_active;  // menus ignore input meanwhile
    // Says `text` under `screen` until the player leaves it.
    std::function<void(FrontendScreen screen, std::string text)> show_screen_notice;
    std::optional<MainMenuAction>& last_action;  // the main menu's last action
    bool& quit_requested;

    // The match: the client world (none between matches) and its state,
    // which the pause menu's rows and the tool help read.
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    const LiveMatchState& live_match;

    // The rooms made before this one.
    HudRoom& hud;
    WorldRoom& world;
    LoadoutRoom& loadout;
    // The slots of the rooms made after it, filled before any call.
    const std::unique_ptr<OverlaysRoom>& overlays;
    const std::unique_ptr<LiveMatchRoom>& live;
    const std::unique_ptr<PresentationRoom>& presentation;
    const std::unique_ptr<InventoryRoom>& inventory;
    const std::unique_ptr<EditorRoom>& editor;
    const std::unique_ptr<ProjectsRoom>& projects;
    const std::unique_ptr<SteamRoom>& steam;
};

class InputRoom {
public:
    InputRoom(const InputRoom&) = delete;
    InputRoom& operator=(const InputRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (input_room_impl.h, which only its sources include).
    static std::unique_ptr<InputRoom> make(InputServices services);
    virtual ~InputRoom() = default;

    // One routing step per window event of the tick, in arrival order.
    virtual void route_window_events(std::span<const platform::WindowEvent> events) = 0;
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
