// Where a key goes by the screen on top, through a started frontend on the
// scripted window: a screen that takes every first press keeps the developer
// keys from opening their screens, a screen that lets them through is left
// for the one they open, and the connect-by-address screen has typed text on
// from its entry to its leaving.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontend/input/scancodes.h"
#include "frontend/shell/browser/browser_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/support/scoped_env.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

constexpr std::uint16_t ctrl_shift = 0x0001 | 0x0040;

// One key pressed and released, the screens it opens settled.
bool tap(FrontendDriver& run, std::uint32_t code, std::uint16_t modifiers = 0) {
    return run.tick_with({key_event(WindowEventType::key_down, code, modifiers)}) &&
           run.tick_with({key_event(WindowEventType::key_up, code, modifiers)}) && run.settle();
}

// The main menu, past the boot screen.
bool main_menu(FrontendDriver& run) {
    return run.settle() && run.screen() == FrontendScreen::MainMenu;
}

// The lab, opened from the main menu by its key.
bool debug_lab(FrontendDriver& run) {
    return main_menu(run) && tap(run, scancode::f10, ctrl_shift) &&
           run.screen() == FrontendScreen::GameplayDebug;
}

// Connect by address, clicked through JOIN MATCH.
bool direct_connect(FrontendDriver& run) {
    if (!main_menu(run) || !run.click_main_menu(MainMenuAction::join_match) || !run.settle())
        return false;
    for (const JoinMatchControl& control : run.impl().browser_room->view().join_match.controls())
        if (control.route == JoinMatchRoute::direct_connect)
            return run.click_subpixels(control.widget.bounds) && run.settle() &&
                   run.screen() == FrontendScreen::DirectConnect;
    return false;
}

// A screen the main menu opens, clicked there.
std::function<bool(FrontendDriver&)> opened(MainMenuAction action, FrontendScreen screen) {
    return [=](FrontendDriver& run) {
        return main_menu(run) && run.click_main_menu(action) && run.settle() &&
               run.screen() == screen;
    };
}

// The sign-in form, where a client without an identity service starts.
bool sign_in_form(FrontendDriver& run) {
    return run.settle() && run.screen() == FrontendScreen::Identity;
}

TEST(InputRoomDispatch, TheDeveloperKeysReachTheirScreensPastTheScreenOnTop) {
    (void)fixture_program();  // written first, through a service on an address it takes
    struct Case {
        const char* what;
        bool signed_out;  // started where no identity service answers
        std::function<bool(FrontendDriver&)> reach;
        std::uint32_t key;
        std::uint16_t modifiers;
        FrontendScreen after;
    };
    const Case cases[] = {
        {"F12 on the main menu", false, main_menu, scancode::f12, 0, FrontendScreen::ParityDebug},
        {"Ctrl+Shift+F10 on the main menu", false, main_menu, scancode::f10, ctrl_shift,
         FrontendScreen::GameplayDebug},
        {"F12 in the lab, which takes every key", false, debug_lab, scancode::f12, 0,
         FrontendScreen::GameplayDebug},
        {"Ctrl+Shift+F10 in the lab, which closes it", false, debug_lab, scancode::f10, ctrl_shift,
         FrontendScreen::MainMenu},
        {"F12 on connect by address", false, direct_connect, scancode::f12, 0,
         FrontendScreen::ParityDebug},
        {"Ctrl+Shift+F10 on connect by address", false, direct_connect, scancode::f10, ctrl_shift,
         FrontendScreen::GameplayDebug},
        {"F12 on the friends lobby, which takes every key", false,
         opened(MainMenuAction::friends, FrontendScreen::FriendsLobby), scancode::f12, 0,
         FrontendScreen::FriendsLobby},
        {"Ctrl+Shift+F10 on the friends lobby", false,
         opened(MainMenuAction::friends, FrontendScreen::FriendsLobby), scancode::f10, ctrl_shift,
         FrontendScreen::FriendsLobby},
        {"F12 on the settings, whose keys come after the developer keys", false,
         opened(MainMenuAction::settings, FrontendScreen::Settings), scancode::f12, 0,
         FrontendScreen::ParityDebug},
        {"F12 on the sign-in form, which takes every first press", true, sign_in_form,
         scancode::f12, 0, FrontendScreen::Identity},
        {"Ctrl+Shift+F10 on the sign-in form", true, sign_in_form, scancode::f10, ctrl_shift,
         FrontendScreen::Identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testing::ScopedEnv> refused;
        if (c.signed_out) refused.emplace("ZHQ_EMBERLINE_API_BASE", "http://identity.example");
        FrontendDriver run;
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(c.reach(run));
        ASSERT_TRUE(tap(run, c.key, c.modifiers));
        EXPECT_EQ(run.screen(), c.after);
    }
}

TEST(InputRoomDispatch, F12StepsBackToTheScreenItWasPressedOn) {
    FrontendDriver run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(main_menu(run));
    ASSERT_TRUE(tap(run, scancode::f12));
    ASSERT_EQ(run.screen(), FrontendScreen::ParityDebug);
    ASSERT_TRUE(tap(run, scancode::f12));
    EXPECT_EQ(run.screen(), FrontendScreen::MainMenu);
}

TEST(InputRoomDispatch, ConnectByAddressTypesFromItsEntryUntilItIsLeft) {
    FrontendDriver run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(direct_connect(run));
    EXPECT_TRUE(run.port.text_input);
    const DirectConnectMenuModel& address = run.impl().browser_room->view().direct_connect;
    EXPECT_TRUE(address.input_focused());
    ASSERT_TRUE(run.type_text("127.0.0.19"));
    ASSERT_TRUE(tap(run, scancode::backspace));
    EXPECT_EQ(address.endpoint(), "127.0.0.1");

    ASSERT_TRUE(tap(run, scancode::f12));
    ASSERT_EQ(run.screen(), FrontendScreen::ParityDebug);
    EXPECT_FALSE(run.port.text_input) << "the address is no longer typed";
    ASSERT_TRUE(tap(run, scancode::f12));
    ASSERT_EQ(run.screen(), FrontendScreen::DirectConnect);
    EXPECT_TRUE(run.port.text_input) << "the address is typed again";
}

}  // namespace
}  // namespace quarrion::frontend
