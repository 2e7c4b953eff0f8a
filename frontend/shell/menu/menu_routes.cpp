// The main menu and the parity browser as the shell meets them: each one's
// draw list, pointer, wheel and menu input.
#include <array>
#include <memory>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/menu/menu_room_impl.h"
#include "frontend/shell/native_frontend_config.h"

namespace quarrion::frontend {

namespace {

// Static storage: owned_screens returns a span over this array, which must outlive the call.
constexpr std::array menu_screens{FrontendScreen::MainMenu, FrontendScreen::ParityDebug};

}  // namespace

std::unique_ptr<MenuRoom> MenuRoom::make(MenuServices services) {
    // MenuServices holds references, so passing it by value copies no room; the objects behind it
    // have to outlive the one made here.
    return std::make_unique<MenuRoomImpl>(services);
}

MenuRoomImpl::MenuRoomImpl(MenuServices services) : services_(services) {}
MenuRoomImpl::~MenuRoomImpl() = default;

// The view refers to the live models, so one kept by a caller shows later changes and must not
// outlast the room.
MenuRoomView MenuRoomImpl::view() const {
    return {main_menu, parity_debug_menu};
}

std::span<const FrontendScreen> MenuRoomImpl::owned_screens() const {
    return menu_screens;
}

// Whatever is not the parity browser is drawn as the main menu, so a screen added to menu_screens
// needs its own branch here and in the pointer functions.
ui::DrawList MenuRoomImpl::screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const {
    if (screen == FrontendScreen::ParityDebug)
        return ParityDebugPresentation::build(parity_debug_menu, {window_extent_of(extent), 1000});
    return MainMenuPresentation::build(
        main_menu, {window_extent_of(extent), services_.config.player_name, 1000});
}

// The browser's model takes the pointer's pixels and the main menu its point. Press, move and
// release must keep to the same choice, or a press and its release would be measured in different
// coordinates.
void MenuRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::ParityDebug)
        parity_debug_menu.pointer_press(pointer.pixels);
    else
        main_menu.pointer_press(pointer.point);
}

void MenuRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::ParityDebug)
        parity_debug_menu.pointer_move(pointer.pixels);
    else
        main_menu.pointer_move(pointer.point);
}

// The click count is ignored. The browser's result may be empty and dispatch_parity_intent copes
// with that, while activate needs a real action, so the main menu's is tested here.
void MenuRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                          std::uint8_t) {
    if (screen == FrontendScreen::ParityDebug) {
        dispatch_parity_intent(parity_debug_menu.pointer_release(pointer.pixels));
    } else if (const std::optional<MainMenuAction> action =
                   main_menu.pointer_release(pointer.point)) {
        services_.input.activate(*action);
    }
}

void MenuRoomImpl::screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) {
    // The main menu has nothing to scroll.
    if (screen != FrontendScreen::ParityDebug) return;
    // One notch a step, over the detail panel or the list.
    const std::int32_t step = steps > 0 ? -1 : 1;
    // Both edges belong to the detail panel: x 740 scrolls the details, x 741 the rows. Everywhere
    // outside the panel scrolls the rows, not just the list itself. The size of the turn is
    // dropped, so steps of 3 gives -1 and steps of -2 gives 1.
    if (pixels.x >= 401 && pixels.x <= 740 && pixels.y >= 95 && pixels.y <= 448)
        parity_debug_menu.scroll_details(step);
    else
        parity_debug_menu.scroll_rows(step);
}

// True means the event is used up; false leaves it to the shell.
bool MenuRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    if (screen == FrontendScreen::MainMenu) {
        // The main menu's model takes its Back too: there is nothing below.
        if (const std::optional<MainMenuAction> action = main_menu.handle(event))
            services_.input.activate(*action);
        return true;
    }
    // Tested ahead of the gate so that Back still leaves the browser when developer tools are
    // blocked.
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press)
        return false;  // the shell's step back
    // Asked again for each event, so a block that begins while the browser is open stops its keys
    // too.
    if (services_.input.developer_tools_blocked()) {
        services_.input.show_developer_tools_message();
        return true;
    }
    dispatch_parity_intent(parity_debug_menu.handle(event));
    return true;
}

// The pointer leaves the canvas first, then the press is cleared. The release's result is
// discarded, so cancelling never activates an entry.
void MenuRoomImpl::cancel_pointers() {
    main_menu.pointer_move(std::nullopt);
    main_menu.pointer_press(std::nullopt);
    main_menu.pointer_release(std::nullopt);
}

void MenuRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_pointers();
}

}  // namespace quarrion::frontend
