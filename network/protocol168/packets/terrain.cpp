/*
 * Turns terrain packets into structs and back, and applies them to a voxel map. Decoding checks
 * lengths only; coordinates are tested when a packet is applied, so a decoded packet may still
 * name cells outside the map. Damage is expanded from a kind, position and seed into a list of
 * cells, which is then applied cell by cell, and the cells destroyed become the starting points of
 * a search for unsupported parts. The apply functions report the cells they changed in a
 * TerrainApplyResult. A DamageStorage passed in keeps its buffers between calls and carries the
 * starting points of a postponed collapse.
 */
#include "network/protocol168/packets/terrain.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"
#include "world/effects/mersenne_twister.h"
#include "world/map/voxel_collapse.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {

using protocol168::put_cell;
using protocol168::put_color;
using protocol168::put_f32;
using protocol168::put_u16;
using protocol168::put_u32;
using protocol168::put_u8;
using protocol168::Reader;

namespace packet_id = protocol168_packet_id;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps positions small enough that the later conversion to a 32-bit integer is always defined. It
// is far wider than the map, so a result can still lie outside it.
constexpr double damage_position_limit = 4096.0;
constexpr std::int32_t last_xy = 511;
// Damage stops one layer above the last: z 239 is a valid cell for lines and block manager rows,
// but apply_footprint never damages it.
constexpr std::uint32_t last_damageable_z = 238;
constexpr std::uint32_t last_z = 239;

TerrainDecodeResult refuse_terrain(const char* text) {
    return {std::nullopt, text};
}

// Callers have checked the length, so these reads cannot miss.
std::uint32_t read_packed_color(Reader& reader) {
    // Each byte is read in its own statement because the operands of | have no fixed evaluation
    // order. Wire bytes 0x10, 0x20, 0x30 give 0x302010.
    const std::uint32_t b = *reader.u8();
    const std::uint32_t g = *reader.u8();
    const std::uint32_t r = *reader.u8();
    return (r << 16) | (g << 8) | b;
}

// Takes six bytes and keeps the sign; negative coordinates survive decoding and are turned away
// when the packet is applied.
std::array<std::int16_t, 3> read_cell(Reader& reader) {
    const std::int16_t x = *reader.i16();
    const std::int16_t y = *reader.i16();
    const std::int16_t z = *reader.i16();
    return {x, y, z};
}

// Health and damage travel in steps of 0.25, so byte 9 is 2.25 and the largest value is 63.75.
// Quarters are exact in a float, so nothing is lost here.
float quarters(std::uint8_t byte) {
    return static_cast<float>(byte) * 0.25f;
}

// A count of rows of `row_bytes`, refused when negative or larger than the
// bytes left can hold, before anything is allocated.
std::optional<std::size_t> read_row_count(Reader& reader, std::size_t row_bytes) {
    const auto count = reader.i32();
    if (!count || *count < 0) return std::nullopt;
    const auto rows = static_cast<std::size_t>(*count);
    // Dividing the bytes left avoids the overflow that multiplying the count could cause. With 25
    // bytes left and rows of 10, at most 2 rows pass.
    if (rows > reader.remaining() / row_bytes) return std::nullopt;
    return rows;
}

// Reads three tables, each led by its own count. The row sizes given to read_row_count must match
// the bytes each loop takes (6 for the cell, 1 for the value, 3 more for a colour), because the
// loops dereference their reads unchecked.
TerrainDecodeResult decode_block_manager_state(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    BlockManagerStatePacket packet;
    const auto damaged = read_row_count(reader, 10);
    if (!damaged) return refuse_terrain("malformed BlockManagerState(38) damaged table");
    packet.damaged.reserve(*damaged);
    for (std::size_t i = 0; i < *damaged; ++i) {
        DamagedBlockRow row;
        row.x = *reader.i16();
        row.y = *reader.i16();
        row.z = *reader.i16();
        row.health = quarters(*reader.u8());
        row.color = read_packed_color(reader);
        packet.damaged.push_back(row);
    }
    const auto users = read_row_count(reader, 7);
    if (!users) return refuse_terrain("malformed BlockManagerState(38) user table");
    packet.user_blocks.reserve(*users);
    for (std::size_t i = 0; i < *users; ++i) {
        UserBlockRow row;
        row.x = *reader.i16();
        row.y = *reader.i16();
        row.z = *reader.i16();
        row.health = quarters(*reader.u8());
        packet.user_blocks.push_back(row);
    }
    const auto occupied = read_row_count(reader, 7);
    if (!occupied) return refuse_terrain("malformed BlockManagerState(38) occupied table");
    packet.occupied.reserve(*occupied);
    for (std::size_t i = 0; i < *occupied; ++i) {
        OccupiedBlockRow row;
        row.x = *reader.i16();
        row.y = *reader.i16();
        row.z = *reader.i16();
        // Kept as the raw byte, not converted to quarters like the health of the other two tables.
        row.value = *reader.u8();
        packet.occupied.push_back(row);
    }
    if (!reader.at_end()) return refuse_terrain("malformed BlockManagerState(38) packet");
    return {TerrainPacket{std::move(packet)}, {}};
}

enum class Shape : std::uint8_t { none, single, column, pair, scatter, sphere };

// For a sphere, `radius` is a distance in cells. For a scatter it is the upper limit of the random
// extra damage, and the area stays 3 x 3 x 3 whatever its value.
struct FootprintShape {
    Shape shape = Shape::none;
    std::int32_t radius = 0;
};

// Kinds that are not listed, such as 20, 27 and 32, get Shape::none and therefore an empty
// footprint.
FootprintShape footprint_shape(std::uint8_t kind) {
    switch (kind) {
        case 0:
        case 1:
        case 4:
        case 6:
        case 25:
        case 26:
        case 28:
        case 29:
        case 34:
        case 42:
        case 43:
            return {Shape::single, 0};
        case 2:
        case 5:
        case 36:
            return {Shape::column, 0};
        case 35:
            return {Shape::pair, 0};
        // With radius 0 the random part vanishes, so all 27 cells take the same damage, rounded up
        // to a quarter.
        case 31:
            return {Shape::scatter, 0};
        case 3:
            return {Shape::scatter, 5};
        case 17:
            return {Shape::scatter, 8};
        case 22:
        case 23:
            return {Shape::sphere, 2};
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 21:
        case 33:
        case 38:
        case 40:
            return {Shape::sphere, 3};
        case 7:
        case 8:
        case 24:
        case 30:
        case 37:
            return {Shape::sphere, 4};
        case 39:
            return {Shape::sphere, 5};
        case 9:
        case 18:
            return {Shape::sphere, 6};
        case 19:
            return {Shape::sphere, 7};
        case 16:
        case 41:
            return {Shape::sphere, 8};
        default:
            return {};
    }
}

// Rounds up, never to nearest: 2.1 becomes 8.4 quarters, then 9, then 2.25. A value already on a
// quarter stays as it is.
float ceil_quarter(double value) {
    return static_cast<float>(std::ceil(value * 4.0) / 4.0);
}

bool inside_map_xy(std::int32_t x, std::int32_t y) {
    return x >= 0 && x <= last_xy && y >= 0 && y <= last_xy;
}

// Range test of the BlockManagerState rows and PaintBlock: coordinates taken
// as unsigned 16-bit, so negative values fall far outside.
bool inside_map_u16(std::int16_t x, std::int16_t y, std::int16_t z) {
    return static_cast<std::uint16_t>(x) <= last_xy && static_cast<std::uint16_t>(y) <= last_xy &&
           static_cast<std::uint16_t>(z) <= last_z;
}

}  // namespace

// Takes the bytes from the top down, so 0x302010 becomes 0x30, 0x20, 0x10. The fourth component is
// always 255, since the packed form carries none.
world::VxlColor map_color_from_packed(std::uint32_t packed) {
    return {static_cast<std::uint8_t>((packed >> 16) & 0xFF),
            static_cast<std::uint8_t>((packed >> 8) & 0xFF),
            static_cast<std::uint8_t>(packed & 0xFF), 255};
}

// Reverse of the quarters conversion, rounding to the nearest step: 2.1 gives floor(8.4 + 0.5) =
// 8, which decodes as 2.0. The clamp has to precede the cast, because converting an out-of-range
// double to a byte is undefined; 70.0 gives 280 and is sent as 255. NaN and both infinities become
// 0.
std::uint8_t encode_damage_quarters(float value) {
    if (!std::isfinite(value)) return 0;
    const double q = std::floor(static_cast<double>(value) * 4.0 + 0.5);
    if (q < 0.0) return 0;
    if (q > 255.0) return 255;
    return static_cast<std::uint8_t>(q);
}

// This list is independent of the footprint shapes: kinds 6, 25 and 43 also hit a single cell yet
// return false here. A new kind has to be considered in both switches.
bool is_block_granting_damage(std::uint8_t kind) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 17:
        case 26:
        case 28:
        case 29:
        case 34:
        case 35:
        case 36:
        case 42:
            return true;
        default:
            return false;
    }
}

// The exact size test in each fixed-length case is what allows the unchecked reads after it, so a
// changed field needs a changed size. The Reader begins behind the id: SetColor is 1 id + 1 player
// + 3 colour = 5 bytes.
TerrainDecodeResult decode_terrain_packet(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return refuse_terrain("empty Protocol 168 packet");
    Reader reader(bytes);
    switch (bytes[0]) {
        case packet_id::set_color: {
            if (bytes.size() != 5) return refuse_terrain("malformed SetColor(11) packet");
            SetColorPacket packet;
            packet.player_id = *reader.u8();
            packet.color = read_packed_color(reader);
            return {TerrainPacket{packet}, {}};
        }
        case packet_id::block_build_colored: {
            if (bytes.size() != 15) return refuse_terrain("malformed BlockBuildColored(33) packet");
            BlockBuildColoredPacket packet;
            packet.sequence = *reader.u32();
            packet.player_id = *reader.u8();
            packet.cell = read_cell(reader);
            packet.color = read_packed_color(reader);
            return {TerrainPacket{packet}, {}};
        }
        case packet_id::damage: {
            if (bytes.size() != 21) return refuse_terrain("malformed Damage(37) packet");
            DamagePacket packet;
            packet.player_id = *reader.u8();
            packet.damage_kind = *reader.u8();
            packet.damage = quarters(*reader.u8());
            packet.face = *reader.u8();
            // Any nonzero byte counts as true; the encoder writes it back as 1.
            packet.collapse = *reader.u8() != 0;
            packet.seed = *reader.u8();
            packet.entity_id = *reader.i16();
            for (float& v : packet.position)
                v = *reader.f32();
            return {TerrainPacket{packet}, {}};
        }
        // The only variable-length packet here, so its length is checked table by table instead of
        // up front.
        case packet_id::block_manager_state:
            return decode_block_manager_state(bytes);
        case packet_id::block_line: {
            if (bytes.size() != 18) return refuse_terrain("malformed BlockLine(40) packet");
            BlockLinePacket packet;
            packet.sequence = *reader.u32();
            packet.player_id = *reader.u8();
            packet.start = read_cell(reader);
            packet.end = read_cell(reader);
            return {TerrainPacket{packet}, {}};
        }
        default:
            return refuse_terrain("packet is not a supported Protocol 168 terrain packet");
    }
}

Bytes encode_packet(const SetColorPacket& packet) {
    Bytes out{packet_id::set_color, packet.player_id};
    put_color(out, packet.color);
    return out;
}

// The order of the puts must mirror the Damage case of decode_terrain_packet. Damage is rounded to
// quarters and clamped to 63.75, so a decoded copy can differ from the struct that was sent.
Bytes encode_packet(const DamagePacket& packet) {
    Bytes out;
    out.reserve(21);
    out.push_back(packet_id::damage);
    put_u8(out, packet.player_id);
    put_u8(out, packet.damage_kind);
    put_u8(out, encode_damage_quarters(packet.damage));
    put_u8(out, packet.face);
    put_u8(out, packet.collapse ? 1 : 0);
    put_u8(out, packet.seed);
    // The cast keeps the bit pattern, so an entity id of -1 is written as 0xFFFF and reads back as
    // -1.
    put_u16(out, static_cast<std::uint16_t>(packet.entity_id));
    for (float v : packet.position)
        put_f32(out, v);
    return out;
}

Bytes encode_packet(const BlockBuildColoredPacket& packet) {
    Bytes out;
    out.reserve(15);
    out.push_back(packet_id::block_build_colored);
    put_u32(out, packet.sequence);
    put_u8(out, packet.player_id);
    put_cell(out, packet.cell);
    put_color(out, packet.color);
    return out;
}

Bytes encode_packet(const BlockManagerStatePacket& packet) {
    Bytes out;
    // 13 is the id plus three 4-byte counts. Two damaged rows and one user row make 13 + 20 + 7 =
    // 40 bytes.
    out.reserve(13 + packet.damaged.size() * 10 +
                (packet.user_blocks.size() + packet.occupied.size()) * 7);
    out.push_back(packet_id::block_manager_state);
    put_u32(out, static_cast<std::uint32_t>(packet.damaged.size()));
    for (const DamagedBlockRow& row : packet.damaged) {
        put_cell(out, {row.x, row.y, row.z});
        put_u8(out, encode_damage_quarters(row.health));
        put_color(out, row.color);
    }
    put_u32(out, static_cast<std::uint32_t>(packet.user_blocks.size()));
    for (const UserBlockRow& row : packet.user_blocks) {
        put_cell(out, {row.x, row.y, row.z});
        put_u8(out, encode_damage_quarters(row.health));
    }
    put_u32(out, static_cast<std::uint32_t>(packet.occupied.size()));
    for (const OccupiedBlockRow& row : packet.occupied) {
        put_cell(out, {row.x, row.y, row.z});
        put_u8(out, row.value);
    }
    return out;
}

Bytes encode_packet(const BlockLinePacket& packet) {
    Bytes out;
    out.reserve(18);
    out.push_back(packet_id::block_line);
    put_u32(out, packet.sequence);
    put_u8(out, packet.player_id);
    put_cell(out, packet.start);
    put_cell(out, packet.end);
    return out;
}

// Cells are centred on whole coordinates: cell 10 covers 9.5 up to but not including 10.5, and
// -0.6 gives -1. Empty if any component is not finite or exceeds the limit.
std::optional<std::array<std::int32_t, 3>> damage_position_cell(
    const std::array<float, 3>& position) {
    std::array<std::int32_t, 3> cell{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = position[i];
        if (!std::isfinite(v) || v < -damage_position_limit || v > damage_position_limit)
            return std::nullopt;
        cell[i] = static_cast<std::int32_t>(std::floor(v + 0.5));
    }
    return cell;
}

std::vector<DamageFootprintCell> retail_damage_footprint(std::uint8_t damage_kind,
                                                         const std::array<float, 3>& position,
                                                         float damage, std::uint8_t seed) {
    std::vector<DamageFootprintCell> cells;
    retail_damage_footprint(damage_kind, position, damage, seed, cells);
    return cells;
}

// Clears `cells` before any test, so an unlisted kind, an unusable position or a non-finite damage
// leaves an empty list rather than the previous one. Cells outside the map are not filtered here;
// apply_footprint does that.
void retail_damage_footprint(std::uint8_t damage_kind, const std::array<float, 3>& position,
                             float damage, std::uint8_t seed,
                             std::vector<DamageFootprintCell>& cells) {
    cells.clear();
    const FootprintShape shape = footprint_shape(damage_kind);
    if (shape.shape == Shape::none) return;
    const auto centre = damage_position_cell(position);
    if (!centre || !std::isfinite(damage)) return;
    const auto [x, y, z] = *centre;
    const double full = damage;
    switch (shape.shape) {
        case Shape::single:
            cells.push_back({x, y, z, damage});
            return;
        // Three cells stacked along z, each with the full, unrounded damage.
        case Shape::column:
            cells.push_back({x, y, z - 1, damage});
            cells.push_back({x, y, z, damage});
            cells.push_back({x, y, z + 1, damage});
            return;
        case Shape::pair:
            cells.push_back({x, y, z, damage});
            cells.push_back({x, y, z + 1, damage});
            return;
        default:
            break;
    }
    // The packet's seed alone starts the generator, so equal inputs give equal rolls. One number
    // is drawn per cell produced, which makes the loop order below part of the result: swapping
    // loops would hand the same rolls to other cells.
    const std::uint32_t key[1] = {seed};
    world::Mt19937Reference random(key);
    const std::int32_t r = shape.radius;
    if (shape.shape == Shape::scatter) {
        cells.reserve(27);
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dz = -1; dz <= 1; ++dz) {
                    const double u = random.next_res53();
                    // For kind 3 the extra is up to 5: damage 2 with u = 0.5 gives 2 + 2.5 = 4.5.
                    cells.push_back({x + dx, y + dy, z + dz, ceil_quarter(full + r * u)});
                }
        return;
    }
    const double r2 = static_cast<double>(r) * r;
    // 4.2 is slightly above 4/3 pi, so this estimates the sphere's volume with some room to spare.
    // Radius 2 reserves 33 + 8 = 41 for the 27 cells it yields.
    cells.reserve(static_cast<std::size_t>(4.2 * r2 * r) + 8);
    // The nesting differs from the scatter case: z is outermost and y innermost here, and the
    // rolls are handed out in that order.
    for (std::int32_t dz = -r; dz <= r; ++dz)
        for (std::int32_t dx = -r; dx <= r; ++dx)
            for (std::int32_t dy = -r; dy <= r; ++dy) {
                const double d2 = static_cast<double>(dx * dx + dy * dy + dz * dz);
                // Cells at exactly the radius are left out, and the skip must stay before the draw
                // so that they use up no random number.
                if (d2 >= r2) continue;
                const double u = random.next_res53();
                // Damage falls off with the squared distance, plus a roll of up to 2. With damage
                // 8, radius 2 and a direct neighbour: 8 * (1 - 1/4) = 6, and u = 0.3 adds 0.6,
                // giving 6.6, rounded up to 6.75.
                cells.push_back(
                    {x + dx, y + dy, z + dz, ceil_quarter(full * (1.0 - d2 / r2) + 2.0 * u)});
            }
    return;
}

// The temporary storage dies on return, so a caller that postpones the collapse must use the
// overload below to keep its starting points.
void apply_footprint(world::VxlMap& map, const DamagePacket& packet,
                     std::span<const DamageFootprintCell> cells, TerrainApplyResult& result,
                     CollapseRun collapse) {
    DamageStorage storage;
    apply_footprint(map, packet, cells, result, collapse, storage);
}

// On return `storage.collapse_origins` is non-empty only when the packet asked for a collapse,
// cells were destroyed and the collapse was not run now; the caller then still owes that search.
// `cells` may view `storage.footprint`, so that vector must not be modified here.
void apply_footprint(world::VxlMap& map, const DamagePacket& packet,
                     std::span<const DamageFootprintCell> cells, TerrainApplyResult& result,
                     CollapseRun collapse, DamageStorage& storage) {
    std::vector<world::VoxelCell>& destroyed = storage.collapse_origins;
    destroyed.clear();
    for (const DamageFootprintCell& cell : cells) {
        if (!inside_map_xy(cell.x, cell.y)) continue;
        // The cast also rejects negative z: -1 becomes 4294967295.
        if (static_cast<std::uint32_t>(cell.z) > last_damageable_z) continue;
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // damage.
        if (!(cell.damage > 0.0f)) continue;
        const world::VoxelCell at{static_cast<std::uint32_t>(cell.x),
                                  static_cast<std::uint32_t>(cell.y),
                                  static_cast<std::uint32_t>(cell.z)};
        // 0 means nothing changed and 2 that the block was destroyed; other values count as a
        // change only.
        const std::uint8_t outcome = map.add_damage(at.x, at.y, at.z, cell.damage);
        if (outcome == 0) continue;
        result.changed = true;
        // Room for every cell the footprint may change, at its first change.
        if (result.changed_cells.empty()) result.changed_cells.reserve(cells.size());
        result.changed_cells.push_back(at);
        if (outcome == 2) {
            result.destroyed = true;
            ++result.destroyed_count;
            destroyed.push_back(at);
        }
    }
    if (!packet.collapse) {
        destroyed.clear();
    } else if (!destroyed.empty() && collapse == CollapseRun::now) {
        // Runs once after the whole footprint, so the search sees all destroyed cells gone. The
        // voxels that fall are added to the changed cells but not to `destroyed_count`.
        result.falling_components = world::collapse_unsupported_components(
            map, destroyed, protocol168_limits::collapse_search_limit);
        for (const auto& component : result.falling_components)
            for (const world::FallingVoxel& voxel : component)
                result.changed_cells.push_back({voxel.x, voxel.y, voxel.z});
        destroyed.clear();
    }
}

TerrainApplyResult apply_expanded_damage(world::VxlMap& map, const DamagePacket& packet,
                                         CollapseRun collapse) {
    DamageStorage storage;
    return apply_expanded_damage(map, packet, collapse, storage);
}

TerrainApplyResult apply_expanded_damage(world::VxlMap& map, const DamagePacket& packet,
                                         CollapseRun collapse, DamageStorage& storage) {
    TerrainApplyResult result;
    // Needed for the early return below, which never reaches apply_footprint: origins left from an
    // earlier packet would otherwise look like a collapse still owed.
    storage.collapse_origins.clear();
    if (!std::isfinite(packet.damage) || !(packet.damage > 0.0f)) return result;
    retail_damage_footprint(packet.damage_kind, packet.position, packet.damage, packet.seed,
                            storage.footprint);
    apply_footprint(map, packet, storage.footprint, result, collapse, storage);
    return result;
}

// Hits only the cell at the packet's position, whatever the damage kind, and uses neither the seed
// nor any rounding of the damage.
TerrainApplyResult apply_direct_damage(world::VxlMap& map, const DamagePacket& packet,
                                       CollapseRun collapse) {
    TerrainApplyResult result;
    if (!std::isfinite(packet.damage) || !(packet.damage > 0.0f)) return result;
    const auto centre = damage_position_cell(packet.position);
    if (!centre) return result;
    const DamageFootprintCell cell{(*centre)[0], (*centre)[1], (*centre)[2], packet.damage};
    apply_footprint(map, packet, std::span(&cell, 1), result, collapse);
    return result;
}

TerrainApplyResult apply_block_build_colored(world::VxlMap& map,
                                             const BlockBuildColoredPacket& packet) {
    TerrainApplyResult result;
    const auto [x, y, z] = packet.cell;
    // Tested before the casts, which would turn -1 into 4294967295.
    if (x < 0 || y < 0 || z < 0) return result;
    const world::VoxelCell at{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                              static_cast<std::uint32_t>(z)};
    result.changed =
        map.add_user_block(at.x, at.y, at.z, map_color_from_packed(packet.color), 3.0f, false);
    if (result.changed) result.changed_cells.push_back(at);
    return result;
}

TerrainApplyResult apply_block_manager_state(world::VxlMap& map,
                                             const BlockManagerStatePacket& packet) {
    TerrainApplyResult result;
    // Set even when the tables are empty or no row is taken, so `changed` can be true with no
    // changed cells.
    result.changed = true;
    for (const DamagedBlockRow& row : packet.damaged) {
        if (!inside_map_u16(row.x, row.y, row.z)) continue;
        const world::VoxelCell at{static_cast<std::uint32_t>(row.x),
                                  static_cast<std::uint32_t>(row.y),
                                  static_cast<std::uint32_t>(row.z)};
        if (map.set_damaged_block(at.x, at.y, at.z, row.health, map_color_from_packed(row.color)))
            result.changed_cells.push_back(at);
    }
    // Runs after the damaged rows, so a cell named in both tables gets its user health last. These
    // rows add nothing to the changed cells.
    for (const UserBlockRow& row : packet.user_blocks) {
        if (!inside_map_u16(row.x, row.y, row.z)) continue;
        map.set_user_block_health(static_cast<std::uint32_t>(row.x),
                                  static_cast<std::uint32_t>(row.y),
                                  static_cast<std::uint32_t>(row.z), row.health);
    }
    return result;
}

// The packet carries no colour, so the caller supplies it. Cells the map refuses are passed over
// and the line goes on behind them.
TerrainApplyResult apply_block_line(world::VxlMap& map, const BlockLinePacket& packet,
                                    std::uint32_t packed_color) {
    constexpr std::size_t max_line_blocks = 64;
    constexpr float line_block_health = 9.0f;
    TerrainApplyResult result;
    const world::VxlColor color = map_color_from_packed(packed_color);
    // The line's cells become the changed ones in place: those that took a
    // block, in line order.
    std::vector<world::VoxelCell>& cells = result.changed_cells;
    cells = cube_line_cells(packet, max_line_blocks);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const world::VoxelCell cell = cells[i];
        if (!map.add_user_block(cell.x, cell.y, cell.z, color, line_block_health, false)) continue;
        // `kept` never runs ahead of `i`, so no unread cell is overwritten. If the second of three
        // cells is refused, the third moves to index 1 and the resize drops the rest.
        cells[kept++] = cell;
        result.changed = true;
    }
    cells.resize(kept);
    return result;
}

// Walks from start to end one axis at a time, so neighbouring cells always share a face. Each axis
// has an error value, and the axis with the smallest one moves next. From (0,0,0) to (2,1,0) x
// starts at 512 and y at 1024, which gives (0,0,0), (1,0,0), (1,1,0), (2,1,0). Both ends are
// included unless `max_cells` or the map edge cuts the line short.
std::vector<world::VoxelCell> cube_line_cells(const BlockLinePacket& packet,
                                              std::size_t max_cells) {
    std::vector<world::VoxelCell> cells;
    std::array<std::int32_t, 3> d{};
    std::array<std::int32_t, 3> step{};
    std::array<std::int32_t, 3> magnitude{};
    for (std::size_t i = 0; i < 3; ++i) {
        d[i] = static_cast<std::int32_t>(packet.end[i]) - packet.start[i];
        step[i] = d[i] < 0 ? -1 : 1;
        magnitude[i] = std::abs(d[i]);
    }
    // x wins any tie for the longest axis, and z must be strictly longer than both others; y takes
    // what remains, including a tie with z.
    std::size_t dominant = 1;  // y
    if (magnitude[0] >= magnitude[1] && magnitude[0] >= magnitude[2])
        dominant = 0;
    else if (magnitude[2] > magnitude[0] && magnitude[2] > magnitude[1])
        dominant = 2;
    std::array<std::int32_t, 3> increment{};
    std::array<std::int32_t, 3> error{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::int32_t half = 0;
        // Must be tested before the zero case: when start equals end, x is dominant with a
        // difference of 0 and nothing is divided.
        if (i == dominant) {
            increment[i] = 1024;
            half = 512;
        } else if (d[i] == 0) {
            // Large enough that an axis without movement is never chosen. Inside the map the
            // dominant error reaches at most 512 + 511 * 1024 = 523776, below the 1048575 or more
            // this axis starts with.
            increment[i] = 0x1fffff;
            half = 0xfffff;
        } else {
            // |d_dominant| <= 65535, so the product fits 32 bits.
            increment[i] = std::abs(d[dominant] * 1024 / d[i]);
            half = increment[i] >> 1;
        }
        // The direction matters only for odd increments: 10 cells against 3 give 3413, so a
        // positive step starts at 1707 and a negative one at 1706.
        error[i] = step[i] > 0 ? increment[i] - half : half;
    }
    std::array<std::int32_t, 3> at{packet.start[0], packet.start[1], packet.start[2]};
    const std::array<std::int32_t, 3> end{packet.end[0], packet.end[1], packet.end[2]};
    // One step per cell along each axis: the line's cells, taken at once.
    const std::size_t steps = static_cast<std::size_t>(magnitude[0]) +
                              static_cast<std::size_t>(magnitude[1]) +
                              static_cast<std::size_t>(magnitude[2]) + 1;
    cells.reserve(std::min(steps, max_cells));
    while (cells.size() < max_cells) {
        // Stops at the first cell outside the map instead of skipping it, so a start outside gives
        // an empty line.
        if (!inside_map_xy(at[0], at[1]) || static_cast<std::uint32_t>(at[2]) > last_z) break;
        cells.push_back({static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1]),
                         static_cast<std::uint32_t>(at[2])});
        if (at == end) break;
        std::size_t axis = 1;
        // On equal errors z moves before y, and y before x. From (0,0,0) to (1,1,0) both errors
        // are 512, so the line passes through (0,1,0).
        if (error[2] <= error[0] && error[2] <= error[1])
            axis = 2;
        else if (error[0] < error[1])
            axis = 0;
        at[axis] += step[axis];
        error[axis] += increment[axis];
    }
    return cells;
}

}  // namespace quarrion::network
