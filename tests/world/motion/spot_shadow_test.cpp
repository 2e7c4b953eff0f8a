/*
 * Checks where a round shadow is drawn on the ground under a character or a health crate. Both
 * calls look down the map column below a position and return the ground point, or nothing when
 * there is no shadow. The character version also gives a strength that fades with height.
 */
#include "world/motion/spot_shadow.h"

#include <gtest/gtest.h>

#include <limits>

#include "world/gameplay/local_entity.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

TEST(SpotShadow, CharacterShadowFadesWithHeight) {
    VxlMap map;
    for (std::uint32_t x = 0; x < 20; ++x)
        map.set_voxel(x, 5, 100, {1, 1, 1, 1});
    struct Case {
        Vec3 position;
        bool present;
        double strength;
    };
    // Ground is at z 100 and a standing position is 2.25 above it, so strength is 1 - (97.75 - z)
    // / 10. Ten cells up the shadow is still present with strength 0, which differs from no shadow
    // at all. Truncating x -0.5 would land in column 0, which has ground, so negative positions
    // must be refused first.
    const Case cases[] = {
        {{5.5, 5.5, 97.75}, true, 1.0},    // standing on the ground
        {{5.5, 5.5, 92.75}, true, 0.5},    // five cells up
        {{5.5, 5.5, 87.75}, true, 0.0},    // ten cells up
        {{5.5, 5.5, 80.0}, false, 0.0},    // too high to search
        {{30.5, 5.5, 97.75}, false, 0.0},  // no ground in the column
        {{-0.5, 5.5, 97.75}, false, 0.0},  // off the map
        {{512.0, 5.5, 97.75}, false, 0.0},
        {{std::numeric_limits<double>::quiet_NaN(), 5, 5}, false, 0.0},
    };
    for (const Case& c : cases) {
        const auto shadow = character_spot_shadow(c.position, map);
        ASSERT_EQ(shadow.has_value(), c.present) << c.position.x << ',' << c.position.z;
        if (!shadow) continue;
        EXPECT_NEAR(shadow->strength, c.strength, 1e-12);
        // The point keeps the fractional x and y and takes z from the ground voxel.
        EXPECT_EQ(shadow->point, (Vec3{c.position.x, c.position.y, 100.0}));
    }
}

TEST(SpotShadow, HealthCrateOnly) {
    VxlMap map;
    map.set_voxel(5, 5, 100, {1, 1, 1, 1});
    LocalEntity crate;
    crate.kind = 4;
    crate.position = {5.25, 5.75, 96.0};
    const auto shadow = health_crate_spot_shadow_position(crate, map);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(*shadow, (Vec3{5.25, 5.75, 100.0}));
    LocalEntity taken = crate;
    taken.active = false;
    EXPECT_FALSE(health_crate_spot_shadow_position(taken, map));
    LocalEntity ammo = crate;
    ammo.kind = 3;
    EXPECT_FALSE(health_crate_spot_shadow_position(ammo, map));
}

}  // namespace
}  // namespace quarrion::world
