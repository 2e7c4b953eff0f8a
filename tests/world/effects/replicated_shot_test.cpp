/*
 * Checks that a shot known only by origin, aim, tool and seed is rebuilt the same way wherever it
 * is needed. Pellet directions are held against fixed numbers, then the pellet list and the impact
 * list are run over the same wall and must agree. The last test covers the bloom record, which
 * carries state from one shot to the next and so depends on the order of calls.
 */
#include "world/effects/replicated_shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr std::uint8_t shotgun = 9;
constexpr std::uint8_t smg = 7;
constexpr std::uint8_t scoped_rifle = 18;  // scoped spread 0

TEST(ReplicatedShot, ShotgunPelletsFollowTheSeed) {
    // Computed apart from the client: Python's random.Random(77) (the same
    // seeding by array, random() the same 53-bit real) with every step
    // rounded to 32-bit floats, for an aim of (3, 1.5, 0) and spread 0.06.
    const std::array<float, 3> expected[10] = {
        {0.920486689f, 0.386243135f, -0.059333947f}, {0.939333856f, 0.342960060f, -0.005512410f},
        {0.883532584f, 0.460999221f, -0.082764708f}, {0.897378147f, 0.433636218f, 0.081682965f},
        {0.811553001f, 0.578551888f, -0.081605822f}, {0.904875159f, 0.418984562f, 0.075185806f},
        {0.891280949f, 0.440424323f, -0.107910223f}, {0.901740849f, 0.427144140f, -0.066417426f},
        {0.918161809f, 0.387933105f, -0.080541156f}, {0.901998937f, 0.428988069f, 0.048652973f},
    };
    // Nothing is solid here, so each pellet must miss and keep a zero hit point. The empty last
    // argument leaves the spread to the tool.
    const VxlMap map;
    const auto pellets =
        replicated_hitscan_pellets(map, {10, 10, 10}, {3.0f, 1.5f, 0.0f}, shotgun, 77, false, {});
    ASSERT_EQ(pellets.size(), 10u);
    for (std::size_t i = 0; i < pellets.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(pellets[i].direction[axis], expected[i][axis], 1e-6f) << i;
        EXPECT_FALSE(pellets[i].hit);
        EXPECT_EQ(pellets[i].hit_point, (std::array<float, 3>{}));
    }
}

TEST(ReplicatedShot, BothReplicatorsAgreeOnTheHits) {
    VxlMap map;
    // A wall one cell thick at x = 30, ten units ahead of the shot and wide enough for the spread,
    // because each pellet below has to hit it.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t z = 0; z < 40; ++z)
            ASSERT_TRUE(map.set_voxel(30, y, z, {9, 8, 7, 6}));
    for (const std::uint8_t seed : {0, 1, 200, 255}) {
        const auto pellets =
            replicated_hitscan_pellets(map, {20, 20, 20}, {1, 0, 0}, shotgun, seed, false, {});
        const auto impacts =
            replicated_hitscan_impacts(map, {20, 20, 20}, {1, 0, 0}, shotgun, seed, false, {});
        ASSERT_EQ(pellets.size(), 10u);
        // next walks the impacts while cells holds those already struck. A pellet that strikes a
        // known cell has no impact of its own, so the impacts come in the order of first strikes.
        std::size_t next = 0;
        std::vector<VoxelCell> cells;
        for (const ReplicatedPellet& p : pellets) {
            ASSERT_TRUE(p.hit);
            // The hit lies on the face x = 30, where rounding may leave 29.99999. Adding 0.5
            // before the floor still gives 30.
            const VoxelCell cell = {static_cast<std::uint32_t>(std::floor(p.hit_point[0] + 0.5f)),
                                    static_cast<std::uint32_t>(std::floor(p.hit_point[1])),
                                    static_cast<std::uint32_t>(std::floor(p.hit_point[2]))};
            EXPECT_EQ(cell.x, 30u);
            if (std::find(cells.begin(), cells.end(), cell) != cells.end()) continue;
            cells.push_back(cell);
            ASSERT_LT(next, impacts.size());
            const TerrainImpactEvent& e = impacts[next++];
            EXPECT_EQ(e.position, p.hit_point);
            EXPECT_EQ(e.cell, cell);
            EXPECT_EQ(e.kind, terrain_impact_kind::bullet);
            EXPECT_EQ(e.face_normal, (std::array<std::int32_t, 3>{-1, 0, 0}));
            EXPECT_EQ(e.color, (VxlColor{9, 8, 7, 6}));
            EXPECT_EQ(e.tool, shotgun);
            EXPECT_EQ(e.radius, 1.0f);
            EXPECT_TRUE(e.has_position);
            EXPECT_FALSE(e.destroyed);
        }
        // An impact left over here would belong to no pellet.
        EXPECT_EQ(next, impacts.size());
    }
    // With no spread all ten pellets strike one cell: one impact.
    EXPECT_EQ(replicated_hitscan_impacts(map, {20, 20.5f, 20.5f}, {1, 0, 0}, shotgun, 5, false, 0.0)
                  .size(),
              1u);
}

TEST(ReplicatedShot, AimWithoutSpreadAndToolsWithoutHitscan) {
    const VxlMap map;
    // (0, 3, 4) has length 5, hence 0.6 and 0.8. The scoped spread of 0 holds although 0.5 is
    // passed as the spread.
    for (const auto& p :
         replicated_hitscan_pellets(map, {1, 1, 1}, {0, 3, 4}, scoped_rifle, 9, true, 0.5))
        EXPECT_EQ(p.direction, (std::array<float, 3>{0.0f, 0.6f, 0.8f}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neither a zero vector nor one with a NaN can be normalised. Both fall back to +x, and the
    // full ten pellets still come out.
    for (const std::array<float, 3> direction :
         {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{nan, 1, 0}}) {
        const auto pellets =
            replicated_hitscan_pellets(map, {1, 1, 1}, direction, shotgun, 9, false, 0.0);
        ASSERT_EQ(pellets.size(), 10u);
        EXPECT_EQ(pellets[0].direction, (std::array<float, 3>{1, 0, 0}));
    }
    for (const std::uint8_t tool : {std::uint8_t{0}, std::uint8_t{200}})
        EXPECT_TRUE(
            replicated_hitscan_pellets(map, {1, 1, 1}, {1, 0, 0}, tool, 9, false, {}).empty());
}

TEST(ReplicatedShot, BloomGrowsWithShotsAndDecays) {
    ObservedShotBloom state;
    // The SMG: bloom 0..1, 0.1 a shot, decaying 0.6 a second; spread 0.02..0.05.
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 10.0), 0.02);
    // A shot gets the spread from before its own bloom is added. The second sees a bloom of 0.1,
    // so 0.02 + 0.1 x 0.03 = 0.023; the third sees 0.2 and leaves 0.3 behind.
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 10.0), 0.023);
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 10.0), 0.026);
    EXPECT_DOUBLE_EQ(state.bloom, 0.3);
    // One second takes 0.6 off a bloom of 0.3, which stops at 0 and does not go negative.
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 11.0), 0.02);  // decayed to the minimum
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 11.0), 0.023);
    // Another tool starts from the minimum again.
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, 60, 11.0), 0.012);
    EXPECT_EQ(state.tool, 60);
    // The record holds one tool at a time, so going to 60 and back has lost the SMG's bloom.
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, smg, 11.0), 0.02);
    // Tools without bloom give their spread and leave the record alone.
    const ObservedShotBloom before = state;
    EXPECT_DOUBLE_EQ(observe_hitscan_bloom(state, shotgun, 12.0), 0.06);
    EXPECT_EQ(observe_hitscan_bloom(state, 200, 12.0), 0.0);
    EXPECT_EQ(state.bloom, before.bloom);
    EXPECT_EQ(state.time, before.time);
}

}  // namespace
}  // namespace quarrion::world
