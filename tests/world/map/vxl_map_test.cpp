/*
 * Checks the voxel map from its VXL bytes up: loading and saving, reads outside the map, edits,
 * block damage and health, the ground colour table, and the edit log that takes a map back to a
 * base. Many tests build bytes with the flat_map fixture, load them through load_ok, edit cells
 * and read them back. The edit tests also watch the map's revision, which moves with an accepted
 * edit and stays with a refused one. Cells are addressed (x, y, z) on 512 x 512 columns of 240
 * rows, with z growing downwards to row 239.
 */
#include "world/map/vxl_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/support/temp_dir.h"
#include "tests/world/map/vxl_fixtures.h"

namespace quarrion::world {
namespace {
namespace vxl_map_test {

using testing::flat_column;
using testing::flat_column_offset;
using testing::flat_map;
using testing::put_span;

constexpr VxlColor grass{40, 160, 60, 127};
constexpr VxlColor red{200, 10, 20, 99};
constexpr VxlColor blue{10, 20, 200, 64};
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// A failed load is reported but does not stop the test, so an empty map is returned then and the
// optional is not read while empty. The error text must be empty when a map comes back.
VxlMap load_ok(const std::vector<std::uint8_t>& bytes) {
    VxlLoadResult loaded = VxlMap::load(bytes);
    EXPECT_TRUE(loaded.map.has_value()) << loaded.error;
    EXPECT_TRUE(loaded.error.empty());
    return loaded.map ? std::move(*loaded.map) : VxlMap{};
}

TEST(VxlMap, DefaultMapIsAir) {
    const VxlMap map;
    EXPECT_FALSE(map.solid(0, 0, 239));
    EXPECT_FALSE(map.color(10, 10, 10).has_value());
    // 0xFFFF means the column has no solid cell; it cannot be mistaken for a depth, which ends at
    // 239.
    EXPECT_EQ(map.surface_z(3, 4), 0xFFFF);
    EXPECT_EQ(map.solid_voxels(), 0u);
    EXPECT_EQ(map.occupied_chunks(), 0u);
    EXPECT_EQ(map.revision(), 0u);
    EXPECT_FALSE(map.has_ground_colors);
    EXPECT_FLOAT_EQ(map.standard_health(), 5.0f);
}

TEST(VxlMap, ReadsOutsideTheMapAreAir) {
    VxlMap map = load_ok(flat_map(100, grass));
    struct Case {
        std::uint32_t x, y, z;
        bool solid;
    };
    // Ground lies under each column from z 100 down, so a coordinate that wrapped round into
    // another column would show up as solid. With rows of 512, for instance, (512, 0) would land
    // on (0, 1).
    const Case cases[] = {
        {0, 0, 100, true},           {511, 511, 239, true},     {0, 0, 99, false},
        {512, 0, 150, false},        {0, 512, 150, false},      {0, 0, 240, false},
        {UINT32_MAX, 0, 150, false}, {0, 0, UINT32_MAX, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.solid(c.x, c.y, c.z), c.solid) << c.x << ',' << c.y << ',' << c.z;
        EXPECT_EQ(map.color(c.x, c.y, c.z).has_value(), c.solid) << c.x << ',' << c.y << ',' << c.z;
    }
    EXPECT_EQ(map.surface_z(5, 5), 100);
    EXPECT_EQ(map.surface_z(512, 5), 0xFFFF);
    EXPECT_EQ(map.surface_z(5, 512), 0xFFFF);
    EXPECT_EQ(*map.color(7, 9, 100), grass);
}

TEST(VxlMap, LoadReadsSpansWithTopAndBottomRuns) {
    // Column (3, 2): air 0..9, top colours 10..11, implicit 12..17, bottom
    // colours 18..19 over an air gap 20..29, then a last span coloured at 30.
    std::vector<std::uint8_t> column;
    // N counts four-byte words with the header included: 1 + 2 top colours + 2 bottom colours = 5,
    // so the next header comes 20 bytes on. The bottom colours have no depth of their own; they
    // end just above the next span's air start, here 20, which puts them at 18 and 19. N is 0 in
    // the last span, whose size follows from its top run.
    put_span(column, 1 + 2 + 2, 10, 11, 0, {red, blue, grass, red});
    put_span(column, 0, 30, 30, 20, {blue});
    VxlMap map = load_ok(flat_map(200, grass, {{3, 2, column}}));
    struct Case {
        std::uint32_t z;
        bool solid;
        std::optional<VxlColor> color;
    };
    const std::optional<VxlColor> implicit = VxlColor{0x67, 0x40, 0x28, 0xFF};
    const Case cases[] = {
        {9, false, std::nullopt}, {10, true, red},           {11, true, blue},
        {12, true, implicit},     {17, true, implicit},      {18, true, grass},
        {19, true, red},          {20, false, std::nullopt}, {29, false, std::nullopt},
        {30, true, blue},         {31, true, implicit},      {239, true, implicit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.solid(3, 2, c.z), c.solid) << c.z;
        EXPECT_EQ(map.color(3, 2, c.z), c.color) << c.z;
    }
    EXPECT_EQ(map.surface_z(3, 2), 10);
    // 512 * 512 - 1 flat columns hold 40 cells each; the special one 2 + 6 + 2 + 210.
    EXPECT_EQ(map.solid_voxels(), (512u * 512u - 1u) * 40u + 220u);
}

TEST(VxlMap, ColumnColorsListTheColouredCellsDownwards) {
    std::vector<std::uint8_t> column;
    put_span(column, 1 + 2 + 2, 10, 11, 0, {red, blue, grass, red});
    put_span(column, 0, 30, 30, 20, {blue});
    VxlMap map = load_ok(flat_map(200, grass, {{3, 2, column}}));
    map.set_voxel(3, 2, 15, grass);  // colours an implicit cell
    map.clear_voxel(3, 2, 11);
    // The two lists run side by side: depths[i] goes with colors[i]. Cell 11 has gone with its
    // colour, 15 has joined in order of depth, and the implicit cells between are not listed.
    const VxlMap::ColumnColors colors = map.column_colors(3, 2);
    const std::vector<std::uint8_t> depths(colors.depths.begin(), colors.depths.end());
    EXPECT_EQ(depths, (std::vector<std::uint8_t>{10, 15, 18, 19, 30}));
    ASSERT_EQ(colors.colors.size(), depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) {
        EXPECT_TRUE(map.solid(3, 2, depths[i])) << int{depths[i]};
        EXPECT_EQ(map.packed_color(3, 2, depths[i]), colors.colors[i]) << int{depths[i]};
    }
    EXPECT_EQ(map.column_colors(0, 0).depths.size(), 1u);
    EXPECT_TRUE(map.column_colors(512, 0).depths.empty());
    EXPECT_TRUE(map.column_colors(0, 512).colors.empty());
}

TEST(VxlMap, SaveIsTheInverseOfLoad) {
    std::vector<std::uint8_t> column;
    put_span(column, 1 + 2 + 2, 10, 11, 0, {red, blue, grass, red});
    put_span(column, 0, 30, 30, 20, {blue});
    std::vector<std::uint8_t> water;  // coloured down to the bottom row
    put_span(water, 0, 238, 239, 0, {blue, blue});
    // The columns cover a bottom run over an air gap, a lone top cell with implicit ground, and a
    // top run that ends at row 239 with no implicit cell under it.
    const std::vector<std::uint8_t> bytes = flat_map(150, grass, {{3, 2, column}, {0, 0, water}});
    VxlMap map = load_ok(bytes);
    EXPECT_EQ(map.save(), bytes);
}

TEST(VxlMap, SaveOfAnEditedMapLoadsBackTheSameCells) {
    VxlMap map = load_ok(flat_map(150, grass));
    map.set_voxel(5, 5, 200, red);  // coloured cell inside implicit ground
    map.clear_voxel(6, 6, 150);     // exposes an implicit cell at the top
    map.clear_voxel(7, 7, 170);     // a hole inside the ground
    map.set_voxel(8, 8, 20, blue);  // a floating cell
    map.set_voxel(9, 9, 0, red);    // the top row
    for (std::uint32_t z = 151; z < 239; ++z)
        map.clear_voxel(10, 10, z);  // cave to the bottom
    VxlMap reloaded = load_ok(map.save());
    const std::uint32_t columns[][2] = {{5, 5}, {6, 6},   {7, 7},    {8, 8},
                                        {9, 9}, {10, 10}, {100, 100}};
    // Solidity alone would not do: a coloured cell that was written as implicit would still be
    // solid but come back with the default ground colour. Column (100, 100) was not edited and
    // serves as a control.
    for (const auto& xy : columns) {
        for (std::uint32_t z = 0; z < 240; ++z) {
            ASSERT_EQ(reloaded.solid(xy[0], xy[1], z), map.solid(xy[0], xy[1], z))
                << xy[0] << ',' << xy[1] << ',' << z;
            ASSERT_EQ(reloaded.color(xy[0], xy[1], z), map.color(xy[0], xy[1], z))
                << xy[0] << ',' << xy[1] << ',' << z;
        }
    }
    EXPECT_EQ(reloaded.solid_voxels(), map.solid_voxels());
    EXPECT_EQ(reloaded.save(), map.save());
}

TEST(VxlMap, SaveWritesTheBottomRowWhereItIsAir) {
    // VXL cannot describe air in row 239; a default map saves as a map whose
    // columns hold only that row.
    const VxlMap empty;
    VxlMap reloaded = load_ok(empty.save());
    EXPECT_EQ(reloaded.solid_voxels(), 512u * 512u);
    EXPECT_EQ(reloaded.surface_z(0, 0), 239);
    EXPECT_FALSE(reloaded.solid(0, 0, 238));
}

TEST(VxlMap, FileRoundTripAndMissingFile) {
    quarrion::testing::TempDir dir;
    VxlMap map = load_ok(flat_map(120, grass));
    map.set_voxel(1, 2, 3, red);
    std::string error;
    ASSERT_TRUE(map.save_file(dir / "map.vxl", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.vxl.tmp"));
    VxlLoadResult loaded = VxlMap::load_file(dir / "map.vxl");
    ASSERT_TRUE(loaded.map) << loaded.error;
    EXPECT_EQ(loaded.map->color(1, 2, 3), red);

    VxlLoadResult missing = VxlMap::load_file(dir / "absent.vxl");
    EXPECT_FALSE(missing.map);
    EXPECT_NE(missing.error.find("absent.vxl"), std::string::npos) << missing.error;

    // The length is given because the first byte is zero and a plain C string would end there.
    // Three bytes are too few for the four-byte header, so the error points at offset 0.
    dir.write("short.vxl", std::string("\x00\x05\x05", 3));
    VxlLoadResult bad = VxlMap::load_file(dir / "short.vxl");
    EXPECT_FALSE(bad.map);
    EXPECT_NE(bad.error.find("short.vxl"), std::string::npos) << bad.error;
    EXPECT_NE(bad.error.find("byte offset 0"), std::string::npos) << bad.error;

    // A file in the folder's place gives a failed save without relying on permissions.
    dir.write("blocker", "a file where the folder should be");
    EXPECT_FALSE(map.save_file(dir / "blocker" / "map.vxl", error));
    EXPECT_NE(error.find("map.vxl"), std::string::npos) << error;
}

TEST(VxlMap, BadInputNamesTheByteOffset) {
    // A flat column is 8 bytes, one header and one colour, so column (1, 0) starts at offset 8.
    const std::size_t column_1 = flat_column_offset(1, 0);
    auto with_column = [](std::vector<std::uint8_t> column) {
        return flat_map(100, grass, {{1, 0, std::move(column)}});
    };
    // The second span has air from 60 while its own solid run starts at 40; the depths in a column
    // may only go downwards.
    std::vector<std::uint8_t> overlap;  // second span starts above the first one's end
    put_span(overlap, 2, 50, 50, 0, {red});
    put_span(overlap, 0, 40, 40, 60, {red});
    // A header and two colours need N to be at least 3.
    std::vector<std::uint8_t> short_n;  // N says 1 but the top run holds 2 colours
    put_span(short_n, 1, 50, 51, 0, {red, red});
    put_span(short_n, 0, 60, 60, 55, {red});
    std::vector<std::uint8_t> bad_air;  // A above the end of the top run
    put_span(bad_air, 2, 50, 50, 0, {red});
    put_span(bad_air, 0, 60, 60, 50, {red});
    std::vector<std::uint8_t> deep_air;  // A past the bottom row
    put_span(deep_air, 2, 50, 50, 0, {red});
    put_span(deep_air, 0, 60, 60, 241, {red});

    std::vector<std::uint8_t> truncated_map = flat_map(100, grass);
    truncated_map.resize(truncated_map.size() - 2);
    std::vector<std::uint8_t> trailing = flat_map(100, grass);
    trailing.insert(trailing.end(), {1, 2, 3});

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // In the row with truncated colours the run 5..7 holds three colours, so the span needs 4 + 3
    // * 4 = 16 bytes and only 8 are there. An air start is reported at the header that carries it:
    // the second span begins 8 bytes into column (1, 0), at offset 16.
    const std::vector<Case> cases = {
        {"empty input", {}, "column (0, 0) is malformed at byte offset 0"},
        {"truncated header", {0, 5}, "byte offset 0"},
        {"truncated colours", {0, 5, 7, 0, 1, 2, 3, 4}, "the span needs 16 bytes, 8 remain"},
        {"start past 239", with_column({0, 240, 240, 0, 0, 0, 0, 0}),
         "byte offset " + std::to_string(column_1)},
        {"end past 239", with_column({0, 10, 250, 0}), "past the bottom row 239"},
        {"end above start", with_column({0, 10, 5, 0}), "ends at depth 5 above its start 10"},
        {"spans overlap", with_column(overlap), "starts at depth 40, above depth 60"},
        {"span length too short", with_column(short_n), "span length 1 is too short"},
        {"air start inside top run", with_column(bad_air),
         "byte offset " + std::to_string(column_1 + 8)},
        {"air start past 239", with_column(deep_air), "air start 241"},
        {"truncated last column", truncated_map, "column (511, 511)"},
        {"trailing bytes", trailing, "3 unexpected trailing bytes"},
    };
    for (const Case& c : cases) {
        VxlLoadResult loaded = VxlMap::load(c.bytes);
        EXPECT_FALSE(loaded.map) << c.name;
        EXPECT_NE(loaded.error.find(c.expected), std::string::npos)
            << c.name << ": " << loaded.error;
        EXPECT_EQ(loaded.error.back(), '.') << c.name;
    }
}

TEST(VxlMap, RandomBytesNeverCrash) {
    // The fixed seed gives the same byte strings in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(rng() % 4096);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        VxlLoadResult loaded = VxlMap::load(bytes);
        // A load ends in one of two ways: a map and no error, or an error and no map.
        EXPECT_EQ(loaded.map.has_value(), loaded.error.empty());
    }
    // Corrupting single bytes of a valid map is refused or loads; never more.
    std::vector<std::uint8_t> base = flat_map(100, grass);
    for (int round = 0; round < 5; ++round) {
        std::vector<std::uint8_t> bytes = base;
        bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        VxlLoadResult loaded = VxlMap::load(bytes);
        EXPECT_EQ(loaded.map.has_value(), loaded.error.empty());
    }
}

TEST(VxlMap, SetAndClearVoxel) {
    VxlMap map = load_ok(flat_map(100, grass));
    struct Case {
        const char* name;
        bool set;
        std::uint32_t x, y, z;
        VxlColor color;
        bool result;
    };
    // The rows share one map and build on each other: the first makes (4, 4, 50) solid, so the
    // second finds the same colour and returns false, and the first clear leaves the air that the
    // next row is refused on. Row 239 can be set but not cleared.
    const Case cases[] = {
        {"new cell in the air", true, 4, 4, 50, red, true},
        {"same colour again", true, 4, 4, 50, red, false},
        {"other colour", true, 4, 4, 50, blue, true},
        {"colours implicit ground", true, 4, 4, 150, red, true},
        {"bottom row may be set", true, 4, 4, 239, red, true},
        {"x off the map", true, 512, 4, 50, red, false},
        {"z off the map", true, 4, 4, 240, red, false},
        {"clear a cell", false, 4, 4, 50, {}, true},
        {"clear air", false, 4, 4, 50, {}, false},
        {"clear bottom row", false, 4, 4, 239, {}, false},
        {"clear row 238", false, 4, 4, 238, {}, true},
        {"clear off the map", false, 4, 512, 120, {}, false},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = map.revision();
        const bool result =
            c.set ? map.set_voxel(c.x, c.y, c.z, c.color) : map.clear_voxel(c.x, c.y, c.z);
        EXPECT_EQ(result, c.result) << c.name;
        // The revision has to move exactly when the call returns true; otherwise a reader that
        // compares revisions would redo work or miss an edit.
        EXPECT_EQ(map.revision() != before, c.result) << c.name;
        if (c.result && c.set) {
            EXPECT_EQ(map.color(c.x, c.y, c.z), c.color) << c.name;
        }
        if (c.result && !c.set) {
            EXPECT_FALSE(map.solid(c.x, c.y, c.z)) << c.name;
        }
    }
}

TEST(VxlMap, SolidAndOccupiedChunkCounts) {
    VxlMap map;
    struct Step {
        bool set;
        std::uint32_t x, y, z;
        std::uint64_t solid;
        std::uint32_t chunks;
    };
    // The steps add up on one map. A chunk counts as occupied while one cell in it is solid:
    // clearing (0, 0, 0) leaves the first chunk held by (15, 15, 15), and clearing that one takes
    // the count from 3 to 2.
    const Step steps[] = {
        {true, 0, 0, 0, 1, 1},       {true, 15, 15, 15, 2, 1},   // same 16^3 chunk
        {true, 16, 0, 0, 3, 2},      {true, 0, 0, 16, 4, 3},     // next chunk in x, then in z
        {false, 0, 0, 0, 3, 3},      {false, 15, 15, 15, 2, 2},  // chunk emptied
        {true, 511, 511, 239, 3, 3},
    };
    for (const Step& s : steps) {
        if (s.set)
            map.set_voxel(s.x, s.y, s.z, red);
        else
            map.clear_voxel(s.x, s.y, s.z);
        EXPECT_EQ(map.solid_voxels(), s.solid) << s.x << ',' << s.y << ',' << s.z;
        EXPECT_EQ(map.occupied_chunks(), s.chunks) << s.x << ',' << s.y << ',' << s.z;
    }
    VxlMap flat = load_ok(flat_map(100, grass));
    EXPECT_EQ(flat.solid_voxels(), 512u * 512u * 140u);
    // Depths 96..239 hold ground: chunk layers 6..14, 32 x 32 chunks each.
    EXPECT_EQ(flat.occupied_chunks(), 32u * 32u * 9u);
}

TEST(VxlMap, DamageRules) {
    struct Case {
        const char* name;
        float multiplier;
        std::optional<float> user_health;  // set_user_block_health before the hits
        std::vector<float> hits;
        std::vector<std::uint8_t> results;
    };
    // The results read 0 for refused, 1 for damaged and 2 for destroyed. Damage adds up over the
    // hits: 2 + 2 + 1 uses up the standard 5. With a multiplier of 2 there are 10 to use up, and a
    // user-block health of 1.5 is gone at the second hit of 1.
    const Case cases[] = {
        {"standard health is 5", 1.0f, std::nullopt, {2.0f, 2.0f, 1.0f}, {1, 1, 2}},
        {"one big hit destroys", 1.0f, std::nullopt, {5.0f}, {2}},
        {"multiplier scales health", 2.0f, std::nullopt, {5.0f, 4.5f, 0.5f}, {1, 1, 2}},
        {"user-block health wins", 1.0f, 1.5f, {1.0f, 1.0f}, {1, 2}},
        {"zero and negative damage", 1.0f, std::nullopt, {0.0f, -3.0f, nan_f, inf_f}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VxlMap map = load_ok(flat_map(100, grass));
        map.set_health_multiplier(c.multiplier);
        if (c.user_health) {
            ASSERT_TRUE(map.set_user_block_health(9, 9, 100, *c.user_health));
        }
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            EXPECT_EQ(map.add_damage(9, 9, 100, c.hits[i]), c.results[i]) << c.name << " hit " << i;
        }
        const bool destroyed = !c.results.empty() && c.results.back() == 2;
        EXPECT_EQ(map.solid(9, 9, 100), !destroyed) << c.name;
        // Both records go with the block, so one placed in the same cell later starts with no old
        // damage or health entry.
        if (destroyed) {
            EXPECT_FALSE(map.damaged_health(9, 9, 100)) << c.name;
            EXPECT_FALSE(map.user_block_health(9, 9, 100)) << c.name;
        }
    }
}

TEST(VxlMap, DamageRefusals) {
    VxlMap map = load_ok(flat_map(100, grass));
    struct Case {
        std::uint32_t x, y, z;
    };
    const Case cases[] = {{512, 0, 150}, {0, 512, 150}, {0, 0, 239}, {0, 0, 50}, {0, 0, 240}};
    for (const Case& c : cases)
        EXPECT_EQ(map.add_damage(c.x, c.y, c.z, 1.0f), 0) << c.z;
    EXPECT_EQ(map.add_damage(0, 0, 238, 1.0f), 1);  // row 238 is the deepest destructible row
}

TEST(VxlMap, DamageDarkensTheColour) {
    VxlMap map = load_ok(flat_map(100, grass));
    const std::uint64_t before = map.revision();
    ASSERT_EQ(map.add_damage(9, 9, 100, 2.5f), 1);  // half of 5 left
    EXPECT_GT(map.revision(), before);
    // Only red, green and blue are scaled: 40, 160 and 60 times 0.7 give 28, 112 and 42, while the
    // shade stays 127.
    const VxlColor c = *map.color(9, 9, 100);
    // scale 0.4 + 0.6 * 0.5 = 0.7
    EXPECT_EQ(c, (VxlColor{28, 112, 42, grass.a}));
    EXPECT_FLOAT_EQ(*map.damaged_health(9, 9, 100), 2.5f);
    // Implicit ground takes its reported colour when first damaged.
    ASSERT_EQ(map.add_damage(9, 9, 150, 2.5f), 1);
    // The default ground colour is scaled and the fraction dropped: 103, 64 and 40 times 0.7 are
    // 72.1, 44.8 and 28.
    EXPECT_EQ(*map.color(9, 9, 150), (VxlColor{72, 44, 28, 0xFF}));
    // A new voxel drops the damage record.
    ASSERT_TRUE(map.set_voxel(9, 9, 100, red));
    EXPECT_FALSE(map.damaged_health(9, 9, 100));
    // A hit of 4 leaves 1 of a full 5; had the old 2.5 still counted, it would have destroyed the
    // block.
    EXPECT_EQ(map.add_damage(9, 9, 100, 4.0f), 1);
}

TEST(VxlMap, UserBlockRules) {
    struct Case {
        const char* name;
        bool uniform, untracked;
        float multiplier, health;
        std::optional<float> expected_entry;
    };
    // The entry is health times multiplier, 3 * 2 = 6. The uniform rule stores the standard health
    // instead, 5 * 2 = 10, and ignores the 3 given. Untracked blocks store nothing, so damage
    // falls back on the standard health when it comes.
    const Case cases[] = {
        {"health times multiplier", false, false, 2.0f, 3.0f, 6.0f},
        {"uniform gives standard health", true, false, 2.0f, 3.0f, 10.0f},
        {"untracked keeps no entry", false, true, 2.0f, 3.0f, std::nullopt},
        {"untracked wins over uniform", true, true, 2.0f, 3.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        VxlMap map = load_ok(flat_map(100, grass));
        map.uniform_user_block_health = c.uniform;
        map.untracked_user_block_health = c.untracked;
        map.set_health_multiplier(c.multiplier);
        ASSERT_TRUE(map.add_user_block(3, 3, 60, red, c.health, false)) << c.name;
        EXPECT_EQ(map.user_block_health(3, 3, 60), c.expected_entry) << c.name;
        EXPECT_EQ(map.color(3, 3, 60), red) << c.name;
        // The first hit starts from the entry, else from the standard health.
        const float full = c.expected_entry.value_or(map.standard_health());
        EXPECT_EQ(map.add_damage(3, 3, 60, full - 0.5f), 1) << c.name;
        EXPECT_EQ(map.add_damage(3, 3, 60, 0.5f), 2) << c.name;
    }
}

TEST(VxlMap, AddUserBlockRefusals) {
    VxlMap map = load_ok(flat_map(100, grass));
    struct Case {
        const char* name;
        std::uint32_t x, y, z;
        float health;
        bool replace;
        bool result;
    };
    // The first row fills (1, 1, 50), which the next two then find solid. Replacing succeeds and
    // moves the revision even though colour and health are the same, where set_voxel returns false
    // for an equal colour. The bottom row is refused here also with replace, while set_voxel
    // accepts it.
    const Case cases[] = {
        {"air cell", 1, 1, 50, 3.0f, false, true},
        {"solid without replace", 1, 1, 50, 3.0f, false, false},
        {"solid with replace", 1, 1, 50, 3.0f, true, true},
        {"bottom row", 1, 1, 239, 3.0f, true, false},
        {"x off the map", 512, 1, 50, 3.0f, false, false},
        {"NaN health", 2, 2, 50, nan_f, false, false},
        {"infinite health", 2, 2, 50, inf_f, false, false},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = map.revision();
        EXPECT_EQ(map.add_user_block(c.x, c.y, c.z, blue, c.health, c.replace), c.result) << c.name;
        EXPECT_EQ(map.revision() != before, c.result) << c.name;
    }
}

TEST(VxlMap, RecolorKeepsTheShade) {
    VxlMap map = load_ok(flat_map(100, grass));
    const std::uint64_t before = map.revision();
    ASSERT_TRUE(map.recolor_voxel(2, 2, 100, red));
    EXPECT_EQ(map.color(2, 2, 100), (VxlColor{red.r, red.g, red.b, grass.a}));
    EXPECT_GT(map.revision(), before);
    EXPECT_FALSE(map.recolor_voxel(2, 2, 99, red));  // air
    EXPECT_FALSE(map.recolor_voxel(512, 2, 100, red));
    EXPECT_FALSE(map.recolor_voxel(2, 2, 240, red));
    EXPECT_TRUE(map.recolor_voxel(2, 2, 239, red));  // the bottom row may be painted
    // A damaged block keeps darkening from its new colour.
    ASSERT_EQ(map.add_damage(3, 3, 100, 2.5f), 1);
    ASSERT_TRUE(map.recolor_voxel(3, 3, 100, blue));
    // The scale is applied to the new colour itself, not to one already darkened: 10, 20 and 200
    // times 0.64 give 6.4, 12.8 and 128, cut to whole numbers.
    ASSERT_EQ(map.add_damage(3, 3, 100, 0.5f), 1);  // 2 of 5 left: scale 0.64
    EXPECT_EQ(map.color(3, 3, 100), (VxlColor{6, 12, 128, grass.a}));
}

TEST(VxlMap, SetDamagedBlockAndUserBlockHealth) {
    VxlMap map = load_ok(flat_map(100, grass));
    // The 2.5 is the health left, not the damage done, so hits of 2 and 0.5 finish the block off.
    ASSERT_TRUE(map.set_damaged_block(4, 4, 100, 2.5f, red));
    EXPECT_EQ(map.color(4, 4, 100), (VxlColor{140, 7, 14, red.a}));  // scale 0.7
    EXPECT_FLOAT_EQ(*map.damaged_health(4, 4, 100), 2.5f);
    EXPECT_EQ(map.add_damage(4, 4, 100, 2.0f), 1);
    EXPECT_EQ(map.add_damage(4, 4, 100, 0.5f), 2);

    EXPECT_FALSE(map.set_damaged_block(4, 4, 50, 1.0f, red));  // air
    EXPECT_FALSE(map.set_damaged_block(4, 4, 150, nan_f, red));
    EXPECT_FALSE(map.set_damaged_block(512, 4, 150, 1.0f, red));
    EXPECT_FALSE(map.set_damaged_block(4, 4, 240, 1.0f, red));
    // The bottom row takes a damage record here although add_damage refuses to hit it.
    EXPECT_TRUE(map.set_damaged_block(4, 4, 239, 1.0f, red));

    // The health may be stored before the cell is solid, but set_voxel drops the entry, so an
    // entry meant for a new voxel has to be set after it.
    EXPECT_TRUE(map.set_user_block_health(5, 5, 50, 7.0f));  // air is allowed
    EXPECT_EQ(map.user_block_health(5, 5, 50), 7.0f);
    EXPECT_FALSE(map.set_user_block_health(5, 5, 240, 7.0f));
    EXPECT_FALSE(map.set_user_block_health(512, 5, 50, 7.0f));
    EXPECT_FALSE(map.set_user_block_health(5, 5, 50, inf_f));
    ASSERT_TRUE(map.set_voxel(5, 5, 50, red));
    EXPECT_FALSE(map.user_block_health(5, 5, 50));  // set_voxel drops it
}

TEST(VxlMap, HealthMultiplier) {
    struct Case {
        float value;
        float stored;
    };
    // A zero, negative or non-finite multiplier is stored as 1, which keeps the standard health
    // finite and above zero.
    const Case cases[] = {{2.0f, 2.0f},  {0.25f, 0.25f}, {0.0f, 1.0f},
                          {-1.0f, 1.0f}, {nan_f, 1.0f},  {inf_f, 1.0f}};
    VxlMap map;
    for (const Case& c : cases) {
        map.set_health_multiplier(c.value);
        EXPECT_EQ(map.health_multiplier(), c.stored) << c.value;
        EXPECT_EQ(map.standard_health(), 5.0f * c.stored) << c.value;
    }
}

TEST(VxlMap, GroundColorTable) {
    VxlMap map = load_ok(flat_map(100, grass));
    // Each entry is red, green, blue and the depth from which it holds, down to the next deeper
    // entry. The order is free: depths 120, 200, 255 and again 120 are given, the second entry at
    // 120 replaces the first, and 255 is brought up to row 239.
    const std::array<std::uint8_t, 4> entries[] = {
        {100, 50, 25, 120}, {10, 20, 30, 200}, {1, 2, 3, 255}, {7, 7, 7, 120}};
    const std::uint64_t before = map.revision();
    map.set_ground_colors(entries);
    EXPECT_GT(map.revision(), before);
    ASSERT_TRUE(map.has_ground_colors);
    // The same table again changes nothing that is drawn from the map.
    (void)map.take_changed_tiles();
    const std::uint64_t with_table = map.revision();
    map.set_ground_colors(entries);
    EXPECT_EQ(map.revision(), with_table);
    EXPECT_TRUE(map.take_changed_tiles().none());
    struct Case {
        std::uint32_t z;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {0, 0xFF070707u},  // above the first entry: the shallowest entry (later wins at 120)
        {120, 0xFF070707u}, {199, 0xFF070707u}, {200, 0xFF0A141Eu},
        {238, 0xFF0A141Eu}, {239, 0xFF010203u},  // depth 255 counts as 239
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.ground_colors[c.z], c.packed) << c.z;

    // Implicit ground reports the table brightened by 0..3 per channel, except
    // at the bottom row and in row or column 0; coloured cells keep theirs.
    EXPECT_EQ(map.color(0, 0, 239), (VxlColor{1, 2, 3, 0xFF}));
    EXPECT_EQ(map.color(0, 50, 150), (VxlColor{7, 7, 7, 0xFF}));
    EXPECT_EQ(map.color(50, 0, 150), (VxlColor{7, 7, 7, 0xFF}));
    EXPECT_EQ(map.color(50, 50, 100), grass);
    // The bounds 7..10 would also pass with no brightening at all, so the flag asks for at least
    // one channel that moved. The loop starts at x 1 because column 0 keeps the plain table
    // colour.
    bool brightened = false;
    for (std::uint32_t x = 1; x < 40; ++x) {
        const VxlColor c = *map.color(x, 7, 150);
        for (std::uint8_t v : {c.r, c.g, c.b}) {
            EXPECT_GE(v, 7);
            EXPECT_LE(v, 10);
            brightened = brightened || v != 7;
        }
    }
    EXPECT_TRUE(brightened);

    // An empty table takes implicit ground back to the default colour. The set of changed tiles
    // was emptied above, so all() can only come from this call.
    map.set_ground_colors({});
    EXPECT_FALSE(map.has_ground_colors);
    EXPECT_GT(map.revision(), with_table);
    EXPECT_TRUE(map.take_changed_tiles().all());
    EXPECT_EQ(map.color(50, 50, 150), (VxlColor{0x67, 0x40, 0x28, 0xFF}));
}

TEST(VxlMap, MovesAndCopiesKeepTheCells) {
    VxlMap map = load_ok(flat_map(100, grass));
    map.set_voxel(1, 1, 1, red);
    VxlMap copy = map;
    VxlMap moved = std::move(map);
    for (const VxlMap* m : {&copy, &moved}) {
        EXPECT_EQ(m->color(1, 1, 1), red);
        EXPECT_EQ(m->solid_voxels(), 512u * 512u * 140u + 1u);
    }
    // The copy and the moved map must not share cells, so a clear in one leaves the other solid.
    copy.clear_voxel(1, 1, 1);
    EXPECT_TRUE(moved.solid(1, 1, 1));
}

TEST(VxlMap, ManyEditsInOneColumnKeepColoursInOrder) {
    // Fills a column cell by cell in a scattered order, so that its colour
    // slot grows and moves, and checks every colour afterwards.
    VxlMap map = load_ok(flat_map(200, grass));
    // 37 and 200 have no common factor, so (z * 37) % 200 visits each depth once: 0, 37, 74, 111,
    // 148, 185, 22 and so on. Hence each set_voxel below makes a new cell and returns true.
    std::vector<std::uint32_t> order;
    for (std::uint32_t z = 0; z < 200; ++z)
        order.push_back((z * 37) % 200);
    // Using z as the red value ties each colour to its depth, so an entry that slips by one place
    // is caught.
    for (std::uint32_t x = 0; x < 64; ++x)
        for (std::uint32_t z : order)
            ASSERT_TRUE(map.set_voxel(x, 3, z, VxlColor{static_cast<std::uint8_t>(z), 1, 2, 3}));
    for (std::uint32_t x = 0; x < 64; ++x)
        for (std::uint32_t z = 0; z < 200; ++z)
            ASSERT_EQ(map.color(x, 3, z), (VxlColor{static_cast<std::uint8_t>(z), 1, 2, 3}));
    // Clearing the even depths thins the list from within; the odd ones and the original cell at
    // 200 must keep their colours. Depth 0 is gone too, so the surface is at 1.
    for (std::uint32_t z = 0; z < 200; z += 2)
        map.clear_voxel(5, 3, z);
    for (std::uint32_t z = 1; z < 200; z += 2)
        ASSERT_EQ(map.color(5, 3, z), (VxlColor{static_cast<std::uint8_t>(z), 1, 2, 3}));
    EXPECT_EQ(map.color(5, 3, 200), grass);
    EXPECT_EQ(map.surface_z(5, 3), 1);
}

// The cells the revert tests edit, and their neighbours in the same columns.
struct Probe {
    std::uint32_t x, y, z;
};
constexpr Probe probes[] = {{3, 4, 100}, {3, 4, 101}, {3, 4, 239},    {9, 9, 50},
                            {9, 9, 100}, {0, 0, 0},   {511, 511, 120}};

// `base_saved` is base.save(), made once by the caller: a whole map's save is
// slow in the sanitised build.
void expect_same_contents(const VxlMap& map, const VxlMap& base,
                          const std::vector<std::uint8_t>& base_saved) {
    // Saved bytes hold spans and colours only, so the counts, rules and health records are
    // compared on their own. The records are checked at the probe cells, while the bytes cover the
    // whole map.
    EXPECT_EQ(map.solid_voxels(), base.solid_voxels());
    EXPECT_EQ(map.occupied_chunks(), base.occupied_chunks());
    EXPECT_EQ(map.health_multiplier(), base.health_multiplier());
    EXPECT_EQ(map.has_ground_colors, base.has_ground_colors);
    EXPECT_EQ(map.ground_colors, base.ground_colors);
    EXPECT_EQ(map.uniform_user_block_health, base.uniform_user_block_health);
    for (const Probe& p : probes) {
        EXPECT_EQ(map.color(p.x, p.y, p.z), base.color(p.x, p.y, p.z)) << p.x << " " << p.z;
        EXPECT_EQ(map.damaged_health(p.x, p.y, p.z), base.damaged_health(p.x, p.y, p.z));
        EXPECT_EQ(map.user_block_health(p.x, p.y, p.z), base.user_block_health(p.x, p.y, p.z));
    }
    EXPECT_TRUE(map.save() == base_saved);
}

TEST(VxlMap, RevertEditsPutsTheEditedColumnsBack) {
    // The base already carries a damage record, a user-block entry and an extra coloured cell, so
    // a revert has to bring records back and not just drop new ones.
    VxlMap base = load_ok(flat_map(100, grass));
    base.set_voxel(3, 4, 101, red);
    base.add_damage(3, 4, 100, 1.0f);
    base.add_user_block(9, 9, 50, blue, 7.0f, false);
    const std::pair<const char*, void (*)(VxlMap&)> edits[] = {
        {"nothing", [](VxlMap&) {}},
        {"set and clear",
         [](VxlMap& m) {
             m.set_voxel(3, 4, 10, blue);
             m.clear_voxel(3, 4, 101);
             m.set_voxel(511, 511, 3, red);
         }},
        {"damage and destroy",
         [](VxlMap& m) {
             // This hit destroys a cell that the base holds as damaged, so the cell, its colour
             // and its old record all have to come back.
             m.add_damage(3, 4, 100, 100.0f);
             m.add_damage(9, 9, 100, 1.0f);
             m.set_damaged_block(9, 9, 50, 1.0f, red);
         }},
        {"user blocks and rules",
         [](VxlMap& m) {
             m.uniform_user_block_health = true;
             m.set_health_multiplier(3.0f);
             m.add_user_block(0, 0, 0, red, 2.0f, true);
             m.set_user_block_health(3, 4, 239, 4.0f);
             m.recolor_voxel(3, 4, 101, blue);
         }},
        {"ground table",
         [](VxlMap& m) {
             const std::array<std::uint8_t, 4> entry{1, 2, 3, 0};
             m.set_ground_colors(std::span(&entry, 1));
         }},
        {"a column filled so its colours move",
         [](VxlMap& m) {
             // Setting 239 depths makes the column's colour list far longer than it was, and z 50
             // overwrites the base's user block and drops its health entry.
             for (std::uint32_t z = 0; z < 239; ++z)
                 m.set_voxel(9, 9, z, VxlColor{static_cast<std::uint8_t>(z), 2, 3, 4});
         }},
        {"many columns",
         [](VxlMap& m) {
             for (std::uint32_t x = 0; x < 512; ++x)
                 for (std::uint32_t y = 0; y < 40; ++y)
                     m.clear_voxel(x, y, 100);
         }},
        {"a whole map assigned", [](VxlMap& m) { m = VxlMap{}; }},
    };
    const std::vector<std::uint8_t> base_saved = base.save();
    VxlMap map = base;
    // The log starts while the map still equals the base; revert_edits relies on the two differing
    // only by what was edited since.
    map.begin_edit_log();
    // The log is begun only once, so the second round checks that a revert leaves the map ready
    // for further edits and reverts, also after the whole-map assignment that ends the first
    // round.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(name);
            const std::uint64_t before = map.revision();
            edit(map);
            // Both are read after the edit and before the revert, as a cache could have stored the
            // edited map under this pair. If the revert ended on the same identity and revision,
            // the edited contents would be taken for the restored ones.
            const std::uint64_t identity = map.identity();
            const std::uint64_t after = map.revision();
            map.revert_edits(base);
            expect_same_contents(map, base, base_saved);
            // A cache keyed by identity and revision sees a new key.
            if (after != before) {
                EXPECT_TRUE(map.identity() != identity || map.revision() > after);
            }
        }
    }
}

TEST(VxlMap, ACopyDoesNotInheritTheEditLog) {
    const VxlMap base = load_ok(flat_map(100, grass));
    const std::vector<std::uint8_t> base_saved = base.save();
    VxlMap map = base;
    map.begin_edit_log();
    map.set_voxel(1, 1, 1, red);
    // The copy already holds (1, 1, 1), which was logged in the source. A revert that undid only
    // the copy's own edit at (2, 2, 2) would leave that cell and differ from the base.
    VxlMap copy = map;
    copy.set_voxel(2, 2, 2, red);
    // Without a log of its own, the copy goes back whole.
    copy.revert_edits(base);
    expect_same_contents(copy, base, base_saved);
    // The moved-from map cannot be relied on to hold its old cells, yet revert_edits must bring it
    // back to the whole base, while the moved-to map keeps its edit.
    VxlMap moved = std::move(map);
    map.revert_edits(base);
    expect_same_contents(map, base, base_saved);
    EXPECT_TRUE(moved.solid(1, 1, 1));
}

}  // namespace vxl_map_test
}  // namespace
}  // namespace quarrion::world
