/*
 * Checks how hard an explosion pushes a player. A damage kind maps to a blast spec or to nothing,
 * and the spec's strength is scaled by a falloff over its radius. The impulse is measured from the
 * blast origin to the body centre, which is derived from the head position and the crouch flag,
 * and an empty optional means no push. Z grows downwards, so a lift is a negative z.
 */
#include "world/motion/retail_blast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_d = std::numeric_limits<double>::infinity();

// Inside the radius the result is 1 - distance / radius, so 3.999 of 4 leaves 0.00025. A zero,
// negative, NaN or infinite radius gives 0, as does a NaN distance.
TEST(BlastFalloff, Table) {
    struct Case {
        double distance, radius, falloff;
    };
    const Case cases[] = {
        {0, 4, 1.0},
        {1, 4, 0.75},
        {2, 4, 0.5},
        {3.999, 4, 0.00025},
        {4, 4, 0.0},
        {5, 4, 0.0},
        {1, 0, 0.0},
        {1, -2, 0.0},
        {-1, 4, 1.0},  // a negative distance is
                       // clamped to full
                       // strength
        {nan_d, 4, 0.0},
        {1, nan_d, 0.0},
        {1, inf_d, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(blast_falloff(c.distance, c.radius), c.falloff, 1e-12)
            << c.distance << " / " << c.radius;
}

TEST(RetailBlast, ExplosiveKindsOnly) {
    struct Case {
        std::uint8_t kind;
        bool blasts;
    };
    const Case cases[] = {{0, false},  {1, false},  {2, false},  {10, false}, {33, false},
                          {7, true},   {9, true},   {16, true},  {41, true},  {22, true},
                          {20, false}, {44, false}, {255, false}};
    for (const Case& c : cases) {
        const auto blast = retail_blast_for_damage_type(c.kind);
        EXPECT_EQ(blast.has_value(), c.blasts) << int(c.kind);
        if (blast) {
            EXPECT_GT(blast->radius, 0.0);
            EXPECT_GT(blast->strength, 0.0);
        }
    }
    // Bigger footprints blast further.
    EXPECT_GT(retail_blast_for_damage_type(16)->radius, retail_blast_for_damage_type(22)->radius);
}

TEST(RetailBlast, ImpulsePushesAwayAndFades) {
    VxlMap map;
    const RetailBlastSpec blast{8.0, 20.0, 4.0};
    const Vec3 origin{100.5, 100.5, 100.0};
    // The body centre of a standing player is 1.125 below the head.
    const Vec3 near_player{102.5, 100.5, 100.0 - 1.125};
    const Vec3 far_player{106.5, 100.5, 100.0 - 1.125};
    // Both body centres are level with the origin, so the distances are exactly 2 and 6 of the
    // radius 8.
    const auto near = retail_blast_impulse(map, origin, near_player, false, blast);
    const auto far = retail_blast_impulse(map, origin, far_player, false, blast);
    ASSERT_TRUE(near && far);
    EXPECT_GT(near->x, far->x);
    EXPECT_GT(far->x, 0.0);
    EXPECT_NEAR(near->y, 0.0, 1e-12);
    EXPECT_LT(near->z, 0.0);  // lifted
    // The falloff at 2 of 8 is 0.75, which makes the push 15.
    EXPECT_NEAR(near->x, 20.0 * (1.0 - 2.0 / 8.0), 1e-9);

    EXPECT_FALSE(retail_blast_impulse(map, origin, {109.0, 100.5, 98.875}, false, blast));
    // Directly at the body centre: straight up.
    const auto centre = retail_blast_impulse(map, {50, 50, 51.125}, {50, 50, 50}, false, blast);
    ASSERT_TRUE(centre);
    // With no horizontal offset there is no direction to normalise, so x must come out as exactly
    // 0 and not NaN.
    EXPECT_EQ(centre->x, 0.0);
    EXPECT_LT(centre->z, -20.0);
    // Crouched bodies have a higher centre.
    const auto crouched = retail_blast_impulse(map, {50, 50, 50.675}, {50, 50, 50}, true, blast);
    ASSERT_TRUE(crouched);
    EXPECT_EQ(crouched->x, 0.0);
}

TEST(RetailBlast, TerrainShelters) {
    VxlMap map;
    // The wall at x 103 cuts the line to a player 5 cells away, well inside the radius. The player
    // at 102.5 stands in front of it and is still pushed.
    for (std::uint32_t z = 90; z < 110; ++z)
        for (std::uint32_t y = 90; y < 110; ++y)
            map.set_voxel(103, y, z, {1, 2, 3, 4});
    const RetailBlastSpec blast{8.0, 20.0, 4.0};
    const Vec3 origin{100.5, 100.5, 100.0};
    EXPECT_FALSE(retail_blast_impulse(map, origin, {105.5, 100.5, 98.875}, false, blast));
    EXPECT_TRUE(retail_blast_impulse(map, origin, {102.5, 100.5, 98.875}, false, blast));
}

TEST(RetailBlast, BadInputsGiveNothing) {
    VxlMap map;
    const RetailBlastSpec blast{8.0, 20.0, 4.0};
    EXPECT_FALSE(retail_blast_impulse(map, {nan_d, 0, 0}, {1, 1, 1}, false, blast));
    EXPECT_FALSE(retail_blast_impulse(map, {1, 1, 1}, {1, inf_d, 1}, false, blast));
    // Origin and head coincide, but the body centre is 1.125 away, so it is the zero radius and
    // then the NaN strength that is refused.
    EXPECT_FALSE(retail_blast_impulse(map, {1, 1, 1}, {1, 1, 1}, false, {0, 20, 4}));
    EXPECT_FALSE(retail_blast_impulse(map, {1, 1, 1}, {1, 1, 1}, false, {8, nan_d, 4}));
}

}  // namespace
}  // namespace quarrion::world
