/*
 * Checks how the class, disguise and weapon loaders turn KV6 files and optional replacements into
 * sets of meshes. The loader tests write small boxes into a temporary folder laid out like the
 * asset tree, run a loader on it and compare the result with counts, colours and bounds worked out
 * from the box sizes. In load_class_models the argument after the team colour is the reduction
 * factor, followed by an optional palette, head model and part overrides. Failures come back as an
 * error text in the result.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/world/models/kv6_fixtures.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/class_model_set.h"
#include "world/models/weapon_model_set.h"

namespace quarrion::world {
namespace {

using testing::make_box;
using testing::write_kv6;

constexpr VxlColor team{44, 117, 179, 255};

// A soldier (class 0) with every body part and its catalogue arm files.
void write_soldier(const quarrion::testing::TempDir& dir, bool with_extra = false) {
    const std::filesystem::path folder = "kv6/characters/soldier";
    // Only the head and the standing torso have a team-coloured top, so a search for the team
    // colour tells them from the crouched torso. The heights of head, torso and leg, 4, 6 and 6,
    // add up in the preview test.
    write_kv6(dir, folder / "head.kv6", make_box(4, 4, 4, {200, 150, 120, 255}, true));
    write_kv6(dir, folder / "torso.kv6", make_box(6, 4, 6, {60, 80, 60, 255}, true));
    write_kv6(dir, folder / "torso_crouched.kv6", make_box(6, 4, 5, {60, 80, 60, 255}));
    write_kv6(dir, folder / "leg.kv6", make_box(2, 2, 6, {40, 40, 40, 255}));
    write_kv6(dir, folder / "leg_crouched.kv6", make_box(2, 2, 4, {40, 40, 40, 255}));
    if (with_extra) write_kv6(dir, folder / "extra.kv6", make_box(1, 1, 1, {9, 9, 9, 255}));
    write_kv6(dir, "kv6/arms/soldier_upper.kv6", make_box(2, 2, 5, {70, 70, 70, 255}));
    write_kv6(dir, "kv6/arms/soldier_lower.kv6", make_box(2, 2, 4, {70, 70, 70, 255}));
}

// Compares red, green and blue only and ignores the fourth byte, which holds the shade in a mesh;
// this is why some expected colours below end in 0. It is true as soon as one vertex matches, so
// it cannot show that a whole mesh has the colour.
bool has_color(const ChunkMesh& mesh, VxlColor c) {
    for (const ChunkVertex& v : mesh.vertices)
        if (v.color0[0] == c.r && v.color0[1] == c.g && v.color0[2] == c.b) return true;
    return false;
}

TEST(ClassModels, BuildsTheSetFromTheAssetTree) {
    quarrion::testing::TempDir dir;
    write_soldier(dir, true);
    const ClassModelLoadResult result =
        load_class_models(dir.path(), 0, team, 1, std::nullopt, nullptr, nullptr);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_TRUE(result.set);
    const ClassModelSet& set = *result.set;
    // Faces are not merged: the head has 4 * 4 quads on each of 6 sides with 4 vertices each, 384
    // in all.
    EXPECT_EQ(set.head.vertices.size(), 4u * 4 * 6 * 4);
    EXPECT_TRUE(has_color(set.head, team));  // the top layer is team-coloured
    EXPECT_FALSE(has_color(set.torso_crouched, team));
    EXPECT_EQ(set.leg_left.vertices.size(), set.leg_right.vertices.size());
    ASSERT_TRUE(set.extra);
    ASSERT_EQ(set.arms.size(), 2u);
    EXPECT_EQ(result.meshes.size(), 2u);
    EXPECT_FALSE(set.one_piece_arms);
    // The standing preview stacks head, torso and legs: 4 + 6 + 6 high.
    EXPECT_FLOAT_EQ(set.standing_preview.bounds_max[2] - set.standing_preview.bounds_min[2], 16.0f);
    EXPECT_EQ(
        set.standing_preview.vertices.size(),
        set.head.vertices.size() + set.torso.vertices.size() + 2 * set.leg_left.vertices.size());
    EXPECT_EQ(set.head_preview.vertices.size(), set.head.vertices.size());
}

TEST(ClassModels, ReportsFailures) {
    quarrion::testing::TempDir dir;
    struct Case {
        std::uint8_t class_id;
        const char* missing;  // a part file removed before loading, or null
        const char* error_part;
    };
    const Case cases[] = {
        {200, nullptr, "class id is outside the retail catalog"},
        {1, nullptr,
         "class model failed to load: unable to open KV6 file: "},  // no scout files at all
        {0, "kv6/characters/soldier/leg_crouched.kv6", "leg_crouched.kv6"},
        {0, "kv6/arms/soldier_lower.kv6", "soldier_lower.kv6"},
    };
    for (const Case& c : cases) {
        // Written again on each pass to put back the file that the previous case removed;
        // otherwise a later case could fail on the wrong path.
        write_soldier(dir);
        if (c.missing) std::filesystem::remove(dir / c.missing);
        const auto result =
            load_class_models(dir.path(), c.class_id, team, 1, std::nullopt, nullptr, nullptr);
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.set);
        EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
    }
}

TEST(ClassModels, OverridesPaletteHeadAndDetail) {
    quarrion::testing::TempDir dir;
    write_soldier(dir);
    ClassModelOverrides overrides;
    // The upper arm override is 3 x 3 x 3 against 2 x 2 x 5 on disk, so the vertex count of the
    // first mesh tells which one was used. Adding the one-piece arms sets a flag of its own and
    // leaves the two separate arm meshes in place.
    overrides.parts.emplace("arm_upper", make_box(3, 3, 3, {1, 1, 1, 255}));
    overrides.parts.emplace("arm_lower", make_box(3, 3, 2, {1, 1, 1, 255}));
    overrides.parts.emplace("arms", make_box(12, 10, 6, {5, 5, 5, 255}));
    const Kv6Model hat = make_box(1, 1, 1, {0, 0, 0, 255});  // all team colour
    const auto result = load_class_models(
        dir.path(), 0, team, 1, std::array<std::uint8_t, 3>{255, 128, 0}, &hat, &overrides);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.set->head.vertices.size(), 24u);
    // The hat shows exactly the team colour although a palette is given as well, so the palette
    // must not alter team voxels.
    EXPECT_TRUE(has_color(result.set->head, team));
    ASSERT_EQ(result.meshes.size(), 2u);
    EXPECT_EQ(result.meshes[0].vertices.size(),
              54u * 4);  // 9 quads on each face of a 3 x 3 x 3 box
    EXPECT_TRUE(result.set->one_piece_arms);
    // The palette nearly doubles red (60 * 255 / 128), keeps green and removes blue on painted
    // voxels.
    EXPECT_TRUE(has_color(result.set->torso_crouched, {119, 80, 0, 0}));

    // Factor 2 turns the 6 x 4 x 6 torso into 3 x 2 x 3 cells, which have 42 outer faces instead
    // of 168.
    const auto reduced = load_class_models(dir.path(), 0, team, 2, std::nullopt, nullptr, nullptr);
    ASSERT_TRUE(reduced.success) << reduced.error;
    EXPECT_LT(reduced.set->torso.vertices.size(),
              load_class_models(dir.path(), 0, team, 1, std::nullopt, nullptr, nullptr)
                  .set->torso.vertices.size());
}

// A Grimtrowel part keeps its pivot at its corner; the builder centres it on
// its top face. (The soldier has no extra part for it to be fitted to.)
TEST(ClassModels, GrimtrowelPartsAreCentredOnTheirTop) {
    quarrion::testing::TempDir dir;
    write_soldier(dir);
    ClassModelOverrides overrides;
    Kv6Model extra = make_box(6, 4, 6, {60, 80, 60, 255});
    extra.pivot = {0.0f, 0.0f, 0.0f};  // corner pivot, as that layout stores it
    overrides.parts.emplace("extra", extra);
    // Both settings run on the same part. Without the layout flag the corner stays at the origin;
    // with it the pivot moves to (3, 2, 0), half the width and depth, while z stays at 0 because
    // the top is the low end of z.
    for (bool layout : {false, true}) {
        overrides.grimtrowel_layout = layout;
        const auto result =
            load_class_models(dir.path(), 0, team, 1, std::nullopt, nullptr, &overrides);
        ASSERT_TRUE(result.success) << result.error;
        ASSERT_TRUE(result.set->extra);
        const auto& mesh = *result.set->extra;
        EXPECT_FLOAT_EQ(mesh.bounds_min[0], layout ? -3.0f : 0.0f);
        EXPECT_FLOAT_EQ(mesh.bounds_min[1], layout ? -2.0f : 0.0f);
        EXPECT_FLOAT_EQ(mesh.bounds_min[2], 0.0f);
    }
}

// A skin made at another voxel size takes the place of each body part it
// replaces: fitted into that part's box, proportions kept, the centre of its
// top on the part's own; so the dressed figure is no larger than the class's.
// The arms keep their own size (they are drawn at the arm scale).
TEST(ClassModels, ASkinsBodyPartsAreFittedIntoTheClassesOwn) {
    quarrion::testing::TempDir dir;
    write_soldier(dir);
    const auto plain = load_class_models(dir.path(), 0, team, 1, std::nullopt, nullptr, nullptr);
    ASSERT_TRUE(plain.success) << plain.error;

    struct Case {
        const char* name;
        Kv6Model model;
        ChunkMesh ClassModelSet::*part;
        std::array<float, 3> low, high;  // where it lands
    };
    // The class torso is 6 x 4 x 6 around its centre, its head 4 x 4 x 4 and
    // each leg 2 x 2 x 6: a torso four times as fine is shrunk to a quarter,
    // a leg half as wide but as long fills the leg's height, and a small
    // crouching torso (under the name the catalogue uses) grows to fill its
    // place's width.
    Kv6Model corner_torso = make_box(24, 16, 24, {90, 90, 90, 255});
    corner_torso.pivot = {0.0f, 0.0f, 0.0f};
    // The scale is the smallest of the three side ratios, and the top, which is the low z, lands
    // on the top of the place. The leg gets min(2, 2, 1) = 1 and keeps its size. The crouching
    // torso gets min(6 / 3, 4 / 2, 5 / 1) = 2, becomes 6 x 4 x 2 and spans z from -2.5 to -0.5.
    const Case cases[] = {
        {"torso", corner_torso, &ClassModelSet::torso, {-3, -2, -3}, {3, 2, 3}},
        {"leg",
         make_box(1, 1, 6, {40, 40, 40, 255}),
         &ClassModelSet::leg_left,
         {-0.5f, -0.5f, -3},
         {0.5f, 0.5f, 3}},
        {"torso_crouch",
         make_box(3, 2, 1, {40, 40, 40, 255}),
         &ClassModelSet::torso_crouched,
         {-3, -2, -2.5f},
         {3, 2, -0.5f}},
    };
    for (const Case& c : cases) {
        ClassModelOverrides overrides;
        overrides.grimtrowel_layout = true;
        overrides.parts.emplace(c.name, c.model);
        const auto dressed =
            load_class_models(dir.path(), 0, team, 1, std::nullopt, nullptr, &overrides);
        ASSERT_TRUE(dressed.success) << dressed.error;
        const ChunkMesh& mesh = (*dressed.set).*c.part;
        EXPECT_EQ(mesh.vertices.size(), c.model.mesh({}, {1, 1, 1}).vertices.size()) << c.name;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(mesh.bounds_min[axis], c.low[axis], 1e-4) << c.name << " axis " << axis;
            EXPECT_NEAR(mesh.bounds_max[axis], c.high[axis], 1e-4) << c.name << " axis " << axis;
        }
        // Bounds are stored apart from the vertices, so both are checked: a fit that changed only
        // the bounds would pass the loop above.
        for (const ChunkVertex& v : mesh.vertices)
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(v.position[axis], c.low[axis] - 1e-4f) << c.name;
                EXPECT_LE(v.position[axis], c.high[axis] + 1e-4f) << c.name;
            }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(dressed.set->standing_preview.bounds_min[axis] + 1e-4f,
                      plain.set->standing_preview.bounds_min[axis])
                << c.name;
            EXPECT_LE(dressed.set->standing_preview.bounds_max[axis] - 1e-4f,
                      plain.set->standing_preview.bounds_max[axis])
                << c.name;
        }
    }

    // Head-wear in the head's place, and arms as they come.
    ClassModelOverrides arms;
    arms.parts.emplace("arm_upper", make_box(6, 6, 6, {1, 1, 1, 255}));
    arms.parts.emplace("arm_lower", make_box(6, 6, 4, {1, 1, 1, 255}));
    // Its ratios to the 4 x 4 x 4 head are 0.5, 0.5 and 2, so it shrinks by half to 4 x 4 x 1 and
    // sits at the top of the head's place.
    const Kv6Model helmet = make_box(8, 8, 2, {0, 0, 0, 255});
    const auto worn = load_class_models(dir.path(), 0, team, 1, std::nullopt, &helmet, &arms);
    ASSERT_TRUE(worn.success) << worn.error;
    EXPECT_NEAR(worn.set->head.bounds_min[0], -2.0f, 1e-4);
    EXPECT_NEAR(worn.set->head.bounds_max[0], 2.0f, 1e-4);
    EXPECT_NEAR(worn.set->head.bounds_min[2], plain.set->head.bounds_min[2], 1e-4);
    EXPECT_NEAR(worn.set->head.bounds_max[2], plain.set->head.bounds_min[2] + 1.0f, 1e-4);
    ASSERT_EQ(worn.set->arms.size(), 2u);
    EXPECT_FLOAT_EQ(worn.set->arms[0].bounds_max[0] - worn.set->arms[0].bounds_min[0], 6.0f);
}

// Fitting leaves alone what has nothing to fit or nowhere to go.
TEST(ClassModels, FittingNeedsTwoSolidBoxes) {
    ChunkMesh empty;
    ChunkMesh box = make_box(2, 2, 2, {9, 9, 9, 255}).mesh({}, {1, 1, 1});
    const ChunkMesh before = box;
    // The first argument is changed to fit the second. An empty place gives no size to scale to
    // and an empty mesh has nothing to move, so both calls must leave their first argument as it
    // was.
    fit_into_place(box, empty);
    EXPECT_EQ(box.bounds_min, before.bounds_min);
    fit_into_place(empty, box);
    EXPECT_TRUE(empty.vertices.empty());
    ChunkMesh flat = box;
    for (ChunkVertex& v : flat.vertices)
        v.position[2] = 0.0f;
    // Editing vertices does not refresh the bounds, so they are flattened by hand. A place with no
    // height would give a scale of 0 and crush the box to a point, so the call must do nothing.
    flat.bounds_min[2] = flat.bounds_max[2] = 0.0f;
    fit_into_place(box, flat);
    EXPECT_EQ(box.bounds_max, before.bounds_max);
}

TEST(DisguiseModels, TintsTheBlockAndCrouches) {
    quarrion::testing::TempDir dir;
    DisguiseModelLoadResult missing = load_disguise_models(dir.path(), {255, 0, 0, 255}, 1);
    EXPECT_FALSE(missing.set);
    EXPECT_NE(missing.error.find("unable to open KV6 file"), std::string::npos);

    write_kv6(dir, "kv6/block.kv6", make_box(2, 2, 2, {255, 255, 255, 255}));
    const auto result = load_disguise_models(dir.path(), {255, 128, 0, 255}, 1);
    ASSERT_TRUE(result.set) << result.error;
    EXPECT_TRUE(has_color(result.set->standing, {255, 128, 0, 0}));
    // The larger z end stays fixed, so crouching lowers the top and leaves the bottom in place;
    // 1.6 is four fifths of the block's 2 voxels.
    EXPECT_FLOAT_EQ(result.set->crouched.bounds_max[2], result.set->standing.bounds_max[2]);
    EXPECT_FLOAT_EQ(result.set->crouched.bounds_max[2] - result.set->crouched.bounds_min[2], 1.6f);
}

// Writes a pistol (tool 17) with two view parts, a sight and a pin, and one
// third-person part.
void write_pistol(const quarrion::testing::TempDir& dir) {
    const std::filesystem::path folder = "kv6/weapons/pistol";
    // This part carries the team-coloured top and is only two voxels wide, so none of its 36
    // voxels is interior and all of them are stored.
    write_kv6(dir, folder / "view1.kv6", make_box(2, 6, 3, {80, 80, 80, 255}, true));
    write_kv6(dir, folder / "view2.kv6", make_box(1, 2, 1, {90, 90, 90, 255}));
    write_kv6(dir, folder / "sight.kv6", make_box(1, 1, 1, {10, 200, 10, 255}));
    write_kv6(dir, folder / "sight_pin.kv6", make_box(1, 1, 1, {200, 10, 10, 255}));
    write_kv6(dir, folder / "held1.kv6", make_box(2, 4, 2, {80, 80, 80, 255}));
}

TEST(WeaponModels, LoadsFirstAndThirdPersonSets) {
    quarrion::testing::TempDir dir;
    write_pistol(dir);
    // The last argument chooses the third-person set. With false the loader finds both view parts
    // and the sight pieces, with true only held1.
    const auto first =
        load_weapon_models(dir.path(), tool_id::pistol, {1, 1, 1}, team, 1, nullptr, false);
    ASSERT_TRUE(first.success) << first.error;
    ASSERT_EQ(first.set.parts.size(), 2u);
    EXPECT_TRUE(first.set.sight);
    EXPECT_TRUE(first.set.sight_pin);
    EXPECT_TRUE(first.set.parts[0].muzzle_tip.valid);
    EXPECT_EQ(first.set.parts[0].voxel_count, 2u * 6 * 3);
    EXPECT_TRUE(has_color(first.set.parts[0].mesh, team));

    const auto third =
        load_weapon_models(dir.path(), tool_id::pistol, {1, 1, 1}, std::nullopt, 1, nullptr, true);
    ASSERT_TRUE(third.success) << third.error;
    EXPECT_EQ(third.set.parts.size(), 1u);
    EXPECT_FALSE(third.set.sight);
    EXPECT_TRUE(has_color(third.set.parts[0].mesh, {80, 80, 80, 0}));

    // Each channel is multiplied and clamped: 80 * 2 = 160, 80 * 0.5 = 40, and 80 * 4 = 320 stops
    // at 255.
    const auto tinted = tinted_weapon_models(third.set, {2.0f, 0.5f, 4.0f});
    EXPECT_TRUE(has_color(tinted.parts[0].mesh, {160, 40, 255, 0}));
    EXPECT_TRUE(has_color(third.set.parts[0].mesh, {80, 80, 80, 0}));  // the source is untouched

    const auto bad = load_weapon_models(dir.path(), 99, {1, 1, 1}, std::nullopt, 1, nullptr, false);
    EXPECT_EQ(bad.error, "tool id is outside the retail catalog");
    const auto absent =
        load_weapon_models(dir.path(), tool_id::sniper, {1, 1, 1}, std::nullopt, 1, nullptr, false);
    EXPECT_FALSE(absent.success);
    EXPECT_NE(absent.error.find("weapon model failed to load: unable to open KV6 file"),
              std::string::npos);
}

TEST(WeaponModels, AppliesACosmeticFinish) {
    quarrion::testing::TempDir dir;
    write_pistol(dir);
    write_kv6(dir, "kv6/cosmetic/gold.kv6", make_box(3, 3, 3, {100, 100, 100, 255}));
    WeaponCosmeticFinish finish;
    finish.asset = "kv6/cosmetic/gold.kv6";
    finish.palette = {255, 192, 64};
    finish.scale = 2.0f;
    finish.sight_tags = WeaponSightTags{{0, 1, 2}, {3, 4, 5}, 6};
    finish.sight_model = std::make_shared<Kv6Model>(make_box(2, 2, 2, {1, 2, 3, 255}));
    const auto result =
        load_weapon_models(dir.path(), tool_id::pistol, {1, 1, 1}, std::nullopt, 1, &finish, false);
    ASSERT_TRUE(result.success) << result.error;
    // The 3 x 3 x 3 finish model takes the place of the pistol's first part and stores 27 - 1 = 26
    // voxels. In the palette 128 means unchanged: 100 * 255 / 128 = 199, 100 * 192 / 128 = 150 and
    // 100 * 64 / 128 = 50.
    EXPECT_EQ(result.set.parts[0].voxel_count, 26u);
    EXPECT_EQ(result.set.parts[0].scale, 2.0f);
    EXPECT_TRUE(has_color(result.set.parts[0].mesh, {199, 150, 50, 0}));
    ASSERT_TRUE(result.set.sight);
    EXPECT_EQ(result.set.sight->voxel_count, 8u);
    EXPECT_EQ(result.set.sight_tags, finish.sight_tags);

    // A path leading out of the asset folder is refused with its own message and not reported as a
    // file that cannot be opened.
    finish.asset = "../outside.kv6";
    const auto escaped =
        load_weapon_models(dir.path(), tool_id::pistol, {1, 1, 1}, std::nullopt, 1, &finish, false);
    EXPECT_FALSE(escaped.success);
    EXPECT_NE(escaped.error.find("outside the asset folder"), std::string::npos) << escaped.error;

    // The asset path still points outside, yet the load succeeds because a model held in memory is
    // used instead. The steps share one finish, so this one must come after the refusal.
    finish.model = std::make_shared<Kv6Model>(make_box(1, 1, 1, {5, 5, 5, 255}));
    const auto own =
        load_weapon_models(dir.path(), tool_id::pistol, {1, 1, 1}, std::nullopt, 1, &finish, false);
    ASSERT_TRUE(own.success) << own.error;
    EXPECT_EQ(own.set.parts[0].voxel_count, 1u);
}

}  // namespace
}  // namespace quarrion::world
