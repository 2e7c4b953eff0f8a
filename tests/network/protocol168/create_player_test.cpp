/*
 * Checks the CreatePlayer(28) packet in both directions: hand-built bytes go through the decoder,
 * and filled-in packets go through the validator and the encoder. The two byte builders produce a
 * well-formed packet, and the refusal cases then damage one part of it, often by fixed index, so a
 * change of layout there shifts what those cases hit. Limits are tested on both sides, the largest
 * accepted size in one test and one more in another. The decoder and the validator share message
 * texts for bad values, while faults in the byte structure have messages of their own.
 */
#include "network/protocol168/packets/create_player.h"

#include <gtest/gtest.h>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// Returns 19 bytes: seven single-byte fields, then six coordinates of two bytes each, low byte
// first, in steps of 1/64. So 0x40 is 64/64 = 1 and 0xC0 is 192/64 = 3. Orientation x starts at
// index 13.
Bytes header(std::uint8_t id = 1, std::uint8_t class_id = 1, std::uint8_t team = 2) {
    // id, flag, class, team, dead, role; position (1, 2, 3); orientation (1, 0, 0)
    return {28, id, 7, class_id, team, 0, 6, 0x40, 0, 0x80, 0, 0xC0, 0, 0x40, 0, 0, 0, 0, 0};
}

// Appends the name, a counted loadout with ids 0, 1, 2 and so on, and the counted prefabs. Both
// counts are cut to one byte, so they must stay below 256. With no prefabs the last byte is the
// prefab count, which the refusal cases overwrite.
Bytes packet_with(const std::string& name, std::size_t loadout, std::vector<std::string> prefabs,
                  std::uint8_t id = 1) {
    Bytes out = header(id);
    wire::text(out, name);
    out.push_back(static_cast<std::uint8_t>(loadout));
    for (std::size_t i = 0; i < loadout; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(static_cast<std::uint8_t>(prefabs.size()));
    for (const auto& prefab : prefabs)
        wire::text(out, prefab);
    return out;
}

TEST(Protocol168CreatePlayer, DecodesTheWireLayout) {
    const auto result = decode_create_player(packet_with("Ann", 2, {"wall", ""}));
    ASSERT_TRUE(result.packet) << result.error;
    const CreatePlayerPacket& p = *result.packet;
    EXPECT_EQ(p.player_id, 1);
    EXPECT_TRUE(p.create_flag);  // any non-zero byte
    EXPECT_EQ(p.class_id, 1);
    EXPECT_EQ(p.team, 2);
    EXPECT_FALSE(p.dead);
    EXPECT_EQ(p.role_code, 6);
    EXPECT_EQ(p.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(p.orientation, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(p.name, "Ann");
    EXPECT_EQ(p.loadout, (Bytes{0, 1}));
    EXPECT_EQ(p.prefabs, (std::vector<std::string>{"wall", ""}));
    EXPECT_TRUE(result.error.empty());
}

TEST(Protocol168CreatePlayer, DecoderRefusals) {
    Bytes trailing = packet_with("Ann", 0, {});
    trailing.push_back(0);
    Bytes no_prefab_nul = packet_with("Ann", 0, {});
    // Raises the prefab count from 0 to 1, so the decoder expects a name; the single letter that
    // follows has no terminating zero.
    no_prefab_nul.back() = 1;
    no_prefab_nul.push_back('a');
    Bytes long_prefab = packet_with("Ann", 0, {});
    long_prefab.back() = 1;
    long_prefab.insert(long_prefab.end(), 128, 'p');
    long_prefab.push_back(0);
    Bytes bad_team = packet_with("Ann", 0, {});
    bad_team[4] = 4;
    Bytes bad_id = packet_with("Ann", 0, {});
    bad_id[1] = 128;
    Bytes bad_class = packet_with("Ann", 0, {});
    bad_class[3] = 18;
    Bytes short_orientation = packet_with("Ann", 0, {});
    short_orientation[13] = 0x1F;  // x = 0.484375: squared length below 0.25
    // Despite the variable's name, the fault here is the empty name. Sixteen-bit steps of 1/64
    // cannot hold a non-finite number, so that half of the shared message is tested through the
    // validator instead.
    Bytes infinite_free = packet_with("", 0, {});
    Bytes cut_header = header();
    // One byte short of the full 19, which cuts the last coordinate in half.
    cut_header.resize(18);
    struct Case {
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {{}, "malformed CreatePlayer(28) header"},
        {{28, 1, 0, 1, 2, 0}, "malformed CreatePlayer(28) header"},
        {{27, 1, 0, 1, 2, 0, 0}, "malformed CreatePlayer(28) header"},
        {cut_header, "malformed CreatePlayer(28) transform"},
        {header(), "malformed CreatePlayer(28) name"},
        {packet_with(std::string(32, 'n'), 0, {}), "malformed CreatePlayer(28) name"},
        {packet_with("Ann", 66, {}), "malformed CreatePlayer(28) loadout count"},
        {packet_with("Ann", 0, std::vector<std::string>(17, "p")),
         "malformed CreatePlayer(28) prefab count"},
        {no_prefab_nul, "malformed CreatePlayer(28) prefab"},
        {long_prefab, "malformed CreatePlayer(28) prefab"},
        {packet_with("Ann", 0, {"wall", "../wall"}), "unsafe CreatePlayer(28) prefab name"},
        {packet_with("Ann", 0, {"walls/tower"}), "unsafe CreatePlayer(28) prefab name"},
        {trailing, "CreatePlayer(28) has trailing bytes"},
        {bad_id, "CreatePlayer player id uses the palette/reserved high bit"},
        {bad_class, "CreatePlayer class id is outside the retail catalog"},
        {bad_team, "CreatePlayer team is outside spectator/neutral/Blue/Green"},
        {infinite_free, "CreatePlayer has an invalid name or non-finite transform"},
        {short_orientation, "CreatePlayer orientation is degenerate or non-unit"},
    };
    for (const Case& c : cases) {
        const auto result = decode_create_player(c.bytes);
        EXPECT_FALSE(result.packet) << c.error;
        EXPECT_EQ(result.error, c.error);
    }
    Bytes cut_loadout = packet_with("Ann", 3, {});
    // Drops the prefab count and the last loadout id, leaving two ids where the count says three.
    cut_loadout.resize(cut_loadout.size() - 2);
    EXPECT_EQ(decode_create_player(cut_loadout).error, "malformed CreatePlayer(28) loadout");
    Bytes no_prefab_count = packet_with("Ann", 1, {});
    no_prefab_count.pop_back();
    EXPECT_EQ(decode_create_player(no_prefab_count).error,
              "malformed CreatePlayer(28) prefab count");
}

// Each value is the largest accepted; the refusal cases use one more: 32 name characters, 66
// loadout entries, 17 prefabs and a prefab name of 128.
TEST(Protocol168CreatePlayer, Limits) {
    EXPECT_TRUE(decode_create_player(packet_with(std::string(31, 'n'), 0, {})).packet);
    EXPECT_TRUE(decode_create_player(packet_with("Ann", 65, {})).packet);
    EXPECT_TRUE(
        decode_create_player(packet_with("Ann", 0, std::vector<std::string>(16, "p"))).packet);
    EXPECT_TRUE(decode_create_player(packet_with("Ann", 0, {std::string(127, 'p')})).packet);
}

TEST(Protocol168CreatePlayer, OrientationRule) {
    struct Case {
        float x;
        bool valid;
    };
    // The vector need not have unit length: along x, lengths from 0.5 to 1.5 pass, both ends
    // included. The sign does not matter, so -1 is valid.
    const Case cases[] = {
        {0.5f, true}, {1.5f, true}, {0.49f, false}, {1.51f, false}, {-1.0f, true}};
    for (const Case& c : cases) {
        CreatePlayerPacket packet = tutorial_create_player_fixtures()[0];
        packet.orientation = {c.x, 0.0f, 0.0f};
        std::string error;
        EXPECT_EQ(valid_packet(packet, error), c.valid) << c.x;
    }
    CreatePlayerPacket nan = tutorial_create_player_fixtures()[0];
    nan.position[1] = std::nanf("");
    std::string error;
    EXPECT_FALSE(valid_packet(nan, error));
    EXPECT_EQ(error, "CreatePlayer has an invalid name or non-finite transform");
    CreatePlayerPacket big = tutorial_create_player_fixtures()[0];
    big.loadout.assign(66, 1);
    EXPECT_FALSE(valid_packet(big, error));
    EXPECT_EQ(error, "CreatePlayer loadout or prefab collection exceeds its bound");
    // Emptied so that the long prefab name is the only fault left to report.
    big.loadout.clear();
    big.prefabs = {std::string(128, 'p')};
    EXPECT_FALSE(valid_packet(big, error));
    EXPECT_EQ(error, "CreatePlayer contains an oversized prefab name");
}

TEST(Protocol168CreatePlayer, EncodesExactBytes) {
    CreatePlayerPacket packet;
    packet.player_id = 3;
    packet.create_flag = true;
    packet.class_id = 2;
    packet.team = 3;
    packet.dead = true;
    packet.role_code = 7;
    // Coordinates are a sign bit and a 15-bit magnitude, not two's complement. 600 * 64 = 38400
    // does not fit and is clamped to 0x7FFF. -0.0078125 is half a step and rounds away from zero
    // to magnitude 1, giving 0x8001. Negative zero is written without its sign.
    packet.position = {600.0f, -0.0078125f, -0.0f};
    packet.orientation = {0.0f, -1.0f, 0.0f};
    packet.name = "Bo";
    packet.loadout = {4, 5};
    packet.prefabs = {"x"};
    EXPECT_EQ(
        encode_packet(packet),
        (Bytes{28,   3,    1,    2,    3,    1,   7,   0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00, 0x00,
               0x00, 0x40, 0x80, 0x00, 0x00, 'B', 'o', 0,    2,    4,    5,    1,    'x',  0}));
    // An id of 128 or more is invalid, and the encoder answers an invalid packet with no bytes at
    // all.
    packet.player_id = 200;
    EXPECT_TRUE(encode_packet(packet).empty());
}

TEST(Protocol168CreatePlayer, FixturesRoundTrip) {
    const auto fixtures = tutorial_create_player_fixtures();
    ASSERT_EQ(fixtures.size(), 3u);
    EXPECT_EQ(fixtures[0].name, "Blue Soldier");
    EXPECT_EQ(fixtures[1].player_id, 101);
    EXPECT_EQ(fixtures[2].loadout, (Bytes{3, 14, 21}));
    // Equality of positions holds only for coordinates that are whole multiples of 1/64 and within
    // the clamp, so new fixtures must keep to that.
    for (const CreatePlayerPacket& fixture : fixtures) {
        const auto decoded = decode_create_player(encode_packet(fixture));
        ASSERT_TRUE(decoded.packet) << decoded.error;
        EXPECT_EQ(decoded.packet->name, fixture.name);
        EXPECT_EQ(decoded.packet->position, fixture.position);  // exact in 1/64 steps
        EXPECT_EQ(decoded.packet->loadout, fixture.loadout);
        EXPECT_EQ(decoded.packet->team, fixture.team);
    }
}

}  // namespace
}  // namespace quarrion::network
