// The main-menu family's models: the main menu, the pause menu, the join
// menu, connect by address and quick play.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "tests/frontend/screens/menu_input.h"

namespace quarrion::frontend {
namespace {

using test::press;

// The centre of a rectangle given in canvas units, in subpixels.
ui::Point centre_eighths(double x, double y, double w, double h) {
    // A subpixel is an eighth of a canvas unit, hence the factor, and the cast drops any
    // remainder. For the tutorial tile, 267 + 63.75 / 2 = 298.875 becomes 2391.
    return {static_cast<std::int32_t>((x + w / 2) * 8), static_cast<std::int32_t>((y + h / 2) * 8)};
}

TEST(MainMenuModel, KeysMoveTheFocusAndActivateAnswersTheFocusedAction) {
    MainMenuModel menu;
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Activate)), MainMenuAction::tutorial);
    // A key that moves the focus answers no action; the next Activate shows where it went.
    EXPECT_FALSE(menu.handle(press(ui::InputEventKind::Down)));
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Activate)), MainMenuAction::quit);
    // The main menu has nowhere to go back to, so Back answers nothing, and neither does the
    // release of a key.
    EXPECT_FALSE(menu.handle(press(ui::InputEventKind::Back)));
    EXPECT_FALSE(menu.handle({ui::InputEventKind::Activate, ui::InputPhase::Release}));
    // Starting from quit, Previous reaches join_match and not the tutorial tile, so it does not
    // simply undo Down.
    menu.handle(press(ui::InputEventKind::Previous));
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Activate)), MainMenuAction::join_match);
}

TEST(MainMenuModel, AReleaseFiresTheControlUnderItAndNavigationItemsNeedTheirOwnPress) {
    const ui::Point tutorial = centre_eighths(267, 445, 63.75, 63.75);
    const ui::Point quit = centre_eighths(363.5, 542, 73, 26);
    const ui::Point logout = centre_eighths(650, 542, 110, 26);
    struct Case {
        std::optional<ui::Point> pressed;
        ui::Point released;
        std::optional<MainMenuAction> expected;
    };
    // A tile takes a press that began anywhere, even on empty space, but needs one. Quit is
    // stricter: it refuses a press from a tile, yet accepts one from logout, another navigation
    // item.
    const Case cases[] = {
        {ui::Point{10, 10}, tutorial, MainMenuAction::tutorial},
        {tutorial, quit, std::nullopt},
        {logout, quit, MainMenuAction::quit},
        {std::nullopt, tutorial, std::nullopt},           // no press before
        {tutorial, ui::Point{2136, 3700}, std::nullopt},  // the tile's left edge
    };
    for (const Case& c : cases) {
        MainMenuModel menu;
        if (c.pressed) menu.pointer_press(*c.pressed);
        EXPECT_EQ(menu.pointer_release(c.released), c.expected) << c.released.x;
    }
    MainMenuModel menu;
    menu.pointer_press(ui::Point{10, 10});
    // The centre is (269 + 131) * 8 = 3200 across and (179 + 29) * 8 = 1664 down, inside the join
    // button although the press was elsewhere.
    menu.pointer_release(centre_eighths(269, 179, 262, 58));
    EXPECT_EQ(menu.focused_action(), MainMenuAction::join_match) << "the released control focuses";
}

TEST(PauseMenuModel, TheMatchDecidesTheRows) {
    struct Case {
        PauseMenuServerState state;
        bool class_shown, class_enabled, team_shown, team_enabled, ugc_shown;
    };
    // Fields not named here keep their defaults, so a case depends on the values it spells out.
    PauseMenuServerState blue{.game_mode = 1, .team = 2, .available_class_count = 1};
    PauseMenuServerState ended = blue;
    ended.match_ended = true;
    // Shown and enabled are separate: with one class on offer the class row stays visible but
    // dead, and the end of the match also stops the team row. In mode 12 the same map creator gets
    // both rows disabled on team 0, but the construct row alone on team 3. Mode 10 hides the rows
    // even with four classes available.
    const Case cases[] = {
        {blue, true, false, true, true, false},
        {ended, true, false, true, false, false},
        {{.game_mode = 7, .team = 2, .class_id = 10}, false, false, false, false, false},
        {{.game_mode = 12, .team = 0, .map_creator = true}, true, false, true, false, false},
        {{.game_mode = 12, .team = 3, .map_creator = true}, false, false, false, false, true},
        {{.game_mode = 10, .team = 2, .available_class_count = 4},
         false,
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        const PauseMenuEnvironment env = pause_menu_environment_for(c.state);
        EXPECT_EQ(env.change_class_visible, c.class_shown) << int(c.state.game_mode);
        EXPECT_EQ(env.change_class_enabled, c.class_enabled) << int(c.state.game_mode);
        EXPECT_EQ(env.change_team_visible, c.team_shown) << int(c.state.game_mode);
        EXPECT_EQ(env.change_team_enabled, c.team_enabled) << int(c.state.game_mode);
        // The two flags are checked as one, so an expected false means that at least one of them
        // is off.
        EXPECT_EQ(env.ugc_constructs_visible && env.ugc_game_data_enabled, c.ugc_shown);
    }
}

TEST(PauseMenuModel, EveryShownRowThatCannotActSaysWhyOnItsButton) {
    struct Case {
        PauseMenuServerState state;
        std::string_view class_reason, team_reason;  // empty: the row acts or is hidden
    };
    PauseMenuServerState blue{.game_mode = 1, .team = 2, .available_class_count = 1};
    // The variants build on each other and change one field at a time, so a changed reason can be
    // traced to that field.
    PauseMenuServerState offered = blue;
    offered.available_class_count = 7;
    PauseMenuServerState locked = offered;
    locked.team_class_locked = true;
    PauseMenuServerState ended = offered;
    ended.match_ended = true;
    // On team 0 the class row asks for a team first, whatever the number of classes. Opening the
    // team choice clears the team reason but leaves the class one, so the two rows are judged
    // independently.
    const Case cases[] = {
        {blue, "PAUSE_REASON_ONE_CLASS", ""},
        {offered, "", ""},
        {locked, "PAUSE_REASON_CLASSES_LOCKED", ""},
        {ended, "PAUSE_REASON_MATCH_ENDED", "PAUSE_REASON_MATCH_ENDED"},
        {{.game_mode = 1, .team = 0}, "PAUSE_REASON_JOIN_TEAM_FIRST", "PAUSE_REASON_TEAMS_LOCKED"},
        {{.game_mode = 1, .team = 0, .team_choice_open = true}, "PAUSE_REASON_JOIN_TEAM_FIRST", ""},
        {{.game_mode = 7, .team = 0}, "", "PAUSE_REASON_TEAMS_LOCKED"},
        {{.game_mode = 12, .team = 0, .map_creator = true},
         "PAUSE_REASON_JOIN_TEAM_FIRST",
         "PAUSE_REASON_EDITOR_TEAM"},
    };
    for (const Case& c : cases) {
        const PauseMenuModel menu(pause_menu_environment_for(c.state));
        EXPECT_EQ(menu.disabled_reason(PauseMenuAction::change_class), c.class_reason)
            << int(c.state.game_mode) << ' ' << int(c.state.team);
        EXPECT_EQ(menu.disabled_reason(PauseMenuAction::change_team), c.team_reason)
            << int(c.state.game_mode) << ' ' << int(c.state.team);
        // The model's reason must also reach the screen, so the text commands are collected and
        // searched for the same key.
        const ui::DrawList list = PauseMenuPresentation::build(menu, {});
        std::vector<std::string> texts;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
                texts.push_back(text->text);
        for (const std::string_view reason : {c.class_reason, c.team_reason}) {
            // An empty reason has no text to look for, so it is skipped here; the model check
            // above already covers it.
            if (!reason.empty()) {
                EXPECT_NE(std::find(texts.begin(), texts.end(), reason), texts.end()) << reason;
            }
        }
    }
}

TEST(PauseMenuModel, AButtonFiresOnlyWhenPressedAndReleasedOverIt) {
    PauseMenuModel menu;
    // This model takes points in whole canvas units, not in eighths as the main menu does. The
    // resume button includes x 267 and no longer reaches x 532.
    EXPECT_EQ(menu.hit_test(ui::Point{267, 200}), PauseMenuAction::resume);
    EXPECT_FALSE(menu.hit_test(ui::Point{532, 200}));
    menu.pointer_press(ui::Point{300, 380});
    // Moving to another button drops the press, so a release on resume cannot fire it even though
    // the pointer is over it.
    menu.pointer_move(ui::Point{300, 200});
    EXPECT_FALSE(menu.pointer_release(ui::Point{300, 200})) << "the move cleared the press";
    menu.pointer_press(ui::Point{300, 200});
    EXPECT_EQ(menu.pointer_release(ui::Point{300, 200}), PauseMenuAction::resume);

    menu.show_message(PauseMenuMessage::map_save_failed);
    EXPECT_FALSE(menu.hit_test(ui::Point{300, 200})) << "rows are dead under a message";
    // This message asks a question with two buttons, side by side at the same height.
    EXPECT_EQ(menu.hit_test(ui::Point{173, 331}), PauseMenuAction::message_first);
    EXPECT_EQ(menu.hit_test(ui::Point{432, 331}), PauseMenuAction::message_second);
    // Showing another message replaces the current one and its button layout: the single button
    // now answers at x 400.
    menu.show_message(PauseMenuMessage::map_saved);
    EXPECT_EQ(menu.hit_test(ui::Point{400, 331}), PauseMenuAction::message_first);
    EXPECT_FALSE(menu.hit_test(ui::Point{600, 331})) << "one button only";
}

TEST(JoinMatchMenuModel, BackLeavesWhateverHasTheFocus) {
    JoinMatchMenuModel menu;
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Activate)), JoinMatchRoute::server_browser);
    menu.handle(press(ui::InputEventKind::Down));
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Activate)), JoinMatchRoute::direct_connect);
    // The focus is still on direct_connect here, so Back must not be taken for that row's own
    // route.
    EXPECT_EQ(menu.handle(press(ui::InputEventKind::Back)), JoinMatchRoute::back);
}

TEST(DirectConnectMenuModel, TextIsTakenWholeWithinTheAddressAlphabet) {
    struct Case {
        const char* pasted;
        const char* endpoint;
        bool error;
    };
    // White space around the address is trimmed, but a space or a scheme inside it rejects the
    // whole paste and leaves the field empty with an error. White space alone trims to nothing and
    // is no error.
    const Case cases[] = {
        {"\t game.box:27015 \r\n", "game.box:27015", false},
        {"zhq://game.box", "", true},
        {"a b", "", true},
        {" \n", "", false},
    };
    for (const Case& c : cases) {
        DirectConnectMenuModel model;
        model.paste_text(c.pasted);
        EXPECT_EQ(model.endpoint(), c.endpoint) << c.pasted;
        EXPECT_EQ(!model.error().empty(), c.error) << c.pasted;
    }
    DirectConnectMenuModel model;
    // The limit itself is accepted, so 255 characters fit and the next one is refused. The field
    // has the focus from the start, or this append would fail.
    EXPECT_TRUE(model.append_text(std::string(255, 'a')));
    EXPECT_FALSE(model.append_character('b')) << "at most 255 characters";
    // A press outside the field takes the focus away, and erasing then fails although there is
    // text to erase.
    model.pointer_press(ui::Point{0, 0});
    EXPECT_FALSE(model.input_focused());
    EXPECT_FALSE(model.erase_character()) << "edits need the focus";
}

// CONNECT and FAVOURITE on an empty field say what is missing instead of
// doing nothing; once an address is typed CONNECT hands it over.
TEST(DirectConnectMenuModel, ConnectOnAnEmptyFieldAsksForAnAddress) {
    // These points lie 60 units right and 29 down from each button's corner, in subpixels: CONNECT
    // is pressed at 329 * 8 = 2632 and 321 * 8 = 2568.
    const ui::Point connect{(269 + 60) * 8, (292 + 29) * 8};
    const ui::Point favourite{(404 + 60) * 8, (292 + 29) * 8};
    for (const ui::Point button : {connect, favourite}) {
        DirectConnectMenuModel model;
        model.pointer_press(button);
        EXPECT_FALSE(model.pointer_release(button));
        EXPECT_TRUE(model.message_is_error());
        EXPECT_EQ(model.error(), "Type a host or IP address first, with an optional :port.");
        EXPECT_TRUE(model.input_focused()) << "the field takes the typing";
    }
    DirectConnectMenuModel model;
    // Submitting by key gives the same kind of answer as the button: no action, and an error to
    // show.
    EXPECT_FALSE(model.submit()) << "Enter on the empty field";
    EXPECT_FALSE(model.error().empty());
    ASSERT_TRUE(model.append_text("game.box"));
    // The same click that gave an error on the empty field now yields an action carrying the
    // address.
    model.pointer_press(connect);
    const std::optional<DirectConnectAction> action = model.pointer_release(connect);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->endpoint, "game.box");
}

TEST(QuickPlayMenuModel, OnlyTheCurrentSearchGenerationLands) {
    QuickPlayMenuModel model;
    EXPECT_FALSE(model.begin_search()) << "offline";
    model.set_network_available(true);
    const std::optional<QuickPlaySearchIntent> first = model.begin_search();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, 1U);
    EXPECT_FALSE(model.begin_search()) << "one search at a time";
    // Losing the network ends the running search. Without that, the rule of one search at a time
    // would refuse the next one.
    model.set_network_available(false);
    model.set_network_available(true);
    const std::optional<QuickPlaySearchIntent> second = model.begin_search();
    ASSERT_TRUE(second);
    // The first intent carries an old generation, so finishing it is refused and must leave the
    // newer search running.
    EXPECT_FALSE(model.finish_search(*first));
    EXPECT_EQ(model.search_state(), QuickPlaySearchState::searching);
    EXPECT_TRUE(model.finish_search(*second));
    // The result is an optional holding a variant and is dereferenced directly, so Back has to
    // produce an intent here.
    EXPECT_TRUE(std::holds_alternative<QuickPlayBackIntent>(
        *model.handle(press(ui::InputEventKind::Back))));
    // Nothing has moved the selection yet, so a single Up is enough to show the wrap.
    model.handle(press(ui::InputEventKind::Up));
    EXPECT_EQ(model.selected_row(), 10U) << "up wraps to the last playlist";
}

}  // namespace
}  // namespace quarrion::frontend
