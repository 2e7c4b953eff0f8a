// The packet table against the decoders and encoders: every id a decoder
// takes has a row whose lane reaches that decoder, every row of a decoding
// lane is taken by its decoder under the row's name, and the encoders write
// the table's ids.
#include "network/protocol168/packet_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/ugc.h"
#include "network/protocol168/packets/weapons.h"

namespace quarrion::network {
namespace {

namespace packet_id = protocol168_packet_id;

enum class Decoder { runtime, terrain, weapon, tool };

// A decoder's refusal of the bare id byte; nothing when it refused the id
// itself.
template <typename Result>
std::optional<std::string> refusal(const Result& result, std::string_view unsupported) {
    if (result.error == unsupported) return std::nullopt;
    return result.error;
}

// What a decoder says of the bare id byte, or nothing when it does not take
// the id at all.
std::optional<std::string> decoded_by(Decoder decoder, std::uint8_t id) {
    const std::vector<std::uint8_t> bytes{id};
    switch (decoder) {
        case Decoder::runtime:
            return refusal(decode_runtime_packet(bytes),
                           "packet is not a supported runtime packet");
        case Decoder::terrain:
            return refusal(decode_terrain_packet(bytes),
                           "packet is not a supported Protocol 168 terrain packet");
        case Decoder::weapon:
            return refusal(decode_weapon_packet(bytes),
                           "packet is not a supported Protocol 168 weapon packet");
        case Decoder::tool:
            return refusal(decode_tool_action_packet(bytes),
                           "packet is not a supported Protocol 168 special-tool packet");
    }
    return std::nullopt;
}

// The lanes whose router handler reaches each decoder; the client lane holds
// what only the client sends, which the decoders also read for the host.
const struct {
    Decoder decoder;
    const char* name;
    std::set<PacketLane> lanes;
} decoders[] = {
    {Decoder::runtime,
     "runtime",
     {PacketLane::runtime, PacketLane::sound, PacketLane::skybox, PacketLane::terrain}},
    {Decoder::terrain, "terrain", {PacketLane::terrain}},
    {Decoder::weapon,
     "weapon",
     {PacketLane::weapon, PacketLane::class_loadout, PacketLane::client}},
    {Decoder::tool, "tool", {PacketLane::tool_action, PacketLane::terrain, PacketLane::client}},
};

TEST(Protocol168PacketTable, EveryIdADecoderTakesHasARowWhoseLaneReachesIt) {
    for (const auto& d : decoders)
        for (int id = 0; id < 256; ++id) {
            const auto byte = static_cast<std::uint8_t>(id);
            if (!decoded_by(d.decoder, byte)) continue;
            const std::optional<PacketLane> lane = protocol168_lane(byte);
            ASSERT_TRUE(lane) << d.name << " takes id " << id << ", which the table lacks";
            EXPECT_TRUE(d.lanes.contains(*lane)) << d.name << " takes id " << id;
        }
}

TEST(Protocol168PacketTable, EveryDecodingRowIsTakenByItsDecoderUnderItsName) {
    struct Lane {
        PacketLane lane;
        std::vector<Decoder> decoders;  // any one of them
    };
    const Lane lanes[] = {
        {PacketLane::runtime, {Decoder::runtime}},
        {PacketLane::sound, {Decoder::runtime}},
        {PacketLane::skybox, {Decoder::runtime}},
        {PacketLane::terrain, {Decoder::terrain, Decoder::tool, Decoder::runtime}},
        {PacketLane::weapon, {Decoder::weapon}},
        {PacketLane::class_loadout, {Decoder::weapon}},
        {PacketLane::tool_action, {Decoder::tool}},
    };
    std::size_t checked = 0;
    for (const Protocol168PacketRow& row : protocol168_packets)
        for (const Lane& lane : lanes) {
            if (lane.lane != row.lane) continue;
            SCOPED_TRACE(std::string(row.name));
            std::optional<std::string> error;
            for (const Decoder decoder : lane.decoders)
                if (!error) error = decoded_by(decoder, row.id);
            ASSERT_TRUE(error) << "no decoder of its lane takes id " << int{row.id};
            // A bare id byte is short for most records; the refusal names it.
            const std::string tag = std::string(row.name) + "(" + std::to_string(row.id) + ")";
            if (!error->empty() && error->find('(') != std::string::npos) {
                EXPECT_NE(error->find(tag), std::string::npos) << *error;
            }
            ++checked;
        }
    EXPECT_GT(checked, 60U);
}

TEST(Protocol168PacketTable, TheEncodersWriteTheTablesIds) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint8_t id;
    } cases[] = {
        {encode_packet(ClockSyncPacket{}), packet_id::clock_sync},
        {encode_packet(ChatMessagePacket{0, 0, "hi"}), packet_id::chat_message},
        {encode_packet(SkyboxDataPacket{"Day.txt"}), packet_id::skybox_data},
        {encode_packet(SetGroundColorsPacket{}), packet_id::set_ground_colors},
        {encode_generic_vote_cast(1, "yes"), packet_id::generic_vote_message},
        {encode_packet(SetColorPacket{}), packet_id::set_color},
        {encode_packet(DamagePacket{}), packet_id::damage},
        {encode_packet(BlockLinePacket{}), packet_id::block_line},
        {encode_packet(UseCommandPacket{}), packet_id::use_command},
        {encode_packet(BlockBuildPacket{}), packet_id::block_build},
        {encode_packet(PaintBlockPacket{}), packet_id::paint_block},
        {encode_packet(WeaponReloadPacket{}), packet_id::weapon_reload},
        {encode_packet(SetUgcEditModePacket{}), packet_id::set_ugc_edit_mode},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << "id " << int{c.id};
        EXPECT_EQ(c.bytes[0], c.id);
    }
    // The wire's own bytes, as the protocol fixes them.
    EXPECT_EQ(packet_id::world_update, 2);
    EXPECT_EQ(packet_id::create_player, 28);
    EXPECT_EQ(packet_id::state_data, 45);
    EXPECT_EQ(packet_id::force_team_join, 115);
}

}  // namespace
}  // namespace quarrion::network
