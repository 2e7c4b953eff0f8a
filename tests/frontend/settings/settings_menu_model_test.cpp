// Rows, tab inventories, layout, scrolling, the dropdown, hit testing and focus.
#include "frontend/settings/settings_menu_model.h"

#include <gtest/gtest.h>

#include "tests/frontend/settings/settings_menu_fixture.h"

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using frontend::testing::MenuRig;
using frontend::testing::test_environment;
using settings::SettingsTab;
using Row = SettingsRowId;

// Pins the lookup tables that turn row and action values into text and bindings, including values
// outside the enums, which give an empty string or no action. Labels need not follow the row's
// name: model_quality shows GRAPHICS_QUALITY.
TEST(SettingsMenuRows, CatalogueNamesLabelsAndActions) {
    EXPECT_EQ(settings_row_name(Row::jetpack_hover), "jetpack_hover");
    EXPECT_EQ(label_for(Row::compatibility_shader), "COMPATIBILTY_SHADER");
    EXPECT_EQ(label_for(Row::model_quality), "GRAPHICS_QUALITY");
    // The three tab inventories hold 10, 10 and 39 rows, 59 together, which agrees with 59 being
    // the first value past the last row.
    EXPECT_EQ(label_for(static_cast<Row>(59)), "");
    EXPECT_EQ(settings_row_name(static_cast<Row>(200)), "");
    EXPECT_FALSE(settings_row_control_action(static_cast<Row>(59)));
    EXPECT_EQ(settings_row_control_action(Row::pick_colour),
              settings::ControlAction::weapon_custom);
    // This row is listed among the controls but has no action to bind.
    EXPECT_FALSE(settings_row_control_action(Row::fire_use));
    // Every action is bound by exactly one row.
    for (std::size_t a = 0; a < settings::control_action_count; ++a) {
        // Adds one for each row whose action equals this one; rows without an action compare
        // unequal. A result of 0 would be an action the player cannot bind, and 2 would be a
        // duplicate.
        int rows = 0;
        for (std::size_t r = 0; r < settings_row_count; ++r)
            rows += settings_row_control_action(static_cast<Row>(r)) ==
                    static_cast<settings::ControlAction>(a);
        EXPECT_EQ(rows, 1) << a;
    }
    EXPECT_EQ(settings_control_action_label(settings::ControlAction::hover), "HOVER_INPUT");
    EXPECT_EQ(settings_control_action_label(static_cast<settings::ControlAction>(40)), "");
}

TEST(SettingsMenuRows, GeometryHelpers) {
    // The label takes a third of the row, rounded down: 474 / 3 = 158. The control starts 28 units
    // after it and is 474 - 158 - 42 = 274 wide, with 4 units cut from the top and bottom of the
    // row. For 443 the third is 147 and the width 254.
    EXPECT_EQ(control_bounds_for({162, 143, 474, 32}), (ui::Rect{162 + 158 + 28, 147, 274, 24}));
    EXPECT_EQ(control_bounds_for({162, 143, 443, 32}), (ui::Rect{162 + 147 + 28, 147, 254, 24}));
    // A row with no width or a negative height gives an empty rectangle instead of a negative
    // size.
    EXPECT_EQ(control_bounds_for({1, 2, 0, 32}), ui::Rect{});
    EXPECT_EQ(control_bounds_for({1, 2, 30, -1}), ui::Rect{});
    // The track is 274 - 45.67 - 20 = 208.33 units long and ends at 564.33. The value box starts 8
    // units later, at 572.33, and is rounded outwards to whole units.
    const auto slider = slider_geometry({348, 147, 274, 24});
    EXPECT_DOUBLE_EQ(slider.track_x, 356.0);
    EXPECT_DOUBLE_EQ(slider.track_width, 274 - 274 / 6.0 - 20);
    EXPECT_EQ(slider.value_box, (ui::Rect{572, 151, 46, 16}));  // floor(572.33), ceil(45.67)
    // The index stops at both ends instead of wrapping. With a count of 0 or a step of 0 it comes
    // back unchanged.
    EXPECT_EQ(shifted_index(0, 3, -1), 0u);
    EXPECT_EQ(shifted_index(2, 3, +1), 2u);
    EXPECT_EQ(shifted_index(1, 3, +1), 2u);
    EXPECT_EQ(shifted_index(5, 0, +1), 5u);
    EXPECT_EQ(shifted_index(5, 9, 0), 5u);
}

// An inventory lists a tab's rows in order, whatever is collapsed or scrolled. The environment can
// leave rows out, and a tab value outside the enum has none.
TEST(SettingsMenuModel, TabInventories) {
    MenuRig rig;
    EXPECT_EQ(rig.menu.inventory(SettingsTab::main).size(), 10u);
    const auto graphics = rig.menu.inventory(SettingsTab::graphics);
    EXPECT_EQ(graphics.front(), Row::resolution);
    EXPECT_EQ(graphics.size(), 10u);
    const auto controls = rig.menu.inventory(SettingsTab::controls);
    // Fatal because the indexed checks follow. Index 0 is the first category, 1 to 10 are its
    // rows, and the second category starts at 11.
    ASSERT_EQ(controls.size(), 39u);
    EXPECT_EQ(controls[0], Row::ugc_controls_category);
    EXPECT_EQ(controls[10], Row::quick_save);
    EXPECT_EQ(controls[11], Row::main_controls_category);
    EXPECT_TRUE(rig.menu.inventory(static_cast<SettingsTab>(3)).empty());

    auto env = test_environment();
    // Each flag removes one graphics row, so ten become eight and the others keep their order.
    env.show_antialiasing = false;
    env.show_shader_quality = false;
    MenuRig narrow(env);
    const std::vector<Row> expected = {
        Row::resolution,      Row::graphics_api,  Row::effect_quality, Row::draw_distance,
        Row::texture_quality, Row::model_quality, Row::vsync,          Row::compatibility_shader};
    EXPECT_EQ(narrow.menu.inventory(SettingsTab::graphics), expected);
}

// The constructor cleans the lists it is given, so that the rows have something to offer. Lists
// with no usable entry fall back to 800 by 600 and to English; an entry with an empty code or an
// empty name is not usable.
TEST(SettingsMenuModel, EnvironmentListsAreCleaned) {
    auto env = test_environment();
    env.resolutions = {{320, 240}, {600, 480}};  // all too small
    env.languages = {{"de", ""}, {"", "Nobody"}};
    // Out of order, with a duplicate and a value outside the enum. The cleaned list keeps each
    // valid API once, with automatic first.
    env.graphics_apis = {settings::GraphicsApi::opengl, settings::GraphicsApi::automatic,
                         static_cast<settings::GraphicsApi>(9), settings::GraphicsApi::opengl,
                         settings::GraphicsApi::vulkan};
    MenuRig rig(env);
    const auto& cleaned = rig.menu.environment();
    EXPECT_EQ(cleaned.resolutions, (std::vector<settings::Resolution>{{800, 600}}));
    EXPECT_EQ(cleaned.languages, (std::vector<SettingsLanguageOption>{{"en", "English"}}));
    EXPECT_EQ(cleaned.graphics_apis,
              (std::vector<settings::GraphicsApi>{settings::GraphicsApi::automatic,
                                                  settings::GraphicsApi::opengl,
                                                  settings::GraphicsApi::vulkan}));

    // Later changes go through the same cleaning: de comes before fr, and of the two entries for
    // de the first one is kept.
    rig.menu.set_languages({{"fr", "Francais"}, {"de", "Deutsch"}, {"de", "Zweites"}});
    EXPECT_EQ(rig.menu.environment().languages,
              (std::vector<SettingsLanguageOption>{{"de", "Deutsch"}, {"fr", "Francais"}}));
}

// Rows stand 2 units apart, so a 32-unit row takes 34. The eighth one starts at 143 + 7 * 34 = 381
// and ends at 413, inside the limit of 416. A ninth would start at 415 and end at 447, and rows
// that do not fit whole are not shown.
TEST(SettingsMenuModel, ScrollingAndRowLayout) {
    MenuRig rig;
    // Ten 32-unit rows do not fit in 273 units; from index 2 eight rows (270) do.
    EXPECT_EQ(rig.menu.maximum_scroll_index(SettingsTab::main), 2u);
    EXPECT_EQ(rig.menu.visible_row_count(SettingsTab::main), 8u);
    EXPECT_EQ(rig.menu.visible_row_bounds(Row::language), (ui::Rect{162, 143, 442, 32}));
    EXPECT_EQ(rig.menu.visible_row_bounds(Row::show_other_skins), (ui::Rect{162, 381, 442, 32}));
    EXPECT_FALSE(rig.menu.visible_row_bounds(Row::weapon_motion));  // its bottom would pass 416
    EXPECT_FALSE(rig.menu.visible_row_bounds(Row::resolution));     // another tab

    // The index is already 0, so the call reports no change and adds no sound to the list checked
    // below.
    EXPECT_FALSE(rig.menu.set_scroll_index(0, true));
    EXPECT_TRUE(rig.menu.set_scroll_index(9, true));  // clamped to 2
    EXPECT_FALSE(rig.menu.visible_row_bounds(Row::master_volume));
    // This is the tenth row. With two rows scrolled off it takes the eighth place, at 381 again.
    EXPECT_EQ(rig.menu.visible_row_bounds(Row::ability_hints), (ui::Rect{162, 381, 442, 32}));
    EXPECT_EQ(rig.menu.take_effects(),
              (std::vector<SettingsMenuEffect>{frontend::testing::sound(SettingsSound::scroll)}));

    rig.menu.set_active_tab(SettingsTab::controls);
    EXPECT_EQ(rig.menu.expanded_rows(SettingsTab::controls).size(), 39u);
    EXPECT_GT(rig.menu.maximum_scroll_index(SettingsTab::controls), 0u);
    rig.menu.set_category_expanded(Row::ugc_controls_category, false);
    rig.menu.set_category_expanded(Row::main_controls_category, false);
    EXPECT_EQ(rig.menu.expanded_rows(SettingsTab::controls),
              (std::vector<Row>{Row::ugc_controls_category, Row::main_controls_category}));
    EXPECT_EQ(rig.menu.maximum_scroll_index(SettingsTab::controls), 0u);
    // Category rows are 26 high, so the second starts at 143 + 26 + 2 = 171. With no scrollbar
    // needed, the rows widen from 442 to 474.
    EXPECT_EQ(rig.menu.visible_row_bounds(Row::main_controls_category),
              (ui::Rect{162, 171, 474, 26}));
    // When everything fits there is no thumb, and the place where the scrollbar would be hits
    // nothing.
    EXPECT_EQ(rig.menu.scrollbar_thumb_bounds(), ui::Rect{});
    EXPECT_EQ(rig.menu.scrollbar_hit_test({620, 200}), SettingsScrollbarPart::none);
    // The hidden rows' area hits the next visible row or nothing.
    EXPECT_FALSE(rig.menu.hit_test({300, 250}));
}

// The track runs from 168 for 225 units, to 393, with an arrow beyond either end. The thumb's
// height is the visible share of the track.
TEST(SettingsMenuModel, ScrollbarThumbAndParts) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    const std::uint64_t visible = rig.menu.visible_row_count(SettingsTab::controls);
    const auto thumb = rig.menu.scrollbar_thumb_bounds();
    // Multiplied before dividing, in whole numbers: eight visible rows of 39 would give 1800 / 39
    // = 46.
    EXPECT_EQ(thumb.height, static_cast<std::int32_t>(visible * 225 / 39));
    EXPECT_EQ(thumb.y, 168);
    EXPECT_EQ(rig.menu.scrollbar_hit_test({620, 150}), SettingsScrollbarPart::up_arrow);
    EXPECT_EQ(rig.menu.scrollbar_hit_test({620, 400}), SettingsScrollbarPart::down_arrow);
    EXPECT_EQ(rig.menu.scrollbar_hit_test({620, 170}), SettingsScrollbarPart::thumb);
    EXPECT_EQ(rig.menu.scrollbar_hit_test({620, 380}), SettingsScrollbarPart::track);
    // Dragging the thumb to the bottom of the track reaches the last index.
    EXPECT_TRUE(rig.menu.scroll_from_track_pointer({620, 400}, false));
    // The pointer at 400 is below the end of the track, and the index stops at the maximum.
    EXPECT_EQ(rig.menu.presentation().first_visible_row,
              rig.menu.maximum_scroll_index(SettingsTab::controls));
    // At the last index the bottom of the thumb meets the end of the track at 393.
    EXPECT_EQ(rig.menu.scrollbar_thumb_bounds().y, 168 + 225 - thumb.height);
}

// The list shows ten entries at a time. It opens at the draft's resolution, or earlier when fewer
// than ten entries would follow, so the window stays full.
TEST(SettingsMenuModel, ResolutionDropdownWindowAndPanel) {
    auto env = test_environment();
    env.resolutions.clear();
    for (std::uint32_t i = 0; i < 25; ++i)
        env.resolutions.push_back({1000 + i, 700});
    settings::ClientSettings start = settings::retail_default_settings();
    start.graphics.resolution = {1020, 700};  // position 20
    MenuRig rig(start, env);
    rig.menu.open_resolution_dropdown();  // only on the graphics tab
    EXPECT_EQ(rig.menu.dropdown_panel_bounds(), ui::Rect{});
    rig.menu.set_active_tab(SettingsTab::graphics);
    // Drops the sound of the tab switch, so the next list holds just what opening the dropdown
    // queued.
    rig.menu.take_effects();
    rig.menu.open_resolution_dropdown();
    EXPECT_EQ(rig.menu.take_effects(),
              (std::vector<SettingsMenuEffect>{frontend::testing::sound(SettingsSound::scroll)}));
    // 25 modes, the draft at 20: the window is 15 to 24.
    EXPECT_EQ(rig.menu.presentation().rows.front().dropdown_first, 15u);
    const ui::Rect panel = rig.menu.dropdown_panel_bounds();
    const ui::Rect control = control_bounds_for(*rig.menu.visible_row_bounds(Row::resolution));
    // Ten entries of 20 units make 200, placed directly below the control and as wide as it.
    EXPECT_EQ(panel, (ui::Rect{control.x, control.y + control.height, control.width, 200}));
    EXPECT_EQ(rig.menu.dropdown_option_at({control.x + 5, panel.y}), 15u);
    // 199 / 20 is 9, the last place in the window, so the result is 15 + 9 = 24: an index into the
    // whole list, not the window. One unit lower is outside the panel.
    EXPECT_EQ(rig.menu.dropdown_option_at({control.x + 5, panel.y + 199}), 24u);
    EXPECT_FALSE(rig.menu.dropdown_option_at({control.x + 5, panel.y + 200}));
    rig.menu.close_resolution_dropdown();
    EXPECT_FALSE(rig.menu.dropdown_option_at({control.x + 5, panel.y}));

    start.graphics.resolution = {1003, 700};
    MenuRig early(start, env);
    early.menu.set_active_tab(SettingsTab::graphics);
    early.menu.open_resolution_dropdown();
    // 3 is below 25 - 10 = 15, the latest possible start, so the window begins at the draft
    // itself.
    EXPECT_EQ(early.menu.presentation().rows.front().dropdown_first, 3u);
}

// One point is resolved to a tab, a button or a row, and to nothing between them. The buttons sit
// in different places in the pause menu, so each context needs its own points.
TEST(SettingsMenuModel, HitTestOrderAndButtonsOfTheContext) {
    MenuRig rig;
    EXPECT_EQ(rig.menu.hit_test({320, 110}), SettingsMenuTarget::of_tab(SettingsTab::graphics));
    EXPECT_EQ(rig.menu.hit_test({160, 440}),
              SettingsMenuTarget::of_button(SettingsMenuTargetKind::defaults));
    EXPECT_EQ(rig.menu.hit_test({160, 500}),
              SettingsMenuTarget::of_button(SettingsMenuTargetKind::cancel));
    EXPECT_EQ(rig.menu.hit_test({400, 500}), std::nullopt);  // between the buttons
    EXPECT_EQ(rig.menu.hit_test({170, 150}), SettingsMenuTarget::of_row(Row::language));
    MenuRig in_game(test_environment(SettingsMenuContext::pause_menu));
    EXPECT_EQ(in_game.menu.hit_test({410, 490}),
              SettingsMenuTarget::of_button(SettingsMenuTargetKind::done));
    // The pause menu has no button this far down.
    EXPECT_EQ(in_game.menu.hit_test({160, 540}), std::nullopt);
}

// A target is enabled when it belongs to the active tab and its own conditions hold. The favourite
// row needs both the pause menu and a favourite that is available; either one alone is not enough.
TEST(SettingsMenuModel, EnabledTargets) {
    MenuRig rig;
    EXPECT_FALSE(rig.menu.target_enabled(SettingsMenuTarget::of_row(Row::favorite_server)));
    auto env = test_environment(SettingsMenuContext::pause_menu);
    env.favorite_available = true;
    MenuRig in_game(env);
    EXPECT_TRUE(in_game.menu.target_enabled(SettingsMenuTarget::of_row(Row::favorite_server)));
    auto no_favourite = test_environment();
    no_favourite.favorite_available = true;  // the main menu never offers it
    MenuRig main_menu(no_favourite);
    EXPECT_FALSE(main_menu.menu.target_enabled(SettingsMenuTarget::of_row(Row::favorite_server)));

    EXPECT_FALSE(
        rig.menu.target_enabled(SettingsMenuTarget::of_row(Row::resolution)));  // other tab
    EXPECT_FALSE(rig.menu.target_enabled(SettingsMenuTarget::of_tab(static_cast<SettingsTab>(3))));
    rig.menu.set_active_tab(SettingsTab::graphics);
    const auto shader = SettingsMenuTarget::of_row(Row::shader_quality);
    EXPECT_TRUE(rig.menu.set_focus(shader));
    // Turning the compatibility shader on disables the shader quality row even while that row has
    // the focus, and it cannot be focused again until the shader is turned off.
    EXPECT_TRUE(rig.menu.adjust_row(Row::compatibility_shader, +1));
    EXPECT_FALSE(rig.menu.target_enabled(shader));
    EXPECT_FALSE(rig.menu.set_focus(shader));
    EXPECT_TRUE(rig.menu.adjust_row(Row::compatibility_shader, -1));
    // After the shader is switched on and off again, the quality in the draft is medium.
    EXPECT_EQ(rig.session.draft().graphics.shader_quality, settings::ShaderQuality::medium);
    EXPECT_TRUE(rig.menu.set_focus(shader));
    rig.menu.set_active_tab(SettingsTab::controls);
    // The controls tab is active and its categories are open, so the row itself is what is
    // disabled.
    EXPECT_FALSE(rig.menu.target_enabled(SettingsMenuTarget::of_row(Row::fire_use)));
}

// Focusing a row scrolls it into view, so that keyboard focus does not leave the visible rows.
// Collapsing a category that holds the focused row hands the focus to the category's own row,
// since a hidden row cannot keep it.
TEST(SettingsMenuModel, FocusRevealsItsRowAndCollapsingMovesIt) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.take_effects();
    EXPECT_TRUE(rig.menu.set_focus(SettingsMenuTarget::of_row(Row::jump)));
    EXPECT_TRUE(rig.menu.visible_row_bounds(Row::jump));
    EXPECT_TRUE(rig.menu.set_focus(SettingsMenuTarget::of_row(Row::jetpack_hover)));
    EXPECT_TRUE(rig.menu.visible_row_bounds(Row::jetpack_hover));
    EXPECT_TRUE(rig.menu.set_category_expanded(Row::ugc_controls_category, false));
    EXPECT_EQ(rig.menu.focused(), SettingsMenuTarget::of_row(Row::ugc_controls_category));
    // One scroll sound covers the two focus moves and the collapse.
    EXPECT_EQ(rig.menu.take_effects(),
              (std::vector<SettingsMenuEffect>{frontend::testing::sound(SettingsSound::scroll)}));
    // True means that the row is a category, not that anything changed; the silent queue shows the
    // latter. Row::jump is no category and gives false.
    EXPECT_TRUE(rig.menu.set_category_expanded(Row::ugc_controls_category, false));  // no change
    EXPECT_TRUE(rig.menu.take_effects().empty());
    EXPECT_FALSE(rig.menu.set_category_expanded(Row::jump, false));

    rig.menu.set_active_tab(SettingsTab::main);
    // Switching tabs already put the focus on the main tab's target, which is what lies under the
    // point below, so the repair has to leave it there.
    rig.menu.repair_focus();
    EXPECT_EQ(rig.menu.focused(), rig.menu.hit_test({160, 110}));
}

}  // namespace
