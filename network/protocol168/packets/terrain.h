#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "world/map/voxel_types.h"

// The five terrain packets (SetColor 11, BlockBuildColored 33, Damage 37,
// BlockManagerState 38, BlockLine 40), the retail damage footprints and the
// block-line rule, and the functions that apply them to a map.
namespace quarrion::world {
class VxlMap;
}

namespace quarrion::network {

struct SetColorPacket {
    std::uint8_t player_id = 0;
    std::uint32_t color = 0;  // 0xRRGGBB
};

struct BlockBuildColoredPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::array<std::int16_t, 3> cell{};
    std::uint32_t color = 0;  // 0xRRGGBB
};

struct DamagePacket {
    std::uint8_t player_id = 0;
    std::uint8_t damage_kind = 0;
    float damage = 0.0f;  // quarter units on the wire
    std::uint8_t face = 0;
    bool collapse = false;
    std::uint8_t seed = 0;
    std::int16_t entity_id = -1;  // the top bit set names no entity
    std::array<float, 3> position{};
};

struct BlockLinePacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::array<std::int16_t, 3> start{};
    std::array<std::int16_t, 3> end{};
};

struct DamagedBlockRow {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    float health = 0.0f;
    std::uint32_t color = 0;  // 0xRRGGBB
};

struct UserBlockRow {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    float health = 0.0f;
};

struct OccupiedBlockRow {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    std::uint8_t value = 0;  // carried as received
};

struct BlockManagerStatePacket {
    std::vector<DamagedBlockRow> damaged;
    std::vector<UserBlockRow> user_blocks;
    std::vector<OccupiedBlockRow> occupied;
};

// Alternative order is part of the interface: callers test the index.
using TerrainPacket = std::variant<SetColorPacket, DamagePacket, BlockBuildColoredPacket,
                                   BlockLinePacket, BlockManagerStatePacket>;

struct TerrainDecodeResult {
    std::optional<TerrainPacket> packet;  // present on success
    std::string error;                    // empty on success
};

TerrainDecodeResult decode_terrain_packet(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encode_packet(const SetColorPacket& packet);
std::vector<std::uint8_t> encode_packet(const DamagePacket& packet);
std::vector<std::uint8_t> encode_packet(const BlockBuildColoredPacket& packet);
std::vector<std::uint8_t> encode_packet(const BlockManagerStatePacket& packet);
std::vector<std::uint8_t> encode_packet(const BlockLinePacket& packet);

// The quarter-unit byte of a damage or health value: not finite gives 0,
// otherwise floor(v * 4 + 0.5) clamped to 0..255.
std::uint8_t encode_damage_quarters(float value);
bool is_block_granting_damage(std::uint8_t damage_kind);

// 0xRRGGBB as the map colour {r, g, b, 255}.
world::VxlColor map_color_from_packed(std::uint32_t packed);

// One cell of a damage footprint and the damage it takes.
struct DamageFootprintCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    float damage = 0.0f;

    friend bool operator==(const DamageFootprintCell&, const DamageFootprintCell&) = default;
};

// What applying one terrain record changed.
struct TerrainApplyResult {
    bool changed = false;
    bool destroyed = false;
    std::vector<world::VoxelCell> changed_cells;  // in change order, falling voxels included
    std::vector<std::vector<world::FallingVoxel>> falling_components;
    std::uint64_t destroyed_count = 0;
    std::uint64_t placed_count = 0;
};

// The working storage of applying a Damage, kept by a caller that applies
// many so that their cells reuse it.
struct DamageStorage {
    std::vector<DamageFootprintCell> footprint;
    // After a collapsing Damage applied with CollapseRun::by_caller, its
    // destroyed cells, whose collapse the caller runs; empty otherwise.
    std::vector<world::VoxelCell> collapse_origins;
};

// Whether applying a collapsing Damage runs the collapse itself (now) or
// leaves it to the caller (by_caller: see DamageStorage::collapse_origins).
enum class CollapseRun : std::uint8_t { now, by_caller };

// The cell of a damage position: empty unless every coordinate is finite and
// within -4096..4096; each is floor(v + 0.5).
std::optional<std::array<std::int32_t, 3>> damage_position_cell(
    const std::array<float, 3>& position);

// The cells one Damage hits, fully determined by its arguments. Cells may lie
// outside the map; applying them filters them.
std::vector<DamageFootprintCell> retail_damage_footprint(std::uint8_t damage_kind,
                                                         const std::array<float, 3>& position,
                                                         float damage, std::uint8_t seed);
// The same into `cells`, replacing what it held and reusing its storage.
void retail_damage_footprint(std::uint8_t damage_kind, const std::array<float, 3>& position,
                             float damage, std::uint8_t seed,
                             std::vector<DamageFootprintCell>& cells);

void apply_footprint(world::VxlMap& map, const DamagePacket& packet,
                     std::span<const DamageFootprintCell> cells, TerrainApplyResult& result,
                     CollapseRun collapse = CollapseRun::now);
// The same with the destroyed cells gathered in `storage.collapse_origins`.
void apply_footprint(world::VxlMap& map, const DamagePacket& packet,
                     std::span<const DamageFootprintCell> cells, TerrainApplyResult& result,
                     CollapseRun collapse, DamageStorage& storage);
TerrainApplyResult apply_expanded_damage(world::VxlMap& map, const DamagePacket& packet,
                                         CollapseRun collapse = CollapseRun::now);
TerrainApplyResult apply_expanded_damage(world::VxlMap& map, const DamagePacket& packet,
                                         CollapseRun collapse, DamageStorage& storage);
TerrainApplyResult apply_direct_damage(world::VxlMap& map, const DamagePacket& packet,
                                       CollapseRun collapse = CollapseRun::now);
TerrainApplyResult apply_block_build_colored(world::VxlMap& map,
                                             const BlockBuildColoredPacket& packet);
TerrainApplyResult apply_block_manager_state(world::VxlMap& map,
                                             const BlockManagerStatePacket& packet);
TerrainApplyResult apply_block_line(world::VxlMap& map, const BlockLinePacket& packet,
                                    std::uint32_t packed_color);

// The face-connected cells from start to end, both included, that lie inside
// the map, at most `max_cells` of them.
std::vector<world::VoxelCell> cube_line_cells(const BlockLinePacket& packet, std::size_t max_cells);

}  // namespace quarrion::network
