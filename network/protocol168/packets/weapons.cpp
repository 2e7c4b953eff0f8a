/*
 * Converts weapon records to Protocol 168 bytes and back. On the way in, decode_weapon_packet
 * looks at the id byte and hands the whole packet to one decoder, which checks the length, takes
 * the fields in wire order and returns through accept or refuse_weapon. On the way out, the
 * encode_packet overload for the record writes the id and then the same fields in the same order.
 * An encoder and its decoder must therefore change together, along with the byte count they share.
 * No state is kept between calls.
 */
#include "network/protocol168/packets/weapons.h"

#include <algorithm>
#include <cmath>

#include "network/protocol168/asset_names.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::put_f32;
using protocol168::put_fixed;
using protocol168::put_string;
using protocol168::put_u16;
using protocol168::put_u32;
using protocol168::put_u8;
using protocol168::Reader;

namespace packet_id = protocol168_packet_id;

namespace {

// The largest magnitude the 15-bit code can hold: 0x7FFF is 32767, and (32767 - 8192) / 8192 gives
// 2.9998779296875.
constexpr float orientation_limit = 2.9998779296875f;

// The size is only a capacity hint that saves regrowth; the vector returned holds just the id,
// ready for the fields to be added.
std::vector<std::uint8_t> start(std::uint8_t id, std::size_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.push_back(id);
    return out;
}

// A refusal has no packet and a non-empty error, while accept gives the reverse, so callers can
// test either member.
WeaponDecodeResult refuse_weapon(const char* text) {
    return {std::nullopt, text};
}

// The record is taken by value and moved into the variant, so a decoder that moves its record in,
// as the loadout one does, avoids copying the vectors.
template <typename Record>
WeaponDecodeResult accept(Record record) {
    return {WeaponPacket{std::move(record)}, {}};
}

// Each read moves the reader on, so the three named reads fix the order x, y, z. Decoders that
// have already checked the packet length dereference the result without a test.
std::optional<std::array<float, 3>> read_fixed3(Reader& reader) {
    const auto x = reader.fixed();
    const auto y = reader.fixed();
    const auto z = reader.fixed();
    if (!x || !y || !z) return std::nullopt;
    return std::array<float, 3>{*x, *y, *z};
}

// Raw 32-bit floats can carry NaN and infinity, so these are refused along with missing bytes. The
// reader may stop partway through, so the caller has to give up the packet.
std::optional<std::array<float, 3>> read_finite_f32x3(Reader& reader) {
    std::array<float, 3> out{};
    for (float& value : out) {
        const auto read = reader.f32();
        if (!read || !std::isfinite(*read)) return std::nullopt;
        value = *read;
    }
    return out;
}

WeaponDecodeResult decode_client_data(std::span<const std::uint8_t> bytes) {
    // One id byte, 4 for the loop count, 1 player, 1 tool, 3 * 2 orientation, 3 single bytes and 2
    // for the yaw make 18. This exact test is what allows the unchecked dereferences below.
    if (bytes.size() != 18) return refuse_weapon("malformed ClientData(4) packet");
    Reader reader(bytes);
    ClientDataPacket packet;
    packet.loop_count = *reader.u32();
    const std::uint8_t player = *reader.u8();
    // One byte holds two fields: 0x85 splits into player 5 and a set high bit.
    packet.player_id = player & 0x7F;
    packet.player_high_bit = (player & 0x80) != 0;
    packet.tool = *reader.u8();
    for (float& value : packet.orientation)
        value = decode_protocol168_orientation(*reader.u16());
    packet.loop_phase = *reader.u8();
    packet.movement_flags = *reader.u8();
    packet.action_flags = *reader.u8();
    packet.deployment_yaw = *reader.fixed();
    return accept(packet);
}

WeaponDecodeResult decode_shoot(std::span<const std::uint8_t> bytes) {
    constexpr const char* error = "malformed Shoot(6) packet";
    if (bytes.size() != 40) return refuse_weapon(error);
    Reader reader(bytes);
    ShootPacket packet;
    packet.sequence = *reader.u32();
    packet.player_id = *reader.u8();
    packet.server_loop = *reader.u32();
    const auto position = read_finite_f32x3(reader);
    const auto direction = read_finite_f32x3(reader);
    // The length is known to be right here, so this refuses only components that are not finite.
    if (!position || !direction) return refuse_weapon(error);
    packet.position = *position;
    packet.direction = *direction;
    packet.definition_value = *reader.i16();
    packet.shot_mode = *reader.i16();
    const std::uint8_t flags = *reader.u8();
    // Only the two lowest bits are looked at; the other six are ignored rather than refused.
    packet.flag_bit0 = (flags & 1) != 0;
    packet.flag_bit1 = (flags & 2) != 0;
    packet.seed = *reader.u8();
    return accept(packet);
}

WeaponDecodeResult decode_shoot_feedback(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 12) return refuse_weapon("malformed ShootFeedback(8) packet");
    Reader reader(bytes);
    ShootFeedbackPacket packet;
    packet.sequence = *reader.u32();
    packet.player_id = *reader.u8();
    packet.tool = *reader.u8();
    packet.shot_tag = *reader.u32();
    packet.seed = *reader.u8();
    return accept(packet);
}

WeaponDecodeResult decode_shoot_response(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 10) return refuse_weapon("malformed ShootResponse(9) packet");
    Reader reader(bytes);
    ShootResponsePacket packet;
    packet.player_id = *reader.u8();
    packet.hit = *reader.u8();
    // Any non-zero byte counts as true but the encoder writes 1, so a decoded packet need not
    // encode to the same bytes.
    packet.blood = *reader.u8() != 0;
    packet.position = *read_fixed3(reader);
    return accept(packet);
}

WeaponDecodeResult decode_use_oriented_item(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 21) return refuse_weapon("malformed UseOrientedItem(10) packet");
    Reader reader(bytes);
    UseOrientedItemPacket packet;
    packet.sequence = *reader.u32();
    packet.player_id = *reader.u8();
    packet.tool = *reader.u8();
    packet.fuse = *reader.fixed();
    packet.position = *read_fixed3(reader);
    packet.velocity = *read_fixed3(reader);
    return accept(packet);
}

WeaponDecodeResult decode_set_class_loadout(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    SetClassLoadoutPacket packet;
    // Five bytes cover the id, player, class, flag and tool count. What follows varies in length,
    // so each later read is tested on its own.
    if (bytes.size() < 5) return refuse_weapon("malformed SetClassLoadout(13) packet");
    packet.player_id = *reader.u8();
    packet.class_id = *reader.u8();
    packet.loadout_flag = *reader.u8() != 0;
    const std::uint8_t tool_count = *reader.u8();
    const auto tools = reader.bytes(tool_count);
    if (!tools) return refuse_weapon("malformed SetClassLoadout(13) loadout");
    packet.tools.assign(tools->begin(), tools->end());
    const auto prefab_count = reader.u8();
    if (!prefab_count) return refuse_weapon("malformed SetClassLoadout(13) prefab count");
    // Names have no maximum length; at most the remaining bytes can hold them.
    packet.prefabs.reserve(std::min<std::size_t>(*prefab_count, reader.remaining()));
    // The 8-bit index cannot wrap: with a count of 255 the loop ends when i reaches 255.
    for (std::uint8_t i = 0; i < *prefab_count; ++i) {
        auto name = reader.string(reader.remaining());
        if (!name) return refuse_weapon("malformed SetClassLoadout(13) prefab string");
        // Prefab names become file names of the prefab folder.
        if (!safe_server_asset_name(*name))
            return refuse_weapon("unsafe SetClassLoadout(13) prefab name");
        packet.prefabs.push_back(std::move(*name));
    }
    const auto ugc_count = reader.u8();
    if (!ugc_count) return refuse_weapon("malformed SetClassLoadout(13) UGC count");
    const auto ugc = reader.bytes(*ugc_count);
    if (!ugc) return refuse_weapon("malformed SetClassLoadout(13) UGC tools");
    packet.ugc_tools.assign(ugc->begin(), ugc->end());
    // Even when each list was read in full, bytes left over refuse the packet.
    if (!reader.at_end()) return refuse_weapon("malformed SetClassLoadout(13) trailing bytes");
    return accept(std::move(packet));
}

WeaponDecodeResult decode_restock(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 3) return refuse_weapon("malformed Restock(69) packet");
    return accept(RestockPacket{bytes[1], bytes[2]});
}

WeaponDecodeResult decode_weapon_reload(std::span<const std::uint8_t> bytes) {
    // The done byte must be exactly 0 or 1, unlike the loadout flag, where any non-zero value is
    // true.
    if (bytes.size() != 4 || bytes[3] > 1)
        return refuse_weapon("malformed WeaponReload(76) packet");
    return accept(WeaponReloadPacket{bytes[1], bytes[2], bytes[3] == 1});
}

void put_fixed3(std::vector<std::uint8_t>& out, const std::array<float, 3>& values) {
    for (const float value : values)
        put_fixed(out, value);
}

}  // namespace

// Packs a float into a sign bit and 15 bits of magnitude in steps of 1/8192. Magnitudes from 1 up
// are shifted by 8192, which sets bit 0x4000 and tells the decoder to take the shift off again.
// 0.5 becomes 4096 (0x1000); -1.5 becomes 2.5 * 8192 = 20480 (0x5000), or 0xD000 with the sign.
// Finite values beyond the limit saturate, while infinity and NaN give 0.
std::uint16_t encode_protocol168_orientation(float value) {
    if (!std::isfinite(value)) return 0;
    if (value < -orientation_limit) return 0xFFFF;
    if (value > orientation_limit) return 0x7FFF;
    const double m = std::fabs(static_cast<double>(value));
    // A value just under 1 can round up to 8192, which still lacks bit 0x4000 and so decodes as
    // exactly 1.0.
    const double scaled = m < 1.0 ? std::round(m * 8192.0) : std::round((m + 1.0) * 8192.0);
    auto word = static_cast<std::uint16_t>(std::min(scaled, 32767.0));
    // signbit also catches negative zero, which goes out as 0x8000 and decodes to negative zero
    // again.
    if (std::signbit(value)) word = static_cast<std::uint16_t>(word | 0x8000);
    return word;
}

// Undoes the encoder: 0xD000 has magnitude 20480 with bit 0x4000 set, so (20480 - 8192) / 8192
// gives 1.5 and the sign bit makes it -1.5. No word decodes to NaN or infinity, so
// decode_client_data needs no finite test.
float decode_protocol168_orientation(std::uint16_t word) {
    const int magnitude = word & 0x7FFF;
    const float value = (magnitude & 0x4000) ? static_cast<float>(magnitude - 8192) / 8192.0f
                                             : static_cast<float>(magnitude) / 8192.0f;
    return (word & 0x8000) ? -value : value;
}

std::vector<std::uint8_t> encode_packet(const ClientDataPacket& packet) {
    std::vector<std::uint8_t> out;
    out.reserve(18);
    encode_packet(packet, out);
    return out;
}

void encode_packet(const ClientDataPacket& packet, std::vector<std::uint8_t>& out) {
    // Clearing first keeps bytes of the previous tick out of the packet, since the fields below
    // are appended.
    out.clear();
    out.push_back(packet_id::client_data);
    put_u32(out, packet.loop_count);
    // The mask keeps a large player id from setting the high bit by itself: id 133 without the
    // flag is sent as 5.
    put_u8(out, static_cast<std::uint8_t>((packet.player_id & 0x7F) |
                                          (packet.player_high_bit ? 0x80 : 0)));
    put_u8(out, packet.tool);
    for (const float value : packet.orientation)
        put_u16(out, encode_protocol168_orientation(value));
    put_u8(out, packet.loop_phase);
    put_u8(out, packet.movement_flags);
    put_u8(out, packet.action_flags);
    put_fixed(out, packet.deployment_yaw);
}

std::vector<std::uint8_t> encode_packet(const ShootPacket& packet) {
    auto out = start(packet_id::shoot, 40);
    put_u32(out, packet.sequence);
    put_u8(out, packet.player_id);
    put_u32(out, packet.server_loop);
    for (const float value : packet.position)
        put_f32(out, value);
    for (const float value : packet.direction)
        put_f32(out, value);
    // The cast keeps the bit pattern of a negative value, so -1 goes out as 0xFFFF and the
    // decoder's signed read restores it.
    put_u16(out, static_cast<std::uint16_t>(packet.definition_value));
    put_u16(out, static_cast<std::uint16_t>(packet.shot_mode));
    put_u8(out, static_cast<std::uint8_t>((packet.flag_bit0 ? 1 : 0) | (packet.flag_bit1 ? 2 : 0)));
    put_u8(out, packet.seed);
    return out;
}

std::vector<std::uint8_t> encode_packet(const ShootFeedbackPacket& packet) {
    auto out = start(packet_id::shoot_feedback, 12);
    put_u32(out, packet.sequence);
    put_u8(out, packet.player_id);
    put_u8(out, packet.tool);
    put_u32(out, packet.shot_tag);
    put_u8(out, packet.seed);
    return out;
}

std::vector<std::uint8_t> encode_packet(const ShootResponsePacket& packet) {
    auto out = start(packet_id::shoot_response, 10);
    put_u8(out, packet.player_id);
    put_u8(out, packet.hit);
    put_u8(out, packet.blood ? 1 : 0);
    put_fixed3(out, packet.position);
    return out;
}

std::vector<std::uint8_t> encode_packet(const UseOrientedItemPacket& packet) {
    auto out = start(packet_id::use_oriented_item, 21);
    put_u32(out, packet.sequence);
    put_u8(out, packet.player_id);
    put_u8(out, packet.tool);
    put_fixed(out, packet.fuse);
    put_fixed3(out, packet.position);
    put_fixed3(out, packet.velocity);
    return out;
}

std::vector<std::uint8_t> encode_packet(const SetClassLoadoutPacket& packet) {
    // The seven bytes are the id, player, class, flag and three counts. Prefab strings are left
    // out of the estimate, so the buffer may grow while they are added.
    auto out =
        start(packet_id::set_class_loadout, 7 + packet.tools.size() + packet.ugc_tools.size());
    put_u8(out, packet.player_id);
    put_u8(out, packet.class_id);
    put_u8(out, packet.loadout_flag ? 1 : 0);
    // Each count is a single byte, so a list is cut at 255 and exactly that many entries follow:
    // 300 tools send a count of 255 and the first 255 ids. A wrapped count would make the decoder
    // read the rest at the wrong place.
    const std::size_t tools = std::min<std::size_t>(packet.tools.size(), 255);
    put_u8(out, static_cast<std::uint8_t>(tools));
    out.insert(out.end(), packet.tools.begin(),
               packet.tools.begin() + static_cast<std::ptrdiff_t>(tools));
    const std::size_t prefabs = std::min<std::size_t>(packet.prefabs.size(), 255);
    put_u8(out, static_cast<std::uint8_t>(prefabs));
    for (std::size_t i = 0; i < prefabs; ++i)
        put_string(out, packet.prefabs[i]);
    const std::size_t ugc = std::min<std::size_t>(packet.ugc_tools.size(), 255);
    put_u8(out, static_cast<std::uint8_t>(ugc));
    out.insert(out.end(), packet.ugc_tools.begin(),
               packet.ugc_tools.begin() + static_cast<std::ptrdiff_t>(ugc));
    return out;
}

std::vector<std::uint8_t> encode_packet(const RestockPacket& packet) {
    return {packet_id::restock, packet.player_id, packet.kind};
}

std::vector<std::uint8_t> encode_packet(const WeaponReloadPacket& packet) {
    return {packet_id::weapon_reload, packet.player_id, packet.tool,
            static_cast<std::uint8_t>(packet.done ? 1 : 0)};
}

WeaponDecodeResult decode_weapon_packet(std::span<const std::uint8_t> bytes) {
    // The switch reads bytes[0], so an empty span has to be turned away first.
    if (bytes.empty()) return refuse_weapon("empty Protocol 168 packet");
    switch (bytes[0]) {
        case packet_id::client_data:
            return decode_client_data(bytes);
        case packet_id::shoot:
            return decode_shoot(bytes);
        case packet_id::shoot_feedback:
            return decode_shoot_feedback(bytes);
        case packet_id::shoot_response:
            return decode_shoot_response(bytes);
        case packet_id::use_oriented_item:
            return decode_use_oriented_item(bytes);
        case packet_id::set_class_loadout:
            return decode_set_class_loadout(bytes);
        case packet_id::restock:
            return decode_restock(bytes);
        case packet_id::weapon_reload:
            return decode_weapon_reload(bytes);
        default:
            return refuse_weapon("packet is not a supported Protocol 168 weapon packet");
    }
}

}  // namespace quarrion::network
