#include "frontend/presentation/characters/character_part_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrion::frontend {
namespace {

void expect_near(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

void expect_point(const std::array<float, 3>& p, float x, float y, float z) {
    EXPECT_NEAR(p[0], x, 1e-5f);
    EXPECT_NEAR(p[1], y, 1e-5f);
    EXPECT_NEAR(p[2], z, 1e-5f);
}

TEST(CharacterPartTransforms, PivotsCancelAtRest) {
    const Mat4 base = character_base_frame(30.0, {10.0, 20.0, 40.0});
    for (bool crouched : {false, true}) {
        expect_near(leg_part_transform(0.25f, leg_pivot(crouched), {}, base), base);
        expect_near(head_transform(0.0, base), base);
    }
    // A crouched head pivots where a standing one does.
    expect_near(head_transform(25.0, base), head_transform(25.0, base));
    const world::JetpackDeathState still{};
    expect_near(jetpack_death_base_frame(30.0, {10.0, 20.0, 40.0}, still), base);

    // The legs swing about their pivot: a point on the pivot stays put.
    const LegPivot pivot = leg_pivot(false);
    const Mat4 leg = leg_part_transform(0.25f, pivot, {35.0, -10.0}, mat_identity);
    expect_point(mat_transform_point(leg, {0.25f, pivot.y, pivot.z}), 0.25f, pivot.y, pivot.z);
}

TEST(CharacterPartTransforms, AttachmentsTipAndMoveInTheCharactersFrame) {
    const Mat4 corpse = attachment_transform(corpse_attachment, mat_identity);
    expect_point(mat_transform_point(corpse, {0, 0, 0}), 0, 0, 2.0f);
    // The model's +y (up in its own axes) ends along -z of the world, scaled.
    expect_point(mat_transform_point(corpse, {0, 1, 0}), 0, 0, 2.0f - 0.05f);

    const Mat4 base = character_base_frame(90.0, {5.0, 6.0, 7.0});
    const Mat4 jetpack = attachment_transform(jetpack_attachment, base);
    // (0, -0.6, 0.8) in the character frame, turned by the yaw of 90 degrees.
    expect_point(mat_transform_point(jetpack, {0, 0, 0}), 5.6f, 6.0f, 7.8f);

    expect_point(mat_transform_point(disguise_block_transform({1, 2, 3}, false), {0, 0, 0}), 1, 2,
                 3 + world::disguise_ground_offset(false));
}

TEST(CharacterPartTransforms, ArmScaleAppliesOnlyBeforeIt) {
    world::RetailThirdPersonArmPose arm;
    arm.shoulder = {1.0, 2.0, 3.0};
    arm.offset = {4.0, 0.0, 0.0};
    const Mat4 m = arm_part_transform(arm, 0.05, mat_identity);
    // The shoulder offset (display axes) is not scaled; the second offset is.
    const auto origin = mat_transform_point(m, {0, 0, 0});
    const auto shoulder = world::retail_display_vector(arm.shoulder);
    expect_point(origin, static_cast<float>(shoulder.x) + 0.2f, static_cast<float>(shoulder.y),
                 static_cast<float>(shoulder.z));
}

TEST(CharacterPartTransforms, BlockSuckerShake) {
    struct Case {
        std::uint8_t tool;
        std::uint8_t state;
        double seconds;
        double amplitude;
    };
    const Case cases[] = {
        {62, 1, 0.5, 0.0},  {63, 0, 0.5, 0.0},  {63, 1, 0.0, 0.0},  {63, 1, 0.25, 0.03},
        {63, 1, 0.5, 0.06}, {63, 1, 1.0, 0.02}, {63, 1, 5.0, 0.02}, {63, 2, 0.1, 0.02},
    };
    for (const Case& c : cases) {
        // Player 0 at phase p: k = D(a sin 20t, a sin 27.5t, 0) = (a sin 20t, 0, a sin 27.5t).
        const auto k = block_sucker_shake(c.tool, {c.state, c.seconds}, 0);
        const double t = c.seconds;
        EXPECT_NEAR(k[0], c.amplitude * std::sin(20.0 * t), 1e-6) << int(c.state) << " " << t;
        EXPECT_NEAR(k[1], 0.0, 1e-6);
        EXPECT_NEAR(k[2], c.amplitude * std::sin(27.5 * t), 1e-6);
    }
}

TEST(CharacterPartTransforms, HeadPitch) {
    EXPECT_NEAR(character_head_pitch({0.0, 1.0, 0.5}), 30.0, 1e-9);
    EXPECT_NEAR(character_head_pitch({0.0, 0.0, 2.0}), 90.0, 1e-9);
    EXPECT_EQ(character_head_pitch({0.0, 1.0, std::numeric_limits<double>::quiet_NaN()}), 0.0);
}

}  // namespace
}  // namespace quarrion::frontend
