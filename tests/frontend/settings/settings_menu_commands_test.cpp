// DEFAULTS, CANCEL, DONE and the back key, tab switching, typing a
// sensitivity and capturing bindings, checked on whole effect lists.
#include <gtest/gtest.h>

#include "frontend/settings/settings_menu_model.h"
#include "tests/frontend/screens/menu_input.h"
#include "tests/frontend/settings/settings_menu_fixture.h"

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using frontend::test::press;
using frontend::testing::MenuRig;
using frontend::testing::sound;
using frontend::testing::test_environment;
using settings::SettingsTab;
using Effects = std::vector<SettingsMenuEffect>;
using Row = SettingsRowId;

// Brings the sensitivity row into view, starts an edit by pressing its value box and leaves the
// box empty with no effects queued. It returns void because the ASSERT macros need that; a failed
// one leaves this helper but not the calling test.
void start_typing(MenuRig& rig) {
    rig.menu.set_active_tab(SettingsTab::controls);
    // The first category and its ten rows come before the sensitivity row, so collapsing it lifts
    // that row into the viewport, where visible_row_bounds can return a rectangle.
    rig.menu.set_category_expanded(Row::ugc_controls_category, false);
    const auto row = rig.menu.visible_row_bounds(Row::mouse_sensitivity);
    ASSERT_TRUE(row);
    const ui::Rect box = slider_geometry(control_bounds_for(*row)).value_box;
    // Two units in from the corner is inside the box. The press alone starts the edit; no release
    // is sent.
    rig.menu.pointer_press({box.x + 2, box.y + 2});
    ASSERT_TRUE(rig.menu.text_editing());
    // Three erases empty the three characters of a value such as 0.1 or 0.5. The empty case in
    // TypedTextRules would show any character left over.
    rig.menu.text_erase(false);
    rig.menu.text_erase(false);
    rig.menu.text_erase(false);
    // Drops the effects of the tab switch, the collapse and the press, so a caller can compare its
    // whole list from here on.
    rig.menu.take_effects();
}

// DONE with an edit still open has to store the typed text before it commits. 0.456 is rounded to
// hundredths, so 0.46 appears in the session and in both effects that carry settings. The preview
// of the stored value comes ahead of the confirm sound.
TEST(SettingsMenuCommands, DoneWithTypedSensitivityStoresItFirst) {
    MenuRig rig;
    start_typing(rig);
    EXPECT_TRUE(rig.menu.text_input("0.456"));
    rig.menu.activate_done();
    settings::ClientSettings committed = settings::retail_default_settings();
    committed.controls.mouse_sensitivity = 0.46;
    // Read before the effects are taken: activate_done updates the session itself, and the commit
    // command carries the same settings.
    EXPECT_EQ(rig.session.committed(), committed);
    EXPECT_EQ(rig.menu.take_effects(),
              (Effects{SettingsPreviewEffect{Row::mouse_sensitivity, committed},
                       sound(SettingsSound::confirm),
                       SettingsCommitCommand{committed, true, false, false},
                       SettingsCloseCommand{true, false}}));
}

// A commit is queued even when nothing changed, with all its flags false. In the pause menu DONE
// sets both flags of the close command, while DoneWithTypedSensitivityStoresItFirst gets the
// second one false in the main menu.
TEST(SettingsMenuCommands, DoneWithNothingChanged) {
    MenuRig in_game(test_environment(SettingsMenuContext::pause_menu));
    in_game.menu.activate_done();
    const auto defaults = settings::retail_default_settings();
    EXPECT_EQ(in_game.menu.take_effects(),
              (Effects{sound(SettingsSound::confirm),
                       SettingsCommitCommand{defaults, false, false, false},
                       SettingsCloseCommand{true, true}}));
}

TEST(SettingsMenuCommands, DoneReportsResolutionAndRestart) {
    MenuRig rig;
    auto graphics = rig.session.draft().graphics;
    graphics.resolution = {1920, 1080};
    graphics.texture_quality = settings::QualityLevel::high;
    // Writing through the session bypasses the menu, so no scroll sound or preview is queued and
    // the list holds just the three effects of DONE.
    rig.session.set_graphics(graphics);
    rig.menu.activate_done();
    const auto effects = rig.menu.take_effects();
    // Must be fatal, since the next line indexes the list. The order is confirm sound, commit,
    // close, which puts the commit at index 1.
    ASSERT_EQ(effects.size(), 3u);
    const auto& commit = std::get<SettingsCommitCommand>(effects[1]);
    EXPECT_TRUE(commit.changed);
    EXPECT_TRUE(commit.resolution_changed);
    EXPECT_TRUE(commit.restart_required);
}

// CANCEL and the back key both restore the committed settings and close, but differ in two ways:
// the key adds a back sound, and in the pause menu it also sets the second flag of the close
// command, which the CANCEL button leaves false.
TEST(SettingsMenuCommands, CancelAndBackKeyByContext) {
    const auto defaults = settings::retail_default_settings();
    MenuRig in_game(test_environment(SettingsMenuContext::pause_menu));
    in_game.menu.activate_cancel();
    EXPECT_EQ(in_game.menu.take_effects(),
              (Effects{SettingsRestoreCommand{defaults}, SettingsCloseCommand{false, false}}));
    EXPECT_TRUE(in_game.menu.handle(press(ui::InputEventKind::Back)));
    EXPECT_EQ(in_game.menu.take_effects(),
              (Effects{sound(SettingsSound::back), SettingsRestoreCommand{defaults},
                       SettingsCloseCommand{false, true}}));

    MenuRig main_menu;
    // Makes the draft differ from the committed settings, so the check after the back key can tell
    // a discarded draft from an untouched one. The effects of the step are then dropped.
    main_menu.menu.adjust_row(Row::master_volume, -1);
    main_menu.menu.take_effects();
    main_menu.menu.handle(press(ui::InputEventKind::Back));
    EXPECT_EQ(main_menu.session.draft(), defaults);  // the draft is thrown away
    EXPECT_EQ(main_menu.menu.take_effects(),
              (Effects{sound(SettingsSound::back), SettingsRestoreCommand{defaults},
                       SettingsCloseCommand{false, false}}));
}

// The favourite is compared with its last committed value, not tracked as touched. Stepping it on
// and off again ends where it began, so DONE sends no favourite command.
TEST(SettingsMenuCommands, FavouriteIsCommittedOnlyWhenItChanged) {
    auto env = test_environment(SettingsMenuContext::pause_menu);
    env.favorite_available = true;
    MenuRig rig(env);
    EXPECT_TRUE(rig.menu.adjust_row(Row::favorite_server, +1));
    EXPECT_TRUE(rig.menu.adjust_row(Row::favorite_server, -1));
    rig.menu.activate_done();
    for (const auto& effect : rig.menu.take_effects())
        EXPECT_FALSE(std::holds_alternative<SettingsFavoriteServerCommand>(effect));

    EXPECT_TRUE(rig.menu.adjust_row(Row::favorite_server, +1));
    EXPECT_EQ(rig.menu.take_effects(), (Effects{sound(SettingsSound::scroll)}));  // no preview
    rig.menu.activate_done();
    const auto effects = rig.menu.take_effects();
    // One more than a plain DONE: the favourite command sits at index 2, before the last effect.
    ASSERT_EQ(effects.size(), 4u);
    EXPECT_EQ(effects[2], SettingsMenuEffect{SettingsFavoriteServerCommand{true}});
    // The previous DONE made the new favourite the value to compare with, so a repeated DONE is
    // back to three effects.
    rig.menu.activate_done();
    EXPECT_EQ(rig.menu.take_effects().size(), 3u);
}

// DEFAULTS acts on the draft and reports one preview for the whole tab. That preview names
// Row::resolution, the first row of the graphics inventory, although the row that had changed was
// draw_distance.
TEST(SettingsMenuCommands, DefaultsOfTheGraphicsTab) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::graphics);
    rig.menu.adjust_row(Row::draw_distance, -1);
    rig.menu.take_effects();
    rig.menu.activate_defaults();
    // Taken after DEFAULTS, so the list below proves the order and the rows but not the reset
    // itself; the check for 192 does that.
    const auto draft = rig.session.draft();
    EXPECT_EQ(draft.graphics.draw_distance, 192);
    EXPECT_EQ(rig.menu.take_effects(),
              (Effects{sound(SettingsSound::confirm),
                       SettingsDefaultsCommand{SettingsTab::graphics, draft},
                       SettingsPreviewEffect{Row::resolution, draft}}));
}

TEST(SettingsMenuCommands, TabSwitchQueuesConfirmOnlyOnChange) {
    MenuRig rig;
    // Main is already the active tab and 5 is no tab at all. Both calls are ignored without a
    // sound.
    rig.menu.set_active_tab(SettingsTab::main);
    rig.menu.set_active_tab(static_cast<SettingsTab>(5));
    EXPECT_TRUE(rig.menu.take_effects().empty());
    rig.menu.set_active_tab(SettingsTab::controls);
    EXPECT_EQ(rig.menu.take_effects(), (Effects{sound(SettingsSound::confirm)}));
    // Switching tabs also moves the focus to the tab's own target.
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_tab(SettingsTab::controls));
}

// Typing filters the text and storing it limits the number. In 1.2.3abc the second point and the
// letters are dropped, which keeps 1.23, and storing cuts that to 1.0. The seventh digit of
// 1234567 does not fit. A lone point and an empty box both store 0.0, and 0.004 rounds down to
// 0.0.
TEST(SettingsMenuCommands, TypedTextRules) {
    struct Case {
        std::string_view typed;
        std::string_view kept;
        double committed;
    };
    const Case cases[] = {
        {"1.2.3abc", "1.23", 1.0}, {"1234567", "123456", 1.0},
        {".", ".", 0.0},           {"", "", 0.0},
        {"5", "5", 1.0},           {".25", ".25", 0.25},
        {"0.004", "0.004", 0.0},
    };
    for (const Case& c : cases) {
        MenuRig rig;
        start_typing(rig);
        rig.menu.text_input(c.typed);
        // Presentation rows keep their inventory position even when their category is collapsed:
        // the second category is at 11, so the sensitivity row is at 12 although start_typing hid
        // the rows before it. The trailing underscore is part of the value while the edit is open.
        EXPECT_EQ(rig.menu.presentation().rows[12].value, "LITERAL|" + std::string(c.kept) + "_")
            << c.typed;
        rig.menu.text_erase(true);  // a forward erase does nothing
        rig.menu.commit_text_edit();
        EXPECT_FALSE(rig.menu.text_editing());
        EXPECT_DOUBLE_EQ(rig.session.draft().controls.mouse_sensitivity, c.committed) << c.typed;
    }
    // Without an open edit, typed text is refused.
    MenuRig idle;
    EXPECT_FALSE(idle.menu.text_input("1"));
}

TEST(SettingsMenuCommands, CaptureRefusesReservedAndTakenKeys) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.take_effects();
    // No capture has begun, so there is no action to bind. The list at the end of the test shows
    // that this call queues nothing.
    EXPECT_EQ(rig.menu.capture_scancode(44).status, settings::BindingAssignStatus::invalid_action);
    rig.menu.begin_binding_capture(Row::jump);
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_row(Row::jump));

    // A refused key leaves the capture open, which is why the next key can be tried without
    // beginning again. The result for a taken key also names the action that holds it.
    const auto reserved = rig.menu.capture_scancode(30);
    EXPECT_EQ(reserved.status, settings::BindingAssignStatus::reserved);
    const auto taken = rig.menu.capture_scancode(26);  // W, held by forward
    EXPECT_EQ(taken.status, settings::BindingAssignStatus::conflict);
    EXPECT_EQ(taken.conflicting_action, settings::ControlAction::forward);
    EXPECT_TRUE(rig.menu.presentation().capture);

    // An accepted input ends the capture and writes the binding into the draft.
    const auto accepted = rig.menu.capture_mouse_button(4);
    EXPECT_EQ(accepted.status, settings::BindingAssignStatus::accepted);
    EXPECT_FALSE(rig.menu.presentation().capture);
    const auto draft = rig.session.draft();
    EXPECT_EQ(draft.controls.binding(settings::ControlAction::jump),
              (settings::InputBinding{settings::InputBindingKind::mouse, 4}));
    // Each rejection effect carries the same result that the call returned. Beginning the capture
    // adds nothing to the list.
    EXPECT_EQ(rig.menu.take_effects(),
              (Effects{SettingsBindingRejectedEffect{settings::ControlAction::jump, reserved},
                       SettingsBindingRejectedEffect{settings::ControlAction::jump, taken},
                       sound(SettingsSound::scroll), SettingsPreviewEffect{Row::jump, draft}}));
}

// During a capture the back key is consumed without a sound, a restore or a close, unlike in
// CancelAndBackKeyByContext.
TEST(SettingsMenuCommands, BackDuringCaptureOnlyEndsIt) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.begin_binding_capture(Row::reload);
    rig.menu.take_effects();
    EXPECT_TRUE(rig.menu.handle(press(ui::InputEventKind::Back)));
    EXPECT_FALSE(rig.menu.presentation().capture);
    EXPECT_TRUE(rig.menu.take_effects().empty());
}

}  // namespace

namespace {

using namespace quarrion;
using namespace quarrion::frontend;

// Shows which keys an open edit keeps to itself. Down stores the text as DONE would, whereas the
// back key throws it away and cancels the whole menu, so it does more here than during a binding
// capture.
TEST(SettingsMenuCommands, KeysWhileTyping) {
    frontend::testing::MenuRig rig;
    start_typing(rig);
    rig.menu.text_input("0.5");
    // Left and right stay in the box; down stores the value and moves on.
    EXPECT_TRUE(rig.menu.handle(frontend::test::press(ui::InputEventKind::Left)));
    EXPECT_TRUE(rig.menu.text_editing());
    EXPECT_TRUE(rig.menu.handle(frontend::test::press(ui::InputEventKind::Down)));
    EXPECT_FALSE(rig.menu.text_editing());
    EXPECT_EQ(rig.session.draft().controls.mouse_sensitivity, 0.5);

    // Opens a second edit over the stored 0.5 and also drops the effects of the Down key, so the
    // list checked at the end belongs to the back key alone.
    start_typing(rig);
    rig.menu.text_input("0.9");
    EXPECT_TRUE(rig.menu.handle(frontend::test::press(ui::InputEventKind::Back)));
    EXPECT_FALSE(rig.menu.text_editing());
    // The typed text is dropped and the menu cancels back to the committed value.
    EXPECT_EQ(rig.session.draft().controls.mouse_sensitivity, 0.1);
    const auto effects = rig.menu.take_effects();
    ASSERT_EQ(effects.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<SettingsCloseCommand>(effects.back()));
}

}  // namespace
