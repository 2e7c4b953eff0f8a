/*
 * Takes terrain packets from raw bytes through to changed voxels. Packets are decoded into a
 * variant and encoded back, a damage hit is expanded into a list of cells, and hits, builds, lines
 * and state tables are applied to small hand-built maps. Damage footprints depend on a seeded
 * generator, so one test compares them cell by cell with a Python script that draws its random
 * numbers in the same order. The tests share no mutable state, but inside a test later checks
 * reuse maps and packets that earlier lines have changed, so their order matters.
 */
#include "network/protocol168/packets/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string_view>

#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/process.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;
// NaN makes every ordered comparison false, so a plain "below minimum or above maximum" check
// would let it through. The tests use it to pin down that it is handled explicitly.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// Returns the encoded value as its own buffer, so a whole packet can be written as one joined
// expression instead of a series of appends.
Bytes le_u32(std::uint32_t value) {
    Bytes out;
    wire::u32(out, value);
    return out;
}

// A Damage packet as the server writes it.
Bytes damage_bytes(std::uint8_t kind, std::uint8_t quarters, std::uint8_t collapse,
                   std::uint8_t seed, float x, float y, float z, std::uint8_t face = 0) {
    // Offsets matter to the callers: kind is byte 2, quarters 3, face 4, collapse 5 and seed 6.
    // The two 0xFF bytes decode as entity id -1. With three floats behind these nine bytes the
    // packet is 21 bytes long.
    Bytes out{37, 3, kind, quarters, face, collapse, seed, 0xFF, 0xFF};
    wire::f32(out, x);
    wire::f32(out, y);
    wire::f32(out, z);
    return out;
}

TEST(TerrainPackets, DecodeExactBytesAndRefusals) {
    // An empty error string means the bytes must decode; otherwise the text must match exactly.
    struct Case {
        Bytes bytes;
        const char* error;
    };
    // Most refusals are one byte short or one byte long. Bytes(20, 37) with parentheses is twenty
    // bytes of value 37, one less than a Damage packet needs, while Bytes{33} is a single byte.
    // The state packet holds three counted tables with rows of 10, 7 and 7 bytes, and the error
    // names the table where reading stopped. Two user rows need 14 bytes, so 13 bytes plus a
    // four-byte count leave only 3 for the next count, and the occupied table is blamed. The huge
    // counts must be refused against the bytes really present.
    const Case cases[] = {
        {{}, "empty Protocol 168 packet"},
        {{32, 0}, "packet is not a supported Protocol 168 terrain packet"},
        {{12, 0}, "packet is not a supported Protocol 168 terrain packet"},
        {{11, 200, 0x10, 0x20, 0x30}, ""},
        {{11, 200, 0x10, 0x20}, "malformed SetColor(11) packet"},
        {{11, 200, 0x10, 0x20, 0x30, 0}, "malformed SetColor(11) packet"},
        {Bytes{33} + le_u32(9) + Bytes{3, 1, 0, 2, 0, 3, 0, 1, 2, 3}, ""},
        {Bytes{33} + le_u32(9) + Bytes{3, 1, 0, 2, 0, 3, 0, 1, 2},
         "malformed BlockBuildColored(33) packet"},
        {damage_bytes(3, 4, 7, 1, 1, 2, 3), ""},
        {Bytes(20, 37), "malformed Damage(37) packet"},
        {damage_bytes(3, 4, 7, 1, 1, 2, 3) + Bytes{0}, "malformed Damage(37) packet"},
        {Bytes{40} + le_u32(9) + Bytes{3, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, ""},
        {Bytes{40} + le_u32(9) + Bytes{3, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6},
         "malformed BlockLine(40) packet"},
        {Bytes{38} + le_u32(0) + le_u32(0) + le_u32(0), ""},
        {Bytes{38} + le_u32(0) + le_u32(0) + le_u32(0) + Bytes{0},
         "malformed BlockManagerState(38) packet"},
        {Bytes{38} + le_u32(0x7FFFFFFF) + le_u32(0) + le_u32(0),
         "malformed BlockManagerState(38) damaged table"},
        {Bytes{38} + le_u32(0xFFFFFFFF) + le_u32(0) + le_u32(0),
         "malformed BlockManagerState(38) damaged table"},
        {Bytes{38} + le_u32(1) + Bytes(10, 0) + Bytes{0, 0},
         "malformed BlockManagerState(38) user table"},
        {Bytes{38} + le_u32(2) + Bytes(19, 0), "malformed BlockManagerState(38) damaged table"},
        {Bytes{38} + le_u32(1) + Bytes(10, 0) + le_u32(0) + le_u32(0), ""},
        {Bytes{38} + le_u32(0) + le_u32(2) + Bytes(13, 0) + le_u32(0),
         "malformed BlockManagerState(38) occupied table"},
        {Bytes{38} + le_u32(0) + le_u32(0) + le_u32(1) + Bytes(6, 0),
         "malformed BlockManagerState(38) occupied table"},
        {Bytes{38} + le_u32(0) + le_u32(0), "malformed BlockManagerState(38) occupied table"},
        {Bytes{38} + le_u32(0) + Bytes{0}, "malformed BlockManagerState(38) user table"},
        {Bytes{38}, "malformed BlockManagerState(38) damaged table"},
    };
    for (const Case& c : cases) {
        const auto result = decode_terrain_packet(c.bytes);
        // The empty case has no first byte to print, so -1 stands in for it; indexing an empty
        // vector would be undefined.
        EXPECT_EQ(result.error, c.error)
            << (c.bytes.empty() ? -1 : c.bytes[0]) << " / " << c.bytes.size();
        // A packet and an error exclude each other: exactly one of them is present for each input.
        EXPECT_EQ(result.packet.has_value(), std::string_view(c.error).empty());
    }
}

TEST(TerrainPackets, RecordsAndTheirEncoders) {
    const auto color = decode_terrain_packet(Bytes{11, 200, 0x10, 0x20, 0x30});
    ASSERT_TRUE(color.packet);
    // The index pins the order of the variant's alternatives, which does not follow the packet
    // numbers: 11, 37, 33, 40 and 38 sit at 0 to 4.
    EXPECT_EQ(color.packet->index(), 0u);
    EXPECT_EQ(std::get<SetColorPacket>(*color.packet).player_id, 200);
    // The first colour byte on the wire is the lowest byte of the packed value, so 0x10, 0x20,
    // 0x30 becomes 0x302010.
    EXPECT_EQ(std::get<SetColorPacket>(*color.packet).color, 0x302010u);
    EXPECT_EQ(encode_packet(std::get<SetColorPacket>(*color.packet)),
              (Bytes{11, 200, 0x10, 0x20, 0x30}));

    // Uses 255 quarters, the largest value a byte can carry, which is 255 / 4 = 63.75. The
    // coordinates are exactly representable as floats, so they can be compared for equality.
    const Bytes damage = damage_bytes(3, 255, 7, 9, 1.5f, -2.0f, 3.25f, 4);
    const auto decoded = decode_terrain_packet(damage);
    ASSERT_TRUE(decoded.packet);
    EXPECT_EQ(decoded.packet->index(), 1u);
    const auto& d = std::get<DamagePacket>(*decoded.packet);
    EXPECT_EQ(d.damage, 63.75f);
    EXPECT_TRUE(d.collapse);
    EXPECT_EQ(d.seed, 9);
    EXPECT_EQ(d.face, 4);
    EXPECT_EQ(d.entity_id, -1);
    EXPECT_EQ(d.position, (std::array<float, 3>{1.5f, -2.0f, 3.25f}));
    // Decoding turns the collapse byte 7 into a bool, so the original number is lost and the round
    // trip cannot be byte-identical here.
    Bytes canonical = damage;
    canonical[5] = 1;  // the collapse byte is written as 1
    EXPECT_EQ(encode_packet(d), canonical);

    // The x bytes 0xFF 0xFF are a signed -1. Decoding accepts a cell outside the map; refusing it
    // is left to the apply step, which is checked further down.
    const Bytes build = Bytes{33} + le_u32(9) + Bytes{3, 0xFF, 0xFF, 2, 0, 3, 0, 1, 2, 3};
    const auto colored = decode_terrain_packet(build);
    ASSERT_TRUE(colored.packet);
    EXPECT_EQ(colored.packet->index(), 2u);
    const auto& b = std::get<BlockBuildColoredPacket>(*colored.packet);
    EXPECT_EQ(b.cell, (std::array<std::int16_t, 3>{-1, 2, 3}));
    EXPECT_EQ(b.color, 0x030201u);
    EXPECT_EQ(encode_packet(b), build);

    const Bytes line = Bytes{40} + le_u32(9) + Bytes{3, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    const auto decoded_line = decode_terrain_packet(line);
    ASSERT_TRUE(decoded_line.packet);
    EXPECT_EQ(decoded_line.packet->index(), 3u);
    EXPECT_EQ(encode_packet(std::get<BlockLinePacket>(*decoded_line.packet)), line);

    // One row in each table. Health travels in quarters, so 10 means 2.5 and 12 means 3.0, whereas
    // the last byte of an occupied row stays a raw number. Only the damaged row carries a colour.
    const Bytes state = Bytes{38} + le_u32(1) + Bytes{1, 0, 2, 0, 3, 0, 10, 0x10, 0x20, 0x30} +
                        le_u32(1) + Bytes{4, 0, 5, 0, 6, 0, 12} + le_u32(1) +
                        Bytes{7, 0, 8, 0, 9, 0, 77};
    const auto decoded_state = decode_terrain_packet(state);
    ASSERT_TRUE(decoded_state.packet);
    EXPECT_EQ(decoded_state.packet->index(), 4u);
    const auto& s = std::get<BlockManagerStatePacket>(*decoded_state.packet);
    ASSERT_EQ(s.damaged.size(), 1u);
    EXPECT_EQ(s.damaged[0].health, 2.5f);
    EXPECT_EQ(s.damaged[0].color, 0x302010u);
    ASSERT_EQ(s.user_blocks.size(), 1u);
    EXPECT_EQ(s.user_blocks[0].health, 3.0f);
    ASSERT_EQ(s.occupied.size(), 1u);
    EXPECT_EQ(s.occupied[0].value, 77);
    EXPECT_EQ(encode_packet(s), state);
}

TEST(TerrainPackets, QuarterUnitsAndBlockGrantingKinds) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // Values are multiplied by four, rounded and clamped to a byte: 0.124 gives 0.496 and becomes
    // 0, 0.125 gives exactly 0.5 and goes up to 1, and 100 gives 400 and is held at 255. Infinity
    // becomes 0 rather than 255, so it is treated like NaN and not like a large number.
    const Case cases[] = {
        {100.0f, 255}, {-3.0f, 0},    {nan_value, 0}, {0.124f, 0},
        {0.125f, 1},   {63.75f, 255}, {2.5f, 10},     {std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(encode_damage_quarters(c.value), c.byte) << c.value;
    const std::vector<int> granting{0, 1, 2, 3, 4, 17, 26, 28, 29, 34, 35, 36, 42};
    // Covers every possible kind byte, so a kind added to or dropped from the list by accident is
    // caught. The counter is an int because a byte would wrap before reaching 256 and the loop
    // would not end.
    for (int kind = 0; kind < 256; ++kind)
        EXPECT_EQ(is_block_granting_damage(static_cast<std::uint8_t>(kind)),
                  std::find(granting.begin(), granting.end(), kind) != granting.end())
            << kind;
}

TEST(DamageFootprint, ShapesAndSizes) {
    struct Case {
        std::uint8_t kind;
        std::size_t cells;
    };
    // Sphere sizes: cells with squared distance strictly below r^2.
    const Case cases[] = {{0, 1},   {43, 1},    {2, 3},     {36, 3},    {35, 2},  {31, 27},
                          {3, 27},  {17, 27},   {22, 27},   {21, 93},   {7, 251}, {39, 485},
                          {9, 895}, {19, 1365}, {16, 2103}, {41, 2103}, {20, 0},  {27, 0},
                          {32, 0},  {44, 0},    {255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(retail_damage_footprint(c.kind, {100.0f, 100.0f, 100.0f}, 10.0f, 5).size(),
                  c.cells)
            << int(c.kind);

    // The column spans one cell either side of the hit along z and the pair below takes the hit
    // cell and z + 1. Both keep the damage as given: 3.3 is not rounded to a quarter, unlike in
    // the scatter and sphere shapes.
    const auto column = retail_damage_footprint(2, {5.0f, 6.0f, 7.0f}, 3.3f, 1);
    EXPECT_EQ(column, (std::vector<DamageFootprintCell>{
                          {5, 6, 6, 3.3f}, {5, 6, 7, 3.3f}, {5, 6, 8, 3.3f}}));
    const auto pair = retail_damage_footprint(35, {5.0f, 6.0f, 7.0f}, 3.3f, 1);
    EXPECT_EQ(pair, (std::vector<DamageFootprintCell>{{5, 6, 7, 3.3f}, {5, 6, 8, 3.3f}}));

    // Scatter of radius 0: every cell the damage rounded up to a quarter,
    // x outermost, z innermost.
    const auto scatter = retail_damage_footprint(31, {5.0f, 6.0f, 7.0f}, 3.3f, 1);
    ASSERT_EQ(scatter.size(), 27u);
    // With radius 0 the random part vanishes, which makes the result predictable: 3.3 * 4 = 13.2,
    // rounded up to 14, gives 3.5.
    for (const auto& cell : scatter)
        EXPECT_EQ(cell.damage, 3.5f);
    EXPECT_EQ(scatter[0], (DamageFootprintCell{4, 5, 6, 3.5f}));
    EXPECT_EQ(scatter[1], (DamageFootprintCell{4, 5, 7, 3.5f}));
    EXPECT_EQ(scatter[26], (DamageFootprintCell{6, 7, 8, 3.5f}));

    // Rounding of the position and its limits.
    EXPECT_EQ(retail_damage_footprint(0, {-0.4f, 3.5f, 2.49f}, 1.0f, 0),
              (std::vector<DamageFootprintCell>{{0, 4, 2, 1.0f}}));
    // The limit of 4096 is inclusive in both directions. It is far wider than the map, so a
    // footprint may hold cells off the map and the apply step has to skip them.
    EXPECT_TRUE(retail_damage_footprint(0, {4096.5f, 0.0f, 0.0f}, 1.0f, 0).empty());
    EXPECT_FALSE(retail_damage_footprint(0, {4096.0f, -4096.0f, 0.0f}, 1.0f, 0).empty());
    EXPECT_TRUE(retail_damage_footprint(21, {1.0f, nan_value, 0.0f}, 1.0f, 0).empty());
    EXPECT_TRUE(
        retail_damage_footprint(21, {1.0f, 1.0f, 1.0f}, std::numeric_limits<float>::infinity(), 0)
            .empty());
}

// The seed may change only the damage of a cell, not which cells are hit or their order.
TEST(DamageFootprint, SphereIsSeededAndRepeatable) {
    const std::array<float, 3> at{200.0f, 210.0f, 100.0f};
    const auto first = retail_damage_footprint(21, at, 10.0f, 7);
    const auto again = retail_damage_footprint(21, at, 10.0f, 7);
    const auto other = retail_damage_footprint(21, at, 10.0f, 8);
    EXPECT_EQ(first, again);
    // Must stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(first.size(), other.size());
    bool damages_differ = false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, other[i].x);
        EXPECT_EQ(first[i].y, other[i].y);
        EXPECT_EQ(first[i].z, other[i].z);
        damages_differ = damages_differ || first[i].damage != other[i].damage;
        const int dx = first[i].x - 200, dy = first[i].y - 210, dz = first[i].z - 100;
        // Kind 21 has radius 3, and the bound is strict, so a cell at squared distance 9 is
        // outside.
        EXPECT_LT(dx * dx + dy * dy + dz * dz, 9);
        EXPECT_EQ(first[i].damage * 4.0f, std::floor(first[i].damage * 4.0f));  // quarters
    }
    EXPECT_TRUE(damages_differ);
    // The centre takes the full damage plus up to 2.
    const auto centre = std::find_if(first.begin(), first.end(), [](const DamageFootprintCell& c) {
        return c.x == 200 && c.y == 210 && c.z == 100;
    });
    ASSERT_NE(centre, first.end());
    EXPECT_GE(centre->damage, 10.0f);
    EXPECT_LE(centre->damage, 12.0f);
}

// Returns the first python3 found in the colon-separated PATH, or nothing if PATH is unset or has
// none. Only existence is checked, not whether it can be run. The error_code overload keeps an
// unreadable folder from throwing, so the search goes on.
std::optional<std::filesystem::path> find_python() {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "python3";
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

// Python's random module is the reference generator (init_by_array seeding,
// genrand_res53); the script computes the footprint straight from the rules.
TEST(DamageFootprint, MatchesAReferenceComputationInPython) {
    const auto python = find_python();
    if (!python) GTEST_SKIP() << "python3 is not on PATH; the golden generator values still run";
    // The loop order is part of the expected result, since each cell takes the next random number:
    // scatter runs x, y, z, but the sphere runs z, x, y. Cells outside the sphere are skipped
    // before drawing and use up no number. For scatter kinds r only scales the random part: kind 3
    // with damage 2.0 yields values from 2.0 to 7.0. The script starts at column 0 because
    // Python's indentation is significant.
    const std::string script = R"(
import math, random, sys
kind_r = {22: 2, 21: 3, 7: 4, 39: 5, 9: 6, 19: 7, 16: 8, 3: 5, 17: 8}
scatter = {3, 17}
for kind, seed, damage in ((21, 7, 10.0), (16, 255, 63.75), (22, 0, 0.25), (3, 1, 2.0), (17, 200, 5.5), (39, 42, 20.0)):
    r = kind_r[kind]
    rng = random.Random(seed)
    cx, cy, cz = 100, 200, 50
    out = []
    if kind in scatter:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    u = rng.random()
                    out.append((cx + dx, cy + dy, cz + dz, math.ceil((damage + r * u) * 4) / 4))
    else:
        for dz in range(-r, r + 1):
            for dx in range(-r, r + 1):
                for dy in range(-r, r + 1):
                    d2 = dx * dx + dy * dy + dz * dz
                    if d2 >= r * r:
                        continue
                    u = rng.random()
                    v = damage * (1 - d2 / (r * r)) + 2 * u
                    out.append((cx + dx, cy + dy, cz + dz, math.ceil(v * 4) / 4))
    print(kind, seed, damage, len(out))
    for c in out:
        print(*c)
)";
    const auto result = testing::run_process(*python, {"-c", script});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::istringstream in(result.out);
    int kind = 0, seed = 0;
    double damage = 0;
    std::size_t count = 0;
    int blocks = 0;
    // Each block is a header line followed by count cell lines. The inner loop must consume
    // exactly that many, or the next header would be read from the middle of a cell.
    while (in >> kind >> seed >> damage >> count) {
        const auto cells =
            retail_damage_footprint(static_cast<std::uint8_t>(kind), {100.0f, 200.0f, 50.0f},
                                    static_cast<float>(damage), static_cast<std::uint8_t>(seed));
        ASSERT_EQ(cells.size(), count) << kind;
        for (std::size_t i = 0; i < count; ++i) {
            DamageFootprintCell expected;
            double value = 0;
            in >> expected.x >> expected.y >> expected.z >> value;
            // Values are multiples of a quarter, so narrowing from double to float loses nothing
            // and exact comparison is valid.
            expected.damage = static_cast<float>(value);
            ASSERT_EQ(cells[i], expected) << "kind " << kind << " cell " << i;
        }
        ++blocks;
    }
    // Without this count, output that was empty or could not be parsed would end the loop early
    // and the test would pass having compared little or nothing.
    EXPECT_EQ(blocks, 6);
}

// Fills a solid box down to the bottom row, z 239; z grows downwards. The range x0 to x1 is
// inclusive and serves for y as well, so the base is square.
world::VxlMap solid_block_map(std::uint32_t x0, std::uint32_t x1, std::uint32_t z0) {
    world::VxlMap map;
    for (std::uint32_t x = x0; x <= x1; ++x)
        for (std::uint32_t y = x0; y <= x1; ++y)
            for (std::uint32_t z = z0; z < 240; ++z)
                map.set_voxel(x, y, z, {100, 100, 100, 255});
    return map;
}

TEST(TerrainApply, DamageFollowsTheFootprintAndCollapses) {
    world::VxlMap map = solid_block_map(10, 20, 230);
    // A pillar on top, resting on cell (15, 15, 229).
    for (std::uint32_t z = 220; z < 230; ++z)
        map.set_voxel(15, 15, z, {1, 2, 3, 255});
    // The hit removes the pillar's lowest cell, z 229. The nine cells from 220 to 228 then touch
    // nothing below and must come back as a single falling component, already cleared from the
    // map.
    DamagePacket hit;
    hit.damage_kind = 0;  // single
    hit.damage = 100.0f;
    hit.collapse = true;
    hit.position = {15.0f, 15.0f, 229.0f};
    const auto result = apply_expanded_damage(map, hit);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.destroyed);
    EXPECT_EQ(result.destroyed_count, 1u);
    ASSERT_EQ(result.falling_components.size(), 1u);
    EXPECT_EQ(result.falling_components[0].size(), 9u);
    EXPECT_EQ(result.changed_cells.size(), 10u);  // the destroyed cell and the nine that fell
    EXPECT_EQ(result.changed_cells[0], (world::VoxelCell{15, 15, 229}));
    EXPECT_FALSE(map.solid(15, 15, 225));

    // Without collapse the pillar would hang; a light hit only darkens.
    world::VxlMap second = solid_block_map(10, 20, 230);
    hit.collapse = false;
    hit.damage = 1.0f;
    hit.position = {12.0f, 12.0f, 231.0f};
    // A cell that survives still counts as changed, so changed and destroyed have to be read
    // separately.
    const auto light = apply_expanded_damage(second, hit);
    EXPECT_TRUE(light.changed);
    EXPECT_FALSE(light.destroyed);
    EXPECT_TRUE(light.falling_components.empty());
    EXPECT_TRUE(second.solid(12, 12, 231));

    // The bottom row is never damaged; nothing non-positive is applied.
    hit.position = {12.0f, 12.0f, 239.0f};
    EXPECT_FALSE(apply_expanded_damage(second, hit).changed);
    hit.damage = 0.0f;
    hit.position = {12.0f, 12.0f, 231.0f};
    EXPECT_FALSE(apply_expanded_damage(second, hit).changed);
    hit.damage = 3.0f;
    hit.damage_kind = 20;  // no footprint
    EXPECT_FALSE(apply_expanded_damage(second, hit).changed);
    // Around (0, 0, 235) the sphere reaches x and y from -2 to 2, so part of it has negative
    // coordinates. In z it covers 233 to 237 and stays clear of the protected bottom row.
    hit.damage_kind = 21;  // a sphere at the edge of the map: cells off the map are skipped
    hit.position = {0.0f, 0.0f, 235.0f};
    world::VxlMap edge = solid_block_map(0, 5, 230);
    EXPECT_TRUE(apply_direct_damage(edge, hit).changed);
    EXPECT_TRUE(apply_expanded_damage(edge, hit).changed);
}

TEST(TerrainApply, BuildsStateRowsAndLines) {
    world::VxlMap map = solid_block_map(0, 3, 239);
    // The cell hangs far from the floor at z 239, so building needs no support. The packed colour
    // is read from its high byte down: 0x102030 becomes 0x10, 0x20, 0x30, with 255 as the fourth
    // component.
    BlockBuildColoredPacket build{1, 2, {5, 5, 100}, 0x102030};
    const auto placed = apply_block_build_colored(map, build);
    EXPECT_TRUE(placed.changed);
    EXPECT_EQ(map.color(5, 5, 100), (world::VxlColor{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(map.user_block_health(5, 5, 100), 3.0f);
    EXPECT_FALSE(apply_block_build_colored(map, build).changed);  // already solid
    build.cell = {-1, 5, 100};
    EXPECT_FALSE(apply_block_build_colored(map, build).changed);

    BlockManagerStatePacket state;
    EXPECT_TRUE(apply_block_manager_state(map, state).changed);  // no rows, still changed
    // The four rows cover a solid bottom cell, the block built above, a cell off the map and an
    // air cell; only the first two may take effect. The cell (5, 5, 100) is in both tables, yet is
    // reported once and ends with the user table's health of 7.
    state.damaged = {{1, 1, 239, 2.0f, 0x405060},
                     {5, 5, 100, 1.0f, 0x102030},
                     {-1, 1, 100, 1.0f, 0},
                     {6, 6, 100, 1.0f, 0}};
    state.user_blocks = {{5, 5, 100, 7.0f}, {600, 1, 1, 1.0f}};
    const auto applied = apply_block_manager_state(map, state);
    EXPECT_EQ(
        applied.changed_cells,
        (std::vector<world::VoxelCell>{{1, 1, 239}, {5, 5, 100}}));  // z 239 is applied; air is not
    EXPECT_EQ(map.damaged_health(1, 1, 239), 2.0f);
    EXPECT_EQ(map.user_block_health(5, 5, 100), 7.0f);

    // The line would cover 101 cells but is cut at 64, so it ends at x 63. The packet has no
    // colour, which is why it is passed separately. Line blocks get health 9, not the 3 of a
    // single build.
    BlockLinePacket line{1, 2, {0, 0, 5}, {100, 0, 5}};
    world::VxlMap empty;
    const auto built = apply_block_line(empty, line, 0xAABBCC);
    EXPECT_EQ(built.changed_cells.size(), 64u);
    EXPECT_EQ(built.changed_cells.back(), (world::VoxelCell{63, 0, 5}));
    EXPECT_EQ(empty.user_block_health(10, 0, 5), 9.0f);
    EXPECT_EQ(empty.color(10, 0, 5), (world::VxlColor{0xAA, 0xBB, 0xCC, 255}));
    // Over cells that are already solid, only the free ones count.
    const auto again = apply_block_line(empty, BlockLinePacket{1, 2, {62, 0, 5}, {66, 0, 5}}, 0);
    EXPECT_EQ(again.changed_cells.size(), 3u);
}

TEST(CubeLine, CellsInOrder) {
    using Cells = std::vector<world::VoxelCell>;
    struct Case {
        std::array<std::int16_t, 3> start;
        std::array<std::int16_t, 3> end;
        std::size_t max;
        Cells cells;
    };
    // Each step moves along one axis, so neighbours share a face. Seen as a straight line between
    // cell centres, (0,0,0) to (3,1,0) crosses into x 1 first; the next x and y borders are met
    // together halfway, and y goes first, giving (1,1,0) before (2,1,0). A line that leaves the
    // map is cut at the edge, but one that starts outside yields nothing.
    const Case cases[] = {
        {{0, 0, 0}, {3, 1, 0}, 64, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}},
        {{10, 10, 10}, {10, 10, 10}, 64, {{10, 10, 10}}},
        {{3, 3, 3}, {-5, 3, 3}, 64, {{3, 3, 3}, {2, 3, 3}, {1, 3, 3}, {0, 3, 3}}},
        {{-1, 0, 0}, {5, 0, 0}, 64, {}},  // the start lies outside the map
        {{0, 0, 0}, {3, 0, 0}, 0, {}},
        {{0, 0, 0}, {3, 0, 0}, 2, {{0, 0, 0}, {1, 0, 0}}},
        {{5, 5, 5}, {5, 5, 8}, 64, {{5, 5, 5}, {5, 5, 6}, {5, 5, 7}, {5, 5, 8}}},
        {{5, 5, 238}, {5, 5, 241}, 64, {{5, 5, 238}, {5, 5, 239}}},
        {{0, 0, 0},
         {1, 1, 1},
         64,
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}},  // z first, then y on a tie
    };
    for (const Case& c : cases) {
        const auto cells = cube_line_cells(BlockLinePacket{0, 0, c.start, c.end}, c.max);
        EXPECT_EQ(cells, c.cells) << c.start[0] << ',' << c.start[1] << ',' << c.start[2] << " -> "
                                  << c.end[0] << ',' << c.end[1] << ',' << c.end[2];
    }
    // A long diagonal inside the map: |dx| + |dy| + |dz| + 1 face-connected cells.
    const auto long_line =
        cube_line_cells(BlockLinePacket{0, 0, {10, 20, 30}, {50, 5, 100}}, 10'000);
    ASSERT_EQ(long_line.size(), 40u + 15u + 70u + 1u);
    for (std::size_t i = 1; i < long_line.size(); ++i) {
        const auto& a = long_line[i - 1];
        const auto& b = long_line[i];
        // The int casts keep the differences signed before abs, whatever type the cell coordinates
        // have. A sum of 1 rules out both repeated cells and diagonal jumps.
        const int steps = std::abs(int(a.x) - int(b.x)) + std::abs(int(a.y) - int(b.y)) +
                          std::abs(int(a.z) - int(b.z));
        ASSERT_EQ(steps, 1) << i;
    }
    EXPECT_EQ(long_line.back(), (world::VoxelCell{50, 5, 100}));
}

}  // namespace
}  // namespace quarrion::network
