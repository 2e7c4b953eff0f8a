/*
 * Holds the plain records of the weapon packets and the functions that turn them into bytes and
 * back. A sender fills a record, and its type picks the encoder; a receiver passes a whole packet,
 * id byte included, to decode_weapon_packet and finds the record in the WeaponPacket variant. The
 * records check nothing themselves: limits are applied while encoding and decoding.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quarrion::network {

// The client's input state, sent every tick (unsequenced).
struct ClientDataPacket {
    std::uint32_t loop_count = 0;
    std::uint8_t player_id = 0;  // 7 bits on the wire
    // Travels as the top bit of the player_id byte.
    bool player_high_bit = false;
    std::uint8_t tool = 0;
    std::array<float, 3> orientation{};
    // The encoder writes this as held, so the sender must work it out: loop count 10 gives 17 & 15
    // = 1.
    std::uint8_t loop_phase = 0;  // (loop_count + 7) & 15
    std::uint8_t movement_flags = 0;
    std::uint8_t action_flags = 0;
    float deployment_yaw = 0.0f;
};

struct ShootPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::uint32_t server_loop = 0;
    // Sent as full 32-bit floats; the decoder refuses NaN and infinity here and in direction.
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
    std::int16_t definition_value = 0;
    std::int16_t shot_mode = 0;
    bool flag_bit0 = false;
    bool flag_bit1 = false;
    std::uint8_t seed = 0;
};

struct ShootFeedbackPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::uint8_t tool = 0;
    std::uint32_t shot_tag = 0;
    std::uint8_t seed = 0;
};

struct ShootResponsePacket {
    std::uint8_t player_id = 0;
    std::uint8_t hit = 0;
    bool blood = false;
    std::array<float, 3> position{};
};

struct UseOrientedItemPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::uint8_t tool = 0;
    // Goes out in the 2-byte fixed form, as position and velocity do, so the decoded value may
    // differ slightly from the one sent.
    float fuse = 0.0f;
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
};

struct SetClassLoadoutPacket {
    std::uint8_t player_id = 0;
    std::uint8_t class_id = 0;
    bool loadout_flag = false;
    // At most 255 entries of this list, and of each of the two below, are sent; the rest are
    // dropped without an error.
    std::vector<std::uint8_t> tools;
    std::vector<std::string> prefabs;
    std::vector<std::uint8_t> ugc_tools;
};

struct RestockPacket {
    std::uint8_t player_id = 0;
    std::uint8_t kind = 0;
};

struct WeaponReloadPacket {
    std::uint8_t player_id = 0;
    std::uint8_t tool = 0;
    bool done = false;
};

// Alternative order is part of the interface: callers test the index.
using WeaponPacket =
    std::variant<ClientDataPacket, ShootPacket, ShootFeedbackPacket, ShootResponsePacket,
                 UseOrientedItemPacket, SetClassLoadoutPacket, RestockPacket, WeaponReloadPacket>;

struct WeaponDecodeResult {
    std::optional<WeaponPacket> packet;  // present on success
    std::string error;                   // empty on success
};

std::vector<std::uint8_t> encode_packet(const ClientDataPacket& packet);
// The same bytes written over `out`, whose storage a sender keeps from tick
// to tick.
void encode_packet(const ClientDataPacket& packet, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> encode_packet(const ShootPacket& packet);
std::vector<std::uint8_t> encode_packet(const ShootFeedbackPacket& packet);
std::vector<std::uint8_t> encode_packet(const ShootResponsePacket& packet);
std::vector<std::uint8_t> encode_packet(const UseOrientedItemPacket& packet);
std::vector<std::uint8_t> encode_packet(const SetClassLoadoutPacket& packet);
std::vector<std::uint8_t> encode_packet(const RestockPacket& packet);
std::vector<std::uint8_t> encode_packet(const WeaponReloadPacket& packet);

// Accepts exactly the ids 4, 6, 8, 9, 10, 13, 69 and 76.
WeaponDecodeResult decode_weapon_packet(std::span<const std::uint8_t> bytes);

// The orientation code of ClientData, one component per 16-bit word.
std::uint16_t encode_protocol168_orientation(float value);
// Accepts any word; the result lies between -2.9998779296875 and 2.9998779296875.
float decode_protocol168_orientation(std::uint16_t word);

}  // namespace quarrion::network
