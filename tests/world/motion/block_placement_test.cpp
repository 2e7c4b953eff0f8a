/*
 * Checks the rules that decide where a block may be placed and what the player is told about it. A
 * view ray is resolved to the empty cell in front of the face it hits, and a target together with
 * a list of cells is turned into a ghost that says what can be placed and paid for. The overlap
 * test decides whether a cell touches a player's box, and the last test maps feedback kinds and
 * hints to sound and text keys. The z axis grows downwards, so a larger z is deeper and the cell
 * on top of row 100 is row 99.
 */
#include "world/motion/block_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr VxlColor stone{9, 9, 9, 255};

// The wall is one cell thick, covers y 90 to 109 and runs down to row 238, the z limit that the
// tests pass in.
VxlMap wall_map() {
    VxlMap map;
    for (std::uint32_t z = 90; z <= 238; ++z)
        for (std::uint32_t y = 90; y < 110; ++y)
            map.set_voxel(110, y, z, stone);  // a wall facing -x at x 110
    return map;
}

TEST(BlockTarget, ResolvesTheCellInFrontOfTheFace) {
    const VxlMap map = wall_map();
    // The eye is 3.5 cells from the wall's face at x 110, so a reach of 3 falls short and a reach
    // of 10 hits.
    const Vec3 eye{106.5, 100.5, 100.5};
    // An empty callback means that nobody stands in any cell, so the code under test must not
    // require one.
    auto nobody = BlockCellOccupied{};
    // Matches just the cell in front of the face that the straight ray hits, so the ray still
    // finds its surface and only the occupancy rule can refuse it.
    auto here = [](std::int32_t x, std::int32_t y, std::int32_t z) {
        return x == 109 && y == 100 && z == 100;
    };
    struct Case {
        const char* name;
        Vec3 eye, direction;
        double reach;
        BlockCellOccupied occupied;
        std::int32_t z_limit;
        bool has_cell;
        BlockPlaceHint hint;
        std::int16_t x, z;
    };
    // A refusal for an occupied or too deep cell still reports that cell, 109, 100, 100. The depth
    // row keeps the same ray and lowers the limit to 99, which puts row 100 just past it.
    const Case cases[] = {
        {"straight at the wall",
         eye,
         {1, 0, 0},
         10,
         nobody,
         238,
         true,
         BlockPlaceHint::none,
         109,
         100},
        {"out of reach", eye, {1, 0, 0}, 3, nobody, 238, false, BlockPlaceHint::no_surface, 0, 0},
        {"looking away", eye, {-1, 0, 0}, 10, nobody, 238, false, BlockPlaceHint::no_surface, 0, 0},
        {"someone stands there",
         eye,
         {1, 0, 0},
         10,
         here,
         238,
         false,
         BlockPlaceHint::occupied,
         109,
         100},
        {"below the deepest row",
         eye,
         {1, 0, 0},
         10,
         nobody,
         99,
         false,
         BlockPlaceHint::too_deep,
         109,
         100},
        {"zero reach", eye, {1, 0, 0}, 0, nobody, 238, false, BlockPlaceHint::no_surface, 0, 0},
    };
    for (const Case& c : cases) {
        const BlockTarget t =
            resolve_block_target(map, c.eye, c.direction, c.reach, c.occupied, c.z_limit);
        EXPECT_EQ(t.has_cell, c.has_cell) << c.name;
        EXPECT_EQ(t.hint, c.hint) << c.name;
        // Without a surface there is no cell to report, so the coordinates in those rows are not
        // compared.
        if (c.hint != BlockPlaceHint::no_surface) {
            EXPECT_EQ(t.x, c.x) << c.name;
            EXPECT_EQ(t.y, 100) << c.name;
            EXPECT_EQ(t.z, c.z) << c.name;
        }
    }
}

TEST(BlockTarget, OnTopOfTheGround) {
    VxlMap map;
    map.set_voxel(20, 20, 100, stone);
    // Looking along +z means looking straight down. The ray enters row 100 through its top face,
    // so the free cell in front of it is row 99.
    const BlockTarget t = resolve_block_target(map, {20.5, 20.5, 96.0}, {0, 0, 1}, 10, {}, 238);
    EXPECT_TRUE(t.has_cell);
    EXPECT_EQ(t.z, 99);
}

TEST(BlockLineGhost, Table) {
    VxlMap map = wall_map();
    // Fills the last cell of the line below, so a line of five cells has four left to place.
    map.set_voxel(105, 100, 100, stone);
    BlockTarget target;
    target.x = 109;
    target.y = 100;
    target.z = 100;
    target.has_cell = true;
    target.hint = BlockPlaceHint::none;
    const std::vector<VoxelCell> line = {
        {109, 100, 100}, {108, 100, 100}, {107, 100, 100}, {106, 100, 100}, {105, 100, 100}};
    auto occupied_107 = [](std::int32_t x, std::int32_t, std::int32_t) { return x == 107; };
    // A target that was already refused brings its own reason, and the ghost must pass that hint
    // on unchanged.
    BlockTarget no_target;
    no_target.hint = BlockPlaceHint::occupied;
    struct Case {
        const char* name;
        BlockTarget target;
        std::vector<VoxelCell> cells;
        std::uint32_t budget;
        bool unlimited, capacity_ok;
        BlockCellOccupied occupied;
        std::size_t ghost_cells;
        bool placeable, affordable;
        BlockPlaceHint hint;
    };
    // Cells that are filled or occupied are dropped one by one, and the rest stay placeable: a
    // body at 107 leaves 3 of the 4 free cells. Cost is judged afterwards, so a budget of 3
    // against 4 cells gives a ghost that is placeable but not affordable. When no cell is left,
    // the hint names the reason. Column 512 is one past the last column and row 239 is one past
    // the limit of 238.
    const Case cases[] = {
        {"affordable line",
         target,
         line,
         10,
         false,
         true,
         {},
         4,
         true,
         true,
         BlockPlaceHint::none},  // the filled cell at 105 is dropped
        {"too few blocks",
         target,
         line,
         3,
         false,
         true,
         {},
         4,
         true,
         false,
         BlockPlaceHint::not_enough_blocks},
        {"unlimited ignores the budget",
         target,
         line,
         0,
         true,
         true,
         {},
         4,
         true,
         true,
         BlockPlaceHint::none},
        {"a body in the line", target, line, 10, false, true, occupied_107, 3, true, true,
         BlockPlaceHint::none},
        {"no capacity",
         target,
         line,
         10,
         false,
         false,
         {},
         0,
         false,
         false,
         BlockPlaceHint::no_capacity},
        {"no target",
         no_target,
         line,
         10,
         false,
         true,
         {},
         0,
         false,
         false,
         BlockPlaceHint::occupied},
        {"every cell filled",
         target,
         {{105, 100, 100}},
         10,
         false,
         true,
         {},
         0,
         false,
         false,
         BlockPlaceHint::cell_filled},
        {"below the limit",
         target,
         {{50, 50, 239}},
         10,
         false,
         true,
         {},
         0,
         false,
         false,
         BlockPlaceHint::too_deep},
        {"off the map",
         target,
         {{512, 0, 10}},
         10,
         false,
         true,
         {},
         0,
         false,
         false,
         BlockPlaceHint::outside_map},
        {"flare: one cell, budget in tens",
         target,
         {{109, 100, 100}},
         1,
         false,
         true,
         {},
         1,
         true,
         true,
         BlockPlaceHint::none},
        {"flare without ten blocks",
         target,
         {{109, 100, 100}},
         0,
         false,
         true,
         {},
         1,
         true,
         false,
         BlockPlaceHint::not_enough_blocks},
    };
    for (const Case& c : cases) {
        const BlockLineGhost g = evaluate_block_line_ghost(
            map, c.target, c.cells, c.budget, c.unlimited, c.capacity_ok, c.occupied, 238);
        EXPECT_EQ(g.cells.size(), c.ghost_cells) << c.name;
        EXPECT_EQ(g.placeable, c.placeable) << c.name;
        EXPECT_EQ(g.affordable, c.affordable) << c.name;
        EXPECT_EQ(g.hint, c.hint) << c.name;
    }
}

// The box reaches 0.45 to each side, 0.6 above the position and 2.25 below it. For z 100 that is
// 99.4 to 102.25, so row 102 overlaps by a quarter of a cell and row 103 is clear.
TEST(BlockCellOverlapsBody, StrictBoxEdges) {
    const Vec3 p{10.5, 10.5, 100.0};  // box x, y 10.05..10.95, z 99.4..102.25
    struct Case {
        std::int32_t x, y, z;
        bool overlaps;
    };
    const Case cases[] = {
        {10, 10, 100, true},  {10, 10, 99, true},   {10, 10, 102, true},
        {10, 10, 98, false},  // ends at 99.0, below 99.4
        {10, 10, 103, false}, {11, 10, 100, false}, {9, 10, 100, false},
        {10, 11, 100, false}, {10, 10, 101, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_cell_overlaps_body(c.x, c.y, c.z, p), c.overlaps)
            << c.x << ',' << c.y << ',' << c.z;
        // The overload for VoxelCell takes unsigned coordinates and must agree with the signed
        // one. The casts lose nothing because the cases have no negative values.
        const VoxelCell cell{std::uint32_t(c.x), std::uint32_t(c.y), std::uint32_t(c.z)};
        EXPECT_EQ(block_cell_overlaps_body(cell, p), c.overlaps);
    }
    // Exactly on a cell boundary: touching is not overlapping.
    EXPECT_FALSE(block_cell_overlaps_body(11, 10, 100, {10.55, 10.5, 100.0}));
    // Here the box ends at 10.56 + 0.45 = 11.01, just inside column 11, while 10.55 ends at 11.0
    // and only touches it.
    EXPECT_TRUE(block_cell_overlaps_body(11, 10, 100, {10.56, 10.5, 100.0}));
}

TEST(PlacementFeedback, SoundStemsAndHintKeys) {
    EXPECT_EQ(placement_sound_stem(PlacementFeedbackKind::block), "build");
    EXPECT_EQ(placement_sound_stem(PlacementFeedbackKind::prefab), "prefabbuild");
    EXPECT_EQ(placement_sound_stem(PlacementFeedbackKind::game_data), "ugc_place");
    // Values outside the enum must give an empty stem. The value 3 is the first one past the known
    // kinds, and 255 is far beyond them.
    EXPECT_EQ(placement_sound_stem(static_cast<PlacementFeedbackKind>(3)), "");
    EXPECT_EQ(placement_sound_stem(static_cast<PlacementFeedbackKind>(255)), "");
    EXPECT_EQ(block_place_hint_key(BlockPlaceHint::none), "");
    EXPECT_EQ(block_place_hint_key(BlockPlaceHint::no_capacity), "BLOCK_PLACE_UGC_CAPACITY");
    // The hints 1 to 7 each need a text key, so a new hint in that range without one fails here.
    for (int h = 1; h <= 7; ++h)
        EXPECT_FALSE(block_place_hint_key(static_cast<BlockPlaceHint>(h)).empty()) << h;
    EXPECT_EQ(block_place_hint_key(static_cast<BlockPlaceHint>(99)), "");
}

}  // namespace
}  // namespace quarrion::world
