/*
 * Drives encode_weapon_action, which turns a weapon action and a wire context into packets, a
 * local-only mark or an error; each row of the main table expects just one of these three. The
 * action supplies kind, tool, value, argument and seed, and the context the rest, such as
 * sequence, position and colour. Later tests cover painting several cells, limits on the stage, a
 * missing prefab name and how float positions become cells.
 */
#include "network/protocol168/packets/weapon_action_adapter.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {
namespace weapon_action_adapter_test {

using Bytes = std::vector<std::uint8_t>;
using Packets = std::vector<Bytes>;
using Kind = world::WeaponActionKind;
namespace wire = testing::wire;

Bytes f32s(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values)
        wire::f32(out, v);
    return out;
}

// Takes the kind as a raw number so that a test can pass values past the last known kind, such as
// 24 and 255.
world::WeaponAction action(std::uint8_t kind, std::uint8_t tool = 0, double value = 0.0,
                           std::uint8_t argument = 0, std::uint8_t seed = 77) {
    world::WeaponAction a;
    a.kind = static_cast<Kind>(kind);
    a.tool = tool;
    a.seed = seed;
    a.argument = argument;
    a.value = value;
    return a;
}

// The fields mostly hold different values so that a mixed-up field shows in the bytes. cells is
// left unset, which makes the paint kinds fall back to the rounded position.
WeaponActionWireContext context() {
    WeaponActionWireContext c;
    c.sequence = 0x01020304;
    c.server_loop = 0x0A0B0C0D;
    c.player_id = 9;
    c.position = {10.5f, -10.5f, 239.49f};
    c.orientation = {0.0f, 1.0f, -0.5f};
    c.velocity = {1.0f, -2.0f, 0.5f};
    c.definition_value = 300;
    c.shot_mode = 2;
    c.face = 4;
    c.yaw = -1.0f;
    c.color = 0x112233;
    c.line_start = {1, 2, 3};
    c.line_end = {4, 5, 6};
    c.prefab = "hut";
    c.yaw_turns = 1;
    c.pitch_turns = 2;
    c.roll_turns = 3;
    c.prefab_cell_count = 12;
    c.consumes_blocks = true;
    c.ugc_item = 6;
    c.ugc_add = true;
    return c;
}

const Bytes seq{0x04, 0x03, 0x02, 0x01};
const Bytes cell{11, 0, 0xF5, 0xFF, 239, 0};  // (10.5, -10.5, 239.49) rounded

// Every action kind 0-23 through the adapter, to the bytes of the wire layouts.
TEST(WeaponActionAdapter, EveryKindToItsBytes) {
    // The first 36 bytes of Shoot: id, sequence, player, server loop, position, direction and 300
    // as 0x012C. The last four bytes differ by kind: argument 1 in the kind 1 row sets bit 1 of
    // the flag byte and the seed is sent, while the kind 2 row writes zero for both despite its
    // seed of 77.
    const Bytes shot_head = Bytes{6} + seq + Bytes{9, 0x0D, 0x0C, 0x0B, 0x0A} +
                            f32s({10.5f, -10.5f, 239.49f}) + f32s({0.0f, 1.0f, -0.5f}) +
                            Bytes{0x2C, 0x01};
    struct Case {
        world::WeaponAction action;
        Packets packets;
        bool local_only;
        const char* error;
    };
    // For kind 10 the tool picks the packet, for example 15 gives 87 and 21 gives 1, and a tool
    // with no packet is an error. For kind 12, tool 15 gives UseCommand and tools 25, 26 and 30
    // give DropPickup with 14, 15 and 16. The fixed-point values count in 1/64 steps: 2.5 is 160
    // or 0xA0, -10.5 is 672 with the sign bit, 0x82A0, and 239.49 is 15327, 0x3BDF.
    const Case cases[] = {
        {action(0), {}, true, ""},
        {action(1, 17, 0, 1, 77), {shot_head + Bytes{2, 0, 2, 77}}, false, ""},
        {action(2, 17, 0, 0, 77), {shot_head + Bytes{2, 0, 0, 0}}, false, ""},
        {action(3, 11, 2.5),
         {Bytes{10} + seq +
          Bytes{9, 11, 0xA0, 0x00, 0xA0, 0x02, 0xA0, 0x82, 0xDF, 0x3B, 0x40, 0x00, 0x80, 0x80, 0x20,
                0x00}},
         false,
         ""},
        {action(4), {}, true, ""},
        {action(5), {}, true, ""},
        {action(6), {Bytes{40} + seq + Bytes{9, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}}, false, ""},
        {action(7), {Bytes{104} + seq + cell}, false, ""},
        {action(8),
         {Bytes{30} + seq + Bytes{'h', 'u', 't', 0, 9, 1, 2, 3, 0, 0, 0, 0, 12, 0, 0, 0} + cell +
          Bytes{0x33, 0x22, 0x11, 1}},
         false,
         ""},
        {action(9), {}, true, ""},
        {action(10, 15), {Bytes{87} + seq + Bytes{9} + cell + Bytes{0x40, 0x80}}, false, ""},
        {action(10, 16), {Bytes{88} + seq + Bytes{9} + cell + Bytes{0x40, 0x80}}, false, ""},
        {action(10, 20), {Bytes{89} + seq + Bytes{9} + cell}, false, ""},
        {action(10, 21), {Bytes{1} + seq + cell + Bytes{4}}, false, ""},
        {action(10, 51), {Bytes{90} + seq + Bytes{9} + cell + Bytes{4}}, false, ""},
        {action(10, 56), {Bytes{91} + seq + Bytes{9} + cell}, false, ""},
        {action(10, 59), {Bytes{92} + seq + cell + Bytes{4}}, false, ""},
        {action(10, 25), {}, false, "tool has no Protocol 168 deployable packet"},
        {action(11), {Bytes{93} + seq}, false, ""},
        {action(12, 15), {Bytes{86}}, false, ""},
        {action(12, 25),
         {Bytes{71} + seq +
          Bytes{9, 14, 0xA0, 0x02, 0xA0, 0x82, 0xDF, 0x3B, 0x40, 0x00, 0x80, 0x80, 0x20, 0x00}},
         false,
         ""},
        {action(12, 26),
         {Bytes{71} + seq +
          Bytes{9, 15, 0xA0, 0x02, 0xA0, 0x82, 0xDF, 0x3B, 0x40, 0x00, 0x80, 0x80, 0x20, 0x00}},
         false,
         ""},
        {action(12, 30),
         {Bytes{71} + seq +
          Bytes{9, 16, 0xA0, 0x02, 0xA0, 0x82, 0xDF, 0x3B, 0x40, 0x00, 0x80, 0x80, 0x20, 0x00}},
         false,
         ""},
        {action(12, 17), {}, false, "objective tool has no Protocol 168 pickup mapping"},
        {action(13), {Bytes{97} + seq + cell + Bytes{6, 1}}, false, ""},
        {action(14), {Bytes{7} + seq + cell + Bytes{0x33, 0x22, 0x11}}, false, ""},
        {action(15), {Bytes{7} + seq + cell + Bytes{0x33, 0x22, 0x11}}, false, ""},
        {action(16), {Bytes{94} + seq + Bytes{9, 2, 1}}, false, ""},
        {action(17, 0, 1.9), {Bytes{94} + seq + Bytes{9, 1, 0}}, false, ""},
        {action(18), {Bytes{95} + seq + Bytes{1}}, false, ""},
        {action(19), {}, true, ""},
        {action(20), {}, true, ""},
        {action(21, 17), {Bytes{76, 9, 17, 0}}, false, ""},
        {action(22, 17), {Bytes{76, 9, 17, 1}}, false, ""},
        {action(23), {}, true, ""},
        {action(24), {}, false, "unknown weapon action"},
        {action(255), {}, false, "unknown weapon action"},
    };
    const WeaponActionWireContext c = context();
    for (const Case& test : cases) {
        const EncodedWeaponAction encoded = encode_weapon_action(test.action, c);
        const int kind = static_cast<int>(test.action.kind);
        EXPECT_EQ(encoded.packets, test.packets)
            << "kind " << kind << " tool " << int(test.action.tool);
        EXPECT_EQ(encoded.local_only, test.local_only) << kind;
        EXPECT_EQ(encoded.error, test.error) << kind;
    }
}

TEST(WeaponActionAdapter, PaintingCellsAndStages) {
    WeaponActionWireContext c = context();
    // Kind 15 sends one packet per cell in list order, all under the same sequence number, while
    // kind 14 below uses just the first cell of the same list.
    c.cells = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    const auto many = encode_weapon_action(action(15), c);
    ASSERT_EQ(many.packets.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(many.packets[i], (Bytes{7} + seq + Bytes{v, 0, v, 0, v, 0, 0x33, 0x22, 0x11}));
    }
    const auto one = encode_weapon_action(action(14), c);
    ASSERT_EQ(one.packets.size(), 1u);
    EXPECT_EQ(one.packets[0], (Bytes{7} + seq + Bytes{1, 0, 1, 0, 1, 0, 0x33, 0x22, 0x11}));

    struct Stage {
        double value;
        std::uint8_t stage;
    };
    // The value is cut to a whole number and held within 0 to 2: 1.9 gives 1, 7.0 and infinity
    // give 2, and -1.0 and NaN give 0. NaN needs its own handling, because converting it to an
    // integer is undefined in C++.
    const Stage stages[] = {
        {-1.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0.0, 0}, {1.9, 1}, {2.0, 2},
        {7.0, 2},  {std::numeric_limits<double>::infinity(), 2}};
    for (const Stage& s : stages) {
        const auto sucker = encode_weapon_action(action(17, 0, s.value), c);
        ASSERT_EQ(sucker.packets.size(), 1u);
        EXPECT_EQ(sucker.packets[0][6], s.stage) << s.value;
        EXPECT_EQ(sucker.packets[0][7], 0);
    }

    // An empty name yields an error and no packet here, although the decoder of packet 30 accepts
    // an empty name.
    c.prefab.clear();
    const auto unnamed = encode_weapon_action(action(8), c);
    EXPECT_TRUE(unnamed.packets.empty());
    EXPECT_EQ(unnamed.error, "prefab placement requires a prefab name");
}

TEST(WeaponActionAdapter, CellsOfFloatPositions) {
    struct Case {
        std::array<float, 3> position;
        Cell16 cell;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Large values stop at the 16-bit limits, so 40000 gives 32767, but NaN and both infinities
    // give 0. Rounding is to the nearest whole number with halves away from zero: 0.5 gives 1,
    // -0.5 gives -1 and -0.4 gives 0.
    const Case cases[] = {
        {{10.5f, -10.5f, 239.49f}, {11, -11, 239}},
        {{40000.0f, -40000.0f, 0.0f}, {32767, -32768, 0}},
        {{nan, inf, -inf}, {0, 0, 0}},
        {{-0.4f, 0.5f, -0.5f}, {0, 1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weapon_action_cell(c.position), c.cell);
}

}  // namespace weapon_action_adapter_test
}  // namespace
}  // namespace quarrion::network
