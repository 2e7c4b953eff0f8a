/*
 * Exercises two things: a SettingsSession, which holds a committed copy and a draft of the client
 * settings, and plan_graphics_apply, which compares two settings objects and flags what must be
 * applied. In the session tests, edits reach the draft through the block setters, assign_binding
 * or reset_tab, and the checks then look at the draft, the committed copy and the dirty state,
 * with commit and cancel as the two ways to settle a draft. The plan test is a table: each row
 * edits a copy of a base configuration and states the flags that this difference must raise.
 */
#include "settings/settings_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "settings/graphics_apply_plan.h"
#include "tests/settings/input_bindings.h"

namespace quarrion::settings {
namespace {

TEST(SettingsSession, StartsNormalisedAndClean) {
    ClientSettings loaded = retail_default_settings();
    // Two actions cannot share a key, so normalising moves backward to key 22. The repair goes
    // into the committed copy as well as the draft, which is why a repaired load does not start
    // out dirty.
    loaded.controls.set_binding(ControlAction::backward, key(26));  // forward's key
    const SettingsSession session(loaded);
    EXPECT_EQ(session.committed().controls.binding(ControlAction::backward), key(22));
    EXPECT_EQ(session.draft(), session.committed());
    EXPECT_FALSE(session.dirty());
}

TEST(SettingsSession, BlockEditsAreNormalised) {
    SettingsSession session(retail_default_settings());
    MainSettings main = session.draft().main;
    main.master_volume = 2.0;
    session.set_main(main);
    EXPECT_EQ(session.draft().main.master_volume, 1.0);
    // The volume was cut back to 1.0, the value already committed, so an out-of-range edit can
    // leave the session clean.
    EXPECT_FALSE(session.dirty());

    ControlsSettings controls = session.draft().controls;
    // The clash costs quick_save its new key and no more: it stays on 67, while the sensitivity
    // set in the same block is kept and makes the session dirty.
    controls.set_binding(ControlAction::quick_save, key(44));  // jump's key
    controls.mouse_sensitivity = 0.5;
    session.set_controls(controls);
    EXPECT_EQ(session.draft().controls.binding(ControlAction::quick_save), key(67));
    EXPECT_EQ(session.draft().controls.mouse_sensitivity, 0.5);
    EXPECT_TRUE(session.dirty());

    GraphicsSettings graphics = session.draft().graphics;
    // 100 does not survive set_graphics; the draft ends up with 192. A caller has to read the
    // draft back to learn what was stored.
    graphics.draw_distance = 100;
    session.set_graphics(graphics);
    EXPECT_EQ(session.draft().graphics.draw_distance, 192);
}

TEST(SettingsSession, AssignBindingRefusesWhatCannotBeBound) {
    SettingsSession session(retail_default_settings());
    struct Case {
        ControlAction action;
        InputBinding binding;
        BindingAssignStatus status;
        std::optional<ControlAction> conflict;
    };
    // The rows run in order on one session, so their order matters. Jump may take its own key 44
    // again without a conflict, and crouch is then refused it with jump named as the holder.
    // Unbinding jump frees key 44, so the same request for crouch succeeds in the last row. The
    // value 33 is one past the last action, as actions run from 0 to 32.
    const Case cases[] = {
        {ControlAction::jump, key(44), BindingAssignStatus::accepted, std::nullopt},
        {ControlAction::crouch, key(44), BindingAssignStatus::conflict, ControlAction::jump},
        {ControlAction::crouch, key(39), BindingAssignStatus::reserved, std::nullopt},
        {ControlAction::crouch,
         {InputBindingKind::mouse, 0},
         BindingAssignStatus::malformed,
         std::nullopt},
        {static_cast<ControlAction>(33), key(5), BindingAssignStatus::invalid_action, std::nullopt},
        {ControlAction::jump, InputBinding{}, BindingAssignStatus::accepted, std::nullopt},
        {ControlAction::forward, InputBinding{}, BindingAssignStatus::accepted, std::nullopt},
        {ControlAction::crouch, key(44), BindingAssignStatus::accepted, std::nullopt},
    };
    for (const Case& c : cases) {
        const BindingAssignResult result = session.assign_binding(c.action, c.binding);
        EXPECT_EQ(result.status, c.status) << static_cast<int>(c.action);
        EXPECT_EQ(result.conflicting_action, c.conflict) << static_cast<int>(c.action);
    }
    EXPECT_EQ(session.draft().controls.binding(ControlAction::crouch), key(44));
    EXPECT_EQ(session.draft().controls.binding(ControlAction::forward), InputBinding{});
    // assign_binding changed the draft alone, so cancel can bring crouch back to key 224 from the
    // committed copy.
    session.cancel();
    EXPECT_EQ(session.draft(), session.committed());
    EXPECT_EQ(session.draft().controls.binding(ControlAction::crouch), key(224));
}

TEST(SettingsSession, ResetTabRestoresOnlyItsResettableFields) {
    // Each value set here differs from its default; otherwise a field that a reset skips could not
    // be told from one that it restores.
    ClientSettings loaded = retail_default_settings();
    loaded.main.language = "de";
    loaded.main.master_volume = 0.3;
    loaded.main.show_skins = false;
    loaded.graphics.hud_scale = 2.0;
    loaded.graphics.max_frame_rate = 30;
    loaded.graphics.fullscreen_mode = false;
    loaded.graphics.vsync = true;
    loaded.graphics.resolution = {1920, 1080};
    loaded.controls.mouse_sensitivity = 0.7;
    loaded.controls.set_binding(ControlAction::jump, key(5));
    SettingsSession session(loaded);

    session.reset_tab(SettingsTab::main);
    EXPECT_EQ(session.draft().main.language, "de");
    EXPECT_FALSE(session.draft().main.show_skins);
    EXPECT_EQ(session.draft().main.master_volume, 1.0);

    // Vsync and resolution return to their defaults, while the HUD scale, frame limit and
    // fullscreen kind stay as loaded.
    session.reset_tab(SettingsTab::graphics);
    EXPECT_EQ(session.draft().graphics.hud_scale, 2.0);
    EXPECT_EQ(session.draft().graphics.max_frame_rate, 30);
    EXPECT_FALSE(session.draft().graphics.fullscreen_mode);
    EXPECT_FALSE(session.draft().graphics.vsync);
    EXPECT_EQ(session.draft().graphics.resolution, (Resolution{800, 600}));

    // 3 matches no tab, so the call must leave the draft alone: the sensitivity is still 0.7 until
    // the controls tab itself is reset.
    session.reset_tab(static_cast<SettingsTab>(3));
    EXPECT_EQ(session.draft().controls.mouse_sensitivity, 0.7);
    session.reset_tab(SettingsTab::controls);
    EXPECT_EQ(session.draft().controls.bindings, retail_default_settings().controls.bindings);
    EXPECT_EQ(session.draft().controls.mouse_sensitivity, 0.1);
    EXPECT_EQ(session.committed(), normalize_settings(loaded));
}

TEST(SettingsSession, CommitReportsAChange) {
    SettingsSession session(retail_default_settings());
    EXPECT_FALSE(session.commit());
    MainSettings main = session.draft().main;
    main.music_volume = 0.25;
    session.set_main(main);
    EXPECT_TRUE(session.dirty());
    // Dirty depends on the values, not on whether an edit took place. Putting 1.0 back makes the
    // draft equal the committed copy, so 0.25 has to be set again before commit has a change to
    // report.
    main.music_volume = 1.0;
    session.set_main(main);
    EXPECT_FALSE(session.dirty());
    main.music_volume = 0.25;
    session.set_main(main);
    EXPECT_TRUE(session.commit());
    EXPECT_FALSE(session.dirty());
    EXPECT_EQ(session.committed().main.music_volume, 0.25);
}

TEST(GraphicsApplyPlan, FlagsEachKindOfChange) {
    using Edit = std::function<void(ClientSettings&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool skip_reset;
        GraphicsApplyPlan plan;
    };
    // Builds an expected plan from a default one, so a row names just the flags it raises.
    const auto plan = [](auto set) {
        GraphicsApplyPlan p;
        set(p);
        return p;
    };
    const Case cases[] = {
        {"nothing", [](ClientSettings&) {}, false, {}},
        {"kind while windowed",
         [](ClientSettings& s) {
             // The base for this row is windowed already, so the fullscreen kind is the one real
             // difference. It must still count as a display change.
             s.main.fullscreen = false;
             s.graphics.fullscreen_mode = false;
         },
         false, plan([](GraphicsApplyPlan& p) { p.display_changed = true; })},
        {"resolution", [](ClientSettings& s) { s.graphics.resolution.height = 720; }, false,
         plan([](GraphicsApplyPlan& p) { p.display_changed = true; })},
        {"antialiasing skipped", [](ClientSettings& s) { s.graphics.antialiasing = 4; }, true,
         plan([](GraphicsApplyPlan& p) { p.antialiasing_changed = true; })},
        {"antialiasing", [](ClientSettings& s) { s.graphics.antialiasing = 4; }, false,
         plan([](GraphicsApplyPlan& p) {
             // The row above makes the same edit with skip_reset true and expects no reset flag;
             // the change itself is reported either way.
             p.antialiasing_changed = p.antialiasing_needs_reset = true;
         })},
        {"vsync", [](ClientSettings& s) { s.graphics.vsync = true; }, false,
         plan([](GraphicsApplyPlan& p) { p.vsync_changed = true; })},
        {"to compatibility",
         [](ClientSettings& s) { s.graphics.shader_quality = ShaderQuality::compatibility; }, false,
         plan([](GraphicsApplyPlan& p) {
             // Crossing into compatibility raises both flags, whereas medium to ultra in the next
             // row raises the quality flag alone.
             p.renderer_quality_changed = p.compatibility_toggled = true;
         })},
        {"to ultra", [](ClientSettings& s) { s.graphics.shader_quality = ShaderQuality::ultra; },
         false, plan([](GraphicsApplyPlan& p) { p.renderer_quality_changed = true; })},
        {"effects", [](ClientSettings& s) { s.graphics.effect_quality = QualityLevel::high; },
         false, plan([](GraphicsApplyPlan& p) { p.renderer_quality_changed = true; })},
        {"texture", [](ClientSettings& s) { s.graphics.texture_quality = QualityLevel::low; },
         false, plan([](GraphicsApplyPlan& p) { p.restart_required = true; })},
        {"api", [](ClientSettings& s) { s.graphics.graphics_api = GraphicsApi::opengl; }, false,
         plan([](GraphicsApplyPlan& p) { p.restart_required = true; })},
        {"hud nan",
         [](ClientSettings& s) { s.graphics.hud_scale = std::numeric_limits<double>::quiet_NaN(); },
         false, plan([](GraphicsApplyPlan& p) { p.view_changed = true; })},
        {"distance", [](ClientSettings& s) { s.graphics.draw_distance = 90; }, false,
         plan([](GraphicsApplyPlan& p) { p.view_changed = true; })},
        {"not graphics", [](ClientSettings& s) { s.main.master_volume = 0.5; }, false, {}},
    };
    // Flattens a plan into an array that EXPECT_EQ can compare and print. A flag missing from this
    // list would go unchecked, so a new one has to be added here too.
    const auto fields = [](const GraphicsApplyPlan& p) {
        return std::array{p.display_changed,
                          p.vsync_changed,
                          p.antialiasing_changed,
                          p.antialiasing_needs_reset,
                          p.renderer_quality_changed,
                          p.compatibility_toggled,
                          p.view_changed,
                          p.restart_required};
    };
    for (const Case& c : cases) {
        ClientSettings before = retail_default_settings();
        // The string_view makes this a comparison of text rather than of pointers. The literal
        // must match the row's name, or that row starts from fullscreen and tests a different
        // change.
        before.main.fullscreen = c.name == std::string_view("kind while windowed") ? false : true;
        ClientSettings after = before;
        c.edit(after);
        EXPECT_EQ(fields(plan_graphics_apply(before, after, c.skip_reset)), fields(c.plan))
            << c.name;
    }
}

}  // namespace
}  // namespace quarrion::settings
