/*
 * Checks how two game events become terrain impact events for the world. The corpse explosion
 * starts from packet bytes run through the real decoder and may give no event; the jetpack
 * airburst starts from a position and always gives one. Both round the position to a cell and
 * clamp it to the map.
 */
#include "frontend/match/terrain_impact_descriptors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "network/protocol168/packets/runtime.h"

namespace quarrion::frontend {
namespace {

// Decodes raw bytes into the corpse packet. The tests vary the last byte, the explode flag;
// std::get throws if the bytes decode to another packet type.
network::ExplodeCorpsePacket decoded(std::vector<std::uint8_t> bytes) {
    const network::RuntimeDecodeResult result = network::decode_runtime_packet(bytes);
    EXPECT_TRUE(result.packet) << result.error;
    return std::get<network::ExplodeCorpsePacket>(*result.packet);
}

TEST(TerrainImpactDescriptors, CorpseExplodesOnlyWhenTheFlagIsSet) {
    const world::VxlColor team = {10, 20, 200, 255};
    EXPECT_FALSE(make_corpse_explosion_impact(decoded({36, 3, 0}), {5.0f, 5.0f, 5.0f}, team));

    const auto event =
        make_corpse_explosion_impact(decoded({36, 3, 1}), {-3.2f, 600.4f, 250.0f}, team);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, world::terrain_impact_kind::corpse_explosion);
    // The cell is clamped on each axis: -3.2 to 0, 600.4 to 511 and 250 to 239. The position
    // further down keeps its unclamped values.
    EXPECT_EQ(event->cell, (world::VoxelCell{0, 511, 239}));
    EXPECT_EQ(event->color, team);
    EXPECT_EQ(event->face_normal, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_TRUE(event->destroyed);
    EXPECT_EQ(event->radius, 3.0f);
    EXPECT_TRUE(event->has_position);
    EXPECT_EQ(event->position, (std::array<float, 3>{-3.2f, 600.4f, 250.0f}));

    // Half rounds away from zero; a position that is not finite gives nothing.
    EXPECT_EQ(make_corpse_explosion_impact(decoded({36, 3, 1}), {10.5f, 2.49f, 7.5f}, team)->cell,
              (world::VoxelCell{11, 2, 8}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(make_corpse_explosion_impact(decoded({36, 3, 1}), {nan, 1.0f, 1.0f}, team));
}

TEST(TerrainImpactDescriptors, JetpackDeathAirburst) {
    const world::TerrainImpactEvent e = make_jetpack_death_airburst({100.4f, -7.0f, 1e9f});
    EXPECT_EQ(e.kind, world::terrain_impact_kind::explosion);
    EXPECT_EQ(e.cell, (world::VoxelCell{100, 0, 239}));
    EXPECT_EQ(e.color, (world::VxlColor{255, 166, 58, 255}));
    EXPECT_FALSE(e.destroyed);
    EXPECT_EQ(e.radius, 5.5f);
    EXPECT_EQ(e.tool, 0);
    EXPECT_TRUE(e.has_position);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN falls back to cell 0 on each axis here, since this function has no empty result to
    // return.
    EXPECT_EQ(make_jetpack_death_airburst({nan, nan, nan}).cell, (world::VoxelCell{0, 0, 0}));
}

}  // namespace
}  // namespace quarrion::frontend
