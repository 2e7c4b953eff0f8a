/*
 * Checks the queries that decide where a block or flare may be placed and whether the player can
 * pay for it. The fixture builds a voxel floor and a context aimed at it. The fixture tests get a
 * target cell first, then change the context and query again with it or pass both to a ghost
 * query. z grows downwards, so the eye at 197.5 is above the floor at 200.
 */
#include "frontend/presentation/view_model/placement_queries.h"

#include <gtest/gtest.h>

#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

// A flat floor at z 200 and a player standing on it looking along +x and down.
class PlacementQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint32_t x = 80; x < 180; ++x)
            for (std::uint32_t y = 90; y < 110; ++y)
                ASSERT_TRUE(map.set_voxel(x, y, 200, {9, 9, 9, 255}));
        context.map = &map;
        context.eye = {100.5, 100.5, 197.5};
        // The ray drops 1 for every 2 along x, so from z 197.5 it meets the floor 5 further on, at
        // x 105.5.
        context.direction = {2.0, 0.0, 1.0};  // normalised by the query
    }
    world::VxlMap map;
    PlacementContext context;
};

TEST_F(PlacementQueriesTest, FlareBudgetIsTenBlocksAPiece) {
    const world::BlockTarget target = current_block_target(context);
    ASSERT_TRUE(target.has_cell);
    context.blocks_remaining = 9;
    EXPECT_FALSE(current_flare_ghost(context, target).affordable);
    context.blocks_remaining = 10;
    EXPECT_TRUE(current_flare_ghost(context, target).affordable);
}

TEST_F(PlacementQueriesTest, ABlockLineIsCutAt65Cells) {
    const world::BlockTarget target = current_block_target(context);
    ASSERT_TRUE(target.has_cell);
    context.blocks_remaining = 500;
    // From y - 100 to y is 101 cells, and 500 blocks would pay for them, so the 65 comes from the
    // length limit and not from the stock.
    context.drag_start =
        std::array<std::int16_t, 3>{target.x, static_cast<std::int16_t>(target.y - 100), target.z};
    EXPECT_EQ(current_block_ghost(context, target).cells.size(), 65u);
    context.drag_start.reset();
    EXPECT_EQ(current_block_ghost(context, target).cells.size(), 1u);
}

TEST_F(PlacementQueriesTest, ShortReachAndBodiesRefuseCells) {
    context.direction = {6.0, 0.0, 2.5};  // the floor 6 cells ahead
    EXPECT_TRUE(current_block_target(context).has_cell);
    context.short_reach = true;
    EXPECT_FALSE(current_block_target(context).has_cell);
    context.short_reach = false;
    const world::BlockTarget free_cell = current_block_target(context);
    const world::Vec3 standing{free_cell.x + 0.5, free_cell.y + 0.5, free_cell.z - 0.5};
    context.occupied = occupied_by_players(std::nullopt, std::span(&standing, 1));
    const world::BlockTarget blocked = current_block_target(context);
    EXPECT_FALSE(blocked.has_cell);
    EXPECT_EQ(blocked.hint, world::BlockPlaceHint::occupied);
}

TEST(PlacementQueries, CapacityOnlyLimitsCrowdedMapEditingMatches) {
    EXPECT_TRUE(placement_capacity(false, 5'000'000, 9999));
    // Both limits must be reached before placing is refused: 2,799,999 passes even with 9999, and
    // 2,800,000 still passes with 3199.
    EXPECT_TRUE(placement_capacity(true, 2'799'999, 9999));
    EXPECT_TRUE(placement_capacity(true, 2'800'000, 3199));
    EXPECT_FALSE(placement_capacity(true, 2'800'000, 3200));
}

}  // namespace
}  // namespace quarrion::frontend
