#include "network/protocol168/replicas/terrain_replica.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "tests/network/protocol168/wire_fixtures.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Chunks = std::vector<world::ChunkKey>;
namespace wire = testing::wire;

constexpr world::VxlColor ground{100, 100, 100, 255};

// A floor of solid ground from z 230 down over the whole chunk (0, 0) area
// and its neighbours.
world::VxlMap floor_map() {
    world::VxlMap map;
    for (std::uint32_t x = 0; x < 48; ++x)
        for (std::uint32_t y = 0; y < 48; ++y)
            for (std::uint32_t z = 230; z < 240; ++z)
                map.set_voxel(x, y, z, ground);
    return map;
}

bool ok(const TerrainReplicaResult& result) {
    return result.decoded && result.error.empty();
}

TEST(TerrainReplica, ConstructionSetsTheMapRules) {
    struct Case {
        float multiplier;
        bool uniform;
        bool untracked;
        std::optional<float> health_of_a_line_block;
    };
    const Case cases[] = {
        {2.0f, false, false, 18.0f},
        {2.0f, true, false, 10.0f},
        {2.0f, true, true, std::nullopt},  // untracked wins
        {-1.0f, false, false, 9.0f},       // an unusable multiplier counts as 1
    };
    for (const Case& c : cases) {
        world::VxlMap map;
        Protocol168TerrainReplica replica(map, c.multiplier, c.uniform, c.untracked);
        ASSERT_TRUE(ok(replica.apply(wire::set_color(1, 1, 2, 3))));
        ASSERT_TRUE(ok(replica.apply(wire::block_line(0, 1, {5, 5, 5}, {5, 5, 5}))));
        EXPECT_TRUE(map.solid(5, 5, 5));
        EXPECT_EQ(map.user_block_health(5, 5, 5), c.health_of_a_line_block) << c.multiplier;
    }
}

TEST(TerrainReplica, ColoursBeforeBuilds) {
    world::VxlMap map = floor_map();
    Protocol168TerrainReplica replica(map, 1.0f, false, false);

    auto early = replica.apply(wire::block_build(4, 9, 3, 3, 229, 0));
    EXPECT_TRUE(early.decoded);
    EXPECT_EQ(early.error, "BlockBuild(32) arrived before SetColor(11) for player");
    EXPECT_FALSE(map.solid(3, 3, 229));
    auto line = replica.apply(wire::block_line(4, 9, {3, 3, 228}, {5, 3, 228}));
    EXPECT_TRUE(line.decoded);
    EXPECT_EQ(line.error, "BlockLine(40) arrived before SetColor(11) for player");
    EXPECT_FALSE(map.solid(3, 3, 228));

    const auto color = replica.apply(wire::set_color(9, 0x11, 0x22, 0x33));
    EXPECT_TRUE(ok(color));
    EXPECT_TRUE(color.applied.changed);
    EXPECT_TRUE(color.applied.changed_cells.empty());
    EXPECT_TRUE(replica.take_dirty_chunks().empty());  // a colour is not a map change
    EXPECT_EQ(replica.player_color(9), 0x112233u);
    EXPECT_EQ(replica.player_color(10), std::nullopt);

    // Block types choose the health: 1 -> 3, 0 -> 9, others -> 5.
    struct Case {
        std::uint8_t block_type;
        float health;
    };
    const Case cases[] = {{1, 3.0f}, {0, 9.0f}, {2, 5.0f}, {255, 5.0f}};
    std::int16_t x = 3;
    for (const Case& c : cases) {
        const auto built = replica.apply(wire::block_build(4, 9, x, 3, 229, c.block_type));
        EXPECT_TRUE(ok(built)) << built.error;
        EXPECT_TRUE(built.applied.changed);
        EXPECT_EQ(built.applied.changed_cells,
                  (std::vector<world::VoxelCell>{{std::uint32_t(x), 3, 229}}));
        EXPECT_EQ(map.color(x, 3, 229), (world::VxlColor{0x11, 0x22, 0x33, 255}));
        EXPECT_EQ(map.user_block_health(x, 3, 229), c.health);
        ++x;
    }
    // Not over a solid cell.
    const auto over = replica.apply(wire::block_build(4, 9, 3, 3, 230, 0));
    EXPECT_TRUE(ok(over));
    EXPECT_FALSE(over.applied.changed);
}

TEST(TerrainReplica, ExpectedBuildsTakeTheOwnersColourOnce) {
    world::VxlMap map = floor_map();
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    ASSERT_TRUE(ok(replica.apply(wire::set_color(7, 1, 1, 1))));
    const ColoredTerrainCell pending[] = {{10, 10, 229, {200, 100, 50, 255}},
                                          {11, 10, 229, {200, 100, 50, 255}}};
    replica.expect_owner_build_colors(42, 7, pending);
    EXPECT_EQ(replica.expected_build_count(), 2u);

    ASSERT_TRUE(ok(replica.apply(wire::block_build(42, 7, 10, 10, 229, 0))));
    EXPECT_EQ(map.color(10, 10, 229), (world::VxlColor{200, 100, 50, 255}));
    EXPECT_EQ(replica.expected_build_count(), 1u);
    // The same echo again takes the SetColor colour (the entry is gone).
    map.clear_voxel(10, 10, 229);
    ASSERT_TRUE(ok(replica.apply(wire::block_build(42, 7, 10, 10, 229, 0))));
    EXPECT_EQ(map.color(10, 10, 229), (world::VxlColor{1, 1, 1, 255}));
    // Another sequence or player is another key.
    ASSERT_TRUE(ok(replica.apply(wire::block_build(43, 7, 11, 10, 229, 0))));
    EXPECT_EQ(map.color(11, 10, 229), (world::VxlColor{1, 1, 1, 255}));
    EXPECT_EQ(replica.expected_build_count(), 1u);

    // A negative coordinate: the entry is consumed, nothing is placed.
    const ColoredTerrainCell negative[] = {{0xFFFF, 10, 229, {9, 9, 9, 255}}};
    replica.expect_owner_build_colors(50, 7, negative);
    const auto echo = replica.apply(wire::block_build(50, 7, -1, 10, 229, 0));
    EXPECT_TRUE(ok(echo));
    EXPECT_FALSE(echo.applied.changed);
    EXPECT_EQ(replica.expected_build_count(), 1u);  // only the entry of (11, 10) is left

    // Bounds of the table.
    std::vector<ColoredTerrainCell> many(8'193);
    for (std::uint32_t i = 0; i < many.size(); ++i)
        many[i] = {i % 512, i / 512, 100, {1, 2, 3, 255}};
    replica.expect_owner_build_colors(60, 7, many);
    EXPECT_EQ(replica.expected_build_count(), 1u);  // too many: nothing happens
    many.pop_back();
    replica.expect_owner_build_colors(60, 7, many);
    EXPECT_EQ(replica.expected_build_count(), 8'192u);  // emptied first, then filled
    // The test counts cells, not new keys: a full table is emptied first.
    replica.expect_owner_build_colors(60, 7, std::span(many).first(1));
    EXPECT_EQ(replica.expected_build_count(), 1u);
    replica.expect_owner_build_colors(60, 7, std::span(many).first(1));
    EXPECT_EQ(replica.expected_build_count(), 1u);  // an existing key is overwritten
    replica.expect_owner_build_colors(61, 7, std::span(many).first(1));
    EXPECT_EQ(replica.expected_build_count(), 2u);
    replica.expect_owner_build_colors(62, 7, {});
    EXPECT_EQ(replica.expected_build_count(), 2u);
}

TEST(TerrainReplica, DirtyChunksReachOneBackAndTenAhead) {
    struct Case {
        std::uint32_t x;
        std::uint32_t y;
        Chunks chunks;
    };
    const Case cases[] = {
        {16, 0, {{0, 0}, {1, 0}}},  {5, 6, {{0, 0}, {0, 1}}},   {0, 0, {{0, 0}}},
        {15, 5, {{0, 0}, {1, 0}}},  {17, 16, {{1, 0}, {1, 1}}}, {511, 511, {{31, 31}}},
        {30, 22, {{1, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        world::VxlMap map;
        Protocol168TerrainReplica replica(map, 1.0f, false, false);
        const ColoredTerrainCell cell{c.x, c.y, 100, {1, 2, 3, 255}};
        ASSERT_TRUE(ok(replica.apply_colored_cells(std::span(&cell, 1))));
        EXPECT_EQ(replica.take_dirty_chunks(), c.chunks) << c.x << ',' << c.y;
        EXPECT_TRUE(replica.take_dirty_chunks().empty());
    }
    // The list stays free of duplicates across calls until it is taken.
    world::VxlMap map;
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    const ColoredTerrainCell a[] = {{5, 6, 100, {1, 2, 3, 255}}, {6, 6, 100, {1, 2, 3, 255}}};
    const ColoredTerrainCell b[] = {{16, 0, 100, {1, 2, 3, 255}}};
    replica.apply_colored_cells(a);
    replica.apply_colored_cells(b);
    EXPECT_EQ(replica.take_dirty_chunks(), (Chunks{{0, 0}, {0, 1}, {1, 0}}));
}

TEST(TerrainReplica, DamageMakesImpactEvents) {
    world::VxlMap map = floor_map();
    map.set_voxel(20, 20, 229, {7, 8, 9, 255});
    Protocol168TerrainReplica replica(map, 1.0f, false, false);

    struct Case {
        std::uint8_t kind;
        std::uint8_t quarters;
        std::uint8_t face;
        std::array<float, 3> position;
        bool event;
        std::uint8_t code;
        float radius;
        std::uint8_t tool;
        std::array<std::int32_t, 3> normal;
    };
    const Case cases[] = {
        {1, 4, 0, {20.0f, 20.0f, 229.0f}, true, 1, 1.0f, 1, {0, 0, -1}},
        {41, 4, 5, {20.2f, 20.4f, 230.0f}, true, 2, 2.0f, 59, {0, 1, 0}},
        {43, 4, 3, {21.0f, 20.0f, 231.0f}, true, 10, 1.0f, 0, {1, 0, 0}},
        {21, 4, 1, {22.0f, 20.0f, 231.0f}, false, 0, 0, 0, {}},  // kind 21 never makes one
        {10, 4, 9, {23.0f, 23.0f, 232.0f}, true, 7, 2.0f, 14, {0, 0, -1}},
        {1, 4, 2, {20.0f, 20.0f, 100.0f}, false, 0, 0, 0, {}},  // air: nothing changes
        {1, 0, 2, {20.0f, 20.0f, 231.0f}, false, 0, 0, 0, {}},  // no damage
        {1, 4, 2, {20.0f, 20.0f, 239.0f}, false, 0, 0, 0, {}},  // the bottom row holds
    };
    for (const Case& c : cases) {
        const auto before = map.color(std::uint32_t(std::floor(c.position[0] + 0.5f)),
                                      std::uint32_t(std::floor(c.position[1] + 0.5f)),
                                      std::uint32_t(std::floor(c.position[2] + 0.5f)));
        const auto result =
            replica.apply(wire::damage(3, c.kind, c.quarters, c.face, false, 5, c.position));
        EXPECT_TRUE(ok(result)) << result.error;
        const auto events = replica.take_impact_events();
        ASSERT_EQ(events.size(), c.event ? 1u : 0u) << int(c.kind);
        if (!c.event) continue;
        const world::TerrainImpactEvent& e = events[0];
        EXPECT_EQ(e.kind, c.code);
        EXPECT_EQ(e.radius, c.radius);
        EXPECT_EQ(e.tool, c.tool);
        EXPECT_EQ(e.face_normal, c.normal);
        EXPECT_EQ(e.color, before.value());
        EXPECT_FALSE(e.has_position);
        EXPECT_EQ(e.cell.x, std::uint32_t(std::floor(c.position[0] + 0.5f)));
        EXPECT_TRUE(replica.take_impact_events().empty());
    }

    // A hit that destroys reports it; one whose cell is outside the map still
    // damages the map but makes no event.
    world::VxlMap edge = floor_map();
    Protocol168TerrainReplica second(edge, 1.0f, false, false);
    const auto destroyed = second.apply(wire::damage(3, 1, 255, 0, false, 5, {2.0f, 2.0f, 230.0f}));
    EXPECT_TRUE(destroyed.applied.destroyed);
    EXPECT_FALSE(edge.solid(2, 2, 230));
    const auto events = second.take_impact_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].destroyed);
    EXPECT_EQ(events[0].color, ground);
    const auto outside = second.apply(wire::damage(3, 16, 40, 0, false, 5, {-1.0f, 5.0f, 232.0f}));
    EXPECT_TRUE(outside.applied.changed);
    EXPECT_TRUE(second.take_impact_events().empty());

    // Air at the impact cell reports the default colour.
    world::VxlMap hollow = floor_map();
    Protocol168TerrainReplica third(hollow, 1.0f, false, false);
    third.apply(wire::damage(3, 16, 40, 0, false, 5, {10.0f, 10.0f, 228.0f}));
    const auto air = third.take_impact_events();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].color, (world::VxlColor{110, 92, 72, 255}));
}

TEST(TerrainReplica, FallingComponentsAndPrefabs) {
    world::VxlMap map = floor_map();
    for (std::uint32_t z = 225; z < 230; ++z)
        map.set_voxel(30, 30, z, {5, 5, 5, 255});
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    const auto hit = replica.apply(wire::damage(3, 0, 255, 0, true, 5, {30.0f, 30.0f, 229.0f}));
    ASSERT_TRUE(ok(hit));
    ASSERT_EQ(hit.applied.falling_components.size(), 1u);
    const auto falling = replica.take_falling_components();
    ASSERT_EQ(falling.size(), 1u);
    EXPECT_EQ(falling[0].size(), 4u);
    EXPECT_TRUE(replica.take_falling_components().empty());
    EXPECT_FALSE(replica.take_dirty_chunks().empty());

    const ColoredTerrainCell prefab[] = {{40, 40, 229, {9, 8, 7, 255}},
                                         {40, 40, 230, {9, 8, 7, 255}},
                                         {600, 40, 229, {9, 8, 7, 255}}};
    const auto placed = replica.apply_prefab_user_blocks(prefab);
    EXPECT_TRUE(ok(placed));
    EXPECT_EQ(placed.applied.placed_count, 2u);  // over the solid floor too; off the map not
    EXPECT_EQ(map.user_block_health(40, 40, 230), 9.0f);
    const world::VoxelCell removed[] = {{40, 40, 229}, {40, 40, 228}};
    const auto erased = replica.apply_removed_cells(removed);
    EXPECT_TRUE(erased.applied.destroyed);
    EXPECT_EQ(erased.applied.changed_cells, (std::vector<world::VoxelCell>{{40, 40, 229}}));
    EXPECT_TRUE(replica.take_falling_components().empty());  // erases start no collapse
    const auto none = replica.apply_removed_cells(std::span(removed).subspan(1));
    EXPECT_FALSE(none.applied.changed);
    const ColoredTerrainCell plain[] = {{41, 41, 100, {1, 1, 1, 255}}};
    EXPECT_TRUE(replica.apply_colored_cells(plain).applied.changed);
    EXPECT_EQ(map.user_block_health(41, 41, 100), std::nullopt);
}

TEST(TerrainReplica, PaintStateRowsAndErrors) {
    world::VxlMap map = floor_map();
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    const auto painted = replica.apply(wire::paint_block(1, 4, 4, 230, 0x10, 0x20, 0x30));
    EXPECT_TRUE(ok(painted));
    EXPECT_EQ(map.color(4, 4, 230), (world::VxlColor{0x10, 0x20, 0x30, 255}));
    for (const Bytes& nothing :
         {wire::paint_block(1, 4, 4, 100, 1, 2, 3), wire::paint_block(1, 4, 4, 240, 1, 2, 3),
          wire::paint_block(1, -4, 4, 230, 1, 2, 3)}) {
        const auto result = replica.apply(nothing);
        EXPECT_TRUE(ok(result));
        EXPECT_FALSE(result.applied.changed);
    }
    Bytes state{38};
    wire::u32(state, 0);
    wire::u32(state, 0);
    wire::u32(state, 0);
    const auto empty_state = replica.apply(state);
    EXPECT_TRUE(ok(empty_state));
    EXPECT_TRUE(empty_state.applied.changed);

    struct Case {
        Bytes bytes;
        const char* error;
    };
    const Case errors[] = {
        {{}, "empty terrain packet"},
        {{32, 1}, "malformed BlockBuild(32) packet"},
        {{7, 1, 2}, "malformed PaintBlock(7) packet"},
        {{11, 1}, "malformed SetColor(11) packet"},
        {{5, 1}, "packet is not a supported Protocol 168 terrain packet"},
    };
    for (const Case& c : errors) {
        const auto result = replica.apply(c.bytes);
        EXPECT_FALSE(result.decoded);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(TerrainReplica, ConfirmedOwnerBlockCost) {
    world::VxlMap map = floor_map();
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    ASSERT_TRUE(ok(replica.apply(wire::set_color(7, 1, 1, 1))));
    ASSERT_TRUE(ok(replica.apply(wire::set_color(8, 1, 1, 1))));
    map.set_voxel(2, 0, 200, ground);
    map.set_voxel(4, 0, 200, ground);

    const Bytes own_line = wire::block_line(1, 7, {0, 0, 200}, {4, 0, 200});
    const auto line = replica.apply(own_line);
    EXPECT_EQ(confirmed_owner_block_cost(own_line, line, 7), 3);  // 3 of 5 cells were free
    EXPECT_EQ(confirmed_owner_block_cost(own_line, line, 8), 0);
    const Bytes other_line = wire::block_line(1, 8, {0, 1, 200}, {4, 1, 200});
    EXPECT_EQ(confirmed_owner_block_cost(other_line, replica.apply(other_line), 7), 0);

    const Bytes build = wire::block_build(1, 7, 9, 9, 200, 0);
    const auto placed = replica.apply(build);
    EXPECT_EQ(confirmed_owner_block_cost(build, placed, 7), 1);
    EXPECT_EQ(confirmed_owner_block_cost(build, replica.apply(build), 7), 0);  // already solid

    // A server-confirmed prefab: counted only when it consumes blocks.
    Bytes prefab{30};
    wire::u32(prefab, 1);
    wire::text(prefab, "hut");
    prefab.insert(prefab.end(), {7, 0, 0, 0});
    wire::u32(prefab, 0);
    wire::u32(prefab, 3);
    prefab.insert(prefab.end(), {1, 0, 1, 0, 1, 0, 1, 2, 3, 1});
    TerrainReplicaResult confirmed;
    confirmed.decoded = true;
    confirmed.applied.placed_count = 70'000;
    EXPECT_EQ(confirmed_owner_block_cost(prefab, confirmed, 7), 65'535);
    EXPECT_EQ(confirmed_owner_block_cost(prefab, confirmed, 8), 0);
    prefab.back() = 0;
    EXPECT_EQ(confirmed_owner_block_cost(prefab, confirmed, 7), 0);

    TerrainReplicaResult failed = placed;
    failed.error = "x";
    EXPECT_EQ(confirmed_owner_block_cost(build, failed, 7), 0);
    EXPECT_EQ(confirmed_owner_block_cost({}, placed, 7), 0);
    EXPECT_EQ(confirmed_owner_block_cost(wire::set_color(7, 1, 1, 1), placed, 7), 0);
}

TEST(TerrainReplica, ExpectedBuildKeyHash) {
    // FNV-style over the five fields in order, from the fixed basis.
    const Protocol168TerrainReplica::ExpectedBuildKey key{1, 2, 3, 4, 5};
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::uint64_t v : {1ull, 2ull, 3ull, 4ull, 5ull})
        h = (h ^ v) * 0x100000001b3ull;
    EXPECT_EQ(Protocol168TerrainReplica::ExpectedBuildKeyHash{}(key), static_cast<std::size_t>(h));
}

// A short scripted session: colours, a build echo, damage with a collapse, a
// state table and a line, checked cell by cell against the map.
TEST(TerrainReplica, FollowsAScriptedServerSession) {
    world::VxlMap map = floor_map();
    Protocol168TerrainReplica replica(map, 1.0f, false, false);
    const ColoredTerrainCell mine[] = {{6, 6, 229, {250, 0, 0, 255}}};
    replica.expect_owner_build_colors(11, 2, mine);
    const std::vector<Bytes> session = {
        wire::set_color(2, 0, 0, 250),
        wire::set_color(3, 0, 250, 0),
        wire::block_build(11, 2, 6, 6, 229, 0),  // my echo: the colour I built with
        wire::block_build(12, 3, 6, 6, 228, 1),  // theirs, on top of mine
        wire::block_line(12, 3, {8, 8, 229}, {8, 10, 229}),
        wire::damage(2, 0, 255, 0, true, 1, {6.0f, 6.0f, 229.0f}),  // mine goes, theirs falls
        wire::paint_block(13, 9, 9, 230, 1, 2, 3),
    };
    for (const Bytes& packet : session) {
        const auto result = replica.apply(packet);
        ASSERT_TRUE(ok(result)) << int(packet[0]) << ": " << result.error;
    }
    EXPECT_FALSE(map.solid(6, 6, 229));
    EXPECT_FALSE(map.solid(6, 6, 228));
    for (std::uint32_t y = 8; y <= 10; ++y) {
        EXPECT_EQ(map.color(8, y, 229), (world::VxlColor{0, 250, 0, 255}));
        EXPECT_EQ(map.user_block_health(8, y, 229), 9.0f);
    }
    EXPECT_EQ(map.color(9, 9, 230), (world::VxlColor{1, 2, 3, 255}));
    const auto falling = replica.take_falling_components();
    ASSERT_EQ(falling.size(), 1u);
    ASSERT_EQ(falling[0].size(), 1u);
    EXPECT_EQ(falling[0][0], (world::FallingVoxel{6, 6, 228, 0, 250, 0, 255}));
    const auto events = replica.take_impact_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].color, (world::VxlColor{250, 0, 0, 255}));
    EXPECT_EQ(replica.take_dirty_chunks(), (Chunks{{0, 0}, {0, 1}}));
    EXPECT_EQ(replica.expected_build_count(), 0u);
}

// What one packet did, as the frontend takes it: the groups that fell, in
// order, with their colours; the impacts; the chunks to re-mesh; how many
// edits the map had seen by the end.
struct PacketEffects {
    std::vector<std::vector<world::FallingVoxel>> falling;
    std::vector<world::TerrainImpactEvent> impacts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dirty;  // sorted, once each
    std::uint64_t revision = 0;
};

void take_effects(Protocol168TerrainReplica& replica, PacketEffects& effects) {
    for (auto& group : replica.take_falling_components())
        effects.falling.push_back(std::move(group));
    for (const world::TerrainImpactEvent& impact : replica.take_impact_events())
        effects.impacts.push_back(impact);
    for (const world::ChunkKey key : replica.take_dirty_chunks())
        effects.dirty.emplace_back(key.x, key.y);
    std::sort(effects.dirty.begin(), effects.dirty.end());
    effects.dirty.erase(std::unique(effects.dirty.begin(), effects.dirty.end()),
                        effects.dirty.end());
}

// A slab of 64 x 64 x 5 voxels, each coloured by its cell, held up by one
// pillar from its middle to the bottom row; its collapse search is too long
// for a frame.
void slab_on_a_pillar(world::VxlMap& map, std::uint32_t x0, std::uint32_t y0, std::uint32_t z0,
                      std::uint32_t side, std::uint32_t thickness) {
    for (std::uint32_t x = x0; x < x0 + side; ++x)
        for (std::uint32_t y = y0; y < y0 + side; ++y)
            for (std::uint32_t z = z0; z < z0 + thickness; ++z)
                map.set_voxel(x, y, z,
                              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(z), 255});
    for (std::uint32_t z = z0 + thickness; z < 240; ++z)
        map.set_voxel(x0 + side / 2, y0 + side / 2, z, ground);
}

// The same server session through the synchronous collapse and through the
// background one, on two copies of one map: packet by packet the same groups
// fall in the same order with the same colours, the same impacts and chunks
// come out and the map has seen as many edits; at the end the maps hold the
// same bytes. Builds and damage land in the cells the slabs left, so a packet
// applied before its collapse is out would show.
TEST(TerrainReplica, BackgroundCollapseGivesTheSynchronousSequence) {
    world::VxlMap start;
    slab_on_a_pillar(start, 100, 100, 100, 64, 5);
    slab_on_a_pillar(start, 10, 10, 200, 5, 2);  // small: settles at once
    slab_on_a_pillar(start, 300, 300, 100, 64, 5);
    const std::vector<Bytes> session = {
        wire::set_color(1, 10, 20, 30),
        wire::damage(1, 16, 255, 0, true, 3, {132.0f, 132.0f, 112.0f}),  // cuts the first slab
        wire::block_build(1, 1, 120, 120, 102, 0),                       // where the slab was
        wire::damage(1, 0, 255, 0, true, 1, {12.0f, 12.0f, 202.0f}),     // cuts the small slab
        wire::damage(1, 16, 255, 0, true, 4, {332.0f, 332.0f, 112.0f}),
        wire::block_line(2, 1, {320, 320, 103}, {330, 320, 103}),
        wire::damage(1, 0, 255, 0, true, 2, {120.0f, 120.0f, 102.0f}),  // the built block goes
    };

    world::VxlMap synchronous_map = start;
    Protocol168TerrainReplica synchronous(synchronous_map, 1.0f, false, false);
    std::vector<PacketEffects> expected(session.size());
    for (std::size_t i = 0; i < session.size(); ++i) {
        ASSERT_TRUE(ok(synchronous.apply(session[i]))) << i;
        take_effects(synchronous, expected[i]);
        expected[i].revision = synchronous_map.revision();
    }
    ASSERT_EQ(expected[1].falling.size(), 1u);
    ASSERT_EQ(expected[1].falling[0].size(), 64u * 64u * 5u);
    ASSERT_EQ(expected[3].falling.size(), 1u);
    ASSERT_EQ(expected[4].falling.size(), 1u);
    EXPECT_TRUE(synchronous_map.solid(120, 120, 102) == false);
    const Bytes expected_bytes = synchronous_map.save();

    // The frontend's way: the packets after a pending collapse wait until it
    // is out, one slice a tick; and a caller that does not wait, whose next
    // packet finishes the collapse first.
    for (const bool hold : {true, false}) {
        world::VxlMap map = start;
        Protocol168TerrainReplica replica(map, 1.0f, false, false);
        replica.set_background_collapse(true);
        std::vector<PacketEffects> seen(session.size());
        std::size_t pending = 0;
        std::size_t ticks = 0;
        for (std::size_t i = 0; i < session.size(); ++i) {
            const TerrainReplicaResult result = replica.apply(session[i]);
            ASSERT_TRUE(ok(result)) << i;
            if (result.collapse_pending) ++pending;
            take_effects(replica, seen[i]);
            while (hold &&
                   !replica.advance_collapse(std::chrono::steady_clock::time_point::min())) {
                take_effects(replica, seen[i]);
                ++ticks;
                std::this_thread::yield();
            }
            take_effects(replica, seen[i]);
            seen[i].revision = map.revision();
        }
        if (!hold) {
            // The last packet's collapse settled at once: nothing is left.
            EXPECT_TRUE(replica.advance_collapse(std::chrono::steady_clock::time_point::min()));
            // Each pending collapse came out with the packet after it.
            ASSERT_TRUE(seen[1].falling.empty());
            seen[1].falling = std::move(seen[2].falling);
            seen[2].falling.clear();
            ASSERT_TRUE(seen[4].falling.empty());
            seen[4].falling = std::move(seen[5].falling);
            seen[5].falling.clear();
        }
        EXPECT_EQ(pending, 2u) << hold;  // the two large slabs
        if (hold) {
            EXPECT_GE(ticks, 2u * 64u * 64u * 5u / 256u);  // a slice a tick
        }
        for (std::size_t i = 0; i < session.size(); ++i) {
            EXPECT_EQ(seen[i].falling, expected[i].falling) << hold << " packet " << i;
            EXPECT_EQ(seen[i].impacts.size(), expected[i].impacts.size()) << hold << ' ' << i;
            for (std::size_t k = 0;
                 k < std::min(seen[i].impacts.size(), expected[i].impacts.size()); ++k) {
                EXPECT_EQ(seen[i].impacts[k].cell, expected[i].impacts[k].cell);
                EXPECT_EQ(seen[i].impacts[k].color, expected[i].impacts[k].color);
                EXPECT_EQ(seen[i].impacts[k].destroyed, expected[i].impacts[k].destroyed);
            }
            if (hold) {
                EXPECT_EQ(seen[i].dirty, expected[i].dirty) << "packet " << i;
                EXPECT_EQ(seen[i].revision, expected[i].revision) << "packet " << i;
            }
        }
        EXPECT_EQ(map.save(), expected_bytes) << hold;
    }
}

}  // namespace
}  // namespace quarrion::network
