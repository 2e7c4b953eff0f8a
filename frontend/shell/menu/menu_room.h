#pragma once
// The menu room: the main menu, the first screen past start-up, and the
// developer parity browser over the retail interface catalogue, which opens
// past the developer gate and opens the native counterpart of a row through
// the same actions as its own menu.
//
// The room's state is its own: the shell's routing changes it through the
// screen entry points and reads it through view().
//
// Thread: the frontend thread; the room starts no task or thread.
//
// It is made with the services it uses (MenuServices): the navigation, the
// configuration (the player's name) and the rooms it calls:
// - input: activate (the main menu's actions), developer_tools_blocked,
//   show_developer_tools_message, cancel_pointer_capture, play_menu_sound;
// - browser: open_join_route;
// - settings: select_shown_settings_tab;
// - projects: open_ugc_editor_browser.
// A parity row that opens only from its own menu has its button disabled;
// an intent for one that still arrives is refused in the log.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/parity/parity_debug_menu_model.h"
#include "frontend/shell/screen_room.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class BrowserRoom;
class FrontendNavigationModel;
class InputRoom;
class ProjectsRoom;
class SettingsRoom;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct MenuServices {
    FrontendNavigationModel& navigation;
    const NativeFrontendConfig& config;  // the player's name on the main menu
    InputRoom& input;
    BrowserRoom& browser;
    SettingsRoom& settings;
    ProjectsRoom& projects;
};

// What the menus draw from and the tests read, valid while the room is.
struct MenuRoomView {
    const MainMenuModel& main_menu;
    const ParityDebugMenuModel& parity_debug_menu;
};

class MenuRoom : public ScreenRoom {
public:
    MenuRoom(const MenuRoom&) = delete;
    MenuRoom& operator=(const MenuRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (menu_room_impl.h, which only its sources include).
    static std::unique_ptr<MenuRoom> make(MenuServices services);
    virtual ~MenuRoom() = default;

    virtual MenuRoomView view() const = 0;

    // The main menu's pointer forgotten: off the canvas, no press held.
    virtual void cancel_pointers() = 0;
    // The parity browser opened over the screen on top, past the developer
    // gate only.
    virtual void open_parity_browser() = 0;

protected:
    MenuRoom() = default;
};

}  // namespace quarrion::frontend
