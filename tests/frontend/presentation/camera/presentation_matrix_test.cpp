/*
 * Pins the conventions that the matrix helpers and the camera basis share: points are row vectors,
 * angles are in degrees and z grows downwards. Small hand-worked cases fix the signs and the order
 * of factors. Code that multiplies these matrices relies on both, since a swapped product still
 * yields a plausible matrix.
 */
#include "frontend/presentation/camera/presentation_matrix.h"

#include <gtest/gtest.h>

#include "render/world/world_camera_basis.h"
#include "tests/frontend/presentation/model_fixture.h"

namespace quarrion::frontend {
namespace {

using testing::expect_point_near;

TEST(PresentationMatrix, RotationsTurnTheAxesAsTheRowsSay) {
    struct Case {
        Mat4 m;
        std::array<float, 3> in, out;
    };
    const Case cases[] = {
        {mat_rotate_x(90), {0, 1, 0}, {0, 0, 1}},       {mat_rotate_y(90), {1, 0, 0}, {0, 0, -1}},
        {mat_rotate_z(90), {1, 0, 0}, {0, 1, 0}},       {mat_scale(2), {1, 2, 3}, {2, 4, 6}},
        {mat_translate(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
    };
    for (const Case& c : cases)
        expect_point_near(mat_transform_point(c.m, c.in), c.out);
}

TEST(PresentationMatrix, TheLeftFactorAppliesFirst) {
    // Scale then translate: the translation is not scaled.
    const Mat4 m = mat_mul(mat_scale(2), mat_translate(10, 0, 0));
    // 1 * 2 + 10 = 12, while the swapped product below gives (1 + 10) * 2 = 22.
    expect_point_near(mat_transform_point(m, {1, 0, 0}), {12, 0, 0});
    const Mat4 n = mat_mul(mat_translate(10, 0, 0), mat_scale(2));
    expect_point_near(mat_transform_point(n, {1, 0, 0}), {22, 0, 0});
    EXPECT_EQ(mat_mul(mat_identity, m), m);
}

TEST(WorldCameraBasis, PositivePitchLooksDownAndUpIsRightCrossForward) {
    const auto level = render::world_camera_basis(0, 0);
    // At yaw 0 the camera looks along -x with -y to its right.
    EXPECT_NEAR(level.forward[0], -1.0, 1e-12);
    EXPECT_NEAR(level.right[1], -1.0, 1e-12);
    EXPECT_NEAR(level.up[2], -1.0, 1e-12);  // z grows downwards
    const auto b = render::world_camera_basis(37, 25);
    EXPECT_GT(b.forward[2], 0.0);
    // For the level camera, right (0, -1, 0) cross forward (-1, 0, 0) gives (0, 0, -1), which is
    // up.
    const std::array<double, 3> cross{b.right[1] * b.forward[2] - b.right[2] * b.forward[1],
                                      b.right[2] * b.forward[0] - b.right[0] * b.forward[2],
                                      b.right[0] * b.forward[1] - b.right[1] * b.forward[0]};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(cross[i], b.up[i], 1e-12);
}

}  // namespace
}  // namespace quarrion::frontend
