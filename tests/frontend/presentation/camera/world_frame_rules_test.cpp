/*
 * Checks the small rules that decide how a world frame is presented: field of view, eye limits,
 * timing between ticks, skylight, light volumes, model choice and who wears which cosmetic. Nearly
 * all are plain functions called with literal values, so each expectation can be worked out by
 * hand. The dropped-draw report and the announced appearances keep state between calls, and there
 * the order of the calls matters.
 */
#include "frontend/presentation/camera/world_frame_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "network/cosmetic_appearances.h"
#include "world/gameplay/local_entity.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;

TEST(WorldFrameRules, FieldOfViewNarrowsWithZoomOnlyInTheFirstPersonView) {
    // Full zoom halves the 75 degrees. Either flag being set keeps the full angle, and a NaN zoom
    // counts as none.
    EXPECT_DOUBLE_EQ(world_field_of_view(false, false, 1.0), 37.5);
    EXPECT_DOUBLE_EQ(world_field_of_view(false, false, 0.0), 75.0);
    EXPECT_DOUBLE_EQ(world_field_of_view(false, true, 1.0), 75.0);
    EXPECT_DOUBLE_EQ(world_field_of_view(true, false, 1.0), 75.0);
    EXPECT_DOUBLE_EQ(world_field_of_view(false, false, NAN), 75.0);
}

TEST(WorldFrameRules, ExternalEyesStayInsideTheMap) {
    // The eye is kept 0.05 inside a box of 512 by 512 by 240 cells, so 600 becomes 511.95 and 250
    // becomes 239.95.
    EXPECT_EQ(clamp_camera_eye({-10, 600, 250}), (world::Vec3{0.05, 511.95, 239.95}));
    EXPECT_EQ(clamp_camera_eye({10, 20, 30}), (world::Vec3{10, 20, 30}));
}

TEST(WorldFrameRules, PreviewKeysCarryTheTick) {
    EXPECT_EQ(per_tick_interpolation_key(5), 0x08000005u);
    // The low 24 bits of the tick are kept under a fixed top byte of 0x08, so 0x12345678 loses its
    // 0x12. Ticks 2^24 apart therefore share a key.
    EXPECT_EQ(per_tick_interpolation_key(0x12345678), 0x08345678u);
}

TEST(WorldFrameRules, PresentTimingFollowsThePacedTick) {
    struct Case {
        std::chrono::nanoseconds sub_frame;
        bool paced;
        std::chrono::nanoseconds start, now;
        bool interpolates;
        double factor;
    };
    // The factor is the time since the tick began over its 16 ms: (18 - 10) / 16 = 0.5. A late
    // frame, 50 / 16, is capped at 0.999, and a clock before the start gives 0. A zero sub-frame
    // turns interpolation off with factor 1.
    const Case cases[] = {
        {0ns, true, 0ns, 8ms, false, 1.0},    {4ms, true, 10ms, 18ms, true, 0.5},
        {4ms, true, 10ms, 60ms, true, 0.999}, {4ms, false, 10ms, 18ms, true, 0.0},
        {4ms, true, 20ms, 18ms, true, 0.0},
    };
    for (const Case& c : cases) {
        const PresentTiming t = present_timing(c.sub_frame, c.paced, c.start, 16ms, c.now);
        EXPECT_EQ(t.interpolates, c.interpolates);
        EXPECT_NEAR(t.factor, c.factor, 1e-12);
    }
}

TEST(WorldFrameRules, ViewModelSkylightFadesUnderTheHorizon) {
    EXPECT_FLOAT_EQ(view_model_skylight(100, 110), 1.0f);
    EXPECT_FLOAT_EQ(view_model_skylight(100, 100), 1.0f);
    // z grows downwards, so 103 is three cells under the horizon: 1 - 0.275 = 0.725. At seven
    // cells the fade has reached its floor of 0.45.
    EXPECT_FLOAT_EQ(view_model_skylight(103, 100), 1.0f - 0.25f * 2.0f * 0.55f);
    EXPECT_FLOAT_EQ(view_model_skylight(107, 100), 0.45f);
    // Columns are truncated and clamped to 0 to 511, so the result can index a map axis.
    EXPECT_EQ(skylight_column(-3.5), 0u);
    EXPECT_EQ(skylight_column(600), 511u);
    EXPECT_EQ(skylight_column(12.9), 12u);
}

TEST(WorldFrameRules, BlockFireVolumesAreSkippedUnderCompatibilityShaders) {
    world::VxlMap map;
    ASSERT_TRUE(map.set_voxel(10, 10, 100, {50, 50, 50, 255}));
    world::LocalEntity fire, goo, idle;
    fire.kind = 28;
    fire.id = 4;
    // Just above the top face of the voxel set at z = 100, which is the block that the volume
    // wraps.
    fire.position = {10.5, 10.5, 99.99};
    goo.kind = 31;
    goo.position = {300.5, 300.5, 50.0};  // over air: a flat box around the point
    idle.kind = 28;
    idle.active = false;
    const world::LocalEntity entities[] = {fire, goo, idle};
    std::vector<render::ZoneVolumeDraw> zones;
    append_entity_light_volumes(entities, &map, false, 0.0, zones);
    ASSERT_EQ(zones.size(), 2u);
    // The box reaches 0.02 beyond the voxel: its top is at 100 - 0.02 and its far x side at 11 +
    // 0.02.
    EXPECT_FLOAT_EQ(zones[0].corner_a[2], 99.98f);
    EXPECT_FLOAT_EQ(zones[0].corner_b[0], 11.02f);
    // At time 0 the flicker depends on the entity's id of 4 alone, which gives about 0.405.
    EXPECT_NEAR(zones[0].alpha, (std::sin(4.0) * 0.15 + 0.85) * 0.55, 1e-6);
    EXPECT_FLOAT_EQ(zones[1].alpha, 0.55f);
    EXPECT_FLOAT_EQ(zones[1].corner_a[2], 49.9f);
    // The function appends, so the list has to be emptied before the second call.
    zones.clear();
    append_entity_light_volumes(entities, &map, true, 0.0, zones);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_FLOAT_EQ(zones[0].corner_b[0], 301.0f);
}

TEST(WorldFrameRules, TheDroppedDrawLineIsPrintedOncePer600Frames) {
    DroppedDrawReport report;
    // A frame without dropped draws prints nothing and does not start the wait, so frame 2 may
    // still print.
    EXPECT_FALSE(report.should_report(1, 0));
    EXPECT_TRUE(report.should_report(2, 3));
    EXPECT_FALSE(report.should_report(3, 3));
    // Frame 601 is 599 frames after the printed one, and frame 602 is the first that may print
    // again.
    EXPECT_FALSE(report.should_report(601, 3));
    EXPECT_TRUE(report.should_report(602, 1));
}

TEST(WorldFrameRules, ParachuteProjectilesAndDesignWidth) {
    const Mat4 chute = local_parachute_transform(0, {10, 20, 30});
    EXPECT_FLOAT_EQ(chute[0], 0.12f);
    EXPECT_FLOAT_EQ(chute[6], -0.12f);  // the model's y points up (z grows downwards)
    // The canopy sits 1.5 cells above the player: 30 - 1.5 with z growing downwards.
    EXPECT_FLOAT_EQ(chute[14], 28.5f);
    EXPECT_EQ(projectile_model_file(13), "rocket2.kv6");
    EXPECT_EQ(projectile_model_file(48), "snowball.kv6");
    EXPECT_EQ(projectile_model_file(200), "grenade.kv6");
    EXPECT_DOUBLE_EQ(transition_design_width(1600, 2.0), 800.0);
    EXPECT_DOUBLE_EQ(transition_design_width(1280, 1.6), 800.0);
    // A missing scale and a scale of zero both give 800 here, so zero is never used as a divisor.
    EXPECT_DOUBLE_EQ(transition_design_width(1280, std::nullopt), 800.0);
    EXPECT_DOUBLE_EQ(transition_design_width(1280, 0.0), 800.0);
}

TEST(CosmeticLookups, OthersWearWhatWasAnnouncedWhileSkinsAreShown) {
    // An enabled body skin of the catalogue, announced for player 4.
    const InventoryCosmetic* cape = nullptr;
    // The loop does not stop at a match, so the last suitable skin is the one used.
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "character_skin" && !c.slots.empty() &&
            c.slots.front().ends_with(":body"))
            cape = find_inventory_cosmetic(c.id);
    ASSERT_NE(cape, nullptr);
    const std::string slot = cape->slots.front();
    network::CosmeticAppearances announced;
    const std::string json =
        R"({"player_id": 4, "items": {")" + slot + R"(": ")" + cape->id + R"("}})";
    std::vector<std::uint8_t> frame{240, 'Q', 'V', 'C', '1'};
    frame.insert(frame.end(), json.begin(), json.end());
    announced.ingest(frame);
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::ClassBody, 2), "class:2:body");
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::ClassHat, 7), "class:7:hat");
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::WeaponWorld, 61), "weapon:61:world");
    CosmeticSources sources;
    sources.announced = &announced;
    sources.local_player = 1;
    const InventoryCosmetic* worn = equipped_cosmetic(sources, 4, slot);
    ASSERT_TRUE(worn);
    EXPECT_EQ(worn->id, cape->id);
    sources.show_other_skins = false;
    EXPECT_FALSE(equipped_cosmetic(sources, 4, slot));
    sources.show_other_skins = true;
    EXPECT_FALSE(equipped_cosmetic(sources, 4, "class:2:hat"));
    // The local player's items are read from the collection and not from the announcements. No
    // collection is set here, so nothing is found.
    sources.local_player = 4;
    EXPECT_FALSE(equipped_cosmetic(sources, 4, slot)) << "the local player wears the collection";
    sources.local_player = 1;
    announced.forget(4);
    EXPECT_FALSE(equipped_cosmetic(sources, 4, slot));
    EXPECT_FALSE(weapon_icon_request(sources, 6, true, nullptr));
    EXPECT_TRUE(inventory_character_parts(nullptr, "/assets").parts.empty());
}

}  // namespace
}  // namespace quarrion::frontend
