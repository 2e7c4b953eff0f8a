/*
 * Builds WorldUpdate packets byte by byte and checks the two decoders that share one packet. The
 * first reads the header and the player rows and reports where they end; the second starts from
 * that offset and reads the entity rows and then the turret rows. Both answer with an error text
 * that is empty on success, and a refused packet must leave no rows behind.
 */
#include "network/protocol168/packets/world_update.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// A row is 56 bytes: the id, nine floats, a 2-byte, a 4-byte and another 2-byte number, five
// single bytes and three fixed-point words. velocity_z is the last float, which lets a test spoil
// a row with a value that is not finite.
Bytes player_row(std::uint8_t id, float velocity_z = 0.5f) {
    Bytes row{id};
    for (const float v : {10.0f, 20.0f, 30.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, velocity_z})
        wire::f32(row, v);
    wire::u16(row, 0xBEEF);
    wire::u32(row, static_cast<std::uint32_t>(-1));
    // Goes out as 0xFFEC and has to come back as -20, so health is read as signed.
    wire::u16(row, static_cast<std::uint16_t>(-20));
    row.insert(row.end(), {0x21, 0x10, 0x02, 255, 3});
    wire::u16(row, 0x1900);  // 100.0
    // The top bit is the sign and the other 15 bits count 64ths: 0x0040 is 64 / 64 = 1, and with
    // 0x8000 set it is -1. Read as two's complement, the word would be -511.
    wire::u16(row, 0x8040);  // -1.0
    wire::u16(row, 0x0001);
    return row;
}

Bytes update_header(std::uint32_t loop, std::uint16_t count) {
    Bytes out{2};
    wire::u32(out, loop);
    wire::u16(out, count);
    return out;
}

// The fixed part is 33 bytes; each integer property adds 4 and each float property 2, so
// entity_row(2, 1) is 43 bytes. The two counts stand just before the last fixed byte, 77, and the
// properties follow it.
Bytes entity_row(std::uint8_t ints, std::uint8_t floats) {
    Bytes row;
    wire::u16(row, 513);
    row.insert(row.end(), {4, 2, 9});
    for (int i = 0; i < 6; ++i)
        wire::u16(row, 0x0040);
    wire::u16(row, 0x8B40);  // yaw -45
    for (const std::uint16_t c : {0x3FC0, 0x0000, 0x2000})
        wire::u16(row, c);  // 255, 0, 128
    wire::u16(row, 0x0020);
    row.push_back(3);
    wire::u16(row, 0x00A0);  // 2.5 s
    row.insert(row.end(), {ints, floats, 77});
    for (int i = 0; i < ints; ++i)
        wire::u32(row, static_cast<std::uint32_t>(i - 1));
    for (int i = 0; i < floats; ++i)
        wire::u16(row, 0x0040);
    return row;
}

TEST(Protocol168WorldUpdate, DecodesPlayerRows) {
    const Bytes bytes = wire::cat({update_header(77, 2), player_row(4), player_row(9)});
    const auto result = decode_world_update_weapon_rows(bytes);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.server_loop, 77u);
    EXPECT_EQ(result.tail_offset, 7u + 112u);
    ASSERT_EQ(result.rows.size(), 2u);
    const WorldPlayerWeaponRow& row = result.rows[0];
    EXPECT_EQ(row.player_id, 4);
    EXPECT_EQ(row.position, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(row.velocity[2], 0.5f);
    EXPECT_EQ(row.aux_word, 0xBEEF);
    EXPECT_EQ(row.applied_loop_count, -1);
    EXPECT_EQ(row.health, -20);
    EXPECT_EQ(row.movement_flags, 0x21);
    EXPECT_EQ(row.state_flags, 0x02);
    EXPECT_EQ(row.tool_id, 255);
    EXPECT_EQ(row.pickup, 3);
    EXPECT_EQ(row.jetpack_fuel, 100.0f);
    EXPECT_EQ(row.aux_value_1, -1.0f);
    EXPECT_EQ(row.aux_value_2, 0.015625f);
    EXPECT_EQ(result.rows[1].player_id, 9);
}

TEST(Protocol168WorldUpdate, PlayerRowRefusals) {
    Bytes cut = wire::cat({update_header(1, 1), player_row(4)});
    cut.pop_back();
    struct Case {
        Bytes bytes;
        const char* error;
    };
    // A count of 0x7FFF still passes the header check and fails at the first missing row, while
    // 0x8000 is refused with the header. A NaN or an infinity gives the same error as a short row.
    const Case cases[] = {
        {{}, "malformed WorldUpdate(2) player header"},
        {{3, 0, 0, 0, 0, 0, 0}, "malformed WorldUpdate(2) player header"},
        {{2, 0, 0, 0, 0}, "malformed WorldUpdate(2) player header"},
        {{2, 0, 0, 0, 0, 0}, "malformed WorldUpdate(2) player header"},
        {update_header(1, 0x8000), "malformed WorldUpdate(2) player header"},
        {update_header(1, 0x7FFF), "truncated WorldUpdate(2) player row"},
        {cut, "truncated WorldUpdate(2) player row"},
        {wire::cat({update_header(1, 2), player_row(4), player_row(5, std::nanf(""))}),
         "truncated WorldUpdate(2) player row"},
        {wire::cat({update_header(1, 1), player_row(5, std::numeric_limits<float>::infinity())}),
         "truncated WorldUpdate(2) player row"},
    };
    for (const Case& c : cases) {
        const auto result = decode_world_update_weapon_rows(c.bytes);
        EXPECT_EQ(result.error, c.error);
        // In the NaN case the row before it was sound, yet it is dropped too: a packet counts
        // whole or not at all.
        EXPECT_TRUE(result.rows.empty());
    }
}

TEST(Protocol168WorldUpdate, DecodesTheTail) {
    Bytes tail;
    wire::u16(tail, 1);
    const Bytes entity = entity_row(2, 1);
    tail.insert(tail.end(), entity.begin(), entity.end());
    wire::u16(tail, 1);
    wire::u16(tail, 77);
    wire::u16(tail, 0x8B40);
    wire::u16(tail, 0x0280);  // 10 degrees
    const Bytes bytes = wire::cat({update_header(5, 0), tail});
    const auto rows = decode_world_update_weapon_rows(bytes);
    // With no player rows the tail begins right after the 7-byte header.
    ASSERT_EQ(rows.tail_offset, 7u);
    const auto result = decode_world_update_tail(bytes, rows.tail_offset);
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.entities.size(), 1u);
    const WorldEntityRow& e = result.entities[0];
    EXPECT_EQ(e.entity_id, 513);
    EXPECT_EQ(e.kind, 4);
    EXPECT_EQ(e.owner_id, 9);
    EXPECT_EQ(e.yaw, -45.0f);
    EXPECT_EQ(e.color, (std::array<float, 3>{255.0f, 0.0f, 128.0f}));
    EXPECT_EQ(e.face, 3);
    EXPECT_EQ(e.timer, 2.5f);
    EXPECT_EQ(e.extra_byte, 77);
    EXPECT_EQ(e.int_properties, (std::vector<std::int32_t>{-1, 0}));
    EXPECT_EQ(e.float_properties, (std::vector<float>{1.0f}));
    ASSERT_EQ(result.turrets.size(), 1u);
    EXPECT_EQ(result.turrets[0].entity_id, 77);
    EXPECT_EQ(result.turrets[0].yaw, -45.0f);
    EXPECT_EQ(result.turrets[0].pitch, 10.0f);
}

TEST(Protocol168WorldUpdate, TailLimitsAndRefusals) {
    const auto counts = [](std::uint16_t entities, std::uint16_t turrets) {
        Bytes out = update_header(1, 0);
        wire::u16(out, entities);
        for (std::uint16_t i = 0; i < entities; ++i) {
            const Bytes row = entity_row(0, 0);
            out.insert(out.end(), row.begin(), row.end());
        }
        wire::u16(out, turrets);
        // A turret row is three 16-bit words, the id, yaw and pitch, and zeros are accepted for
        // them.
        out.insert(out.end(), std::size_t{6} * turrets, 0);
        return out;
    };
    Bytes max_props = update_header(1, 0);
    wire::u16(max_props, 1);
    // 64 integers and 64 floats are accepted together in one row. The row of 65 integers below is
    // complete, so its count alone is what gets it refused.
    const Bytes big = entity_row(64, 64);
    max_props.insert(max_props.end(), big.begin(), big.end());
    wire::u16(max_props, 0);
    Bytes too_many_props = update_header(1, 0);
    wire::u16(too_many_props, 1);
    const Bytes bigger = entity_row(65, 0);
    too_many_props.insert(too_many_props.end(), bigger.begin(), bigger.end());
    wire::u16(too_many_props, 0);
    Bytes trailing = counts(0, 0);
    trailing.push_back(0);
    Bytes cut_turret = counts(0, 1);
    cut_turret.pop_back();
    struct Case {
        Bytes bytes;
        std::size_t offset;
        const char* error;  // empty: accepted
    };
    // An offset of 8 lies past the end of a 7-byte packet, whereas 7 is its end and passes that
    // check, to fail on the missing entity count. The limits are tried on both sides: 4096 and
    // 4097 entities, 1024 and 1025 turrets.
    const Case cases[] = {
        {counts(0, 0), 7, ""},
        {counts(4096, 0), 7, ""},
        {counts(0, 1024), 7, ""},
        {max_props, 7, ""},
        {counts(4097, 0), 7, "malformed WorldUpdate entity count"},
        {counts(0, 1025), 7, "malformed WorldUpdate turret count"},
        {too_many_props, 7, "truncated or malformed WorldUpdate entity row"},
        {trailing, 7, "WorldUpdate has trailing bytes after turret rows"},
        {cut_turret, 7, "truncated WorldUpdate turret row"},
        {update_header(1, 0), 8, "WorldUpdate entity suffix offset exceeds packet size"},
        {update_header(1, 0), 7, "malformed WorldUpdate entity count"},
        {wire::cat({update_header(1, 0), {1, 0, 1, 2}}), 7,
         "truncated or malformed WorldUpdate entity row"},
        {wire::cat({update_header(1, 0), {0, 0}}), 7, "malformed WorldUpdate turret count"},
    };
    for (const Case& c : cases) {
        const auto result = decode_world_update_tail(c.bytes, c.offset);
        EXPECT_EQ(result.error, c.error);
        if (*c.error != '\0') {
            EXPECT_TRUE(result.entities.empty());
            EXPECT_TRUE(result.turrets.empty());
        }
    }
}

}  // namespace
}  // namespace quarrion::network
