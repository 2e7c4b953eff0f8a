/*
 * Checks the geometry behind placing a prefab in a voxel map: turning its cells, judging an
 * anchor, finding where the ghost lands, building the draw matrix, staging voxels and laying out
 * smoke rings. The cases share one convention: z grows downward, so a prefab's bottom row is z 0
 * and the rows above it are negative. A placed cell is the rotated model cell plus the anchor, and
 * the preview, matrix and ring tests all rest on that sum. Each test builds its own maps and
 * requests, but steps inside a test often depend on state left by earlier ones.
 */
#include "world/motion/prefab_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/map/vxl_map.h"
#include "world/motion/prefab_assets.h"

namespace quarrion::world {
namespace {
namespace prefab_placement_test {

constexpr VxlColor stone{9, 9, 9, 255};

// One yaw turn maps (x, y, z) to (-y, x, z), one pitch turn to (z, y, -x) and one roll turn to (x,
// -z, y). The combined rows fix the order: yawing {1, 0, 0} first would give {0, 1, 0}, which
// pitch leaves alone, instead of the expected {0, 0, -1}.
TEST(RotatePrefabCell, QuarterTurns) {
    struct Case {
        PrefabPlacementCell cell;
        std::uint8_t yaw, pitch, roll;
        PrefabPlacementCell out;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, 0, 0, {1, 2, 3}},   {{1, 2, 3}, 1, 0, 0, {-2, 1, 3}},
        {{1, 2, 3}, 2, 0, 0, {-1, -2, 3}}, {{1, 2, 3}, 3, 0, 0, {2, -1, 3}},
        {{1, 2, 3}, 4, 0, 0, {1, 2, 3}},  // modulo 4
        {{1, 2, 3}, 0, 1, 0, {3, 2, -1}},  {{1, 2, 3}, 0, 0, 1, {1, -3, 2}},
        {{1, 0, 0}, 1, 1, 0, {0, 0, -1}},  // pitch first, then yaw
        {{0, 1, 0}, 1, 0, 1, {0, 0, 1}},   // roll first, then yaw
    };
    for (const Case& c : cases)
        EXPECT_EQ(rotate_prefab_cell(c.cell, c.yaw, c.pitch, c.roll), c.out)
            << int(c.yaw) << int(c.pitch) << int(c.roll);
    // Four turns on any axis give the cell back.
    for (std::uint8_t k = 0; k < 4; ++k) {
        PrefabPlacementCell c{4, -5, 6};
        // k picks the axis: 1 turns yaw, 2 pitch, 3 roll, and 0 passes no turn at all, so that
        // round checks the identity.
        for (int i = 0; i < 4; ++i)
            c = rotate_prefab_cell(c, k == 1, k == 2, k == 3);
        EXPECT_EQ(c, (PrefabPlacementCell{4, -5, 6}));
    }
}

TEST(RotatePrefabCell, ExtremeValuesWrapInsteadOfOverflowing) {
    const PrefabPlacementCell extreme{INT32_MIN, INT32_MAX, INT32_MIN};
    for (std::uint8_t k = 0; k < 4; ++k)
        rotate_prefab_cell(extreme, k, k, k);  // defined: no sanitizer report
    // A half turn negates x, and -INT32_MIN does not fit in 32 bits; wrapping brings it back to
    // INT32_MIN.
    EXPECT_EQ(rotate_prefab_cell({INT32_MIN, 0, 0}, 2, 0, 0).x, INT32_MIN);
    VxlMap map;
    PrefabPlacementPreview preview;
    preview.reset({extreme, {0, 0, 0}});
    EXPECT_FALSE(preview.evaluate(map, {INT32_MAX, INT32_MIN, INT32_MAX}, 1, 2, 3).inside_map);
    PrefabGhostRequest request;
    // Converting 1e300 straight to a 32-bit integer is undefined in C++, so the position must be
    // bounded before it becomes a cell. The two ghost results go unchecked; the calls only have to
    // finish without undefined arithmetic.
    request.position = {1e300, -1e300, 5};
    request.size = {INT32_MAX, INT32_MAX, INT32_MAX};
    prefab_ghost_position(map, {}, request);
    request.lift_out_of_terrain = true;
    prefab_ghost_position(map, std::vector<PrefabPlacementCell>{extreme}, request);
    const std::vector<PrefabModelVoxel> voxels = {{INT32_MAX, INT32_MIN, INT32_MAX}};
    EXPECT_EQ(prefab_smoke_rings(voxels, 4, {INT32_MAX, INT32_MAX, INT32_MAX}, 1, 1, 1).size(), 1u);
}

TEST(PrefabPlacementPreview, EvaluatesAndCaches) {
    VxlMap map;
    map.set_voxel(50, 50, 100, stone);
    PrefabPlacementPreview preview;
    // An L shape: the anchor cell, one neighbour along x and one cell above. Being lopsided, it
    // shows whether yaw was applied.
    preview.reset({{0, 0, 0}, {1, 0, 0}, {0, 0, -1}});
    struct Case {
        const char* name;
        PrefabPlacementCell anchor;
        std::uint8_t yaw;
        bool inside, touches;
        std::uint32_t free_cells;
    };
    // The yaw 2 row sends {1, 0, 0} to {-1, 0, 0}, so from anchor x 51 it hits the block at x 50
    // and leaves 2 free cells; unturned, it reaches x 52 and only touches. At anchor x 511 the
    // same cell lands on 512, outside the map, yet free_cells stays 3: a cell out of bounds is not
    // counted as blocked.
    const Case cases[] = {
        {"floating", {10, 10, 50}, 0, true, false, 3},
        {"resting on the block", {50, 50, 99}, 0, true, true, 3},
        {"overlapping the block", {50, 50, 100}, 0, true, true, 2},
        {"turned into the block", {51, 50, 100}, 2, true, true, 2},
        {"beside the block", {51, 50, 100}, 0, true, true, 3},
        {"off the map edge", {511, 10, 50}, 0, false, false, 3},
        {"into the top row", {10, 10, 1}, 0, false, false, 3},  // z 0 is not allowed
        {"into the bottom row", {10, 10, 239}, 0, false, false, 3},
    };
    for (const Case& c : cases) {
        const PrefabPlacementEvaluation e = preview.evaluate(map, c.anchor, c.yaw, 0, 0);
        EXPECT_EQ(e.inside_map, c.inside) << c.name;
        EXPECT_EQ(e.touches_terrain, c.touches) << c.name;
        EXPECT_EQ(e.free_cells, c.free_cells) << c.name;
        EXPECT_EQ(e.cell_count, 3u) << c.name;
    }
    // A changed map is seen even at the same anchor.
    EXPECT_FALSE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);
    // The new voxel lies directly under the anchor cell. The call just above evaluated this same
    // anchor and yaw, so an answer kept without regard to map edits would still say false here.
    map.set_voxel(10, 10, 51, stone);
    EXPECT_TRUE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);
    preview.reset({});
    const PrefabPlacementEvaluation empty = preview.evaluate(map, {10, 10, 50}, 0, 0, 0);
    EXPECT_EQ(empty.cell_count, 0u);
    EXPECT_FALSE(empty.touches_terrain);
}

// Another map moved or copied into the same object at the same revision is
// another map: the cached answer must not survive it.
TEST(PrefabPlacementPreview, AnotherMapInTheSameObjectIsEvaluatedAgain) {
    VxlMap map;
    PrefabPlacementPreview preview;
    preview.reset({{0, 0, 0}});
    ASSERT_FALSE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);

    // A loaded map starts at the revision of a new one, with other contents.
    VxlMap source;
    source.set_voxel(10, 10, 51, stone);
    VxlLoadResult loaded = VxlMap::load(source.save());
    ASSERT_TRUE(loaded.map) << loaded.error;
    // This equality is the premise of the test: with matching revisions, anchor and yaw, the
    // revision number alone cannot tell the two maps apart.
    ASSERT_EQ(loaded.map->revision(), map.revision());
    // Copied before the move below, because the loaded map's contents cannot be relied on
    // afterwards.
    const VxlMap copy = *loaded.map;
    map = std::move(*loaded.map);
    EXPECT_TRUE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);

    map = VxlMap();
    EXPECT_FALSE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);
    map = copy;
    EXPECT_TRUE(preview.evaluate(map, {10, 10, 50}, 0, 0, 0).touches_terrain);
    // Equal contents do not mean equal identity: an assigned map must be distinguishable from its
    // source.
    EXPECT_NE(map.identity(), copy.identity());
}

TEST(PrefabGhostPosition, LandsOnTheAimedCell) {
    VxlMap map;
    for (std::uint32_t x = 0; x < 64; ++x)
        for (std::uint32_t y = 0; y < 64; ++y)
            map.set_voxel(x, y, 100, stone);
    // A 3 x 3 x 2 prefab: cells x, y 0..2, z -1..0 (z 0 its bottom row).
    std::vector<PrefabPlacementCell> cells;
    for (int z = -1; z <= 0; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                cells.push_back({x, y, z});
    PrefabGhostRequest request;
    request.position = {20.5, 20.5, 97.0};
    request.view_direction = {0.0, 0.0, 1.0};  // looking down at the ground
    request.size = {3, 3, 2};
    const PrefabGhostPosition ghost = prefab_ghost_position(map, cells, request);
    // The ray goes down column (20, 20) and meets the ground at z 100, so the centre is the last
    // open cell, z 99. The corner steps back one cell in x and y to centre the 3-wide footprint
    // over 19..21, while z stays on the bottom row.
    EXPECT_EQ(ghost.centre, (PrefabPlacementCell{20, 20, 99}));
    EXPECT_EQ(ghost.corner, (PrefabPlacementCell{19, 19, 99}));

    // Nothing within reach: a point ahead.
    request.view_direction = {0.0, 0.0, -1.0};
    const PrefabGhostPosition up = prefab_ghost_position(map, cells, request);
    EXPECT_LT(up.centre.z, 97);
    EXPECT_EQ(up.centre.x, 20);

    // Lifting out of terrain: a tall pillar under the aim.
    for (std::uint32_t z = 96; z < 100; ++z)
        map.set_voxel(21, 20, z, stone);
    request.view_direction = {0.0, 0.0, 1.0};
    // The eye rises above the pillar top at z 96. The aim still passes down column x 20, beside
    // the pillar at x 21, and reaches the ground.
    request.position = {20.5, 20.5, 95.0};
    const PrefabGhostPosition buried = prefab_ghost_position(map, cells, request);
    request.lift_out_of_terrain = true;
    const PrefabGhostPosition lifted = prefab_ghost_position(map, cells, request);
    EXPECT_EQ(buried.corner.z, 99);
    // The two rows fill corner z and the row above. At 96 the bottom row would still hit the
    // pillar top, so 95, filling 94 and 95, is the first clear height.
    EXPECT_EQ(lifted.corner.z, 95);
    EXPECT_EQ(lifted.centre.z, 95);

    // Aligning to the camera quarter uses it in place of the yaw.
    request.lift_out_of_terrain = false;
    // The yaw of 1 is a decoy: with alignment on, quarter 0 must win and reproduce the corner
    // found earlier without setting a yaw.
    request.yaw = 1;
    request.camera_quarter = 0;
    request.align_to_camera = true;
    EXPECT_EQ(prefab_ghost_position(map, cells, request).corner, buried.corner);
}

// The matrix must agree with the integer rotation, or the drawn ghost would drift from the cells
// really placed. With yaw 0, pitch 0 and roll 1, cell {3, 0, -2} less the pivot is {2, -2, -2},
// turns to {2, 2, -2} and lands at {102, 202, 48}, centre {102.5, 202.5, 48.5}.
TEST(PrefabPreviewTransform, MatchesCellRotation) {
    const std::array<float, 3> pivot{1, 2, 0};
    const PrefabPlacementCell anchor{100, 200, 50};
    for (std::uint8_t yaw = 0; yaw < 4; ++yaw) {
        for (std::uint8_t pitch = 0; pitch < 4; ++pitch) {
            const std::array<float, 16> m = prefab_preview_transform(pivot, anchor, yaw, pitch, 1);
            EXPECT_EQ(m[15], 1.0f);
            EXPECT_EQ(m[3], 0.0f);
            // The centre of model cell c lands on the centre of the placed cell.
            const PrefabPlacementCell c{3, 0, -2};
            // Points are multiplied as row vectors, with the translation in m[12] to m[14]. The
            // half offsets matter because rotating cell corners instead of centres would shift the
            // result by a cell on negated axes.
            const float p[3] = {c.x + 0.5f, c.y + 0.5f, c.z + 0.5f};
            float out[3];
            for (int col = 0; col < 3; ++col)
                out[col] = p[0] * m[col] + p[1] * m[4 + col] + p[2] * m[8 + col] + m[12 + col];
            const PrefabPlacementCell turned =
                rotate_prefab_cell({c.x - 1, c.y - 2, c.z - 0}, yaw, pitch, 1);
            EXPECT_FLOAT_EQ(out[0], anchor.x + turned.x + 0.5f);
            EXPECT_FLOAT_EQ(out[1], anchor.y + turned.y + 0.5f);
            EXPECT_FLOAT_EQ(out[2], anchor.z + turned.z + 0.5f);
        }
    }
}

// Each colour channel is packet times voxel over 255, rounded down in the third row: 128 * 128 /
// 255 is 64.25, giving 64. Alpha comes from the packet alone, whatever the voxel holds.
TEST(PrefabBlend, ScalesByTheVoxelColour) {
    struct Case {
        VxlColor packet, voxel, out;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {10, 20, 30, 7}, {10, 20, 30, 255}},
        {{200, 100, 0, 255}, {255, 255, 255, 0}, {200, 100, 0, 255}},
        {{128, 128, 128, 255}, {128, 128, 128, 1}, {64, 64, 64, 255}},
        {{0, 0, 0, 9}, {255, 255, 255, 255}, {0, 0, 0, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retail_prefab_blend(c.packet, c.voxel), c.out);
}

TEST(PrefabPlacementTransaction, StagesWithinBudgetAndCommits) {
    PrefabPlacementTransaction t;
    const std::vector<PrefabPlacementVoxel> voxels = {
        {1, 2, 3, stone}, {4, 5, 6, stone}, {-1, 0, 0, stone}, {0, 0, 239, stone}};
    EXPECT_TRUE(t.stage(voxels));
    EXPECT_EQ(t.voxels().size(), 4u);
    // Exactly the whole budget, so it is refused while four voxels are already staged, and
    // accepted at the end once clear() has emptied the transaction.
    std::vector<PrefabPlacementVoxel> huge(PrefabPlacementTransaction::max_voxels);
    EXPECT_FALSE(t.stage(huge));
    EXPECT_EQ(t.voxels().size(), 4u) << "a refused stage adds nothing";
    VxlMap map;
    EXPECT_EQ(t.commit(map), 2u);  // the off-map and bottom-row voxels are skipped
    EXPECT_TRUE(map.solid(1, 2, 3));
    EXPECT_TRUE(map.solid(4, 5, 6));
    EXPECT_FALSE(map.solid(0, 0, 239));
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.stage(voxels));
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(t.stage(huge));
}

TEST(PrefabSmokeRings, OnePerRowDeepestFirst) {
    std::vector<PrefabModelVoxel> voxels;
    for (int z = -2; z <= 0; ++z)
        for (int x = 0; x < 4; ++x)
            voxels.push_back({x, 0, z});
    const auto rings = prefab_smoke_rings(voxels, 4, {10, 20, 100}, 0, 0, 0);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0].row, 100);
    EXPECT_EQ(rings[1].row, 99);
    EXPECT_EQ(rings[2].row, 98);
    // The cells span x 10 to 14 and y 20 to 21 in world space, so the middle is 12 and 20.5; the
    // radius of 2 is half the 4-cell width.
    EXPECT_DOUBLE_EQ(rings[0].centre.x, 12.0);
    EXPECT_DOUBLE_EQ(rings[0].centre.y, 20.5);
    EXPECT_DOUBLE_EQ(rings[0].centre.z, 100.5);
    EXPECT_DOUBLE_EQ(rings[0].radius, 2.0);
    // Many rows are thinned to the ring limit, keeping the deepest and the top.
    std::vector<PrefabModelVoxel> tower;
    // Thirty rows, placed at z 71 to 100, so both end rows can be checked after thinning.
    for (int z = -29; z <= 0; ++z)
        tower.push_back({0, 0, z});
    const auto thinned = prefab_smoke_rings(tower, 1, {0, 0, 100}, 0, 0, 0);
    ASSERT_EQ(thinned.size(), max_prefab_smoke_rings);
    EXPECT_EQ(thinned.front().row, 100);
    EXPECT_EQ(thinned.back().row, 71);
    EXPECT_TRUE(prefab_smoke_rings({}, 3, {0, 0, 0}, 0, 0, 0).empty());
}

TEST(PrefabPreviewAsset, NamesAndRefusals) {
    const std::filesystem::path root = "/assets";
    struct Case {
        std::string_view name;
        std::filesystem::path path;
    };
    // Accepted names are lowercased and placed under prefabs with a .png suffix; a refused one
    // yields an empty path. The embedded NUL row needs its explicit length of 3, since a plain
    // literal would end at the NUL and test just "x".
    const Case cases[] = {
        {"prefab_ultrabarrier", "/assets/prefabs/prefab_ultrabarrier.png"},
        {"Bunker", "/assets/prefabs/prefab_bunker.png"},
        {"big_PREFAB_tower", "/assets/prefabs/big_prefab_tower.png"},
        {"", ""},
        {"../../etc/passwd", ""},
        {"a/b", ""},
        {"dot.png", ""},
        {std::string_view("x\0y", 3), ""},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ""},  // 65 long
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefab_preview_asset(root, c.name), c.path) << c.name;
}

}  // namespace prefab_placement_test
}  // namespace
}  // namespace quarrion::world
