#pragma once
// The menu room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through menu_room.h, whose notes tell what each function does.
#include "frontend/shell/menu/menu_room.h"

namespace quarrion::frontend {

class MenuRoomImpl final : public MenuRoom {
public:
    explicit MenuRoomImpl(MenuServices services);
    MenuRoomImpl(const MenuRoomImpl&) = delete;
    MenuRoomImpl& operator=(const MenuRoomImpl&) = delete;
    ~MenuRoomImpl() override;

    MenuRoomView view() const override;
    // The main menu and the parity browser.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    // F12 opens the parity browser from anywhere and steps back from it.
    void screen_toggle(FrontendScreen screen) override;
    void cancel_pointers() override;
    void open_parity_browser() override;

private:
    void dispatch_parity_intent(std::optional<ParityDebugIntent> intent);

    // The frontend's services, and the other rooms through their functions.
    MenuServices services_;

    MainMenuModel main_menu;
    ParityDebugMenuModel parity_debug_menu;
};

}  // namespace quarrion::frontend
