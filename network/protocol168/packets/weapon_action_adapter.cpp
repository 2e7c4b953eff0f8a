/*
 * Turns one local weapon action and its wire context into encoded packets. encode_weapon_action
 * switches on the action kind and ends in one of three ways: local_only set, encoded bytes in
 * packets, or an error sentence with no packets. Most fields come from the context, while the
 * action supplies tool, value, argument and seed; append then encodes the filled record. Nothing
 * is stored between calls, so the context must already hold what the kind at hand needs.
 */
#include "network/protocol168/packets/weapon_action_adapter.h"

#include <cmath>

#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/weapons.h"
#include "world/gameplay/entity_catalog.h"

namespace quarrion::network {

namespace {

// Tool ids of the weapon catalogue that select a packet.
namespace tool_id {
// These ids are compared only under kinds 10 and 12; kinds 3, 21 and 22 copy the tool byte into
// their packet without looking at it.
inline constexpr std::uint8_t machine_gun = 15;
inline constexpr std::uint8_t rocket_turret = 16;
inline constexpr std::uint8_t landmine = 20;
inline constexpr std::uint8_t dynamite = 21;
inline constexpr std::uint8_t bomb = 25;
inline constexpr std::uint8_t diamond = 26;
inline constexpr std::uint8_t intel = 30;
inline constexpr std::uint8_t medical_pack = 51;
inline constexpr std::uint8_t radar_station = 56;
inline constexpr std::uint8_t c4 = 59;
}  // namespace tool_id

// The record type picks the encode_packet overload at compile time, so a new kind of record needs
// its own overload.
template <typename Record>
void append(EncodedWeaponAction& out, const Record& record) {
    out.packets.push_back(encode_packet(record));
}

// Packets stay empty and local_only stays false, so a caller can tell a refusal from an action
// that is merely local.
EncodedWeaponAction failure(const char* text) {
    EncodedWeaponAction out;
    out.error = text;
    return out;
}

// Truncates to a stage from 0 to 2: 1.7 gives 1, 2.5 gives 2 and -0.5 gives 0. NaN has its own
// test because it fails both comparisons, and converting it to an integer is undefined.
std::uint8_t sucker_stage(double value) {
    if (std::isnan(value) || value < 0.0) return 0;
    if (value > 2.0) return 2;
    return static_cast<std::uint8_t>(value);
}

// Shared by kinds 14 and 15, so one painted cell and a list of them carry the same sequence and
// colour.
PaintBlockPacket paint(const WeaponActionWireContext& c, Cell16 cell) {
    return {c.sequence, cell, c.color};
}

}  // namespace

Cell16 weapon_action_cell(const std::array<float, 3>& position) {
    Cell16 cell{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = position[i];
        // The cell starts as zeros, so skipping leaves this coordinate at 0 while the others are
        // still converted.
        if (!std::isfinite(v)) continue;
        const double rounded = std::round(v);  // halves away from zero
        // The clamp must come before the cast, because converting a double outside the 16-bit
        // range is undefined. 40000.0 becomes 32767 and -2.5 becomes -3.
        cell[i] = static_cast<std::int16_t>(rounded < -32768.0  ? -32768.0
                                            : rounded > 32767.0 ? 32767.0
                                                                : rounded);
    }
    return cell;
}

EncodedWeaponAction encode_weapon_action(const world::WeaponAction& action,
                                         const WeaponActionWireContext& c) {
    using Kind = world::WeaponActionKind;
    EncodedWeaponAction out;
    const Cell16 cell = weapon_action_cell(c.position);
    // Switching on the number lets a kind value that matches no case reach default and come back
    // as an error.
    switch (static_cast<std::uint8_t>(action.kind)) {
        case 0:
        case 4:
        case 5:
        case 9:
        case 19:
        case 20:
        case 23:
            out.local_only = true;
            return out;
        case 1:
        case 2: {
            ShootPacket shoot;
            shoot.sequence = c.sequence;
            shoot.player_id = c.player_id;
            shoot.server_loop = c.server_loop;
            shoot.position = c.position;
            shoot.direction = c.orientation;
            shoot.definition_value = c.definition_value;
            shoot.shot_mode = c.shot_mode;
            shoot.flag_bit0 = c.flag_bit0;
            shoot.flag_bit1 = action.argument != 0;
            // The seed is passed on only for Kind::shot; otherwise the byte goes out as 0.
            shoot.seed = action.kind == Kind::shot ? action.seed : 0;
            append(out, shoot);
            return out;
        }
        case 3: {
            UseOrientedItemPacket item;
            item.sequence = c.sequence;
            item.player_id = c.player_id;
            item.tool = action.tool;
            item.fuse = static_cast<float>(action.value);
            item.position = c.position;
            item.velocity = c.velocity;
            append(out, item);
            return out;
        }
        case 6:
            append(out, BlockLinePacket{c.sequence, c.player_id, c.line_start, c.line_end});
            return out;
        case 7:
            append(out, PlaceFlareBlockPacket{c.sequence, cell});
            return out;
        case 8: {
            // Tested before the record is built, so a missing name returns an error and no packet.
            if (c.prefab.empty()) return failure("prefab placement requires a prefab name");
            BuildPrefabActionPacket prefab;
            prefab.sequence = c.sequence;
            prefab.prefab = c.prefab;
            prefab.player_id = c.player_id;
            prefab.yaw_turns = c.yaw_turns;
            prefab.pitch_turns = c.pitch_turns;
            prefab.roll_turns = c.roll_turns;
            prefab.reserved = c.prefab_reserved;
            prefab.cell_count = c.prefab_cell_count;
            prefab.cell = cell;
            prefab.color = c.color;
            prefab.consumes_blocks = c.consumes_blocks;
            append(out, prefab);
            return out;
        }
        case 10:
            // The fields differ by tool: the gun and turret send a yaw, dynamite, C4 and the
            // medical pack send a face, and the landmine and radar station send neither.
            switch (action.tool) {
                case tool_id::machine_gun:
                    append(out, PlaceMachineGunPacket{c.sequence, c.player_id, cell, c.yaw});
                    return out;
                case tool_id::rocket_turret:
                    append(out, PlaceRocketTurretPacket{c.sequence, c.player_id, cell, c.yaw});
                    return out;
                case tool_id::landmine:
                    append(out, PlaceLandminePacket{c.sequence, c.player_id, cell});
                    return out;
                case tool_id::dynamite:
                    append(out, PlaceDynamitePacket{c.sequence, cell, c.face});
                    return out;
                case tool_id::medical_pack:
                    append(out, PlaceMedPackPacket{c.sequence, c.player_id, cell, c.face});
                    return out;
                case tool_id::radar_station:
                    append(out, PlaceRadarStationPacket{c.sequence, c.player_id, cell});
                    return out;
                case tool_id::c4:
                    append(out, PlaceC4Packet{c.sequence, cell, c.face});
                    return out;
                default:
                    return failure("tool has no Protocol 168 deployable packet");
            }
        case 11:
            append(out, DetonateC4Packet{c.sequence});
            return out;
        case 12: {
            std::uint8_t pickup = 0;
            switch (action.tool) {
                // The machine gun returns here with a command that takes nothing from the context;
                // the three pickup tools break out to the shared drop packet below.
                case tool_id::machine_gun:
                    append(out, UseCommandPacket{});
                    return out;
                case tool_id::bomb:
                    pickup = world::entity_kind::bomb_pickup;
                    break;
                case tool_id::diamond:
                    pickup = world::entity_kind::diamond_pickup;
                    break;
                case tool_id::intel:
                    pickup = world::entity_kind::intel_pickup;
                    break;
                default:
                    return failure("objective tool has no Protocol 168 pickup mapping");
            }
            append(out, DropPickupPacket{c.sequence, c.player_id, pickup, c.position, c.velocity});
            return out;
        }
        case 13:
            append(out, PlaceUgcPacket{c.sequence, cell, c.ugc_item, c.ugc_add});
            return out;
        case 14:
            // Only the first listed cell is painted, even if there are more; without a list the
            // cell comes from the position.
            append(out, paint(c, c.cells.empty() ? cell : c.cells.front()));
            return out;
        case 15:
            if (c.cells.empty()) {
                append(out, paint(c, cell));
            } else {
                // One packet goes out per listed cell, in list order and with the same sequence,
                // so three cells give three packets.
                out.packets.reserve(c.cells.size());
                for (const Cell16& target : c.cells)
                    append(out, paint(c, target));
            }
            return out;
        case 16:
            // Kind 16 sends a fixed 2 where kind 17 sends the stage taken from the action's value;
            // the last field also tells them apart.
            append(out, BlockSuckerPacket{c.sequence, c.player_id, 2, true});
            return out;
        case 17:
            append(out,
                   BlockSuckerPacket{c.sequence, c.player_id, sucker_stage(action.value), false});
            return out;
        case 18:
            append(out, DisguisePacket{c.sequence, true});
            return out;
        case 21:
            // Reload packets carry no sequence. Kinds 21 and 22 differ only in the done field,
            // false here and true there.
            append(out, WeaponReloadPacket{c.player_id, action.tool, false});
            return out;
        case 22:
            append(out, WeaponReloadPacket{c.player_id, action.tool, true});
            return out;
        default:
            return failure("unknown weapon action");
    }
}

}  // namespace quarrion::network
