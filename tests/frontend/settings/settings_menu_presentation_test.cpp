// presentation() texts and states, and the snapshot made from them.
#include "frontend/settings/settings_menu_presentation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/settings/settings_menu_model.h"
#include "tests/frontend/settings/settings_menu_fixture.h"

namespace {

using namespace quarrion;
using namespace quarrion::frontend;
using frontend::testing::MenuRig;
using frontend::testing::test_environment;
using settings::SettingsTab;
using Row = SettingsRowId;

// Builds the settings menu's presentation through a MenuRig and checks the texts, choices and
// states of its rows, then the snapshot that presentation_snapshot() makes from it. Presentation
// rows are found by id with row_of(), which returns a reference into the presentation, so the
// presentation must outlive it. A missing id records a failure and falls back to the first row,
// which needs a non-empty list. Snapshot rows are read by position instead, so adding or
// reordering rows shifts the indexes used here.
const SettingsRowPresentation& row_of(const SettingsMenuPresentation& p, Row id) {
    for (const auto& row : p.rows)
        if (row.id == id) return row;
    ADD_FAILURE() << "no row " << static_cast<int>(id);
    return p.rows.front();
}

TEST(SettingsPresentationTexts, Helpers) {
    // Values are clamped to 0..1 and rounded to two decimals, and a trailing zero goes as long as
    // one decimal stays: 0.104 becomes 0.10 and then "0.1". NaN reads as "0.0".
    const std::pair<double, std::string_view> sensitivities[] = {
        {0.1, "0.1"}, {0.05, "0.05"}, {0.104, "0.1"}, {0.995, "1.0"},
        {1.2, "1.0"}, {-0.3, "0.0"},  {0.25, "0.25"}, {std::nan(""), "0.0"},
    };
    for (const auto& [value, text] : sensitivities)
        EXPECT_EQ(sensitivity_text(value), text) << value;
    EXPECT_EQ(quality_text(7), "HIGH");
    EXPECT_EQ(resolution_text({1920, 1080}), "1920x1080");
    const settings::InputBinding space{settings::InputBindingKind::keyboard, 44};
    EXPECT_EQ(settings_binding_text({}, nullptr), "NONE");
    EXPECT_EQ(settings_binding_text(space, nullptr), "SPACE");
    const settings::KeyTextLookup lookup = [](std::string_view id) -> std::optional<std::string> {
        if (id == "SPACE") return "Leertaste";
        return std::nullopt;
    };
    // A name the lookup knows comes back behind the LITERAL| prefix; without a lookup the bare id
    // is returned. The unbound case below has no entry in this lookup and keeps its plain id.
    EXPECT_EQ(settings_binding_text(space, lookup), "LITERAL|Leertaste");
    EXPECT_EQ(settings_binding_text({}, lookup), "NONE");
}

TEST(SettingsPresentationTexts, MainTabValues) {
    settings::ClientSettings start = settings::retail_default_settings();
    // The two volumes lie on either side of a rounding step: 35.5 percent goes up to 36, 35.4 down
    // to 35.
    start.main.master_volume = 0.355;
    start.main.music_volume = 0.354;
    start.main.language = "de";
    MenuRig rig(start, test_environment());
    const auto p = rig.menu.presentation();
    // The count includes rows that are not visible, such as ability_hints below.
    ASSERT_EQ(p.rows.size(), 10u);
    EXPECT_EQ(row_of(p, Row::master_volume).value, "36%");
    EXPECT_EQ(row_of(p, Row::music_volume).value, "35%");
    const auto& language = row_of(p, Row::language);
    EXPECT_EQ(language.value, "Deutsch");  // sorted by code: de, en, fr
    EXPECT_EQ(language.selected, 0u);
    EXPECT_EQ(language.option_count, 3u);
    EXPECT_EQ(row_of(p, Row::invert_mouse).value, "FALSE");
    // Outside a match the row stays in the list but is disabled, and its detail gives the reason.
    const auto& favourite = row_of(p, Row::favorite_server);
    EXPECT_EQ(favourite.detail, "OPTION_ONLY_IN_PLAY");
    EXPECT_EQ(favourite.visual_state, SettingsMenuVisualState::disabled);
    EXPECT_FALSE(row_of(p, Row::ability_hints).visible);
    EXPECT_EQ(p.tabs[0].visual_state, SettingsMenuVisualState::focused);
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.buttons[2].bounds, (ui::Rect{405, 492, 240, 60}));
}

TEST(SettingsPresentationTexts, GraphicsTabValues) {
    settings::ClientSettings start = settings::retail_default_settings();
    start.graphics.resolution = {1366, 768};
    start.graphics.antialiasing = 4;
    start.graphics.shader_quality = settings::ShaderQuality::compatibility;
    auto env = test_environment();
    env.antialiasing_live = true;
    MenuRig rig(start, env);
    rig.menu.set_active_tab(SettingsTab::graphics);
    const auto p = rig.menu.presentation();
    const auto& resolution = row_of(p, Row::resolution);
    EXPECT_EQ(resolution.value, "1366x768");  // added to the offered list
    // Reading the option through the selected index shows that value, list and index agree,
    // without fixing where the extra resolution was inserted.
    EXPECT_EQ(resolution.options[resolution.selected], "1366x768");
    EXPECT_EQ(resolution.detail, "FULLSCREEN");
    EXPECT_EQ(row_of(p, Row::graphics_api).value, "AUTO");
    EXPECT_EQ(row_of(p, Row::graphics_api).detail, "RESTART_REQUIRED");
    const auto& aa = row_of(p, Row::antialiasing);
    EXPECT_EQ(aa.value, "4");
    EXPECT_EQ(aa.selected, 2u);
    EXPECT_EQ(aa.detail, "");
    // Compatibility is not a choice of the quality row: that row falls back to its first entry and
    // is locked, while the separate compatibility row reads ON.
    const auto& shader = row_of(p, Row::shader_quality);
    EXPECT_EQ(shader.value, "RETAIL");
    EXPECT_EQ(shader.selected, 0u);
    EXPECT_FALSE(shader.enabled);
    EXPECT_EQ(row_of(p, Row::compatibility_shader).value, "ON");
    EXPECT_EQ(row_of(p, Row::draw_distance).value, "HIGH");

    start.graphics.antialiasing = 3;  // not a legal count
    MenuRig odd(start, test_environment());
    odd.menu.set_active_tab(SettingsTab::graphics);
    EXPECT_EQ(row_of(odd.menu.presentation(), Row::antialiasing).value, "OFF");
}

TEST(SettingsPresentationSnapshot, ControlsTabDropsCollapsedRows) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.set_category_expanded(Row::ugc_controls_category, false);
    const auto p = rig.menu.presentation();
    EXPECT_EQ(p.rows.size(), 39u);  // the presentation keeps hidden rows
    const auto snapshot = presentation_snapshot(p);
    // Folding the UGC category hides its ten rows, 39 - 10 = 29. Its header stays at index 0 and
    // the next header moves up to index 1. The assert guards the fixed indexes below.
    ASSERT_EQ(snapshot.rows.size(), 29u);
    EXPECT_EQ(snapshot.rows[0].label, "UGC_CONTROLS");
    EXPECT_EQ(snapshot.rows[0].kind, SettingsPresentationRowKind::category);
    EXPECT_EQ(snapshot.rows[1].label, "MAIN_GAME_CONTROLS");
    EXPECT_EQ(snapshot.rows[2].kind, SettingsPresentationRowKind::slider);
    EXPECT_EQ(snapshot.rows[3].value, "W");
    EXPECT_EQ(snapshot.tab, SettingsTab::controls);
    EXPECT_TRUE(snapshot.show_background);
}

TEST(SettingsPresentationSnapshot, RowStatesAndLimits) {
    settings::ClientSettings start = settings::retail_default_settings();
    // Zero is the lower end of the slider, so the music row must refuse a decrease, just as the
    // master row at 1 refuses an increase.
    start.main.music_volume = 0.0;
    MenuRig rig(start, test_environment(SettingsMenuContext::pause_menu));
    const auto snapshot = presentation_snapshot(rig.menu.presentation());
    EXPECT_TRUE(snapshot.in_game);
    EXPECT_FALSE(snapshot.show_background);
    const auto& master = snapshot.rows[1];
    EXPECT_TRUE(master.can_decrease);
    EXPECT_FALSE(master.can_increase);  // at exactly 1
    EXPECT_FALSE(snapshot.rows[2].can_decrease);
    const auto& favourite = snapshot.rows[5];
    EXPECT_EQ(favourite.kind, SettingsPresentationRowKind::favorite);
    EXPECT_EQ(favourite.value, "");  // the in-match detail, empty without a server name
    EXPECT_FALSE(favourite.can_decrease);
    EXPECT_FALSE(favourite.can_increase);
    EXPECT_EQ(favourite.visual_state, SettingsPresentationVisualState::disabled);
    EXPECT_EQ(snapshot.rows[0].visual_state, SettingsPresentationVisualState::normal);
}

TEST(SettingsPresentationSnapshot, ResolutionWindowOfAnOpenDropdown) {
    auto env = test_environment();
    // With the offered list replaced, an entry's index is its width less 1000, which makes the
    // window's ends easy to check.
    env.resolutions.clear();
    for (std::uint32_t i = 0; i < 25; ++i)
        env.resolutions.push_back({1000 + i, 700});
    settings::ClientSettings start = settings::retail_default_settings();
    start.graphics.resolution = {1005, 700};
    start.main.fullscreen = false;
    MenuRig rig(start, env);
    rig.menu.set_active_tab(SettingsTab::graphics);
    rig.menu.open_resolution_dropdown();
    // Twelve steps down from entry 5 would reach 17, but with 25 entries and 10 shown the last
    // possible start is 15.
    for (int i = 0; i < 12; ++i)
        rig.menu.mouse_wheel({400, 180}, -1);  // first 5 to 15
    auto p = rig.menu.presentation();
    EXPECT_EQ(p.rows[0].dropdown_first, 15u);
    p.rows[0].dropdown_first = 12;  // a window scrolled down to row 12
    p.rows[0].dropdown_count = 10;
    // Copied by value, because a reference into the temporary snapshot would dangle after this
    // line.
    const auto row = presentation_snapshot(p).rows[0];
    EXPECT_EQ(row.kind, SettingsPresentationRowKind::dropdown);
    EXPECT_EQ(row.detail, "(windowed)");
    ASSERT_EQ(row.options.size(), 10u);
    EXPECT_EQ(row.options.front(), "1012x700");
    EXPECT_EQ(row.options.back(), "1021x700");
    // The window holds entries 12 to 21, so entry 5 has no place in it; the index then falls back
    // to 0 and means nothing unless selection_visible is set.
    EXPECT_FALSE(row.selection_visible);  // the draft is entry 5
    EXPECT_EQ(row.selected_option, 0u);
}

TEST(SettingsPresentationSnapshot, CaptureShowsPressKeyAndTheRefusal) {
    MenuRig rig;
    rig.menu.set_active_tab(SettingsTab::controls);
    rig.menu.begin_binding_capture(Row::jump);
    auto snapshot = presentation_snapshot(rig.menu.presentation());
    // Index 20 is the jump row: the UGC header, its ten rows, the next header, the slider and
    // seven bindings come before it.
    EXPECT_EQ(snapshot.rows[1 + 10 + 1 + 1 + 7].value, "PRESS_KEY");
    EXPECT_EQ(snapshot.message, "");
    rig.menu.capture_scancode(30);
    const auto p = rig.menu.presentation();
    // A refused key leaves the capture running and is remembered in it. Both levels are optional,
    // so both are checked before the code is read.
    ASSERT_TRUE(p.capture && p.capture->rejected_binding);
    EXPECT_EQ(p.capture->rejected_binding->code, 30u);
    snapshot = presentation_snapshot(p);
    EXPECT_EQ(snapshot.message, "A959");
    EXPECT_TRUE(snapshot.message_is_error);
}

TEST(SettingsPresentationSnapshot, ToggleHoverMarksTheUnselectedHalf) {
    MenuRig rig;
    // The row must be visible here, since its bounds are dereferenced unchecked.
    const ui::Rect c = control_bounds_for(*rig.menu.visible_row_bounds(Row::fullscreen));
    rig.menu.pointer_move(ui::Point{c.x + 2, c.y + 3});  // over "off" while on
    EXPECT_TRUE(presentation_snapshot(rig.menu.presentation()).rows[3].toggle_hover);
    // Two units inside the right edge lies over "on", which is already selected, so there is
    // nothing to highlight.
    rig.menu.pointer_move(ui::Point{c.x + c.width - 2, c.y + 3});
    EXPECT_FALSE(presentation_snapshot(rig.menu.presentation()).rows[3].toggle_hover);
}

}  // namespace
