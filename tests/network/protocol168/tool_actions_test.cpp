/*
 * Pins down the wire form of the special-tool packets in both directions. A table of exact bytes
 * goes through decode_tool_action_packet, and the record that comes out is encoded again and must
 * give the same bytes. A second table holds inputs that must yield no packet and one exact error
 * text. The last test reads single fields and covers what the round trip can't show, such as
 * values that come back changed.
 */
#include "network/protocol168/packets/tool_actions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

const Bytes seq{0x78, 0x56, 0x34, 0x12};  // sequence 0x12345678

// Builds the part that packets 30 and 31 have in common: id, sequence, name, player 7, turns 1, 2
// and 3, a zero word and a cell count of 12. The caller appends the rest: a cell, a colour and a
// flag for 30, three 16-bit values for 31.
Bytes prefab_head(std::uint8_t id, const std::string& name) {
    Bytes out = Bytes{id} + seq;
    wire::text(out, name);
    out.insert(out.end(), {7, 1, 2, 3});
    wire::u32(out, 0);
    wire::u32(out, 12);
    return out;
}

// Each packet's exact bytes, the alternative it decodes to, and what the
// encoder of that record writes back.
TEST(ToolActionPackets, DecodeAndReencodeExactBytes) {
    struct Case {
        Bytes bytes;
        // Position of the record type in the result variant, so reordering the alternatives breaks
        // this table even when the bytes stay the same.
        std::size_t index;
    };
    // Cells are signed 16-bit values, low byte first, so 0xFF, 0xFF in the BlockBuild row is -1.
    // Fixed-point values count in 1/64 steps with the sign in the top bit: 0x40, 0 is 1.0 and
    // 0x40, 0x80 is -1.0. Flag bytes stay at 0 or 1, since a looser value such as 7 for Disguise
    // would come back as 1.
    const Case cases[] = {
        {{86}, 0},
        {Bytes{71} + seq + Bytes{7, 14, 0x40, 0, 0x80, 0, 0x40, 0x80, 0, 0, 0, 0, 0x20, 0}, 1},
        {Bytes{32} + seq + Bytes{7, 1, 0, 2, 0, 0xFF, 0xFF, 1}, 2},
        {Bytes{35} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, 3},
        {Bytes{94} + seq + Bytes{7, 2, 1}, 4},
        {Bytes{93} + seq, 5},
        {Bytes{95} + seq + Bytes{1}, 6},
        {Bytes{92} + seq + Bytes{1, 0, 2, 0, 3, 0, 4}, 7},
        {Bytes{1} + seq + Bytes{1, 0, 2, 0, 3, 0, 5}, 8},
        {Bytes{104} + seq + Bytes{1, 0, 2, 0, 3, 0}, 9},
        {Bytes{89} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, 10},
        {Bytes{87} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 0x40, 0x80}, 11},
        {Bytes{90} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 2}, 12},
        {Bytes{91} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, 13},
        {Bytes{88} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 0x80, 0x16}, 14},
        {Bytes{97} + seq + Bytes{1, 0, 2, 0, 3, 0, 9, 1}, 15},
        {Bytes{7} + seq + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11}, 16},
        {prefab_head(30, "Watch Tower_2") + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11, 1}, 17},
        {prefab_head(30, "") + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11, 0}, 17},
        {prefab_head(31, "hut") + Bytes{0x40, 0, 0x80, 0, 0xC0, 0}, 18},
    };
    for (const Case& c : cases) {
        const auto result = decode_tool_action_packet(c.bytes);
        ASSERT_TRUE(result.packet) << int(c.bytes[0]) << ": " << result.error;
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(result.packet->index(), c.index) << int(c.bytes[0]);
        // The generic lambda picks the encode_packet overload for whichever record the variant
        // holds, so every alternative must have one for this to compile.
        const Bytes again =
            std::visit([](const auto& record) { return encode_packet(record); }, *result.packet);
        EXPECT_EQ(again, c.bytes) << int(c.bytes[0]);
    }
}

// An input that ends early gets the plain malformed text, while extra bytes after a complete
// packet add the trailing bytes note. Values out of range count as malformed too: BlockSucker
// takes a stage up to 2 and a flag of 0 or 1, so 7, 3, 0 and 7, 1, 2 both fail.
TEST(ToolActionPackets, Refusals) {
    struct Case {
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {{}, "empty Protocol 168 packet"},
        {{33, 0}, "packet is not a supported Protocol 168 special-tool packet"},
        {{105}, "packet is not a supported Protocol 168 special-tool packet"},
        {{3}, "packet is not a supported Protocol 168 special-tool packet"},
        {{86, 0}, "malformed UseCommand(86) packet (trailing bytes)"},
        {Bytes{94} + seq + Bytes{7, 3, 0}, "malformed BlockSucker(94) packet"},
        {Bytes{94} + seq + Bytes{7, 1, 2}, "malformed BlockSucker(94) packet"},
        {Bytes{94} + seq + Bytes{7, 1}, "malformed BlockSucker(94) packet"},
        {Bytes{97} + seq + Bytes{1, 0, 2, 0, 3, 0, 9, 2}, "malformed PlaceUGC(97) packet"},
        {Bytes{32} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, "malformed BlockBuild(32) packet"},
        {Bytes{32} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 1, 0},
         "malformed BlockBuild(32) packet (trailing bytes)"},
        {Bytes{93} + Bytes{1, 2, 3}, "malformed DetonateC4(93) packet"},
        {Bytes{95} + seq, "malformed Disguise(95) packet"},
        {Bytes{92} + seq + Bytes{1, 0, 2, 0, 3, 0}, "malformed PlaceC4(92) packet"},
        {Bytes{1} + seq + Bytes{1, 0, 2, 0, 3, 0, 5, 5},
         "malformed PlaceDynamite(1) packet (trailing bytes)"},
        {Bytes{104} + seq + Bytes{1, 0, 2, 0, 3}, "malformed PlaceFlareBlock(104) packet"},
        {Bytes{89} + seq + Bytes{7, 1, 0, 2, 0, 3}, "malformed PlaceLandmine(89) packet"},
        {Bytes{87} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 0x40}, "malformed PlaceMG(87) packet"},
        {Bytes{88} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, "malformed PlaceRocketTurret(88) packet"},
        {Bytes{90} + seq + Bytes{7, 1, 0, 2, 0, 3, 0}, "malformed PlaceMedPack(90) packet"},
        {Bytes{91} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 0},
         "malformed PlaceRadarStation(91) packet (trailing bytes)"},
        {Bytes{7} + seq + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22}, "malformed PaintBlock(7) packet"},
        {Bytes{71} + seq + Bytes{7, 14, 0x40, 0}, "malformed DropPickup(71) packet"},
        {Bytes{35} + seq + Bytes{7, 1, 0, 2, 0, 3}, "malformed BlockLiberate(35) packet"},
        {Bytes{30} + seq + Bytes{'h', 'u', 't'}, "malformed BuildPrefabAction(30) packet"},
        {prefab_head(30, "hut") + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11},
         "malformed BuildPrefabAction(30) packet"},
        {prefab_head(31, "hut") + Bytes{0x40, 0, 0x80, 0, 0xC0, 0, 1},
         "malformed ErasePrefabAction(31) packet (trailing bytes)"},
        // Prefab names reach file lookups: nothing that could leave the folder.
        {prefab_head(30, "../hut") + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11, 1},
         "unsafe BuildPrefabAction(30) prefab name"},
        {prefab_head(30, "a/b") + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11, 1},
         "unsafe BuildPrefabAction(30) prefab name"},
        {prefab_head(31, "c:\\x") + Bytes{0x40, 0, 0x80, 0, 0xC0, 0},
         "unsafe ErasePrefabAction(31) prefab name"},
    };
    for (const Case& c : cases) {
        const auto result = decode_tool_action_packet(c.bytes);
        EXPECT_FALSE(result.packet) << c.error;
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(ToolActionPackets, FieldValues) {
    // Byte 7 reads as true and is written as 1, so Disguise accepts more than it produces.
    const auto disguise = decode_tool_action_packet(Bytes{95} + seq + Bytes{7});
    ASSERT_TRUE(disguise.packet);
    EXPECT_TRUE(std::get<DisguisePacket>(*disguise.packet).active);
    EXPECT_EQ(encode_packet(std::get<DisguisePacket>(*disguise.packet)),
              Bytes{95} + seq + Bytes{1});

    // 0xFD, 0xFF is 0xFFFD, or -3 as a signed cell coordinate; 0x33, 0x22, 0x11 is the colour
    // 0x112233 with its low byte first; and 0x80 shows that a nonzero flag byte need not be 1.
    const auto consumes = decode_tool_action_packet(
        prefab_head(30, "hut") + Bytes{1, 0, 2, 0, 0xFD, 0xFF, 0x33, 0x22, 0x11, 0x80});
    ASSERT_TRUE(consumes.packet);
    const auto& prefab = std::get<BuildPrefabActionPacket>(*consumes.packet);
    EXPECT_TRUE(prefab.consumes_blocks);
    EXPECT_EQ(prefab.sequence, 0x12345678u);
    EXPECT_EQ(prefab.prefab, "hut");
    EXPECT_EQ(prefab.player_id, 7);
    EXPECT_EQ(prefab.yaw_turns, 1);
    EXPECT_EQ(prefab.roll_turns, 3);
    EXPECT_EQ(prefab.cell_count, 12u);
    EXPECT_EQ(prefab.cell, (Cell16{1, 2, -3}));
    EXPECT_EQ(prefab.color, 0x112233u);

    BuildPrefabActionPacket long_name;
    long_name.prefab = std::string(200, 'p');
    long_name.consumes_blocks = true;
    const Bytes long_bytes = encode_packet(long_name);
    // 1 id, 4 sequence, 201 for the name and its zero terminator, 1 player, 3 turns, 8 for two
    // 32-bit words, 6 cell, 3 colour and 1 flag make 228.
    EXPECT_EQ(long_bytes.size(), 228u);
    const auto long_back = decode_tool_action_packet(long_bytes);
    ASSERT_TRUE(long_back.packet) << long_back.error;
    EXPECT_EQ(std::get<BuildPrefabActionPacket>(*long_back.packet).prefab.size(), 200u);
    ErasePrefabActionPacket erase;
    erase.prefab = "hut";
    EXPECT_EQ(encode_packet(erase).size(), 27u);

    const auto mg =
        decode_tool_action_packet(Bytes{87} + seq + Bytes{7, 1, 0, 2, 0, 3, 0, 0x40, 0x80});
    ASSERT_TRUE(mg.packet);
    EXPECT_EQ(std::get<PlaceMachineGunPacket>(*mg.packet).yaw, -1.0f);

    const auto paint =
        decode_tool_action_packet(Bytes{7} + seq + Bytes{1, 0, 2, 0, 3, 0, 0x33, 0x22, 0x11});
    ASSERT_TRUE(paint.packet);
    EXPECT_EQ(std::get<PaintBlockPacket>(*paint.packet).color, 0x112233u);
    // The top byte of a colour is not sent.
    EXPECT_EQ(encode_packet(PaintBlockPacket{1, {0, 0, 0}, 0xFF112233}),
              (Bytes{7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x33, 0x22, 0x11}));

    // Fixed-point encoding of floats.
    struct Fixed {
        float value;
        std::uint8_t low;
        std::uint8_t high;
    };
    // Scaled by 64 and rounded, with the sign kept apart from the size. 600 would need 38400 and
    // stops at 0x7FFF; -0.001 rounds to zero but keeps its sign bit; half a step, 0.5 / 64, rounds
    // up to 1. NaN and infinity become 0 rather than the limit.
    const Fixed fixed[] = {{1.0f, 0x40, 0x00},
                           {-1.0f, 0x40, 0x80},
                           {600.0f, 0xFF, 0x7F},
                           {-0.001f, 0x00, 0x80},
                           {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                           {std::numeric_limits<float>::infinity(), 0, 0},
                           {0.5f / 64.0f, 0x01, 0x00}};
    for (const Fixed& f : fixed) {
        const Bytes bytes = encode_packet(PlaceMachineGunPacket{0, 0, {0, 0, 0}, f.value});
        // The yaw starts at byte 12, after 1 id, 4 sequence, 1 player and 6 cell bytes.
        EXPECT_EQ(bytes[12], f.low) << f.value;
        EXPECT_EQ(bytes[13], f.high) << f.value;
    }
}

}  // namespace
}  // namespace quarrion::network
