/*
 * Checks the weapon packets byte for byte, with encoding and decoding in separate tests, so a
 * matching mistake in both directions can't hide in a round trip. Three number formats meet here:
 * raw 32-bit floats in Shoot, 16-bit values in 1/64 steps, and a separate 16-bit orientation code
 * with a test of its own. The last table lists inputs that must give no packet and one exact error
 * sentence.
 */
#include "network/protocol168/packets/weapons.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Protocol168Weapons, EncodesEveryRecordToExactBytes) {
    ClientDataPacket client;
    client.loop_count = 0x01020304;
    client.player_id = 5;
    client.tool = 11;
    client.orientation = {1.0f, -1.0f, 0.5f};
    client.loop_phase = 11;
    client.movement_flags = 0x21;
    client.action_flags = 0x10;
    client.deployment_yaw = -1.0f;
    // Two formats share this packet: the orientation uses its own code, where -1.0 is 0xC000,
    // while the yaw at the end is in 1/64 steps, where -1.0 is 0x8040. Both go out low byte first.
    EXPECT_EQ(encode_packet(client), (Bytes{4, 4, 3, 2, 1, 5, 11, 0x00, 0x40, 0x00, 0xC0, 0x00,
                                            0x10, 11, 0x21, 0x10, 0x40, 0x80}));

    ShootPacket shoot;
    shoot.sequence = 7;
    shoot.player_id = 2;
    shoot.server_loop = 0x100;
    shoot.position = {1.0f, 0.0f, -2.0f};
    shoot.direction = {0.0f, 1.0f, 0.0f};
    shoot.definition_value = 300;
    shoot.shot_mode = 2;
    shoot.flag_bit1 = true;
    shoot.seed = 77;
    // Position and direction are raw IEEE floats, so 1.0 is 0x3F800000. The 2 near the end is
    // flag_bit1 in the flag byte at offset 38, and the 77 after it is the seed.
    EXPECT_EQ(
        encode_packet(shoot),
        (Bytes{6, 7,    0, 0, 0, 2, 0, 1, 0,    0,    0, 0, 0x80, 0x3F, 0,    0,    0, 0, 0, 0,
               0, 0xC0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0,    0,    0x2C, 0x01, 2, 0, 2, 77}));

    EXPECT_EQ(encode_packet(ShootFeedbackPacket{9, 3, 12, 0xAABBCCDD, 200}),
              (Bytes{8, 9, 0, 0, 0, 3, 12, 0xDD, 0xCC, 0xBB, 0xAA, 200}));
    EXPECT_EQ(encode_packet(ShootResponsePacket{4, 1, true, {2.0f, -0.5f, 600.0f}}),
              (Bytes{9, 4, 1, 1, 0x80, 0x00, 0x20, 0x80, 0xFF, 0x7F}));
    EXPECT_EQ(encode_packet(UseOrientedItemPacket{1, 2, 11, 3.0f, {1, 2, 3}, {-1, 0, 0.5f}}),
              (Bytes{10,   1,    0,    0,    0,    2,    11,   0xC0, 0x00, 0x40, 0x00,
                     0x80, 0x00, 0xC0, 0x00, 0x40, 0x80, 0x00, 0x00, 0x20, 0x00}));
    SetClassLoadoutPacket loadout;
    loadout.player_id = 3;
    loadout.class_id = 1;
    loadout.loadout_flag = true;
    loadout.tools = {2, 7};
    loadout.prefabs = {"ab", ""};
    loadout.ugc_tools = {40};
    // Each list is a count byte and its items, and each prefab name ends in a zero byte: 2, 'a',
    // 'b', 0, 0 is two names, the second empty.
    EXPECT_EQ(encode_packet(loadout), (Bytes{13, 3, 1, 1, 2, 2, 7, 2, 'a', 'b', 0, 0, 1, 40}));
    EXPECT_EQ(encode_packet(RestockPacket{4, 5}), (Bytes{69, 4, 5}));
    EXPECT_EQ(encode_packet(WeaponReloadPacket{4, 17, true}), (Bytes{76, 4, 17, 1}));
}

TEST(Protocol168Weapons, SetClassLoadoutCountsStopAt255) {
    SetClassLoadoutPacket loadout;
    // The count is a single byte, so the encoder keeps 255 of the 300 tools. 5 bytes up to and
    // including the count, 255 tools and two zero counts for the other lists give 262.
    loadout.tools.assign(300, 9);
    const Bytes bytes = encode_packet(loadout);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], 255);
    EXPECT_EQ(bytes.size(), 5u + 255u + 2u);
}

TEST(Protocol168Weapons, OrientationCode) {
    struct Case {
        float value;
        std::uint16_t word;
    };
    // These rows fit a sign in bit 15, a fraction in steps of 1/8192 and a bit 14 that adds 1. So
    // 0.5 is 0x1000, 1.0 is 0x4000 and 2.0 is 0x4000 + 0x2000 = 0x6000. 0.99999 rounds up to 8192
    // steps, 0x2000, without bit 14. The largest size is 0x7FFF, just under 3, which 5.0 is held
    // to; NaN and infinity become 0.
    const Case encode_cases[] = {
        {1.0f, 0x4000},
        {-1.0f, 0xC000},
        {0.5f, 0x1000},
        {2.0f, 0x6000},
        {0.99999f, 0x2000},
        {5.0f, 0x7FFF},
        {-5.0f, 0xFFFF},
        {-0.0f, 0x8000},
        {2.9998779296875f, 0x7FFF},
        {std::numeric_limits<float>::quiet_NaN(), 0x0000},
        {std::numeric_limits<float>::infinity(), 0x0000},
    };
    for (const Case& c : encode_cases)
        EXPECT_EQ(encode_protocol168_orientation(c.value), c.word) << c.value;
    // 1.0 has two words, 0x4000 and 0x2000, so decoding and encoding again need not give the same
    // word.
    const Case decode_cases[] = {
        {1.0f, 0x4000}, {1.0f, 0x2000}, {2.9998779296875f, 0x7FFF}, {-1.0f, 0xC000}, {0.5f, 0x1000},
    };
    for (const Case& c : decode_cases)
        EXPECT_EQ(decode_protocol168_orientation(c.word), c.value) << c.word;
}

TEST(Protocol168Weapons, DecodesEveryPacket) {
    {
        // The player byte 0x85 splits into id 5 and the high bit, which is reported apart.
        const auto result = decode_weapon_packet(
            Bytes{4, 9, 0, 0, 0, 0x85, 3, 0x00, 0x40, 0x00, 0x20, 0x00, 0xC0, 0, 1, 2, 0x40, 0x00});
        ASSERT_TRUE(result.packet) << result.error;
        ASSERT_EQ(result.packet->index(), 0u);
        const auto& p = std::get<ClientDataPacket>(*result.packet);
        EXPECT_EQ(p.loop_count, 9u);
        EXPECT_EQ(p.player_id, 5);
        EXPECT_TRUE(p.player_high_bit);
        EXPECT_EQ(p.orientation, (std::array<float, 3>{1.0f, 1.0f, -1.0f}));
        EXPECT_EQ(p.deployment_yaw, 1.0f);
    }
    {
        Bytes shoot(40, 0);
        shoot[0] = 6;
        shoot[38] = 0xFF;
        shoot[39] = 12;
        const auto result = decode_weapon_packet(shoot);
        ASSERT_TRUE(result.packet) << result.error;
        const auto& p = std::get<ShootPacket>(*result.packet);
        EXPECT_TRUE(p.flag_bit0);
        EXPECT_TRUE(p.flag_bit1);
        EXPECT_EQ(p.seed, 12);
        const std::uint32_t inf =
            std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
        // Puts infinity, low byte first, at offset 10, the first position float after 1 id, 4
        // sequence, 1 player and 4 loop bytes. The length stays right, so it is the non-finite
        // value that gets the packet refused.
        for (int i = 0; i < 4; ++i)
            shoot[10 + i] = static_cast<std::uint8_t>(inf >> (8 * i));
        EXPECT_EQ(decode_weapon_packet(shoot).error, "malformed Shoot(6) packet");
    }
    {
        // The blood byte 9 counts as true, as does the loadout flag 5 further down; the reload
        // packet is stricter and refuses a 2.
        const auto result = decode_weapon_packet(Bytes{9, 1, 1, 9, 0x40, 0, 0x40, 0x80, 0, 0});
        ASSERT_TRUE(result.packet) << result.error;
        const auto& p = std::get<ShootResponsePacket>(*result.packet);
        EXPECT_TRUE(p.blood);
        EXPECT_EQ(p.position, (std::array<float, 3>{1.0f, -1.0f, 0.0f}));
    }
    {
        const auto result = decode_weapon_packet(Bytes{13, 3, 1, 0, 0, 0, 0});
        ASSERT_TRUE(result.packet) << result.error;
        EXPECT_EQ(result.packet->index(), 5u);
    }
    {
        const auto result = decode_weapon_packet(Bytes{13, 3, 1, 5, 2, 7, 8, 2, 'x', 0, 0, 1, 40});
        ASSERT_TRUE(result.packet) << result.error;
        const auto& p = std::get<SetClassLoadoutPacket>(*result.packet);
        EXPECT_TRUE(p.loadout_flag);
        EXPECT_EQ(p.tools, (Bytes{7, 8}));
        EXPECT_EQ(p.prefabs, (std::vector<std::string>{"x", ""}));
        EXPECT_EQ(p.ugc_tools, (Bytes{40}));
    }
    {
        const auto result = decode_weapon_packet(Bytes{69, 4, 5});
        ASSERT_TRUE(result.packet);
        EXPECT_EQ(std::get<RestockPacket>(*result.packet).kind, 5);
    }
}

TEST(Protocol168Weapons, RoundTripsThroughTheDecoder) {
    const ShootFeedbackPacket feedback{1, 2, 3, 4, 5};
    const auto result = decode_weapon_packet(encode_packet(feedback));
    ASSERT_TRUE(result.packet);
    const auto& p = std::get<ShootFeedbackPacket>(*result.packet);
    EXPECT_EQ(p.shot_tag, 4u);
    EXPECT_EQ(p.seed, 5);
    // The velocity parts are whole multiples of 1/64, so they survive the fixed-point step and can
    // be compared exactly.
    const UseOrientedItemPacket item{1, 2, 11, 3.0f, {1, 2, 3}, {-1, 0, 0.5f}};
    const auto decoded = decode_weapon_packet(encode_packet(item));
    ASSERT_TRUE(decoded.packet);
    EXPECT_EQ(std::get<UseOrientedItemPacket>(*decoded.packet).velocity, item.velocity);
    const auto reload = decode_weapon_packet(encode_packet(WeaponReloadPacket{1, 2, true}));
    ASSERT_TRUE(reload.packet);
    EXPECT_TRUE(std::get<WeaponReloadPacket>(*reload.packet).done);
}

TEST(Protocol168Weapons, RefusalsCarryTheirSentences) {
    struct Case {
        Bytes bytes;
        const char* error;
    };
    // Round brackets matter in Bytes(17, 4): that is seventeen bytes of value 4, so the first one
    // serves as the packet id, whereas braces would make a two-byte packet. ClientData is exactly
    // 18 bytes, so 17 and 19 both fail. For SetClassLoadout the error names the part that broke: a
    // count of 2 followed by a single tool fails as the loadout.
    const Case cases[] = {
        {{}, "empty Protocol 168 packet"},
        {{3}, "packet is not a supported Protocol 168 weapon packet"},
        {{5, 1, 2}, "packet is not a supported Protocol 168 weapon packet"},
        {Bytes(17, 4), "malformed ClientData(4) packet"},
        {Bytes(19, 4), "malformed ClientData(4) packet"},
        {Bytes(39, 6), "malformed Shoot(6) packet"},
        {Bytes(11, 8), "malformed ShootFeedback(8) packet"},
        {Bytes(11, 9), "malformed ShootResponse(9) packet"},
        {Bytes(22, 10), "malformed UseOrientedItem(10) packet"},
        {{69, 4}, "malformed Restock(69) packet"},
        {{69, 4, 5, 0}, "malformed Restock(69) packet"},
        {{76, 4, 17, 2}, "malformed WeaponReload(76) packet"},
        {{76, 4, 17}, "malformed WeaponReload(76) packet"},
        {{13, 3, 1, 0}, "malformed SetClassLoadout(13) packet"},
        {{13, 3, 1, 0, 2, 7}, "malformed SetClassLoadout(13) loadout"},
        {{13, 3, 1, 0, 0}, "malformed SetClassLoadout(13) prefab count"},
        {{13, 3, 1, 0, 0, 1, 'a'}, "malformed SetClassLoadout(13) prefab string"},
        {{13, 3, 1, 0, 0, 1, '.', '.', 0, 0}, "unsafe SetClassLoadout(13) prefab name"},
        {{13, 3, 1, 0, 0, 1, 'a', '/', 'b', 0, 0}, "unsafe SetClassLoadout(13) prefab name"},
        {{13, 3, 1, 0, 0, 0}, "malformed SetClassLoadout(13) UGC count"},
        {{13, 3, 1, 0, 0, 0, 2, 1}, "malformed SetClassLoadout(13) UGC tools"},
        {{13, 3, 1, 0, 0, 0, 0, 0}, "malformed SetClassLoadout(13) trailing bytes"},
    };
    for (const Case& c : cases) {
        const auto result = decode_weapon_packet(c.bytes);
        EXPECT_FALSE(result.packet) << c.error;
        EXPECT_EQ(result.error, c.error);
    }
}

}  // namespace
}  // namespace quarrion::network
