/*
 * Decodes a world update in two steps. decode_world_update_weapon_rows checks the header, reads
 * the player rows and sets tail_offset to the byte after them; decode_world_update_tail can start
 * there and reads the entity rows, then the turret rows. The steps share no state, so the caller
 * must pass the same bytes to both and look at the first error before going on. A bad row empties
 * the lists gathered in that step, so no partial list is returned.
 */
#include "network/protocol168/packets/world_update.h"

#include <algorithm>
#include <cmath>

#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::Reader;
namespace limits = protocol168_limits;

namespace {

// The id, a 4-byte server loop and a 2-byte row count.
constexpr std::size_t world_header_bytes = 7;
// The part of an entity row before its properties, with both property counts included, and so the
// smallest size a row can have.
constexpr std::size_t entity_fixed_bytes = 33;
constexpr std::size_t turret_row_bytes = 6;

// Callers have checked that a whole row remains.
bool read_player_row(Reader& reader, WorldPlayerWeaponRow& row) {
    row.player_id = *reader.u8();
    bool finite = true;
    for (auto* vector : {&row.position, &row.orientation, &row.velocity}) {
        for (float& value : *vector) {
            value = *reader.f32();
            // A non-finite float does not stop the read: the whole row is consumed, and the false
            // result then makes the caller refuse the packet.
            finite = finite && std::isfinite(value);
        }
    }
    row.aux_word = *reader.u16();
    row.applied_loop_count = *reader.i32();
    row.health = *reader.i16();
    row.movement_flags = *reader.u8();
    row.action_flags = *reader.u8();
    row.state_flags = *reader.u8();
    row.tool_id = *reader.u8();
    row.pickup = *reader.u8();
    row.jetpack_fuel = *reader.fixed();
    row.aux_value_1 = *reader.fixed();
    row.aux_value_2 = *reader.fixed();
    return finite;
}

bool read_entity_row(Reader& reader, WorldEntityRow& row) {
    // Covers the fixed reads up to extra_byte, which are dereferenced without tests.
    if (reader.remaining() < entity_fixed_bytes) return false;
    row.entity_id = *reader.u16();
    row.kind = *reader.u8();
    row.team = *reader.u8();
    row.owner_id = *reader.u8();
    for (float& value : row.position)
        value = *reader.fixed();
    for (float& value : row.velocity)
        value = *reader.fixed();
    row.yaw = *reader.fixed();
    for (float& value : row.color)
        value = *reader.fixed();
    row.extra_value = *reader.fixed();
    row.face = *reader.u8();
    row.timer = *reader.fixed();
    const std::uint8_t int_count = *reader.u8();
    const std::uint8_t float_count = *reader.u8();
    row.extra_byte = *reader.u8();
    // Both counts are checked before the vectors are resized, so a bad count cannot cause a large
    // allocation. Ints take 4 bytes and floats 2: 3 ints and 2 floats need 12 + 4 = 16 bytes.
    if (int_count > limits::max_world_entity_properties ||
        float_count > limits::max_world_entity_properties ||
        reader.remaining() < std::size_t{4} * int_count + std::size_t{2} * float_count)
        return false;
    row.int_properties.resize(int_count);
    for (std::int32_t& value : row.int_properties)
        value = *reader.i32();
    row.float_properties.resize(float_count);
    for (float& value : row.float_properties)
        value = *reader.fixed();
    return true;
}

}  // namespace

WorldWeaponRowsResult decode_world_update_weapon_rows(std::span<const std::uint8_t> bytes) {
    WorldWeaponRowsResult result;
    decode_world_update_weapon_rows(bytes, result);
    return result;
}

void decode_world_update_weapon_rows(std::span<const std::uint8_t> bytes,
                                     WorldWeaponRowsResult& result) {
    // The result may still hold an earlier packet, so its fields are reset before the first
    // return; clearing rows lets their storage be used again.
    result.rows.clear();
    result.error.clear();
    result.server_loop = 0;
    result.tail_offset = 0;
    // The size test comes first so that bytes 0 and 6 exist. Byte 6 is the second byte of the row
    // count, and a set top bit there refuses the packet.
    if (bytes.size() < world_header_bytes || bytes[0] != protocol168_packet_id::world_update ||
        (bytes[6] & 0x80) != 0) {
        result.error = "malformed WorldUpdate(2) player header";
        return;
    }
    Reader reader(bytes);
    result.server_loop = *reader.u32();
    const std::uint16_t count = *reader.u16();
    // Reserve no more rows than the remaining bytes can hold.
    result.rows.reserve(
        std::min<std::size_t>(count, reader.remaining() / limits::world_player_row_bytes));
    for (std::uint16_t i = 0; i < count; ++i) {
        WorldPlayerWeaponRow row;
        if (reader.remaining() < limits::world_player_row_bytes || !read_player_row(reader, row)) {
            // server_loop keeps the value already read while tail_offset stays 0, so callers must
            // go by error and not by the loop.
            result.rows.clear();
            result.error = "truncated WorldUpdate(2) player row";
            return;
        }
        result.rows.push_back(row);
    }
    // Without player rows this is 7, the byte right after the header.
    result.tail_offset = world_header_bytes + limits::world_player_row_bytes * count;
}

WorldUpdateTailResult decode_world_update_tail(std::span<const std::uint8_t> bytes,
                                               std::size_t offset) {
    WorldUpdateTailResult result;
    // The result is captured by reference, so it has to be moved explicitly or returning it would
    // make a copy.
    const auto refuse = [&result](const char* text) {
        result.entities.clear();
        result.turrets.clear();
        result.error = text;
        return std::move(result);
    };
    // An offset equal to the size passes here and is refused at the entity count, which then has
    // no bytes to read.
    if (offset > bytes.size())
        return refuse("WorldUpdate entity suffix offset exceeds packet size");
    Reader reader(bytes, offset);
    const auto entity_count = reader.u16();
    if (!entity_count || *entity_count > limits::max_world_entity_rows)
        return refuse("malformed WorldUpdate entity count");
    // Rows with properties take more than the fixed 33 bytes, so this is an upper bound: with 100
    // bytes left, at most 3 rows are reserved.
    result.entities.reserve(
        std::min<std::size_t>(*entity_count, reader.remaining() / entity_fixed_bytes));
    for (std::uint16_t i = 0; i < *entity_count; ++i) {
        WorldEntityRow row;
        if (!read_entity_row(reader, row))
            return refuse("truncated or malformed WorldUpdate entity row");
        // Moved because a row owns two property vectors; turret rows hold only plain values and
        // are copied.
        result.entities.push_back(std::move(row));
    }
    const auto turret_count = reader.u16();
    if (!turret_count || *turret_count > limits::max_world_turret_rows)
        return refuse("malformed WorldUpdate turret count");
    result.turrets.reserve(
        std::min<std::size_t>(*turret_count, reader.remaining() / turret_row_bytes));
    for (std::uint16_t i = 0; i < *turret_count; ++i) {
        if (reader.remaining() < turret_row_bytes)
            return refuse("truncated WorldUpdate turret row");
        WorldTurretRow row;
        row.entity_id = *reader.u16();
        row.yaw = *reader.fixed();
        row.pitch = *reader.fixed();
        result.turrets.push_back(row);
    }
    if (!reader.at_end()) return refuse("WorldUpdate has trailing bytes after turret rows");
    return result;
}

}  // namespace quarrion::network
