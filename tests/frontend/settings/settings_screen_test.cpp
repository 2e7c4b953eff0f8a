// The frontend's pieces around the settings screen: the guarded build, the
// preload texture walk, the confirmation snapshot and the conflict line.
#include "frontend/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "tests/frontend/settings/settings_menu_fixture.h"

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using frontend::testing::MenuRig;
using settings::SettingsTab;
using Row = SettingsRowId;

// A window with a real size, for the tests that need the screen laid out. The zero-size test keeps
// the same 1000, so that its context differs in the extent alone.
const SettingsPresentationContext context{{1280, 800}, 1000};

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Both calls take the same default snapshot, so the empty list can only come from the extent. The
// second call keeps the first from passing on a builder that returns nothing whatever the window.
TEST(SettingsScreen, ZeroSizeWindowGivesAnEmptyListNotAnException) {
    const SettingsPresentationSnapshot snapshot;
    EXPECT_TRUE(build_settings_screen(snapshot, {{0, 0}, 1000}).empty());
    EXPECT_FALSE(build_settings_screen(snapshot, context).empty());
}

// The walk has to name textures of the main and graphics pages while the controls page is open.
// The menu is therefore put in a state that a visible tab switch would disturb: a binding capture
// under way, a changed draft and a queued effect, each compared again after the walk.
TEST(SettingsScreen, TextureWalkLeavesTheLiveMenuAlone) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.begin_binding_capture(Row::reload);
    rig.menu.adjust_row(Row::mouse_sensitivity, +1);
    // Taking the effects empties the queue of whatever the setup raised, so the count at the end
    // covers the second adjustment alone.
    const auto before = rig.menu.take_effects();
    ASSERT_FALSE(before.empty());
    rig.menu.adjust_row(Row::mouse_sensitivity, +1);  // an effect left queued
    // Read after the second adjustment, so that draft and focus are those the walk itself starts
    // from.
    const auto draft = rig.session.draft();
    const auto focus = rig.menu.focused();

    const auto textures = settings_screen_textures(rig.menu, context);
    EXPECT_TRUE(
        contains(textures, "png/ui/settings/settings_main/settings_main_content_frames.png"));
    EXPECT_TRUE(contains(textures,
                         "png/ui/settings/settings_graphics/settings_graphics_content_frames.png"));
    EXPECT_TRUE(contains(textures,
                         "png/ui/settings/settings_controls/settings_controls_content_frames.png"));
    EXPECT_TRUE(contains(textures, "png/ui/settings/settings_main/volume_bar.png"));
    // Counted rather than looked up: the texture must be listed, and a second entry for it would
    // fail as well.
    EXPECT_EQ(std::count(textures.begin(), textures.end(), "png/high/white.png"), 1);

    EXPECT_EQ(rig.menu.active_tab(), SettingsTab::controls);
    EXPECT_EQ(rig.menu.focused(), focus);
    EXPECT_TRUE(rig.menu.presentation().capture);
    EXPECT_EQ(rig.session.draft(), draft);
    EXPECT_EQ(rig.menu.take_effects().size(), 2u);  // the scroll sound and the preview
}

// The typed 5 is still in the value box and not yet in the draft. A walk that ended the edit would
// clear text_editing, and one that committed it would move the sensitivity away from 0.1.
TEST(SettingsScreen, TextureWalkLeavesTypingAlone) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.set_category_expanded(Row::ugc_controls_category, false);
    // The click point comes from the row's own laid-out bounds, so it follows the layout. The
    // offset of 1 each way moves it off the box's corner.
    const ui::Rect box =
        slider_geometry(control_bounds_for(*rig.menu.visible_row_bounds(Row::mouse_sensitivity)))
            .value_box;
    rig.menu.pointer_press({box.x + 1, box.y + 1});
    rig.menu.text_input("5");
    settings_screen_textures(rig.menu, context);
    EXPECT_TRUE(rig.menu.text_editing());
    EXPECT_EQ(rig.session.draft().controls.mouse_sensitivity, 0.1);
}

// The model is never ticked here, so the countdown still reads its full 15 seconds.
TEST(SettingsScreen, ConfirmationSnapshotFromTheModel) {
    ResolutionConfirmationModel model;
    model.pointer_press(ui::Point{2000, 3500});
    auto snapshot = confirmation_snapshot(model);
    EXPECT_EQ(snapshot.mode, 1);
    EXPECT_EQ(snapshot.countdown_seconds, 15.0);
    EXPECT_EQ(snapshot.done.visual_state, SettingsPresentationVisualState::pressed);
    EXPECT_EQ(snapshot.cancel.visual_state, SettingsPresentationVisualState::normal);
    // No release comes between the press and this move. Done loses its pressed look once the
    // pointer has left it, and cancel shows highlighted rather than pressed, since the press did
    // not begin there.
    model.pointer_move(ui::Point{4000, 3500});
    snapshot = confirmation_snapshot(model);
    EXPECT_EQ(snapshot.done.visual_state, SettingsPresentationVisualState::normal);
    EXPECT_EQ(snapshot.cancel.visual_state, SettingsPresentationVisualState::highlighted);
}

TEST(SettingsScreen, ConflictLineNamesTheKeyAndTheHolder) {
    // An unknown key comes back as itself, so a lookup under the wrong key shows up as that key in
    // the compared line.
    const SettingsTextLookup localize = [](std::string_view key) -> std::string {
        if (key == "A959") return "{0} is already used for {1}";
        if (key == "FORWARD") return "Forward";
        if (key == "INVENTORY_SLOTS") return "Inventory Slots";
        return std::string(key);
    };
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.begin_binding_capture(Row::jump);
    // A capture that has not yet met a taken key gives no line at all, rather than an empty one.
    EXPECT_FALSE(binding_conflict_line(rig.menu.presentation(), localize, nullptr));
    rig.menu.capture_scancode(26);
    SettingsPresentationSnapshot snapshot = presentation_snapshot(rig.menu.presentation());
    apply_binding_conflict_text(rig.menu.presentation(), snapshot, localize, nullptr);
    EXPECT_EQ(snapshot.message, "W is already used for Forward");
    EXPECT_TRUE(snapshot.message_is_error);
    // The capture still takes keys after a conflict, and the newer conflict replaces the older:
    // scancode 26 read as W, 31 reads as 2.
    rig.menu.capture_scancode(31);
    EXPECT_EQ(binding_conflict_line(rig.menu.presentation(), localize, nullptr),
              "2 is already used for Inventory Slots");
}

// The result is optional: left gives 1 and x1 gives 4, while none and the raw value 6 give no
// number to bind.
TEST(SettingsScreen, MouseButtonsABindingCanCapture) {
    EXPECT_EQ(binding_mouse_button(platform::MouseButton::x1), 4u);
    EXPECT_EQ(binding_mouse_button(platform::MouseButton::left), 1u);
    EXPECT_FALSE(binding_mouse_button(platform::MouseButton::none));
    EXPECT_FALSE(binding_mouse_button(static_cast<platform::MouseButton>(6)));
}

}  // namespace
