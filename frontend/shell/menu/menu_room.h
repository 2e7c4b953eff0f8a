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
// Services: shell.navigation, shell.config (the player's name),
// shell.status_message (a row that opens only from its own menu),
// shell.confirm_sound and shell.back_sound.
//
// Other rooms:
// - input_room: activate (the main menu's actions), developer_tools_blocked,
//   show_developer_tools_message, cancel_pointer_capture, play_menu_sound;
// - browser_room: open_join_route;
// - settings_room: select_shown_settings_tab;
// - projects_room: open_ugc_editor_browser.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/parity/parity_debug_menu_model.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/screen_room.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// What the menus draw from and the tests read, valid while the room is.
struct MenuRoomView {
    const MainMenuModel& main_menu;
    const ParityDebugMenuModel& parity_debug_menu;
};

class MenuRoom final : public ScreenRoom {
public:
    explicit MenuRoom(NativeFrontendModule::Impl& shell);
    MenuRoom(const MenuRoom&) = delete;
    MenuRoom& operator=(const MenuRoom&) = delete;
    ~MenuRoom();

    MenuRoomView view() const;

    // The main menu and the parity browser.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;

    // The main menu's pointer forgotten: off the canvas, no press held.
    void cancel_pointers();
    // The parity browser opened over the screen on top, past the developer
    // gate only.
    void open_parity_browser();

private:
    void dispatch_parity_intent(std::optional<ParityDebugIntent> intent);

    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;

    MainMenuModel main_menu;
    ParityDebugMenuModel parity_debug_menu;
};

}  // namespace quarrion::frontend
