/*
 * Drives the debug lab as its key bindings might: cycling classes, tools and skins, editing the
 * team colour, switching inspection modes, replaying effects and firing. The lab is one plain
 * object with public fields, so the tests set a starting index directly, call a method and read
 * the result back. Most commands also leave a message in status, which therefore shows which
 * command last took effect.
 */
#include "world/gameplay/gameplay_debug_lab.h"

#include <gtest/gtest.h>

#include "world/gameplay/class_catalog.h"

namespace quarrion::world {
namespace {

TEST(GameplayDebugLab, StartsWithTheFirstClassAndEveryTool) {
    GameplayDebugLab lab;
    EXPECT_EQ(lab.status, "CLASS MODEL SPAWNED");
    EXPECT_EQ(lab.spawned, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(lab.inventory.tools().size(), 65u);
    EXPECT_EQ(lab.selected_tool_id(), 0);
    EXPECT_EQ(lab.skin_id(), "default");
}

TEST(GameplayDebugLab, CyclingWrapsAndOnlyTheSignCounts) {
    GameplayDebugLab lab;
    lab.cycle_class(-1);
    // Stepping back from class 0 wraps to the last of 18.
    EXPECT_EQ(lab.class_index, 17u);
    EXPECT_EQ(lab.status, "CLASS CHANGED");
    EXPECT_EQ(lab.spawned, (std::vector<std::uint8_t>{lab.selected_class_id()}));
    // A step of +3 from 17 lands on 0, not 2, since the amount is reduced to its direction.
    lab.cycle_class(+3);
    EXPECT_EQ(lab.class_index, 0u);

    lab.tool_index = 64;
    lab.cycle_tool(+1);
    EXPECT_EQ(lab.tool_index, 0u);
    EXPECT_EQ(lab.status, "TOOL EQUIPPED");

    lab.status.clear();
    lab.cycle_skin(0);
    EXPECT_EQ(lab.skin_index, 0u);
    EXPECT_EQ(lab.status, "UI SKIN CHANGED");  // a step of 0 still reports
    lab.cycle_skin(-1);
    EXPECT_EQ(lab.skin_id(), "corvella");

    // Wraps among the three colour channels; alpha is not one of them.
    lab.cycle_color_channel(-1);
    EXPECT_EQ(lab.color_channel, 2);
}

TEST(GameplayDebugLab, TeamColourAndPreview) {
    GameplayDebugLab lab;
    lab.color_channel = 1;
    lab.team_color[1] = 200;
    // 200 + 300 must stop at 255; in a byte it would wrap round to 244.
    lab.adjust_team_color(+300);
    EXPECT_EQ(lab.team_color[1], 255);
    EXPECT_EQ(lab.team, 2);
    lab.adjust_team_color(-300);
    EXPECT_EQ(lab.team_color[1], 0);
    lab.toggle_team();
    EXPECT_EQ(lab.team, 0);
    // Switching teams loads that team's own colour and discards the edited one.
    EXPECT_EQ(lab.team_color, (std::array<std::uint8_t, 4>{44, 117, 179, 255}));
    lab.toggle_team();
    EXPECT_EQ(lab.team_color, (std::array<std::uint8_t, 4>{137, 179, 44, 255}));

    lab.rotate_preview(-300.0f);
    EXPECT_FLOAT_EQ(lab.preview_yaw_degrees, -30.0f);
    lab.preview_yaw_degrees = -90.0f;
    lab.rotate_preview(450.0f);
    EXPECT_FLOAT_EQ(lab.preview_yaw_degrees, 0.0f);
    lab.zoom_preview(5.0f);
    EXPECT_FLOAT_EQ(lab.preview_zoom, 2.25f);
    lab.zoom_preview(-5.0f);
    EXPECT_FLOAT_EQ(lab.preview_zoom, 0.55f);
}

TEST(GameplayDebugLab, SpawnedModelsAndInspectionModes) {
    GameplayDebugLab lab;
    lab.spawn_selected_class();
    EXPECT_EQ(lab.spawned.size(), 1u);
    lab.spawn_all_classes();
    EXPECT_EQ(lab.spawned.size(), class_catalog().size());
    EXPECT_EQ(lab.inspection_mode, 2);
    // In mode 2 the full line-up stays; spawning the selected class does not shrink it to one.
    lab.spawn_selected_class();
    EXPECT_EQ(lab.spawned.size(), class_catalog().size());

    // Mode 3 is the last, so stepping on wraps to 0, which also replaces the line-up with the
    // selected class.
    lab.inspection_mode = 3;
    lab.cycle_inspection_mode(+1);
    EXPECT_EQ(lab.inspection_mode, 0);
    EXPECT_EQ(lab.spawned, (std::vector<std::uint8_t>{lab.selected_class_id()}));
    EXPECT_EQ(lab.status, "INSPECTION MODE CHANGED");

    // Both indices are one past the end. A refused selection leaves the status as it was.
    EXPECT_FALSE(lab.select_class_and_tool(18, 0));
    EXPECT_FALSE(lab.select_class_and_tool(0, 65));
    EXPECT_EQ(lab.status, "INSPECTION MODE CHANGED");
    EXPECT_TRUE(lab.select_class_and_tool(4, 24));
    EXPECT_EQ(lab.selected_class_id(), 4);
    EXPECT_EQ(lab.selected_tool_id(), 24);
    EXPECT_EQ(lab.status, "ZOMBIE HAND PARITY PRESET");
}

TEST(GameplayDebugLab, EffectsReplayIntoTheLabsOwnPool) {
    GameplayDebugLab lab;
    // With false the effect is only made ready, so the first counted trigger comes from the second
    // call.
    lab.select_vfx(DebugVfxKind::grenade_impact, false);
    EXPECT_EQ(lab.status, "VFX ORACLE READY");
    EXPECT_EQ(lab.inspection_mode, 3);
    EXPECT_TRUE(lab.spawned.empty());
    lab.select_vfx(DebugVfxKind::grenade_impact, true);
    EXPECT_EQ(lab.status, "GRENADE IMPACT REPLAYED");
    EXPECT_EQ(lab.vfx_trigger_count, 1u);

    const char* statuses[] = {"ROCKET IMPACT REPLAYED", "PLAYER DEATH REPLAYED",
                              "GRAVE DISPLAY REPLAYED"};
    for (const char* status : statuses) {
        lab.cycle_vfx(+1);
        EXPECT_EQ(lab.status, status);
    }
    lab.cycle_vfx(0);  // replays the same one
    // One direct replay, three from cycling forward and one from the zero step make five.
    EXPECT_EQ(lab.vfx_trigger_count, 5u);
    lab.tick(1.0 / 60.0, nullptr);
    std::size_t live = 0;
    for (const Particle& particle : lab.particles.particles())
        live += particle.alive ? 1 : 0;
    EXPECT_GT(live, 0u);
}

TEST(GameplayDebugLab, TickCountsActionsAndReportsADryFireLast) {
    GameplayDebugLab lab;
    ASSERT_TRUE(lab.select_class_and_tool(0, 6));  // the rifle
    lab.restock_ammunition();
    lab.set_primary(true);
    // Allows up to one second for the first action, so the test does not depend on the weapon's
    // exact delay.
    for (int i = 0; i < 60 && lab.pending_actions.empty(); ++i)
        lab.tick(1.0 / 60.0, nullptr);
    ASSERT_FALSE(lab.pending_actions.empty());
    EXPECT_EQ(lab.seconds_since_action, 0.0);
    EXPECT_EQ(lab.action_count, lab.pending_actions.size());
    EXPECT_EQ(lab.status, lab.pending_actions.back().kind == WeaponActionKind::dry_fire
                              ? "DRY FIRE"
                              : "ACTION EMITTED");
    const auto taken = lab.take_actions();
    EXPECT_FALSE(taken.empty());
    EXPECT_TRUE(lab.pending_actions.empty());

    lab.set_primary(false);
    const double before = lab.seconds_since_action;
    // A negative time step must be ignored, or the time since the last action would run backwards.
    lab.tick(-1.0, nullptr);
    EXPECT_EQ(lab.seconds_since_action, before);
}

}  // namespace
}  // namespace quarrion::world
