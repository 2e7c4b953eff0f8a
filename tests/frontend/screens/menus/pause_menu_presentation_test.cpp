/*
 * Builds pause menu draw lists from models and checks the sprites, labels, positions and
 * brightness found in them. Two environments supply the models, a player with classes to choose
 * from and a map-creating host. A message, or a press and a move, goes into the model first and
 * the list is built afterwards, so each list shows the state at that moment.
 */
#include "frontend/screens/menus/pause_menu_presentation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {
namespace pause_menu_presentation_test {

using test::sprites_of;
using test::texts_of;

constexpr std::string_view press_left =
    "png/ui/common_elements/buttons/button_large_press_left.png";
constexpr std::string_view left = "png/ui/common_elements/buttons/button_large_left.png";

PauseMenuEnvironment guest() {
    return pause_menu_environment_for({.game_mode = 1, .team = 2, .available_class_count = 3});
}

PauseMenuEnvironment host() {
    return pause_menu_environment_for(
        {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true});
}

TEST(PauseMenuPresentation, RowsFollowTheMatchAndAMessageDeadensThem) {
    const ui::DrawList plain = PauseMenuPresentation::build(PauseMenuModel(guest()));
    EXPECT_EQ(plain.size(), 22u);  // frame, title, five buttons of four commands
    EXPECT_EQ(sprites_of(plain, "png/ui/in_game_menus/pause_menu_frame.png").size(), 1u);
    for (const char* label : {"RESUME", "CHANGE_CLASS", "CHANGE_TEAM", "SETTINGS", "DISCONNECT"})
        EXPECT_EQ(texts_of(plain, label).size(), 1u) << label;
    EXPECT_EQ(texts_of(plain, "PAUSE").at(0).rect.y, 100);

    PauseMenuModel hosting(host());
    hosting.show_message(PauseMenuMessage::quit_without_saving);
    const ui::DrawList asked = PauseMenuPresentation::build(hosting);
    EXPECT_EQ(asked.size(), 36u);
    EXPECT_EQ(sprites_of(asked, "png/ui/in_game_menus/pause_menu_frame_expanded.png").size(), 1u);
    // The title sits 10 lower, at 110 rather than 100, because the message switches the menu to
    // the expanded frame.
    EXPECT_EQ(texts_of(asked, "PAUSE").at(0).rect.y, 110);
    EXPECT_TRUE(texts_of(asked, "DISCONNECT").empty());
    EXPECT_EQ(texts_of(asked, "UGC_QUIT_WITHOUT_SAVING").at(0).max_lines, 2);
    EXPECT_EQ(texts_of(asked, "KICK_YES").at(0).rect.x, 173 + 14);
    EXPECT_EQ(texts_of(asked, "KICK_NO").at(0).rect.x, 432 + 14);
    // With the message up, left pieces stay at full brightness only in the row at y 331; those at
    // other heights drop to 700.
    for (const ui::SpriteDrawCommand& piece : sprites_of(asked, left))
        EXPECT_EQ(piece.brightness_permille, piece.rect.y == 331 ? 1000 : 700) << piece.rect.y;
    EXPECT_EQ(texts_of(asked, "SAVE").at(0).brightness_permille, 1000);
}

TEST(PauseMenuPresentation, APressedButtonUsesThePressPiecesAndDropsItsLabel) {
    PauseMenuModel menu(guest());
    menu.pointer_press(ui::Point{300, 200});
    const ui::DrawList list = PauseMenuPresentation::build(menu);
    const auto pressed = sprites_of(list, press_left);
    ASSERT_EQ(pressed.size(), 1u);
    // The piece is 1 + 55 * 60 / 97 wide, about 35.02, so the comparison needs a tolerance.
    EXPECT_NEAR(pressed[0].rect.width, 1 + 55 * 60.0 / 97.0, 1e-9);
    // The pressed label lands at 172 + 4 + 110 / 58.2, about 177.89.
    EXPECT_NEAR(texts_of(list, "RESUME").at(0).rect.y, 172 + 4 + 2 * 55 / 58.2, 1e-9);

    // Moving onto another button drops the press: nothing fires.
    PauseMenuModel moved(guest());
    moved.pointer_press(ui::Point{300, 380});
    moved.pointer_move(ui::Point{300, 200});
    EXPECT_FALSE(moved.pointer_release(ui::Point{300, 200}));
    EXPECT_TRUE(sprites_of(PauseMenuPresentation::build(moved), press_left).empty());
}

}  // namespace pause_menu_presentation_test
}  // namespace
}  // namespace quarrion::frontend
