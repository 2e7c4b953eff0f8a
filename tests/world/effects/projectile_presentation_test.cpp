/*
 * Checks how a projectile is drawn: the matrix built from position, velocity, roll and scale, the
 * directions and exhaust point that go with that pose, and the anchor that moves a local rocket
 * from the muzzle to its own position. Input without a usable direction, time or place must give a
 * fixed fallback and not NaN.
 */
#include "world/effects/projectile_presentation.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarrion::world {
namespace {

// The matrix is stored column by column, so a column starts at m[4 * column]. Its fourth element
// is not compared.
void expect_column(const ProjectileMatrix& m, int column, std::array<float, 3> expected,
                   const char* name) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[4 * column + i], expected[i], 1e-6f) << name << column;
}

TEST(ProjectilePresentation, TransformFollowsTheVelocity) {
    struct Case {
        const char* name;
        std::array<double, 3> velocity;
        double roll;
        float scale;
        std::array<std::array<float, 3>, 3> columns;
    };
    // Only the direction of the velocity counts: speed 3 at scale 2 gives columns of length 2, not
    // 6. Zero velocity has no direction and falls back to +x.
    const Case cases[] = {
        {"along x", {1, 0, 0}, 0, 1, {{{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}}},
        {"diving", {0, 0, 1}, 0, 1, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}},
        {"rolled", {1, 0, 0}, 90, 1, {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}}},
        {"scaled", {3, 0, 0}, 0, 2, {{{0, 2, 0}, {0, 0, -2}, {-2, 0, 0}}}},
        {"still", {0, 0, 0}, 0, 1, {{{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}}},
    };
    for (const Case& c : cases) {
        const ProjectileMatrix m =
            projectile_presentation_transform({10.0, 20.0, 30.0}, c.velocity, c.roll, c.scale);
        for (int column = 0; column < 3; ++column)
            expect_column(m, column, c.columns[column], c.name);
        // The origin sits half a unit below the position on each axis: 10 becomes 9.5.
        expect_column(m, 3, {9.5f, 19.5f, 29.5f}, c.name);
        EXPECT_EQ(m[15], 1.0f);
    }
    // The nose (-z) points along the flight; the tail lies 19 units behind.
    const ProjectileMatrix m = projectile_presentation_transform({0, 0, 0}, {0, 2, 0}, 0, 1);
    const auto nose = projectile_presentation_direction(m, {0, 0, -1});
    EXPECT_NEAR(nose[1], 1.0f, 1e-6f);
    // The same half unit counts here: 0 - 0.5 - 19 = -19.5.
    const auto tail = projectile_exhaust_position({0, 0, 0}, {0, 2, 0}, 0, 1);
    EXPECT_NEAR(tail[1], -19.5f, 1e-5f);
    EXPECT_EQ(projectile_presentation_direction(ProjectileMatrix{}, {1, 2, 3}),
              (std::array<float, 3>{}));
}

TEST(ProjectilePresentation, LocalRocketsLeaveTheMuzzle) {
    const std::array<double, 3> eye = {100, 200, 30};
    const std::array<double, 3> position = {110, 200, 30};
    const auto at = [&](double age) {
        return local_rocket_presentation_anchor(12, eye, position, {1, 0, 0}, age);
    };
    const auto start = at(0.0);
    EXPECT_NEAR(start[0], 102.2775, 1e-9);
    EXPECT_NEAR(start[1], 200.9, 1e-9);
    EXPECT_NEAR(start[2], 30.7875, 1e-9);
    // The slide lasts 0.05 s, so at 0.025 x is midway, at 106.13875. From 0.05 on the anchor is
    // exactly the position.
    const auto half = at(0.025);
    EXPECT_NEAR(half[0], (102.2775 + 110.0) / 2.0, 1e-9);
    EXPECT_EQ(at(0.05), position);
    EXPECT_EQ(at(1.0), position);

    // Straight down: side +x, up -y.
    const auto down = local_rocket_presentation_anchor(13, eye, position, {0, 0, 1}, 0.0);
    EXPECT_NEAR(down[0], 100.5 + 0.4975, 1e-9);
    EXPECT_NEAR(down[1], 200.5 + 0.385, 1e-9);
    EXPECT_NEAR(down[2], 30.5 + 1.9075, 1e-9);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each call spoils one input: a tool that gets no muzzle anchor, no direction, a NaN age, a
    // NaN eye. The result is then the position itself, unchanged.
    EXPECT_EQ(local_rocket_presentation_anchor(9, eye, position, {1, 0, 0}, 0.0), position);
    EXPECT_EQ(local_rocket_presentation_anchor(12, eye, position, {0, 0, 0}, 0.0), position);
    EXPECT_EQ(local_rocket_presentation_anchor(12, eye, position, {1, 0, 0}, nan), position);
    EXPECT_EQ(local_rocket_presentation_anchor(46, {nan, 0, 0}, position, {1, 0, 0}, 0.0),
              position);
}

}  // namespace
}  // namespace quarrion::world
