// The menus outside the match drawn by the OpenGL backend in a real window
// over placeholder pictures: the main menu, quick play after a search, the
// pause menu asking a two-button question, the profile with its drop-down
// open and the parity browser with its hit-area overlay. Each frame is also
// written as a PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <string>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {
namespace main_menus_screenshot_test {

class MainMenuScreens : public testing::ScreenCaptureFixture {
protected:
    MainMenuScreens() : ScreenCaptureFixture(800, 600, "Quarrion main menus") {}

    static int drawn(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 30; });
    }
    // Light lettering over the dark rows and panels.
    static int lettered(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 500; });
    }
};

TEST_F(MainMenuScreens, TheMainMenu) {
    const ui::DrawList list =
        MainMenuPresentation::build(MainMenuModel{}, {{800, 600}, "Player", 1000});
    const auto c = shoot(list, "main_menu");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    for (const char* label : {"PLAYER_PROFILE", "JOIN_MATCH", "QUIT"})
        expect_text_in_place(c, list, label);
}

TEST_F(MainMenuScreens, QuickPlayAfterASearch) {
    QuickPlayMenuModel model;
    model.set_network_available(true);
    const QuickPlaySearchIntent search = *model.begin_search();
    QuickPlayServerResponse server;
    server.host = "10.0.0.5";
    server.port = 27015;
    server.mode = "tc";
    server.map = "Alcatraz";
    server.players = 5;
    server.max_players = 16;
    server.latency = 0.031;
    model.accept_public_server(search, server);
    model.finish_search(search);
    model.select_row(8);
    const ui::DrawList list = QuickPlayPresentation::build(model, {800, 600, 1000});
    const auto c = shoot(list, "quick_play");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    expect_text_in_place(c, list, "5/16");  // the TC row's players
}

TEST_F(MainMenuScreens, ThePauseMenuAskingATwoButtonQuestion) {
    PauseMenuModel model(pause_menu_environment_for(
        {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true}));
    model.show_message(PauseMenuMessage::quit_without_saving);
    const ui::DrawList list = PauseMenuPresentation::build(model);
    const auto c = shoot(list, "pause_menu_question");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 100'000);
    for (const PauseMenuAction button :
         {PauseMenuAction::message_first, PauseMenuAction::message_second}) {
        const ui::Rect b = model.message_button_bounds(button);
        const ui::ColorRgba8 ink{20, 20, 20, 255};
        EXPECT_GT(count(c, b.x, b.y, b.x + b.width, b.y + b.height, ink, 12), 50)
            << static_cast<int>(button);
    }
}

TEST_F(MainMenuScreens, TheProfileWithItsDropDownOpen) {
    PlayerProfileMenuModel model(0);
    ASSERT_TRUE(model.complete(*model.take_request(), build_retail_player_profile("Player", {})));
    ASSERT_TRUE(model.select_tab(PlayerProfileTab::game_modes));
    ASSERT_TRUE(model.toggle_filter());
    PlayerProfilePresentationContext context;
    context.width = 800;
    context.height = 600;
    const ui::DrawList list = PlayerProfilePresentation::build(model, context);
    const auto c = shoot(list, "player_profile");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    // The drop-down's first, a middle and its last entry, each in its row.
    for (const char* entry : {"GENERAL", "CTF_TITLE", "HOURS_PLAYED"})
        expect_text_in_place(c, list, entry);
}

TEST_F(MainMenuScreens, TheParityBrowserWithItsOverlay) {
    ParityDebugMenuModel model;
    model.select_filtered_row(1);
    model.activate_at({600, 480});
    const ui::DrawList list = ParityDebugPresentation::build(model, {{800, 600}, 1000});
    const auto c = shoot(list, "parity_debug");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    expect_text_in_place(c, list, "ID: join_match");
    expect_text_in_place(c, list, "STATUS: NATIVE FIXTURE");
}

}  // namespace main_menus_screenshot_test
}  // namespace
}  // namespace quarrion::frontend
