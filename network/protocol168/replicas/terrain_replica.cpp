/*
 * Applies terrain packets and locally supplied cell lists to the voxel map and collects what the
 * rest of the program has to react to. Each apply method first finishes a running collapse, then
 * edits the map and passes its result to record(), which fills the dirty chunks and falling
 * components; damage also queues impact events. Those queues grow until the take_ methods empty
 * them. A collapse set off by damage either settles within the packet or stays pending, and then
 * advance_collapse() or finish_collapse() completes and records it later. Colours from SetColor
 * are kept per player, because build and line packets depend on them.
 */
#include "network/protocol168/replicas/terrain_replica.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/tool_actions.h"
#include "world/map/background_collapse.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {

namespace {

// Bounds the remembered build colours, both for a single batch and for the whole table.
constexpr std::size_t max_expected_builds = 8'192;
constexpr std::uint32_t map_last_xy = 511;
constexpr std::uint32_t map_last_z = 239;
constexpr std::uint8_t damage_kind_without_impact = 21;
constexpr std::uint8_t block_build_id = protocol168_packet_id::block_build;
constexpr std::uint8_t paint_block_id = protocol168_packet_id::paint_block;
constexpr std::uint8_t build_prefab_id = protocol168_packet_id::build_prefab_action;
constexpr std::uint8_t block_line_id = protocol168_packet_id::block_line;
constexpr std::uint16_t max_block_cost = 65'535;
const world::VxlColor impact_air_color{110, 92, 72, 255};

// Red ends up in bits 16 to 23 and alpha is dropped: (110, 92, 72) packs to 0x6E5C48. This is the
// layout map_color_from_packed() is given when the colour is used.
std::uint32_t packed_from_color(world::VxlColor color) {
    return (static_cast<std::uint32_t>(color.r) << 16) |
           (static_cast<std::uint32_t>(color.g) << 8) | color.b;
}

// Face 0 and values above 5 share the default, so a malformed face still yields a unit normal.
std::array<std::int32_t, 3> normal_from_face(std::uint8_t face) {
    switch (face) {
        case 1:
            return {0, 0, 1};
        case 2:
            return {-1, 0, 0};
        case 3:
            return {1, 0, 0};
        case 4:
            return {0, -1, 0};
        case 5:
            return {0, 1, 0};
        default:
            return {0, 0, -1};
    }
}

float block_build_health(std::uint8_t block_type) {
    switch (block_type) {
        case 1:
            return 3.0f;
        case 0:
            return 9.0f;
        default:
            return 5.0f;
    }
}

// Capping before the cast matters: 70,000 becomes 65,535, where a bare cast would wrap to 4,464.
std::uint16_t capped_cost(std::uint64_t count) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(count, max_block_cost));
}

}  // namespace

// Kinds without a case give 0. That does not suppress the event; apply_damage() still queues it
// with kind 0.
std::uint8_t damage_impact_kind(std::uint8_t kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 17:
        case 26:
        case 28:
        case 29:
        case 31:
        case 34:
        case 35:
        case 36:
        case 42:
            return 1;
        case 15:
        case 16:
        case 41:
            return 2;
        case 24:
            return 5;
        case 10:
        case 33:
            return 7;
        case 25:
            return 9;
        case 43:
            return 10;
        default:
            return 0;
    }
}

// The doubled kinds are exactly those that damage_impact_kind() maps to 2 or 7, so the two tables
// have to be kept in step.
float damage_impact_scale(std::uint8_t kind) {
    switch (kind) {
        case 10:
        case 15:
        case 16:
        case 33:
        case 41:
            return 2.0f;
        default:
            return 1.0f;
    }
}

// Several damage kinds may share a tool, as 4 and 5 do. Kinds 0, 24, 25 and 43 have an impact kind
// of their own but no tool, so 0 here does not mean that the impact is unknown.
std::uint8_t damage_impact_tool(std::uint8_t kind) {
    switch (kind) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 3;
        case 4:
        case 5:
            return 4;
        case 10:
            return 14;
        case 15:
            return 58;
        case 16:
            return 21;
        case 17:
            return 24;
        case 26:
            return 34;
        case 28:
            return 44;
        case 29:
        case 31:
            return 45;
        case 33:
            return 47;
        case 34:
            return 49;
        case 35:
            return 50;
        case 36:
            return 52;
        case 41:
            return 59;
        case 42:
            return 63;
        default:
            return 0;
    }
}

// Mixes whole fields with the 64-bit FNV prime, one xor and one multiply per field. The multiply
// between fields makes their order count, so cells with x and y swapped do not simply cancel to
// the same hash. Overflow wraps, as unsigned arithmetic does.
std::size_t Protocol168TerrainReplica::ExpectedBuildKeyHash::operator()(
    const ExpectedBuildKey& key) const noexcept {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (std::uint64_t v : {std::uint64_t{key.sequence}, std::uint64_t{key.player_id},
                            std::uint64_t{key.x}, std::uint64_t{key.y}, std::uint64_t{key.z}})
        h = (h ^ v) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
}

Protocol168TerrainReplica::Protocol168TerrainReplica(world::VxlMap& map_, float health_multiplier,
                                                     bool uniform_user_block_health,
                                                     bool untracked_user_block_health)
    : map(map_) {
    // Block health rules are settings of the map, so they are put in place before a packet can add
    // or damage a block.
    map.set_health_multiplier(health_multiplier);
    map.uniform_user_block_health = uniform_user_block_health;
    map.untracked_user_block_health = untracked_user_block_health;
}

// Defined here, where the included header makes BackgroundCollapse a complete type, which
// unique_ptr needs in order to delete it.
Protocol168TerrainReplica::~Protocol168TerrainReplica() = default;

// An estimate: the hash table is counted as one node per entry with two pointers of overhead, plus
// its bucket array. Vectors count by capacity, since that is what they hold on to.
std::size_t Protocol168TerrainReplica::memory_bytes() const {
    std::size_t bytes = collapse ? collapse->memory_bytes() : 0;
    bytes += expected_builds.size() *
                 (sizeof(ExpectedBuildKey) + sizeof(std::uint32_t) + 2 * sizeof(void*)) +
             expected_builds.bucket_count() * sizeof(void*);
    bytes +=
        dirty_chunks.memory_bytes() + impact_events.capacity() * sizeof(world::TerrainImpactEvent);
    for (const std::vector<world::FallingVoxel>& component : falling_components)
        bytes += component.capacity() * sizeof(world::FallingVoxel);
    return bytes;
}

// Turning this on prepares the collapse at once, so the first damage does not have to. Turning it
// off keeps the object, and a collapse already under way is still completed by the usual calls.
void Protocol168TerrainReplica::set_background_collapse(bool enabled) {
    background_collapse = enabled;
    if (!enabled) return;
    if (!collapse) collapse = std::make_unique<world::BackgroundCollapse>(map);
    collapse->prepare();
}

bool Protocol168TerrainReplica::collapse_pending() const {
    return collapse && collapse->pending();
}

bool Protocol168TerrainReplica::collapse_taking_out() const {
    return collapse && collapse->taking_out();
}

// Returns true when no work is left, including when none was pending, and false when the deadline
// came first. The outcome is recorded once, on the call that completes it.
bool Protocol168TerrainReplica::advance_collapse(std::chrono::steady_clock::time_point deadline) {
    if (!collapse_pending()) return true;
    if (!collapse->advance(deadline)) return false;
    record_collapse();
    return true;
}

// Blocks until the pending collapse is done; it does nothing when there is none.
void Protocol168TerrainReplica::finish_collapse() {
    if (!collapse_pending()) return;
    collapse->finish();
    record_collapse();
}

TerrainReplicaResult Protocol168TerrainReplica::apply(std::span<const std::uint8_t> packet) {
    // Runs before the packet is even looked at, so the edit meets a map from which earlier falls
    // have been taken out, in packet order. An empty or undecodable packet therefore also settles
    // a pending collapse.
    finish_collapse();
    TerrainReplicaResult result;
    if (packet.empty()) {
        result.error = "empty terrain packet";
        return result;
    }
    // These two ids belong to the tool action decoder; the other ids go to the terrain decoder
    // further down.
    if (packet[0] == block_build_id || packet[0] == paint_block_id) {
        auto decoded = decode_tool_action_packet(packet);
        if (!decoded.packet) {
            result.error = std::move(decoded.error);
            return result;
        }
        // decoded and error are independent: a packet can decode well and still fail to apply, for
        // example for want of a player colour.
        result.decoded = true;
        if (const auto* build = std::get_if<BlockBuildPacket>(&*decoded.packet)) {
            const ExpectedBuildKey key{build->sequence, build->player_id,
                                       static_cast<std::uint16_t>(build->cell[0]),
                                       static_cast<std::uint16_t>(build->cell[1]),
                                       static_cast<std::uint16_t>(build->cell[2])};
            std::optional<std::uint32_t> color;
            // A colour announced through expect_owner_build_colors() wins over the player's
            // current one, which may have changed since the block was placed. It is used once: a
            // repeated packet with the same key falls back to the player colour.
            if (const auto found = expected_builds.find(key); found != expected_builds.end()) {
                color = found->second;
                expected_builds.erase(found);
            } else {
                color = player_colors[build->player_id];
            }
            // This tests presence and not value, so a stored black, 0x000000, still builds. A cell
            // with a negative coordinate is passed over without an error, since the casts below
            // would turn it into a huge index.
            if (!color) {
                result.error = "BlockBuild(32) arrived before SetColor(11) for player";
            } else if (build->cell[0] >= 0 && build->cell[1] >= 0 && build->cell[2] >= 0) {
                const world::VoxelCell at{static_cast<std::uint32_t>(build->cell[0]),
                                          static_cast<std::uint32_t>(build->cell[1]),
                                          static_cast<std::uint32_t>(build->cell[2])};
                result.applied.changed =
                    map.add_user_block(at.x, at.y, at.z, map_color_from_packed(*color),
                                       block_build_health(build->block_type), false);
                if (result.applied.changed) result.applied.changed_cells.push_back(at);
            }
        } else if (const auto* paint = std::get_if<PaintBlockPacket>(&*decoded.packet)) {
            // The cast folds both range checks into one: -1 becomes 65,535 and fails the upper
            // bound. Paint only touches voxels that are already solid, so it cannot create one.
            const auto x = static_cast<std::uint16_t>(paint->cell[0]);
            const auto y = static_cast<std::uint16_t>(paint->cell[1]);
            const auto z = static_cast<std::uint16_t>(paint->cell[2]);
            if (x <= map_last_xy && y <= map_last_xy && z <= map_last_z && map.solid(x, y, z)) {
                result.applied.changed =
                    map.recolor_voxel(x, y, z, map_color_from_packed(paint->color));
                if (result.applied.changed) result.applied.changed_cells.push_back({x, y, z});
            }
        }
        record(result.applied);
        return result;
    }

    auto decoded = decode_terrain_packet(packet);
    if (!decoded.packet) {
        result.error = std::move(decoded.error);
        return result;
    }
    result.decoded = true;
    if (const auto* set_color = std::get_if<SetColorPacket>(&*decoded.packet)) {
        // Only the low 24 bits are kept, leaving plain RRGGBB for later builds and lines.
        player_colors[set_color->player_id] = set_color->color & 0xFFFFFF;
        // Reported as a change although no cell is listed, so record() marks no chunk for it.
        result.applied.changed = true;
    } else if (const auto* damage = std::get_if<DamagePacket>(&*decoded.packet)) {
        apply_damage(*damage, result);
    } else if (const auto* colored = std::get_if<BlockBuildColoredPacket>(&*decoded.packet)) {
        result.applied = apply_block_build_colored(map, *colored);
    } else if (const auto* line = std::get_if<BlockLinePacket>(&*decoded.packet)) {
        // Lines take the player's current colour and do not consult the expected builds.
        if (const auto color = player_colors[line->player_id])
            result.applied = apply_block_line(map, *line, *color);
        else
            result.error = "BlockLine(40) arrived before SetColor(11) for player";
    } else if (const auto* state = std::get_if<BlockManagerStatePacket>(&*decoded.packet)) {
        result.applied = apply_block_manager_state(map, *state);
    }
    record(result.applied);
    return result;
}

// Damage is applied even if the hit cell is off the map; valid_cell only decides whether an impact
// event can be made.
void Protocol168TerrainReplica::apply_damage(const DamagePacket& packet,
                                             TerrainReplicaResult& result) {
    const auto rounded = damage_position_cell(packet.position);
    const bool valid_cell =
        rounded && (*rounded)[0] >= 0 && (*rounded)[0] <= static_cast<std::int32_t>(map_last_xy) &&
        (*rounded)[1] >= 0 && (*rounded)[1] <= static_cast<std::int32_t>(map_last_xy) &&
        (*rounded)[2] >= 0 && (*rounded)[2] <= static_cast<std::int32_t>(map_last_z);
    world::VoxelCell cell;
    std::optional<world::VxlColor> before;
    if (valid_cell) {
        cell = {static_cast<std::uint32_t>((*rounded)[0]),
                static_cast<std::uint32_t>((*rounded)[1]),
                static_cast<std::uint32_t>((*rounded)[2])};
        // Has to be read before the damage, which may remove the voxel and its colour with it.
        before = map.color(cell.x, cell.y, cell.z);
    }
    // In background mode the search for unsupported blocks is left to this method, which finds its
    // starting cells in damage_storage. Otherwise the call itself runs the collapse.
    result.applied = apply_expanded_damage(
        map, packet, background_collapse ? CollapseRun::by_caller : CollapseRun::now,
        damage_storage);
    if (!damage_storage.collapse_origins.empty()) {
        if (!collapse) collapse = std::make_unique<world::BackgroundCollapse>(map);
        // True means that the collapse finished inside the search limit, so its outcome can still
        // go into this packet's result.
        if (collapse->begin(damage_storage.collapse_origins,
                            protocol168_limits::collapse_search_limit)) {
            // Settled at once: the result the synchronous collapse gives.
            (void)collapse->take_changed_columns();  // the changed cells say it
            // The fallen voxels are also listed as changed cells, because record() marks chunks
            // from that list and not from the components.
            result.applied.falling_components = collapse->take_components();
            for (const auto& component : result.applied.falling_components)
                for (const world::FallingVoxel& voxel : component)
                    result.applied.changed_cells.push_back({voxel.x, voxel.y, voxel.z});
        } else {
            // The result now covers only the direct damage. The chunks and components of the fall
            // appear in the queues once advance_collapse() or finish_collapse() completes it.
            result.collapse_pending = true;
        }
        // damage_storage is kept between packets, so origins already handed over must not remain
        // in it.
        damage_storage.collapse_origins.clear();
    }
    // An event needs a cell on the map, an actual change and a damage kind other than 21.
    if (!valid_cell || !result.applied.changed || packet.damage_kind == damage_kind_without_impact)
        return;
    world::TerrainImpactEvent event;
    // Damage kind 33, for instance, yields impact kind 7, radius 2 and tool 47.
    event.kind = damage_impact_kind(packet.damage_kind);
    event.cell = cell;
    // The hit cell can have had no colour while the damage changed others around it; the fixed
    // colour stands in then.
    event.color = before.value_or(impact_air_color);
    event.face_normal = normal_from_face(packet.face);
    // This is the flag for the whole packet, not for the hit cell alone.
    event.destroyed = result.applied.destroyed;
    event.radius = damage_impact_scale(packet.damage_kind);
    event.tool = damage_impact_tool(packet.damage_kind);
    impact_events.push_back(event);
}

// Dirty chunks are found from x and y alone, so height plays no part. The components are copied,
// which means a caller sees the same fall in the returned result and again through
// take_falling_components().
void Protocol168TerrainReplica::record(const TerrainApplyResult& applied) {
    for (const world::VoxelCell& cell : applied.changed_cells)
        dirty_chunks.mark_voxel(cell.x, cell.y);
    falling_components.insert(falling_components.end(), applied.falling_components.begin(),
                              applied.falling_components.end());
}

void Protocol168TerrainReplica::record_collapse() {
    // A component may hold millions of voxels: the collapse lists the columns
    // it changed, and the voxels move on without a copy.
    for (const std::uint32_t column : collapse->take_changed_columns())
        dirty_chunks.mark_voxel(column % protocol168_limits::map_side,
                                column / protocol168_limits::map_side);
    // Columns are numbered x + y * map_side, which the remainder and the quotient above undo: with
    // a side of 512, column 1027 is x 3, y 2.
    std::vector<std::vector<world::FallingVoxel>> fallen = collapse->take_components();
    falling_components.insert(falling_components.end(), std::make_move_iterator(fallen.begin()),
                              std::make_move_iterator(fallen.end()));
}

// Writes plain voxels with no block health given. Cells that the map reports as unchanged are left
// out of the result, so their chunks are not marked.
TerrainReplicaResult Protocol168TerrainReplica::apply_colored_cells(
    std::span<const ColoredTerrainCell> cells) {
    finish_collapse();
    TerrainReplicaResult result;
    result.decoded = true;
    for (const ColoredTerrainCell& cell : cells) {
        if (!map.set_voxel(cell.x, cell.y, cell.z, cell.color)) continue;
        result.applied.changed_cells.push_back({cell.x, cell.y, cell.z});
        result.applied.changed = true;
    }
    record(result.applied);
    return result;
}

// Adds the cells as user blocks, with the same health that block type 0 gets from a single build.
// placed_count counts only the blocks that the map accepted, and confirmed_owner_block_cost()
// charges by it.
TerrainReplicaResult Protocol168TerrainReplica::apply_prefab_user_blocks(
    std::span<const ColoredTerrainCell> cells) {
    finish_collapse();
    constexpr float prefab_block_health = 9.0f;
    TerrainReplicaResult result;
    result.decoded = true;
    for (const ColoredTerrainCell& cell : cells) {
        if (!map.add_user_block(cell.x, cell.y, cell.z, cell.color, prefab_block_health, true))
            continue;
        result.applied.changed_cells.push_back({cell.x, cell.y, cell.z});
        ++result.applied.placed_count;
        result.applied.changed = true;
    }
    record(result.applied);
    return result;
}

// Removes just the listed cells; this method starts no collapse for what they held up.
TerrainReplicaResult Protocol168TerrainReplica::apply_removed_cells(
    std::span<const world::VoxelCell> cells) {
    finish_collapse();
    TerrainReplicaResult result;
    result.decoded = true;
    for (const world::VoxelCell& cell : cells) {
        if (!map.clear_voxel(cell.x, cell.y, cell.z)) continue;
        result.applied.changed_cells.push_back(cell);
        result.applied.destroyed = true;
        result.applied.changed = true;
    }
    record(result.applied);
    return result;
}

// Remembers the colours of builds whose packets are still to come, so apply() can match them by
// sequence, player and cell. If a batch names a cell twice, the later colour stays.
void Protocol168TerrainReplica::expect_owner_build_colors(
    std::int32_t sequence, std::uint8_t player_id, std::span<const ColoredTerrainCell> cells) {
    // A batch above the limit is ignored whole, and its blocks will take the player colour
    // instead.
    if (cells.empty() || cells.size() > max_expected_builds) return;
    // Older entries are dropped together to make room: 8,000 held and 300 new exceed 8,192, so
    // only the 300 remain. Builds that lose their entry fall back to the player colour.
    if (expected_builds.size() + cells.size() > max_expected_builds) expected_builds.clear();
    for (const ColoredTerrainCell& cell : cells)
        expected_builds[{static_cast<std::uint32_t>(sequence), player_id, cell.x, cell.y, cell.z}] =
            packed_from_color(cell.color);
}

std::vector<world::ChunkKey> Protocol168TerrainReplica::take_dirty_chunks() {
    return dirty_chunks.take_dirty();
}

void Protocol168TerrainReplica::take_dirty_chunks(std::vector<world::ChunkKey>& out) {
    dirty_chunks.take_dirty(out);
}

std::vector<std::vector<world::FallingVoxel>> Protocol168TerrainReplica::take_falling_components() {
    // The exchange leaves an empty list behind, so each component is handed out once.
    return std::exchange(falling_components, {});
}

std::vector<world::TerrainImpactEvent> Protocol168TerrainReplica::take_impact_events() {
    return std::exchange(impact_events, {});
}

// Empty until a SetColor packet for that player has been applied.
std::optional<std::uint32_t> Protocol168TerrainReplica::player_color(std::uint8_t player_id) const {
    return player_colors[player_id];
}

// Tells how many blocks a packet cost `owner`, going by what changed on the map and not by what
// the packet asked for. The result must be the one this same packet produced. The packet is
// decoded again because its player id is not taken from the result.
std::uint16_t confirmed_owner_block_cost(std::span<const std::uint8_t> packet,
                                         const TerrainReplicaResult& result, std::uint8_t owner) {
    if (!result.decoded || !result.error.empty() || packet.empty()) return 0;
    switch (packet[0]) {
        case block_build_id: {
            const auto decoded = decode_tool_action_packet(packet);
            const auto* build =
                decoded.packet ? std::get_if<BlockBuildPacket>(&*decoded.packet) : nullptr;
            if (!build || build->player_id != owner) return 0;
            // A build that left the map unchanged, such as one with a negative coordinate, costs
            // nothing.
            return result.applied.changed ? 1 : 0;
        }
        // apply() has no branch for this id, so the count is meaningful only with a result from
        // apply_prefab_user_blocks(). Prefabs not marked as consuming blocks are free.
        case build_prefab_id: {
            const auto decoded = decode_tool_action_packet(packet);
            const auto* prefab =
                decoded.packet ? std::get_if<BuildPrefabActionPacket>(&*decoded.packet) : nullptr;
            if (!prefab || !prefab->consumes_blocks || prefab->player_id != owner) return 0;
            return capped_cost(result.applied.placed_count);
        }
        case block_line_id: {
            const auto decoded = decode_terrain_packet(packet);
            const auto* line =
                decoded.packet ? std::get_if<BlockLinePacket>(&*decoded.packet) : nullptr;
            if (!line || line->player_id != owner) return 0;
            // A line is charged by the cells it changed, so cells it passed over without effect
            // are free.
            return capped_cost(result.applied.changed_cells.size());
        }
        default:
            return 0;
    }
}

}  // namespace quarrion::network
