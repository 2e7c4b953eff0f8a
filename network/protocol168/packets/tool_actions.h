/*
 * Declares one plain struct per tool action, the variant that holds any of them, and the functions
 * between structs and bytes. Overload resolution on the struct type picks the encoder, and the
 * decoder returns the variant inside a result that carries an error text otherwise. Struct members
 * stand in the order in which they travel on the wire, after a leading id byte that no struct
 * stores. Adding a packet means a new struct, a new variant alternative at the end so that
 * existing indexes hold, an encoder and a decoder case.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The nineteen tool-action packets: block edits, prefabs, deployables, pickups,
// the block sucker, disguise and the bare use command. The client sends most of
// them through the weapon action adapter and decodes the server's copies.
namespace quarrion::network {

using Cell16 = std::array<std::int16_t, 3>;

// Empty because the packet is its id alone. As the first alternative, it is also what a
// default-constructed ToolActionPacket holds.
struct UseCommandPacket {};

struct DropPickupPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    std::uint8_t pickup = 0;
    // Both vectors are sent as fixed values of two bytes per component, so a float does not always
    // come back exactly.
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
};

struct BlockBuildPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
    std::uint8_t block_type = 0;
};

struct BlockLiberatePacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
};

struct BlockSuckerPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    // The range is enforced only when decoding.
    std::uint8_t stage = 0;  // 0 to 2
    // Must arrive as 0 or 1; another value refuses the packet.
    bool release = false;
};

struct DetonateC4Packet {
    std::uint32_t sequence = 0;
};

struct DisguisePacket {
    std::uint32_t sequence = 0;
    // Any nonzero byte decodes to true, and true is encoded as 1.
    bool active = false;
};

// Same layout as PlaceDynamitePacket; the id byte alone separates them on the wire.
struct PlaceC4Packet {
    std::uint32_t sequence = 0;
    Cell16 cell{};
    std::uint8_t face = 0;
};

struct PlaceDynamitePacket {
    std::uint32_t sequence = 0;
    Cell16 cell{};
    std::uint8_t face = 0;
};

struct PlaceFlareBlockPacket {
    std::uint32_t sequence = 0;
    Cell16 cell{};
};

struct PlaceLandminePacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
};

struct PlaceMachineGunPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
    // Shares the two-byte fixed form of the pickup vectors, with the same loss of precision.
    float yaw = 0.0f;
};

struct PlaceMedPackPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
    std::uint8_t face = 0;
};

struct PlaceRadarStationPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
};

struct PlaceRocketTurretPacket {
    std::uint32_t sequence = 0;
    std::uint8_t player_id = 0;
    Cell16 cell{};
    float yaw = 0.0f;
};

struct PlaceUgcPacket {
    std::uint32_t sequence = 0;
    Cell16 cell{};
    std::uint8_t item = 0;
    // Strict like the block sucker's release flag: only 0 and 1 decode.
    bool add = false;
};

struct PaintBlockPacket {
    std::uint32_t sequence = 0;
    Cell16 cell{};
    // Travels as three bytes, blue first, so the top byte of a decoded color is zero.
    std::uint32_t color = 0;  // 0xRRGGBB
};

struct BuildPrefabActionPacket {
    std::uint32_t sequence = 0;
    // Zero-terminated on the wire, with no length field and no maximum. The decoder checks the
    // name before handing out the record; the encoder does not.
    std::string prefab;
    std::uint8_t player_id = 0;
    std::uint8_t yaw_turns = 0;
    std::uint8_t pitch_turns = 0;
    std::uint8_t roll_turns = 0;
    // Carried through unchanged in both directions and not tested, so a nonzero value survives
    // decoding and encoding.
    std::uint32_t reserved = 0;
    // Taken as received. Decoding does not compare it with the prefab, so a reader of the record
    // must not treat it as verified.
    std::uint32_t cell_count = 0;
    Cell16 cell{};
    std::uint32_t color = 0;  // 0xRRGGBB
    // Decoded leniently: any nonzero byte gives true.
    bool consumes_blocks = false;
};

// Repeats the build packet's members up to cell_count, because one pair of templates reads and
// writes that part of both by member name. Renaming a shared member in one struct breaks their
// compilation.
struct ErasePrefabActionPacket {
    std::uint32_t sequence = 0;
    std::string prefab;
    std::uint8_t player_id = 0;
    std::uint8_t yaw_turns = 0;
    std::uint8_t pitch_turns = 0;
    std::uint8_t roll_turns = 0;
    std::uint32_t reserved = 0;
    std::uint32_t cell_count = 0;
    // A fixed-point position rather than the integer cell of the build packet.
    std::array<float, 3> position{};
};

// Alternative order is part of the interface: callers test the index.
using ToolActionPacket =
    std::variant<UseCommandPacket, DropPickupPacket, BlockBuildPacket, BlockLiberatePacket,
                 BlockSuckerPacket, DetonateC4Packet, DisguisePacket, PlaceC4Packet,
                 PlaceDynamitePacket, PlaceFlareBlockPacket, PlaceLandminePacket,
                 PlaceMachineGunPacket, PlaceMedPackPacket, PlaceRadarStationPacket,
                 PlaceRocketTurretPacket, PlaceUgcPacket, PaintBlockPacket, BuildPrefabActionPacket,
                 ErasePrefabActionPacket>;

// Exactly one side is filled, so testing `packet` is enough to know the outcome.
struct ToolActionDecodeResult {
    std::optional<ToolActionPacket> packet;  // present on success
    std::string error;                       // empty on success
};

// The encoders check nothing: every record yields its packet.
std::vector<std::uint8_t> encode_packet(const UseCommandPacket& packet);
std::vector<std::uint8_t> encode_packet(const DropPickupPacket& packet);
std::vector<std::uint8_t> encode_packet(const BlockBuildPacket& packet);
std::vector<std::uint8_t> encode_packet(const BlockLiberatePacket& packet);
// A stage above 2 is encoded as it stands, though decode_tool_action_packet would refuse the
// result.
std::vector<std::uint8_t> encode_packet(const BlockSuckerPacket& packet);
std::vector<std::uint8_t> encode_packet(const DetonateC4Packet& packet);
std::vector<std::uint8_t> encode_packet(const DisguisePacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceC4Packet& packet);
std::vector<std::uint8_t> encode_packet(const PlaceDynamitePacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceFlareBlockPacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceLandminePacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceMachineGunPacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceMedPackPacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceRadarStationPacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceRocketTurretPacket& packet);
std::vector<std::uint8_t> encode_packet(const PlaceUgcPacket& packet);
std::vector<std::uint8_t> encode_packet(const PaintBlockPacket& packet);
// The prefab name is written without the check that decoding applies.
std::vector<std::uint8_t> encode_packet(const BuildPrefabActionPacket& packet);
std::vector<std::uint8_t> encode_packet(const ErasePrefabActionPacket& packet);

// Accepts exactly the ids 1, 7, 30, 31, 32, 35, 71, 86 to 95, 97 and 104. A
// prefab name that could leave the prefab folder is refused
// ("unsafe BuildPrefabAction(30) prefab name").
ToolActionDecodeResult decode_tool_action_packet(std::span<const std::uint8_t> bytes);

}  // namespace quarrion::network
