/*
 * Checks the matrices and points that place a first-person weapon, its sight and its muzzle flash,
 * and the slots that hold a character's meshes for flashes. The transform tests compare pure
 * functions with matrices or points worked out by hand; the sway is the exception, as it keeps
 * state between calls. The slot tests run a mesh pool over several passes against stub services
 * that count uploads. An empty result there means the set is not complete yet, while a slot of 0
 * means there is no mesh.
 */
#include "frontend/presentation/view_model/view_model_transforms.h"

#include <gtest/gtest.h>

#include "frontend/presentation/characters/character_accessory_pool.h"
#include "frontend/presentation/characters/character_flashes.h"
#include "frontend/presentation/characters/remote_player_rigs.h"
#include "network/protocol168/packets/roster.h"
#include "tests/frontend/presentation/model_fixture.h"

namespace quarrion::frontend {
namespace {

using testing::expect_point_near;

TEST(ViewModelTransforms, SightPinIsScaleThenTranslateThenTurn) {
    // The scale comes first, so 0.05 does not shrink the offset, and the turn comes last, so it
    // swings the offset round as well. Both functions below must give this same matrix.
    const world::RetailSightPose sight{0.05f, {0.3f, -0.2f, 1.1f}, 150.0f, true};
    const Mat4 chained =
        mat_mul(mat_mul(mat_scale(0.05f), mat_translate(0.3f, -0.2f, 1.1f)), mat_rotate_y(150.0f));
    const Mat4 pin = sight_pin_matrix(sight);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pin[i], chained[i], 1e-6f) << i;
    const Mat4 body = sight_transform(sight);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(body[i], chained[i], 1e-6f) << i;
}

TEST(ViewModelTransforms, PartsSitAtTheHoldOffsetTurnedByTheModelYaw) {
    world::WeaponViewModelPose pose;
    // Before the turn the origin is at x -0.3, made of a hold offset of -0.4 and this motion of
    // 0.1; the half turn about y makes it 0.3 and flips the sign of z. The same turn makes m[0]
    // the scale 0.05 times cos 180, which is -0.05.
    pose.motion_offset = {0.1, 0.0, 0.0};
    const Mat4 m = view_model_part_transform({}, pose);
    // The part's origin lands on hold + motion, turned 180 degrees about y.
    expect_point_near(mat_transform_point(m, {0, 0, 0}), {0.3f, -0.55f, -0.9f});
    EXPECT_NEAR(m[0], -0.05f, 1e-6f);
}

TEST(ViewModelTransforms, TheMuzzleAnchorIsTheTipFurthestAhead) {
    // Ahead is -z. The tips land at z -1, -3 and -3, so the last two tie and the earlier one wins;
    // the sideways 5 plays no part.
    const ViewMuzzleAnchor anchors[] = {{mat_translate(0, 0, -1), {0, 0, 0}},
                                        {mat_translate(0, 0, -3), {0, 1, 0}},
                                        {mat_translate(5, 0, -3), {0, 0, 0}}};
    const auto chosen = choose_view_muzzle_anchor(anchors);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->index, 1u);
    expect_point_near(chosen->point, {0, 1, -3});
    EXPECT_FALSE(choose_view_muzzle_anchor({}));
    // A tool without a first-person flash falls back to the view axis.
    expect_point_near(zoomed_view_muzzle_anchor(2), {0.0f, -0.1f, -1.5f});
}

TEST(ViewModelTransforms, LocalMuzzlePointFollowsTheViewAxes) {
    const world::Vec3 eye{100, 200, 50};
    // Without an anchor the point lies 0.72 along the given direction: 100 - 0.72 is 99.28.
    expect_point_near(local_muzzle_point(eye, 0, 0, std::nullopt, {-1, 0, 0}), {99.28f, 200, 50});
    // View -z is ahead and view x is the camera's right: (0, -1, 0) at yaw 0.
    expect_point_near(local_muzzle_point(eye, 0, 0, std::array<float, 3>{1, 0, -1.5f}, {}),
                      {98.5f, 199, 50});
    // A yaw of 90 turns ahead from -x to -y, so 2 ahead takes y from 200 to 198.
    expect_point_near(local_muzzle_point(eye, 90, 0, std::array<float, 3>{0, 0, -2}, {}),
                      {100, 198, 50});
}

TEST(ViewModelTransforms, RemoteFlashIsFlatAndCentredOnTheMuzzle) {
    // The offset 10 times the scale 2 is 20 along z, which the display order (x, -z, y) turns into
    // -20 along y: 60 - 20 gives the 40 expected below.
    const world::RetailThirdPersonMuzzleAttachment muzzle{{0, 0, 10}, 2.0f};
    const Mat4 held = mat_translate(50, 60, 70);
    const Mat4 flash = remote_muzzle_flash_transform(muzzle, held, 30.0f);
    const auto centre = remote_muzzle_point(muzzle, held);
    expect_point_near(mat_transform_point(flash, {0, 0, 0}), centre);
    expect_point_near(mat_transform_point(flash, {0, 0, 5}), centre);  // depth flattened
    expect_point_near(centre, {50, 40, 70});                           // display vector (x, -z, y)
}

TEST(ViewModelTransforms, SwayEasesTowardsTheMouseAndBobIsATriangle) {
    FirstPersonSway sway;
    const auto first = sway.advance(1000, 0, 800, 0);  // a height of 0 counts as 1
    // 1000 * 0.00005 * 800 is 40, and a twentieth of that is 2.
    EXPECT_DOUBLE_EQ(first[0], 1000 * 0.00005 * 800 / 20.0);
    // A NaN movement must leave the sway as it was; once stored, it would spread into the sums
    // that follow.
    sway.advance(NAN, 0, 800, 600);
    EXPECT_DOUBLE_EQ(sway.current()[0], first[0]);
    EXPECT_DOUBLE_EQ(view_model_bob(0, 1.0), 0.255);
    // 516 % 512 is 4, and (4 - 255) * 2 / 1000 is -0.502. The sign is opposite to the 0.255 at the
    // start, because the second 512 ms run back the other way.
    EXPECT_DOUBLE_EQ(view_model_bob(31, 2.0), (516 % 512 - 255.0) * 2.0 / 1000.0);  // 516 ms
    EXPECT_DOUBLE_EQ(view_model_bob(0, 0.0), 0.0);
}

// Stands in for the model loader and the renderer: the class and weapon models it returns are made
// of triangles, uploads succeed and are counted, and no files are needed.
class FlashServices : public RemotePlayerRigServices {
public:
    int uploads = 0;
    world::ClassModelLoadResult class_models(const network::RemotePlayerReplica&, world::VxlColor,
                                             const std::string&) override {
        world::ClassModelSet set;
        set.torso = set.torso_crouched = set.head = set.leg_left = set.leg_right =
            set.leg_left_crouched = set.leg_right_crouched = testing::triangle_mesh();
        // Supplies both an extra part and two arms, so it is the rig's own fields that decide
        // which of them fill slots 7 and 8.
        set.extra = testing::triangle_mesh();
        set.arms = {testing::triangle_mesh(), testing::triangle_mesh()};
        return {true, std::move(set), {}, {}};
    }
    world::DisguiseModelLoadResult disguise_models(world::VxlColor) override { return {}; }
    world::WeaponModelLoadResult weapon_models(const RemoteWeaponModelKey&, world::VxlColor,
                                               bool) override {
        world::WeaponModelLoadResult result;
        result.success = true;
        // Two parts more than a tool set has slots for, so the cut to three can be seen.
        result.set.parts.resize(5);
        for (auto& part : result.set.parts)
            part.mesh = testing::triangle_mesh();
        return result;
    }
    std::optional<world::Kv6Model> runtime_model(const std::string&, std::string*) override {
        return std::nullopt;
    }
    bool upload(std::uint32_t, const world::ChunkMesh&) override {
        ++uploads;
        return true;
    }
    std::string renderer_error() const override { return {}; }
    void report(std::string) override {}
};

TEST(CharacterFlashes, ABodySetCompletesOnTheThirdPassThenCostsNothing) {
    CharacterAccessoryPool pool;
    RemotePlayerRigs rigs;
    FlashServices services;
    network::RemotePlayerReplica replica;
    replica.player_id = 4;
    RemotePlayerRenderRig rig;
    rig.character_color = {22, 59, 90, 255};
    rig.split_arms = 1;
    std::optional<CharacterFlashSlots> slots;
    int passes = 0;
    // The set stays empty until its meshes are in place, so the loop asks again after each
    // begin_pass. The limit of 5 turns a set that never completes into a failure instead of an
    // endless loop.
    while (!slots && passes < 5) {
        pool.begin_pass();
        ++passes;
        slots = character_flash_slots(pool, rigs, replica, rig, services);
    }
    EXPECT_EQ(passes, 3);
    ASSERT_TRUE(slots);
    EXPECT_NE((*slots)[7], (*slots)[8]);
    pool.begin_pass();
    EXPECT_EQ(character_flash_slots(pool, rigs, replica, rig, services), slots);
    // Seven body meshes and two arms; the pass after completion added none.
    EXPECT_EQ(services.uploads, 9);

    // A rig with one extra part instead of split arms puts that single mesh in both arm slots.
    RemotePlayerRenderRig extra = rig;
    extra.split_arms = 0;
    extra.extra_part = 1;
    for (int pass = 0; pass < 2; ++pass) {
        pool.begin_pass();
        slots = character_flash_slots(pool, rigs, replica, extra, services);
    }
    ASSERT_TRUE(slots);
    EXPECT_EQ((*slots)[7], (*slots)[8]);
    EXPECT_NE((*slots)[7], 0u);
    RemotePlayerRenderRig armless = rig;
    armless.split_arms = 0;
    pool.begin_pass();
    slots = character_flash_slots(pool, rigs, replica, armless, services);
    ASSERT_TRUE(slots);
    EXPECT_EQ((*slots)[7], 0u);
    EXPECT_EQ((*slots)[8], 0u);
}

TEST(CharacterFlashes, ToolSetsTakeAtMostThreeParts) {
    CharacterAccessoryPool pool;
    RemotePlayerRigs rigs;
    FlashServices services;
    pool.begin_pass();
    const auto none = character_flash_tool_slots(pool, rigs, 6, 0, {1, 2, 3, 255}, services);
    // Comparing with a plain array also requires the result to be present: a tool without parts is
    // complete at once, not still waiting.
    EXPECT_EQ(none, (std::array<std::uint32_t, 3>{0, 0, 0}));
    const auto three = character_flash_tool_slots(pool, rigs, 6, 5, {1, 2, 3, 255}, services);
    ASSERT_TRUE(three);
    EXPECT_EQ(services.uploads, 3);
    // The three parts take neighbouring slots, so the third is the first plus 2.
    EXPECT_EQ((*three)[2], (*three)[0] + 2);
}

}  // namespace
}  // namespace quarrion::frontend
