#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "network/protocol168/packets/terrain.h"
#include "world/effects/terrain_impact_event.h"
#include "world/map/chunk_tracker.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class BackgroundCollapse;
class VxlMap;
}  // namespace quarrion::world

namespace quarrion::network {

// One cell of a prefab or of the local player's pending builds, with its colour.
struct ColoredTerrainCell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    world::VxlColor color;
};

struct TerrainReplicaResult {
    bool decoded = false;  // false only for an empty or undecodable packet
    TerrainApplyResult applied;
    std::string error;  // empty on success
    // The Damage's collapse goes on in advance_collapse; its falling voxels
    // are in neither `applied` nor the lists to take until it is done.
    bool collapse_pending = false;
};

// Keeps the match map in step with the server's terrain packets, remembers
// every player's build colour and the colours of the local player's pending
// builds, and collects dirty chunks, falling components and impact events for
// the frontend. Main thread only: the map is edited in place without a lock.
//
// With the background collapse on, a Damage whose collapse search is too long
// for a frame applies its own cells at once and leaves the collapse pending
// (the search runs on a worker over a copy of the map's solid cells);
// advance_collapse completes it over the next ticks. The caller holds the
// packets that follow until then; a packet applied while a collapse is
// pending finishes it first, here and now, so the map always sees the edits
// of the synchronous collapse in the same order.
class Protocol168TerrainReplica {
public:
    struct ExpectedBuildKey {
        std::uint32_t sequence = 0;
        std::uint8_t player_id = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t z = 0;

        friend bool operator==(const ExpectedBuildKey&, const ExpectedBuildKey&) = default;
    };
    struct ExpectedBuildKeyHash {
        std::size_t operator()(const ExpectedBuildKey& key) const noexcept;
    };

    // Sets the map's health multiplier and its two user-block rules.
    Protocol168TerrainReplica(world::VxlMap& map, float health_multiplier,
                              bool uniform_user_block_health, bool untracked_user_block_health);
    ~Protocol168TerrainReplica();
    Protocol168TerrainReplica(const Protocol168TerrainReplica&) = delete;
    Protocol168TerrainReplica& operator=(const Protocol168TerrainReplica&) = delete;

    // Off at construction: every collapse runs inside apply. Turning it on
    // starts the collapse worker.
    void set_background_collapse(bool enabled);
    bool collapse_pending() const;
    // Whether the pending collapse's cells are part-way out of the map, which
    // then shows its groups torn, with no falling component to take yet.
    bool collapse_taking_out() const;
    // Takes the pending collapse's cells out of the map until the deadline,
    // never waiting for its search. True once none is pending; its dirty
    // chunks and falling components are then there to take.
    bool advance_collapse(std::chrono::steady_clock::time_point deadline);

    // One server packet: the five terrain packets, BlockBuild(32) and PaintBlock(7).
    TerrainReplicaResult apply(std::span<const std::uint8_t> packet);
    // A prefab the map editor completes: plain voxels.
    TerrainReplicaResult apply_colored_cells(std::span<const ColoredTerrainCell> cells);
    // A server-confirmed prefab: user blocks of health 9, over whatever is there.
    TerrainReplicaResult apply_prefab_user_blocks(std::span<const ColoredTerrainCell> cells);
    // A prefab erase; removed cells start no collapse.
    TerrainReplicaResult apply_removed_cells(std::span<const world::VoxelCell> cells);

    // Called right after the local player's build packets were queued, so that
    // the server's echo takes the colour the player built with.
    void expect_owner_build_colors(std::int32_t sequence, std::uint8_t player_id,
                                   std::span<const ColoredTerrainCell> cells);

    std::vector<world::ChunkKey> take_dirty_chunks();
    // The same into `out`, trading storage with the replica's list.
    void take_dirty_chunks(std::vector<world::ChunkKey>& out);
    std::vector<std::vector<world::FallingVoxel>> take_falling_components();
    std::vector<world::TerrainImpactEvent> take_impact_events();

    std::optional<std::uint32_t> player_color(std::uint8_t player_id) const;
    std::size_t expected_build_count() const { return expected_builds.size(); }
    // The bytes the replica keeps beside the map: its collapse worker's copy,
    // the expected builds and what waits to be taken.
    std::size_t memory_bytes() const;

private:
    void record(const TerrainApplyResult& applied);
    void apply_damage(const DamagePacket& packet, TerrainReplicaResult& result);
    void finish_collapse();
    // The dirty chunks and falling components of a collapse that completed.
    void record_collapse();

    world::VxlMap& map;
    bool background_collapse = false;
    std::unique_ptr<world::BackgroundCollapse> collapse;  // made by the first collapse
    DamageStorage damage_storage;                         // reused by every Damage
    std::array<std::optional<std::uint32_t>, 256> player_colors{};
    std::unordered_map<ExpectedBuildKey, std::uint32_t, ExpectedBuildKeyHash> expected_builds;
    // A changed column also dirties the chunks its neighbours' meshes shade from.
    world::ChunkTracker dirty_chunks;
    std::vector<std::vector<world::FallingVoxel>> falling_components;
    std::vector<world::TerrainImpactEvent> impact_events;
};

// Blocks a confirmed build of `owner` used: BlockBuild(32) placed, an owner's
// block-consuming BuildPrefabAction(30), or the cells of an owner's BlockLine(40).
std::uint16_t confirmed_owner_block_cost(std::span<const std::uint8_t> packet,
                                         const TerrainReplicaResult& result, std::uint8_t owner);

// The impact kind code, scale and tool of a damage kind's impact event.
std::uint8_t damage_impact_kind(std::uint8_t damage_kind);
float damage_impact_scale(std::uint8_t damage_kind);
std::uint8_t damage_impact_tool(std::uint8_t damage_kind);

}  // namespace quarrion::network
