/*
 * Turns the tool-action structs into wire bytes and back, one overload of the encoder per struct
 * and one decoder for them all. Encoding lays down the id and sequence through a shared helper and
 * then appends the members in wire order. Decoding switches on the first byte, fills a struct
 * through an error-latching wrapper around the reader, and leaves the verdict to a shared
 * finishing step that also demands the input be used up. Each encoder and its decoder case must
 * list the same fields in the same order, since nothing on the wire labels them.
 */
#include "network/protocol168/packets/tool_actions.h"

#include "network/protocol168/asset_names.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::put_cell;
using protocol168::put_color;
using protocol168::put_fixed;
using protocol168::put_string;
using protocol168::put_u32;
using protocol168::put_u8;
using protocol168::Reader;

namespace packet_id = protocol168_packet_id;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Begins a packet with its five-byte head, the id and then the sequence. `size` is only a capacity
// hint for the finished packet, so a wrong value costs a reallocation or some memory but leaves
// the bytes unchanged.
Bytes start(std::uint8_t id, std::uint32_t sequence, std::size_t size) {
    Bytes out;
    out.reserve(size);
    out.push_back(id);
    put_u32(out, sequence);
    return out;
}

// Writes the part that both prefab packets share, right after the sequence. It takes the name plus
// 13 bytes: the terminator, four single bytes and two 32-bit values. read_prefab_head must mirror
// any change of order here.
template <typename Prefab>
void put_prefab_head(Bytes& out, const Prefab& packet) {
    put_string(out, packet.prefab);
    put_u8(out, packet.player_id);
    put_u8(out, packet.yaw_turns);
    put_u8(out, packet.pitch_turns);
    put_u8(out, packet.roll_turns);
    put_u32(out, packet.reserved);
    put_u32(out, packet.cell_count);
}

// Reads fields in wire order; any miss sets `ok` false, and later reads keep
// returning zero, so a decoder tests `ok` once at the end.
struct Fields {
    // Left reachable because finish asks it directly whether input remains.
    Reader reader;
    bool ok = true;

    // `ok` is and-ed with its old value in every read, so a later read that succeeds cannot hide
    // an earlier miss.
    std::uint8_t u8() {
        const auto v = reader.u8();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    std::uint32_t u32() {
        const auto v = reader.u32();
        ok = ok && v.has_value();
        return v.value_or(0);
    }
    float fixed() {
        const auto v = reader.fixed();
        ok = ok && v.has_value();
        return v.value_or(0.0f);
    }
    // Reads three signed 16-bit coordinates. A short input leaves zeros in the missing ones and
    // clears `ok`, so a half-read cell does not get past finish.
    Cell16 cell() {
        Cell16 out{};
        for (std::int16_t& v : out) {
            const auto read = reader.i16();
            ok = ok && read.has_value();
            v = read.value_or(0);
        }
        return out;
    }
    // A braced list is evaluated left to right, which keeps the three reads in wire order;
    // function arguments would not promise that.
    std::array<float, 3> fixed3() { return {fixed(), fixed(), fixed()}; }
    // The wire carries blue first. The bytes 0x10, 0x20, 0x30 become 0x302010, with the top byte
    // zero. The reads are separate statements because the operands of `|` have no fixed order of
    // evaluation.
    std::uint32_t color() {
        const std::uint32_t b = u8();
        const std::uint32_t g = u8();
        const std::uint32_t r = u8();
        return (r << 16) | (g << 8) | b;
    }
    // Accepts only 0 and 1: a byte of 2 clears `ok`, which refuses the whole packet. Use plain
    // u8() != 0 where other nonzero values must pass.
    bool strict_bool() {
        const std::uint8_t v = u8();
        ok = ok && v <= 1;
        return v == 1;
    }
    // Consumes the terminated name; on a miss it yields an empty string and clears `ok`.
    std::string name() {
        // No maximum length: the name ends at the first zero byte.
        auto text = reader.string(reader.remaining());
        ok = ok && text.has_value();
        return text.value_or(std::string{});
    }
};

// Reads what put_prefab_head writes, in the same order. The values are taken as they come: turns,
// reserved and cell_count get no range check, and the name is judged later by finish_prefab.
template <typename Prefab>
void read_prefab_head(Fields& f, Prefab& packet) {
    packet.prefab = f.name();
    packet.player_id = f.u8();
    packet.yaw_turns = f.u8();
    packet.pitch_turns = f.u8();
    packet.roll_turns = f.u8();
    packet.reserved = f.u32();
    packet.cell_count = f.u32();
}

// Ends every decoder case: the record becomes a packet only if all reads succeeded and no input is
// left. `tag` is the packet name with its id and only shapes the error text, as in "malformed
// PaintBlock(7) packet".
template <typename Record>
ToolActionDecodeResult finish(Fields& f, Record record, const char* tag) {
    if (!f.ok) return {std::nullopt, std::string("malformed ") + tag + " packet"};
    // Tested after `ok`, so a packet that is both unreadable and not at its end reports the plain
    // malformed text.
    if (!f.reader.at_end())
        return {std::nullopt, std::string("malformed ") + tag + " packet (trailing bytes)"};
    return {ToolActionPacket{std::move(record)}, {}};
}

// Adds the name check to finish for the two packets that carry a prefab name. Both must go through
// here, as finish alone would hand out a name nobody has looked at.
template <typename Prefab>
ToolActionDecodeResult finish_prefab(Fields& f, Prefab record, const char* tag) {
    auto result = finish(f, std::move(record), tag);
    // `result.packet` is tested first because a failed finish holds no variant to look into.
    // std::get cannot throw here, since finish stored this same Prefab type.
    if (result.packet && !safe_server_asset_name(std::get<Prefab>(*result.packet).prefab))
        return {std::nullopt, std::string("unsafe ") + tag + " prefab name"};
    return result;
}

}  // namespace

// The one packet here without a sequence, so it bypasses start and is a single byte.
Bytes encode_packet(const UseCommandPacket&) {
    return {packet_id::use_command};
}

// The hint of 19 is the five-byte head, two single bytes and six fixed values of two bytes each.
Bytes encode_packet(const DropPickupPacket& p) {
    Bytes out = start(packet_id::drop_pickup, p.sequence, 19);
    put_u8(out, p.player_id);
    put_u8(out, p.pickup);
    for (float v : p.position)
        put_fixed(out, v);
    for (float v : p.velocity)
        put_fixed(out, v);
    return out;
}

Bytes encode_packet(const BlockBuildPacket& p) {
    Bytes out = start(packet_id::block_build, p.sequence, 13);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    put_u8(out, p.block_type);
    return out;
}

Bytes encode_packet(const BlockLiberatePacket& p) {
    Bytes out = start(packet_id::block_liberate, p.sequence, 12);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    return out;
}

// `stage` is written as held, while the decoder refuses anything above 2, so the caller has to
// keep it in range.
Bytes encode_packet(const BlockSuckerPacket& p) {
    Bytes out = start(packet_id::block_sucker, p.sequence, 8);
    put_u8(out, p.player_id);
    put_u8(out, p.stage);
    put_u8(out, p.release ? 1 : 0);
    return out;
}

// The head is the entire packet.
Bytes encode_packet(const DetonateC4Packet& p) {
    return start(packet_id::detonate_c4, p.sequence, 5);
}

Bytes encode_packet(const DisguisePacket& p) {
    Bytes out = start(packet_id::disguise, p.sequence, 6);
    put_u8(out, p.active ? 1 : 0);
    return out;
}

// Carries no player id, unlike most of the placing packets that follow; the cell comes straight
// after the sequence.
Bytes encode_packet(const PlaceC4Packet& p) {
    Bytes out = start(packet_id::place_c4, p.sequence, 12);
    put_cell(out, p.cell);
    put_u8(out, p.face);
    return out;
}

Bytes encode_packet(const PlaceDynamitePacket& p) {
    Bytes out = start(packet_id::place_dynamite, p.sequence, 12);
    put_cell(out, p.cell);
    put_u8(out, p.face);
    return out;
}

Bytes encode_packet(const PlaceFlareBlockPacket& p) {
    Bytes out = start(packet_id::place_flare_block, p.sequence, 11);
    put_cell(out, p.cell);
    return out;
}

Bytes encode_packet(const PlaceLandminePacket& p) {
    Bytes out = start(packet_id::place_landmine, p.sequence, 12);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    return out;
}

// 5 for the head, 1 for the player, 6 for the cell and 2 for the yaw make 14. The rocket turret
// has the same layout, so only the id tells the two apart.
Bytes encode_packet(const PlaceMachineGunPacket& p) {
    Bytes out = start(packet_id::place_machine_gun, p.sequence, 14);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    put_fixed(out, p.yaw);
    return out;
}

Bytes encode_packet(const PlaceMedPackPacket& p) {
    Bytes out = start(packet_id::place_med_pack, p.sequence, 13);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    put_u8(out, p.face);
    return out;
}

Bytes encode_packet(const PlaceRadarStationPacket& p) {
    Bytes out = start(packet_id::place_radar_station, p.sequence, 12);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    return out;
}

Bytes encode_packet(const PlaceRocketTurretPacket& p) {
    Bytes out = start(packet_id::place_rocket_turret, p.sequence, 14);
    put_u8(out, p.player_id);
    put_cell(out, p.cell);
    put_fixed(out, p.yaw);
    return out;
}

Bytes encode_packet(const PlaceUgcPacket& p) {
    Bytes out = start(packet_id::place_ugc, p.sequence, 13);
    put_cell(out, p.cell);
    put_u8(out, p.item);
    put_u8(out, p.add ? 1 : 0);
    return out;
}

// The color takes three bytes, giving 5 + 6 + 3 = 14.
Bytes encode_packet(const PaintBlockPacket& p) {
    Bytes out = start(packet_id::paint_block, p.sequence, 14);
    put_cell(out, p.cell);
    put_color(out, p.color);
    return out;
}

Bytes encode_packet(const BuildPrefabActionPacket& p) {
    // The 28 is 5 for the head, 13 for the prefab part without its name, 6 for the cell, 3 for the
    // color and 1 for the flag. A 10-character name therefore reserves 38 bytes.
    Bytes out = start(packet_id::build_prefab_action, p.sequence, 28 + p.prefab.size());
    put_prefab_head(out, p);
    put_cell(out, p.cell);
    put_color(out, p.color);
    put_u8(out, p.consumes_blocks ? 1 : 0);
    return out;
}

Bytes encode_packet(const ErasePrefabActionPacket& p) {
    // 5 + 13 and three fixed values of two bytes give 24, plus the name. The position is made of
    // fixed values here, where the build packet has an integer cell.
    Bytes out = start(packet_id::erase_prefab_action, p.sequence, 24 + p.prefab.size());
    put_prefab_head(out, p);
    for (float v : p.position)
        put_fixed(out, v);
    return out;
}

// Returns either a packet or an error text and reports bad input without a partial record. Each
// case reads its fields without testing them one by one, then lets finish or finish_prefab decide.
ToolActionDecodeResult decode_tool_action_packet(std::span<const std::uint8_t> bytes) {
    // Must come before the switch, which reads bytes[0].
    if (bytes.empty()) return {std::nullopt, "empty Protocol 168 packet"};
    // No case reads the id, so the reader has to stand just past it: the UseCommand case reads
    // nothing and still has to find itself at the end.
    Fields f{Reader(bytes)};
    switch (bytes[0]) {
        case packet_id::use_command:
            return finish(f, UseCommandPacket{}, "UseCommand(86)");
        case packet_id::drop_pickup: {
            DropPickupPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.pickup = f.u8();
            p.position = f.fixed3();
            p.velocity = f.fixed3();
            return finish(f, p, "DropPickup(71)");
        }
        case packet_id::block_build: {
            BlockBuildPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            p.block_type = f.u8();
            return finish(f, p, "BlockBuild(32)");
        }
        case packet_id::block_liberate: {
            BlockLiberatePacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            return finish(f, p, "BlockLiberate(35)");
        }
        case packet_id::block_sucker: {
            BlockSuckerPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.stage = f.u8();
            // Folded into `ok`, so stage 3 is reported as a malformed packet like a short one.
            f.ok = f.ok && p.stage <= 2;
            p.release = f.strict_bool();
            return finish(f, p, "BlockSucker(94)");
        }
        case packet_id::detonate_c4: {
            DetonateC4Packet p;
            p.sequence = f.u32();
            return finish(f, p, "DetonateC4(93)");
        }
        case packet_id::disguise: {
            DisguisePacket p;
            p.sequence = f.u32();
            // Any nonzero byte counts as active. A received 5 is therefore encoded again as 1.
            p.active = f.u8() != 0;
            return finish(f, p, "Disguise(95)");
        }
        case packet_id::place_c4: {
            PlaceC4Packet p;
            p.sequence = f.u32();
            p.cell = f.cell();
            p.face = f.u8();
            return finish(f, p, "PlaceC4(92)");
        }
        case packet_id::place_dynamite: {
            PlaceDynamitePacket p;
            p.sequence = f.u32();
            p.cell = f.cell();
            p.face = f.u8();
            return finish(f, p, "PlaceDynamite(1)");
        }
        case packet_id::place_flare_block: {
            PlaceFlareBlockPacket p;
            p.sequence = f.u32();
            p.cell = f.cell();
            return finish(f, p, "PlaceFlareBlock(104)");
        }
        case packet_id::place_landmine: {
            PlaceLandminePacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            return finish(f, p, "PlaceLandmine(89)");
        }
        case packet_id::place_radar_station: {
            PlaceRadarStationPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            return finish(f, p, "PlaceRadarStation(91)");
        }
        case packet_id::place_med_pack: {
            PlaceMedPackPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            p.face = f.u8();
            return finish(f, p, "PlaceMedPack(90)");
        }
        case packet_id::place_machine_gun: {
            PlaceMachineGunPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            p.yaw = f.fixed();
            return finish(f, p, "PlaceMG(87)");
        }
        case packet_id::place_rocket_turret: {
            PlaceRocketTurretPacket p;
            p.sequence = f.u32();
            p.player_id = f.u8();
            p.cell = f.cell();
            p.yaw = f.fixed();
            return finish(f, p, "PlaceRocketTurret(88)");
        }
        case packet_id::place_ugc: {
            PlaceUgcPacket p;
            p.sequence = f.u32();
            p.cell = f.cell();
            p.item = f.u8();
            // Unlike the disguise flag, this one is strict, and a byte of 2 refuses the packet.
            p.add = f.strict_bool();
            return finish(f, p, "PlaceUGC(97)");
        }
        case packet_id::paint_block: {
            PaintBlockPacket p;
            p.sequence = f.u32();
            p.cell = f.cell();
            p.color = f.color();
            return finish(f, p, "PaintBlock(7)");
        }
        case packet_id::build_prefab_action: {
            BuildPrefabActionPacket p;
            p.sequence = f.u32();
            read_prefab_head(f, p);
            p.cell = f.cell();
            p.color = f.color();
            // Lenient like the disguise flag: any nonzero byte means true.
            p.consumes_blocks = f.u8() != 0;
            // Moved rather than copied, since the record owns a string.
            return finish_prefab(f, std::move(p), "BuildPrefabAction(30)");
        }
        case packet_id::erase_prefab_action: {
            ErasePrefabActionPacket p;
            p.sequence = f.u32();
            read_prefab_head(f, p);
            p.position = f.fixed3();
            return finish_prefab(f, std::move(p), "ErasePrefabAction(31)");
        }
        // Ids of other packet families end here too, so a caller can tell them from damaged tool
        // actions only by the error text.
        default:
            return {std::nullopt, "packet is not a supported Protocol 168 special-tool packet"};
    }
}

}  // namespace quarrion::network
