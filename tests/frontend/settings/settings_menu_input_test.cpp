// Navigation keys, the pointer, the wheel and one step of each row.
#include <gtest/gtest.h>

#include "frontend/settings/settings_menu_model.h"
#include "tests/frontend/screens/menu_input.h"
#include "tests/frontend/settings/settings_menu_fixture.h"

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using frontend::test::click;
using frontend::test::press;
using frontend::testing::MenuRig;
using frontend::testing::sound;
using frontend::testing::test_environment;
using settings::SettingsTab;
using Effects = std::vector<SettingsMenuEffect>;
using Kind = ui::InputEventKind;
using Row = SettingsRowId;

// Fails the test without stopping it, because a function that returns a value cannot use the
// ASSERT macros. An absent row falls back to an empty rectangle, for which control_bounds_for also
// gives an empty one, so the empty optional is never dereferenced.
ui::Rect control_of(const MenuRig& rig, Row row) {
    const auto bounds = rig.menu.visible_row_bounds(row);
    EXPECT_TRUE(bounds) << static_cast<int>(row);
    return control_bounds_for(bounds.value_or(ui::Rect{}));
}

TEST(SettingsMenuInput, MasterVolumeStepsDownToExactlyZero) {
    MenuRig rig;
    rig.menu.set_focus(SettingsMenuTarget::of_row(Row::master_volume));
    const double expected[] = {0.8, 0.8 - 0.2, 0.8 - 0.2 - 0.2, 0.8 - 0.2 - 0.2 - 0.2, 0.0};
    for (double value : expected) {
        EXPECT_TRUE(rig.menu.handle(press(Kind::Left)));
        EXPECT_EQ(rig.session.draft().main.master_volume, value);
    }
    rig.menu.take_effects();
    // At zero the key reports false and queues nothing, and the direct call to step_volume agrees.
    EXPECT_FALSE(rig.menu.handle(press(Kind::Left)));
    EXPECT_TRUE(rig.menu.take_effects().empty());
    EXPECT_FALSE(rig.menu.step_volume(Row::master_volume, -1));
}

// One step of 0.01 from 0.99 must give exactly 1.0. A further step is refused without a sound or a
// preview, so callers can tell a limit from a change.
TEST(SettingsMenuInput, SensitivityStepsInHundredthsUpToOne) {
    settings::ClientSettings start = settings::retail_default_settings();
    start.controls.mouse_sensitivity = 0.99;
    MenuRig rig(start, test_environment());
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.set_focus(SettingsMenuTarget::of_row(Row::mouse_sensitivity));
    // Drops the confirm sound of the tab switch before the list is compared.
    rig.menu.take_effects();
    EXPECT_TRUE(rig.menu.handle(press(Kind::Right)));
    EXPECT_EQ(rig.session.draft().controls.mouse_sensitivity, 1.0);
    EXPECT_EQ(rig.menu.take_effects(),
              (Effects{sound(SettingsSound::scroll),
                       SettingsPreviewEffect{Row::mouse_sensitivity, rig.session.draft()}}));
    EXPECT_FALSE(rig.menu.handle(press(Kind::Right)));
    EXPECT_TRUE(rig.menu.take_effects().empty());
}

// Previous and Next walk the focus round in a ring, while Left and Right on a tab stop at the
// first and last one.
TEST(SettingsMenuInput, FocusOrderWrapsAndTabsSwitchWithoutWrapping) {
    MenuRig rig;
    EXPECT_TRUE(rig.menu.handle(press(Kind::Previous)));  // main tab to DONE
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_button(SettingsMenuTargetKind::done));
    EXPECT_TRUE(rig.menu.handle(press(Kind::Next)));
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_tab(SettingsTab::main));
    rig.menu.handle(press(Kind::Left));
    EXPECT_EQ(rig.menu.active_tab(), SettingsTab::main);
    EXPECT_TRUE(rig.menu.take_effects().empty());
    // Main is still the active tab here. Right counts from the focused tab, graphics, and so
    // reaches controls. The single confirm sound shows that placing the focus queued none of its
    // own.
    rig.menu.set_focus(SettingsMenuTarget::of_tab(SettingsTab::graphics));
    rig.menu.handle(press(Kind::Right));
    EXPECT_EQ(rig.menu.active_tab(), SettingsTab::controls);
    EXPECT_EQ(rig.menu.take_effects(), (Effects{sound(SettingsSound::confirm)}));
    // Controls is the last tab, so nothing happens and no sound is queued.
    rig.menu.handle(press(Kind::Right));
    EXPECT_TRUE(rig.menu.take_effects().empty());
    // The favourite row is disabled in the main menu and skipped.
    rig.menu.set_active_tab(SettingsTab::main);
    rig.menu.set_focus(SettingsMenuTarget::of_row(Row::invert_mouse));
    rig.menu.handle(press(Kind::Down));
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_row(Row::show_skins));
    // Keys act on the press; the release of the same key is reported as not handled.
    EXPECT_FALSE(rig.menu.handle({Kind::Down, ui::InputPhase::Release}));
}

// Left collapses and Right expands a category, while Activate flips whichever state it finds, here
// from expanded to collapsed.
TEST(SettingsMenuInput, CategoryKeysAndActivation) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.set_focus(SettingsMenuTarget::of_row(Row::main_controls_category));
    EXPECT_TRUE(rig.menu.handle(press(Kind::Left)));
    EXPECT_FALSE(rig.menu.category_expanded(Row::main_controls_category));
    EXPECT_TRUE(rig.menu.handle(press(Kind::Right)));
    EXPECT_TRUE(rig.menu.category_expanded(Row::main_controls_category));
    EXPECT_TRUE(rig.menu.handle(press(Kind::Activate)));
    EXPECT_FALSE(rig.menu.category_expanded(Row::main_controls_category));
    // Row::fire_use is disabled even with both categories open, as EnabledTargets in the model
    // suite shows, so activating it reports false.
    EXPECT_FALSE(rig.menu.activate(SettingsMenuTarget::of_row(Row::fire_use)));
}

// The fixture supplies OpenGL as its one API. The first activation lands on it, and the second
// finds no further entry and reports false; the choice does not wrap round to the start.
TEST(SettingsMenuInput, ActivatingTheGraphicsApiStepsOnceAndStopsAtTheEnd) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::graphics);
    rig.menu.take_effects();
    const auto api = SettingsMenuTarget::of_row(Row::graphics_api);
    EXPECT_TRUE(rig.menu.activate(api));
    EXPECT_EQ(rig.session.draft().graphics.graphics_api, settings::GraphicsApi::opengl);
    rig.menu.take_effects();
    EXPECT_FALSE(rig.menu.activate(api));
    EXPECT_TRUE(rig.menu.take_effects().empty());
}

// The right half of a toggle turns it on and the left half turns it off, with a narrow dead gap at
// the middle. A press and its release have to agree on the target before anything changes.
TEST(SettingsMenuInput, ToggleHalvesActOnRelease) {
    MenuRig rig;
    // Starts from OFF, so that each click that should do nothing can be told from one that turns
    // the row on.
    rig.menu.adjust_row(Row::show_other_skins, -1);
    const ui::Rect c = control_of(rig, Row::show_other_skins);
    const ui::Point on_half{c.x + c.width - 3, c.y + 5};
    rig.menu.pointer_press(on_half);
    // This point lies on the language row, so the release does not match the press.
    rig.menu.pointer_release({170, 150});  // on another row: nothing
    EXPECT_FALSE(rig.session.draft().main.show_other_skins);
    click(rig.menu, {c.x + c.width / 2, c.y + 5});  // the middle: nothing
    EXPECT_FALSE(rig.session.draft().main.show_other_skins);
    click(rig.menu, on_half);
    EXPECT_TRUE(rig.session.draft().main.show_other_skins);
    click(rig.menu, {c.x + 2, c.y + 5});
    EXPECT_FALSE(rig.session.draft().main.show_other_skins);
    // Anywhere on the half where ON or OFF is drawn, as far as the gap
    // around the middle.
    click(rig.menu, {c.x + c.width * 3 / 4, c.y + 5});
    EXPECT_TRUE(rig.session.draft().main.show_other_skins);
    // Three units left of the middle is already outside the gap and counts as OFF.
    click(rig.menu, {c.x + c.width / 2 - 3, c.y + 5});
    EXPECT_FALSE(rig.session.draft().main.show_other_skins);
    click(rig.menu, {c.x + c.width / 2 + 1, c.y + 5});  // the gap: nothing
    EXPECT_FALSE(rig.session.draft().main.show_other_skins);
}

// An arrow at its limit changes nothing and makes no sound. The opposite arrow, two units in from
// the right edge, still raises the volume by one step of 0.2.
TEST(SettingsMenuInput, VolumeArrowAtZeroQueuesNothing) {
    settings::ClientSettings start = settings::retail_default_settings();
    start.main.music_volume = 0.0;
    MenuRig rig(start, test_environment());
    const ui::Rect c = control_of(rig, Row::music_volume);
    rig.menu.take_effects();
    click(rig.menu, {c.x + 2, c.y + 5});
    EXPECT_EQ(rig.session.draft().main.music_volume, 0.0);
    EXPECT_TRUE(rig.menu.take_effects().empty());
    click(rig.menu, {c.x + c.width - 2, c.y + 5});
    EXPECT_DOUBLE_EQ(rig.session.draft().main.music_volume, 0.2);
}

// Dragging sets the volume straight from the pointer's position, without the 0.2 steps of the
// arrows and keys. Press, drag and release each write a value.
TEST(SettingsMenuInput, VolumeDragSetsTheUnroundedValue) {
    MenuRig rig;
    const ui::Rect c = control_of(rig, Row::master_volume);
    // For a control 24 units high this is 16, so the track begins 22 units in from either side. A
    // pointer at c.x + 150 then gives 128 / (width - 44).
    const int k = c.height - 8;
    const double left = c.x + k + 6;
    const double right = c.x + c.width - k - 6;
    rig.menu.pointer_press({static_cast<int>(left), c.y + 5});
    EXPECT_EQ(rig.session.draft().main.master_volume, 0.0);
    rig.menu.pointer_drag({c.x + 150, c.y + 5});
    EXPECT_DOUBLE_EQ(rig.session.draft().main.master_volume, (c.x + 150 - left) / (right - left));
    // The release sets a value as well: the last drag was at c.x + 150, and just the release is at
    // the right end.
    rig.menu.pointer_release({static_cast<int>(right), c.y + 5});
    EXPECT_EQ(rig.session.draft().main.master_volume, 1.0);
    const auto effects = rig.menu.take_effects();
    // The press sounds; drag and release only preview.
    EXPECT_EQ(frontend::testing::effect_kinds(effects), (std::vector<std::size_t>{0, 1, 1, 1}));
}

// A drag counts as far as four units past the end of the track, where it is held at 1.0; one unit
// further it is ignored.
TEST(SettingsMenuInput, SensitivityDragReachesFourUnitsPastTheTrack) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.set_category_expanded(Row::ugc_controls_category, false);
    const ui::Rect c = control_of(rig, Row::mouse_sensitivity);
    const auto slider = slider_geometry(c);
    // Cut down to a whole unit. The slider in GeometryHelpers ends at 356 + 208.33 = 564.33, so
    // its end would be 564, with 568 accepted and 569 not.
    const int end = static_cast<int>(slider.track_x + slider.track_width);
    rig.menu.pointer_press({c.x + 20, c.y + 5});
    rig.menu.pointer_drag({end + 4, c.y + 5});
    EXPECT_EQ(rig.session.draft().controls.mouse_sensitivity, 1.0);
    // Moves the value away from 1.0 first. Otherwise the ignored drag that follows would look the
    // same as one held at the maximum.
    rig.menu.pointer_drag({c.x + 20, c.y + 5});
    rig.menu.pointer_drag({end + 5, c.y + 5});  // too far: unchanged
    EXPECT_LT(rig.session.draft().controls.mouse_sensitivity, 1.0);
    rig.menu.pointer_release({end + 5, c.y + 5});
}

// While the list is open it takes the next press, wherever that lands. Choosing an option needs
// the press and the release on the same entry, and a mismatched pair closes the list without
// choosing.
TEST(SettingsMenuInput, DropdownPressesAndReleases) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::graphics);
    const ui::Rect c = control_of(rig, Row::resolution);
    click(rig.menu, {c.x + 20, c.y + 5});
    // Kept for the later openings as well; the list comes up in the same place because nothing
    // scrolls in between.
    const ui::Rect panel = rig.menu.dropdown_panel_bounds();
    ASSERT_GT(panel.height, 0);
    // A press outside only closes the list; the row under it is not touched.
    const ui::Rect effects = control_of(rig, Row::effect_quality);
    rig.menu.pointer_press({effects.x + effects.width - 3, effects.y + 5});
    rig.menu.pointer_release({effects.x + effects.width - 3, effects.y + 5});
    EXPECT_EQ(rig.menu.dropdown_panel_bounds(), ui::Rect{});
    EXPECT_EQ(rig.session.draft().graphics.effect_quality, settings::QualityLevel::medium);
    click(rig.menu, {effects.x + effects.width - 3, effects.y + 5});  // a second press acts
    EXPECT_EQ(rig.session.draft().graphics.effect_quality, settings::QualityLevel::high);

    click(rig.menu, {c.x + 20, c.y + 5});
    // Entries are 20 units high, so 25 falls on entry 1 and 45 on entry 2. The two differ and the
    // draft stays at 800 by 600.
    rig.menu.pointer_press({panel.x + 5, panel.y + 25});
    rig.menu.pointer_release({panel.x + 5, panel.y + 45});  // another option
    EXPECT_EQ(rig.session.draft().graphics.resolution, (settings::Resolution{800, 600}));
    EXPECT_EQ(rig.menu.dropdown_panel_bounds(), ui::Rect{});

    click(rig.menu, {c.x + 20, c.y + 5});
    // Drops the effects of opening the list, which leaves those of the choice.
    rig.menu.take_effects();
    // 65 / 20 gives entry 3, the last of the fixture's four resolutions, 1920 by 1080.
    rig.menu.pointer_press({panel.x + 5, panel.y + 65});
    rig.menu.pointer_release({panel.x + 5, panel.y + 65});
    EXPECT_EQ(rig.session.draft().graphics.resolution, (settings::Resolution{1920, 1080}));
    EXPECT_EQ(rig.menu.take_effects(),
              (Effects{sound(SettingsSound::scroll),
                       SettingsPreviewEffect{Row::resolution, rig.session.draft()}}));
}

// The result tells whether the wheel was used, not whether anything moved: a turn at the top is
// consumed silently, while a zero turn or a pointer outside the viewport is not.
TEST(SettingsMenuInput, WheelScrollsTheViewport) {
    MenuRig rig;
    EXPECT_FALSE(rig.menu.mouse_wheel({300, 200}, 0));
    EXPECT_TRUE(rig.menu.mouse_wheel({300, 200}, 1));  // at the top already
    EXPECT_TRUE(rig.menu.take_effects().empty());
    // Five notches down are cut to index 2, the furthest the main tab scrolls, and make one sound.
    EXPECT_TRUE(rig.menu.mouse_wheel({300, 200}, -5));
    EXPECT_EQ(rig.menu.presentation().first_visible_row, 2u);
    EXPECT_EQ(rig.menu.take_effects(), (Effects{sound(SettingsSound::scroll)}));
    EXPECT_FALSE(rig.menu.mouse_wheel({50, 50}, 1));
}

// Each click on an arrow scrolls by one row. As with toggles, the press and the release must be on
// the same arrow, so the mixed pair leaves the index at 1.
TEST(SettingsMenuInput, ScrollbarArrowsAct) {
    MenuRig rig;
    click(rig.menu, {620, 400});
    EXPECT_EQ(rig.menu.presentation().first_visible_row, 1u);
    rig.menu.pointer_press({620, 150});
    rig.menu.pointer_release({620, 400});  // released on the other arrow: nothing
    EXPECT_EQ(rig.menu.presentation().first_visible_row, 1u);
    click(rig.menu, {620, 150});
    EXPECT_EQ(rig.menu.presentation().first_visible_row, 0u);
}

}  // namespace
