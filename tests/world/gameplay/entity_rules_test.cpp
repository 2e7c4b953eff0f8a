/*
 * Checks the entity rule functions against tables of literal rows: a local Case struct holds
 * inputs and expected outputs, and a loop feeds each row to the rule. Most calls take plain values
 * or a LocalEntity filled in on the spot, so no world or server is needed. Two functions change
 * their argument instead: the presentation step advances the lift stored in the entity, and the
 * team material repaints the model. The last test compares the entity table with the weapon
 * catalogue, so a change to one without the other fails here.
 */
#include "world/gameplay/entity_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/models/kv6_model.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

// Comparisons with NaN are false, so a rule written as "reject if d > r" would let it through. The
// rows that use it demand a defined result: no touch, no explosive, no label, or a shown 0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EntityRules, DeployablePlacementRows) {
    // The three distances are floats so that EXPECT_EQ can compare them with the rule exactly; the
    // values are small whole numbers with no rounding.
    struct Case {
        std::uint8_t tool;
        float max_distance, min_distance, spacing;
        bool any_face;
    };
    const Case cases[] = {{16, 10, 1, 1, false}, {20, 5, 0, 1, false},  {21, 5, 0, 1, true},
                          {51, 5, 0, 1, false},  {56, 10, 1, 1, false}, {59, 5, 0, 1, true}};
    for (const Case& c : cases) {
        const auto rule = deployable_placement(c.tool);
        // The rule is dereferenced below, so a missing one must end the test here. The cast to int
        // makes the message show a number, since a uint8_t streams as a character.
        ASSERT_TRUE(rule) << int(c.tool);
        EXPECT_EQ(rule->max_distance, c.max_distance);
        EXPECT_EQ(rule->min_distance, c.min_distance);
        EXPECT_EQ(rule->spacing, c.spacing);
        EXPECT_EQ(rule->any_face, c.any_face);
    }
    // Tools without a row give an empty result. Tool 25 is among them although it does place
    // entity 14 in the next test, so "places an entity" and "has a placement row" are separate
    // facts.
    for (int tool : {0, 15, 17, 25, 65, 255})
        EXPECT_FALSE(deployable_placement(static_cast<std::uint8_t>(tool))) << tool;
}

TEST(EntityRules, ToolsAndTheirEntities) {
    struct Case {
        std::uint8_t tool, kind;
    };
    // Kind 0 is the answer for a tool that places nothing, so 17, 15 and 255 share it.
    const Case placed[] = {{16, 8},  {20, 9},  {21, 10}, {51, 30}, {56, 36}, {59, 38},
                           {25, 14}, {26, 15}, {30, 16}, {17, 0},  {15, 0},  {255, 0}};
    for (const Case& c : placed)
        EXPECT_EQ(entity_placed_by_tool(c.tool), c.kind) << int(c.tool);
    // The reverse lookup knows the carried kinds 14, 15 and 16. Kind 8 gives tool 0 even though
    // tool 16 places it, so this is not a full inverse of the table above.
    const Case carried[] = {{25, 14}, {26, 15}, {30, 16}, {0, 8}, {0, 0}, {0, 39}};
    for (const Case& c : carried)
        EXPECT_EQ(tool_carrying_entity(c.kind), c.tool) << int(c.kind);
}

TEST(EntityRules, FaceFromNormal) {
    struct Case {
        std::int32_t x, y, z;
        std::uint8_t face;
    };
    // The row (-1, 1, 1) gives face 0, so x decides before y and z when several components are
    // set. A zero normal falls back to face 4, the same face as z = -1.
    const Case cases[] = {{-1, 0, 0, 0}, {1, 0, 0, 1},  {0, -1, 0, 2}, {0, 1, 0, 3},
                          {0, 0, 1, 5},  {0, 0, -1, 4}, {0, 0, 0, 4},  {-1, 1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(entity_face_from_normal(c.x, c.y, c.z), c.face) << c.x << c.y << c.z;
}

TEST(EntityRules, TouchAndTripVolumes) {
    LocalEntity e;
    e.position = {10, 10, 100};
    struct Case {
        Vec3 point;
        double radius;
        bool active;
        bool inside;
    };
    // The sphere includes its surface: distance 1.0 with radius 1.0 is inside, while (1, 0.1) is
    // about 1.005 away and outside. A radius of 0 must be refused by itself, because at the centre
    // the distance 0 would still satisfy "distance <= radius".
    const Case touch[] = {
        {{11, 10, 100}, 1.0, true, true},                                         // on the sphere
        {{11, 10.1, 100}, 1.0, true, false}, {{10, 10, 100}, 0.0, true, false},   // no radius
        {{10, 10, 100}, nan, true, false},   {{10, 10, 100}, 1.0, false, false},  // inactive
    };
    for (const Case& c : touch) {
        e.active = c.active;
        EXPECT_EQ(within_touch_radius(e, c.point, c.radius), c.inside);
    }
    e.active = true;
    // The volume has separate limits, 2.0 across and 1.0 in height, and both include the edge.
    // Here the point is exactly 2 across and 1 along z; the next two checks exceed one limit at a
    // time, with 1.5 in height and then 2.1 across.
    EXPECT_TRUE(within_trip_volume(e, {12, 10, 101}, 2.0, 1.0));
    EXPECT_FALSE(within_trip_volume(e, {12, 10, 101.5}, 2.0, 1.0));
    EXPECT_FALSE(within_trip_volume(e, {12.1, 10, 100}, 2.0, 1.0));
    // A zero radius disables the volume even for a point at its very centre.
    EXPECT_FALSE(within_trip_volume(e, {10, 10, 100}, 0.0, 1.0));
}

TEST(EntityRules, TurretAimTurnsAtMostRateTimesDt) {
    struct Case {
        double yaw, pitch, target_yaw, target_pitch;
        double out_yaw, out_pitch;
        bool on_target;
    };
    // With a rate of 100 and a dt of 0.1 an axis may turn 10 degrees. From 350 to 10 the short way
    // is +20, so the step gives 360, which wraps to 0. In the row from 355 to 5 the yaw arrives,
    // yet on_target stays false; it is true in the row that starts only half a degree away, so the
    // flag goes by the error before the turn.
    const Case cases[] = {
        {0, 0, 90, 0, 10, 0, false},
        {350, 0, 10, 0, 0, 0, false},  // the short way across 0
        {10, 0, 350, 0, 0, 0, false},
        {355, 0, 5, 0, 5, 0, false},  // within the step: lands on target
        {0, 0, 0.5, -0.5, 0.5, -0.5, true},
        {0, 20, 0, 0, 0, 10, false},
    };
    for (const Case& c : cases) {
        const TurretAimStep step =
            step_turret_aim(c.yaw, c.pitch, c.target_yaw, c.target_pitch, 100.0, 0.1, 1.0);
        EXPECT_NEAR(step.yaw, c.out_yaw, 1e-9) << c.yaw << "->" << c.target_yaw;
        EXPECT_NEAR(step.pitch, c.out_pitch, 1e-9);
        EXPECT_EQ(step.on_target, c.on_target);
        // The tolerance above would accept a yaw a hair below zero, so the half-open range 0 to
        // 360 is checked on its own.
        EXPECT_GE(step.yaw, 0.0);
        EXPECT_LT(step.yaw, 360.0);
    }
}

TEST(EntityRules, PresentationPositionFollowsTheFace) {
    // The part sits at offset (0, 0, -1) from the entity, a single unit along one axis, so the
    // face's rotation shows directly in the expected position.
    const EntityModelPart part{"p.kv6", "p", 0.0f, 0.0f, -1.0f, 1.0f, 0.0f};
    LocalEntity e;
    e.position = {100, 200, 50};
    struct Case {
        std::uint8_t face;
        Vec3 expected;
    };
    // The offset turns to point along the face's normal: face 4 keeps it at z 49, face 5 flips it
    // to 51, and face 0 lays it along negative x, giving 99. Smaller z is higher.
    const Case cases[] = {{4, {100, 200, 49}}, {5, {100, 200, 51}}, {0, {99, 200, 50}},
                          {1, {101, 200, 50}}, {2, {100, 199, 50}}, {3, {100, 201, 50}}};
    for (const Case& c : cases) {
        e.face = c.face;
        const Vec3 p = entity_presentation_position(e, part);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << int(c.face);
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << int(c.face);
        EXPECT_NEAR(p.z, c.expected.z, 1e-6) << int(c.face);
    }
    // The transform's translation row is the part position, lowered by the adjustment.
    e.face = 4;
    // The loop above ended on face 3, so the face was set back to 4 first; otherwise the offsets
    // below would be rotated. The pointer is dereferenced unchecked, which relies on kind 8 being
    // in the catalogue.
    const EntityDefinition& turret = *find_entity_definition(8);
    const auto m = entity_presentation_transform(e, turret, turret.parts[0], 0.25);
    EXPECT_FLOAT_EQ(m[12], 100.0f);
    EXPECT_FLOAT_EQ(m[13], 200.0f);
    // The base part's own z offset is -0.18, and the adjustment of 0.25 is subtracted from z as
    // well.
    EXPECT_FLOAT_EQ(m[14], 50.0f - 0.18f - 0.25f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    e.aim_yaw = 90.0;  // the stand turns with the aim, the base does not
    const auto stand = entity_presentation_transform(e, turret, turret.parts[1], 0.0);
    // A quarter turn moves the first row from (1, 0) to (0, 1). The cosine of 90 degrees is not
    // exactly zero in floating point, hence the tolerance instead of an exact comparison.
    EXPECT_NEAR(stand[0], 0.0f, 1e-6);
    EXPECT_NEAR(stand[1], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(entity_presentation_transform(e, turret, turret.parts[0], 0.0)[0], 1.0f);
}

TEST(EntityRules, IntelLiftsOnlyDeepDown) {
    LocalEntity intel;
    intel.kind = 16;
    intel.position = {10, 10, 238};
    // Ten steps of 0.1 s raise the lift to 0.5, that is half a unit per second. The steps add up
    // with rounding, so the check needs a tolerance.
    for (int i = 0; i < 10; ++i)
        advance_entity_presentation(intel, 0.1);
    EXPECT_NEAR(intel.presentation_lift, 0.5, 1e-9);
    for (int i = 0; i < 10; ++i)
        advance_entity_presentation(intel, 0.1);
    // A second more would reach 1.0, but the lift stops at 0.7. The limit is assigned rather than
    // summed, so the comparison can be strict.
    EXPECT_DOUBLE_EQ(intel.presentation_lift, 0.7);
    // Moving up to z 200 drops the lift to 0 in one step; it does not sink back at the rate it
    // rose.
    intel.position.z = 200;
    advance_entity_presentation(intel, 0.1);
    EXPECT_DOUBLE_EQ(intel.presentation_lift, 0.0);
    // The crate lies even deeper than the intel did and gets a full second, so depth alone does
    // not cause a lift: the kind matters too.
    LocalEntity crate;
    crate.kind = 3;
    crate.position = {10, 10, 239};
    advance_entity_presentation(crate, 1.0);
    EXPECT_DOUBLE_EQ(crate.presentation_lift, 0.0);
}

TEST(EntityRules, TimedExplosive) {
    struct Case {
        std::uint8_t kind;
        bool active;
        double fuse;
        bool present;
        std::uint8_t seconds;
    };
    // Seconds round up, so 4.2 shows 5 and 0.01 still shows 1. A fuse of 1000 is held at 255, the
    // largest value the byte can carry. A spent or NaN fuse, an inactive entity and another kind
    // give nothing to present.
    const Case cases[] = {{10, true, 4.2, true, 5},    {10, true, 0.01, true, 1},
                          {10, true, 1000, true, 255}, {10, true, 0, false, 0},
                          {10, true, nan, false, 0},   {10, false, 3, false, 0},
                          {9, true, 3, false, 0}};
    for (const Case& c : cases) {
        LocalEntity e;
        e.kind = c.kind;
        e.active = c.active;
        e.fuse = c.fuse;
        e.position = {1, 2, 3};
        const auto p = timed_explosive_presentation(e);
        EXPECT_EQ(p.present, c.present) << c.fuse;
        EXPECT_EQ(p.seconds, c.seconds) << c.fuse;
        if (c.present) {
            // The position moves half a cell in x and y and one unit up, from (1, 2, 3) to (1.5,
            // 2.5, 2). The extra parentheses keep the macro from splitting its arguments at the
            // commas inside the braces.
            EXPECT_EQ(p.position, (Vec3{1.5, 2.5, 2}));
            EXPECT_EQ(p.sound, "dynamite_tick");
        } else {
            EXPECT_TRUE(p.sound.empty());
        }
    }
}

TEST(EntityRules, WorldLabels) {
    const Vec3 at{50, 60, 70};
    struct Case {
        std::uint8_t kind;
        double value;
        std::uint8_t flag;
        std::optional<std::uint8_t> team;
        std::optional<Vec3> player;
        std::optional<std::uint32_t> number;
        double lift;
    };
    // An empty number means that no label is expected. Values round to the nearest whole number
    // (12.4 gives 12, 7.6 gives 8) and are held between 0 and 99999. Kind 14 hides at 0 whereas
    // kind 15 still shows. Kind 35 depends on the flag: set, it shows a value of 0; clear, it
    // hides a value of 2.
    const Case cases[] = {
        {8, 0, 0, 2, Vec3{50, 60, 80}, 4, 1.0},  // own team within 20 cells: the count
        {8, 0, 0, 2, Vec3{50, 80, 70}, {}, 0},   // exactly 20 cells: too far
        {8, 0, 0, 3, Vec3{50, 60, 70}, {}, 0},   // other team
        {8, 0, 0, {}, {}, {}, 0},
        {14, 12.4, 0, {}, {}, 12, 1.5},
        {14, 0, 0, {}, {}, {}, 0},
        {15, -3, 0, {}, {}, 0, 1.3},  // always shown, negative shows 0
        {15, nan, 0, {}, {}, 0, 1.3},
        {16, 250000, 0, {}, {}, 99999, 1.3},
        {35, 0, 1, {}, {}, 0, 1.0},
        {35, 2, 0, {}, {}, {}, 0},
        {36, 7.6, 0, {}, {}, 8, 1.0},
        {3, 5, 0, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        LocalEntity e;
        e.kind = c.kind;
        e.position = at;
        // The owner is team 2, so rows with viewer team 2 are friendly. Kind 8 takes its number
        // from the ammunition set below, which is why its rows expect 4 while their value is 0.
        e.team = 2;
        e.ammunition = 4;
        e.value = c.value;
        e.flag = c.flag;
        const auto label = entity_world_label(e, at, c.team, c.player);
        // Presence is compared before content, and a mismatch ends the test. After it, label and
        // c.number are either both set or both empty, so skipping the empty case makes both
        // dereferences below valid.
        ASSERT_EQ(label.has_value(), c.number.has_value()) << int(c.kind) << ' ' << c.value;
        if (!label) continue;
        EXPECT_EQ(label->value, *c.number);
        // The lift is subtracted because z grows downwards.
        EXPECT_EQ(label->position, (Vec3{50, 60, 70 - c.lift}));
        EXPECT_EQ(label->style, c.kind == 8 ? 1 : 0);
    }
    // Kind 15 shows whatever its value is, which leaves the inactive state here, and the NaN
    // position below, as the reason for no label.
    LocalEntity inactive;
    inactive.kind = 15;
    inactive.active = false;
    EXPECT_FALSE(entity_world_label(inactive, at, {}, {}));
    LocalEntity broken;
    broken.kind = 15;
    EXPECT_FALSE(entity_world_label(broken, {nan, 0, 0}, {}, {}));
}

TEST(EntityRules, AttachmentRoundTrip) {
    // The entity is (3, 4) away from the player, so the flat distance is 5. The z difference is -1
    // but the stored height is -0.5, so height is not the raw difference, and
    // attached_entity_position has to undo the same conversion.
    const EntityAttachment a = attach_entity_to_player(7, {13, 14, 100}, {10, 10, 101}, 30.0);
    EXPECT_EQ(a.player, 7);
    EXPECT_DOUBLE_EQ(a.distance, 5.0);
    EXPECT_DOUBLE_EQ(a.height, -0.5);
    // atan2 gets x first, so the bearing is measured from the y axis: atan2(3, 4) is about 36.87
    // degrees, and less the player's yaw of 30 it leaves about 6.87.
    EXPECT_NEAR(a.yaw_offset, std::atan2(3.0, 4.0) * 180.0 / M_PI - 30.0, 1e-12);
    // Same player position and yaw as at attachment, so the result must be the starting point.
    const Vec3 back = attached_entity_position(a, {10, 10, 101}, 30.0);
    EXPECT_NEAR(back.x, 13, 1e-9);
    EXPECT_NEAR(back.y, 14, 1e-9);
    EXPECT_NEAR(back.z, 100, 1e-9);
    const EntityAttachment same = attach_entity_to_player(1, {10, 10, 5}, {10, 10, 5}, 45.0);
    EXPECT_DOUBLE_EQ(same.yaw_offset, -45.0);  // no bearing for a zero offset
}

TEST(EntityRules, UgcItems) {
    // Runs two ids past the last item, 18, so the empty results for 19 and 20 are covered as well.
    for (int item = 0; item <= 20; ++item) {
        const auto id = static_cast<std::uint8_t>(item);
        const std::uint8_t team = (item >= 4 && item <= 6) || (item >= 10 && item <= 12)   ? 3
                                  : (item >= 7 && item <= 9) || (item >= 13 && item <= 15) ? 2
                                                                                           : 0;
        EXPECT_EQ(ugc_entity_team(id), team) << item;
        if (item <= 18) {
            EXPECT_TRUE(ugc_tool_icon_asset(id).starts_with("png/ui/ugc_tools/ugc_")) << item;
            EXPECT_EQ(ugc_entity_model_parts(id).size(), 2u) << item;
        } else {
            EXPECT_TRUE(ugc_tool_icon_asset(id).empty());
            EXPECT_TRUE(ugc_entity_model_parts(id).empty());
        }
    }
    EXPECT_EQ(ugc_tool_icon_asset(0), "png/ui/ugc_tools/ugc_health_drop.png");
    EXPECT_EQ(ugc_tool_icon_asset(18), "png/ui/ugc_tools/ugc_base_large.png");
    // Comparing data pointers tells whether two items share one parts table, not just equal
    // contents. Items 4 and 5 are two sizes of one team's marker; 4 and 7 have the same size for
    // different teams.
    EXPECT_NE(ugc_entity_model_parts(4).data(), ugc_entity_model_parts(5).data());
    EXPECT_EQ(ugc_entity_model_parts(4).data(), ugc_entity_model_parts(7).data());  // same size
    struct Case {
        std::uint8_t item, next;
    };
    // Variants rotate within groups of three: 4, 5, 6 and back to 4, likewise 7 to 9 and 16 to 18.
    // An item with a single size, or an id out of range such as 19, returns itself.
    const Case variants[] = {{0, 0}, {3, 3},   {4, 5},   {5, 6},  {6, 4},
                             {9, 7}, {16, 17}, {18, 16}, {19, 19}};
    for (const Case& c : variants)
        EXPECT_EQ(next_ugc_item_variant(c.item), c.next) << int(c.item);
}

TEST(EntityRules, VerticalContactAdjustment) {
    const EntityDefinition& turret = *find_entity_definition(8);
    LocalEntity e;
    e.face = 4;
    // One floor per model part, in the order of turret.parts; NaN marks a part without a usable
    // floor. The first bottom is 0.82 and the third -0.16, so 0.82 wins, and less 1.0 the
    // adjustment is -0.18.
    const double floors[] = {1.0, nan, 0.5};
    // Bottoms: -0.18 + 1.0, ignored, -0.66 + 0.5; the lowest (largest z) sits on the ground.
    EXPECT_NEAR(entity_rig_vertical_contact_adjustment(e, turret, turret.parts, floors),
                -0.18 + 1.0 - 1.0, 1e-6);
    // With no usable floor there is no lowest part, and the result must be 0 rather than NaN or
    // the search's starting value.
    const double none[] = {nan, nan, nan};
    EXPECT_EQ(entity_rig_vertical_contact_adjustment(e, turret, turret.parts, none), 0.0);
    // The floors are the ones that gave -0.18 before, so the 0 comes from the face alone: on this
    // side face nothing is pulled to the ground.
    e.face = 1;
    EXPECT_EQ(entity_rig_vertical_contact_adjustment(e, turret, turret.parts, floors), 0.0);
}

TEST(EntityRules, TeamMaterialPaintsOnlyTeamColouredVoxels) {
    // A two-voxel model: one team-coloured (stored black), one plain.
    Kv6Model model;
    model.size_x = model.size_y = model.size_z = 1;
    Kv6Voxel team;
    team.a = 128;
    // This mark, not the black colour, selects the voxel for painting.
    team.default_color = true;
    Kv6Voxel plain;
    plain.z = 1;
    plain.r = 10;
    plain.g = 20;
    plain.b = 30;
    plain.a = 64;
    model.voxels = {team, plain};
    // The alpha of 255 differs from the voxel's 128 on purpose: copying the whole colour would
    // overwrite the shade byte and fail below.
    const VxlColor blue{20, 60, 200, 255};
    struct Case {
        std::uint8_t kind;
        bool painted;
    };
    const Case cases[] = {
        {8, true},    // rocket turret
        {29, true},   // map-editor marker
        {0, true},    // first kind
        {39, true},   // last kind
        {40, false},  // beyond the catalogue
        {255, false},
    };
    for (const Case& c : cases) {
        // Painting happens in place, so each row starts from a fresh copy; otherwise an unpainted
        // kind would inherit blue from the row before.
        Kv6Model m = model;
        apply_entity_team_material(m, c.kind, blue);
        const Kv6Voxel& t = m.voxels[0];
        if (c.painted) {
            EXPECT_EQ((std::array{t.r, t.g, t.b}), (std::array<std::uint8_t, 3>{20, 60, 200}))
                << int(c.kind);
        } else {
            EXPECT_EQ((std::array{t.r, t.g, t.b}), (std::array<std::uint8_t, 3>{0, 0, 0}))
                << int(c.kind);
        }
        EXPECT_EQ(t.a, 128) << "the shade byte stays";
        EXPECT_TRUE(t.default_color) << "a model can be recoloured again";
        EXPECT_EQ(m.voxels[1], plain) << int(c.kind);
    }
}

}  // namespace
}  // namespace quarrion::world

namespace quarrion::world {
namespace {

TEST(EntityRules, PlacedEntitiesMatchTheirToolsBlast) {
    for (const WeaponDefinition& tool : weapon_catalog()) {
        const std::uint8_t kind = entity_placed_by_tool(tool.id);
        // Tools that place nothing or belong to another category have no blast to compare.
        if (kind == 0 || tool.category != weapon_category::deployable) continue;
        const EntityDefinition* entity = find_entity_definition(kind);
        ASSERT_NE(entity, nullptr) << int(tool.id);
        EXPECT_EQ(entity->category, EntityCategory::deployable) << int(tool.id);
        // The two tables keep the radius in separate places, so this catches an edit to just one.
        // The cast brings the tool's value to the entity's precision first.
        EXPECT_FLOAT_EQ(entity->blast_radius, static_cast<float>(tool.blast_radius))
            << int(tool.id);
        EXPECT_TRUE(deployable_placement(tool.id)) << int(tool.id);
    }
    // Kind to tool and back must return the same kind for the three carried entities.
    for (std::uint8_t kind : {14, 15, 16})
        EXPECT_EQ(entity_placed_by_tool(tool_carrying_entity(kind)), kind);
}

}  // namespace
}  // namespace quarrion::world
