/*
 * Builds StateData and SkyboxData packets with the wire fixtures, decodes them and checks the
 * fields, notes or error text that come back. The rule and truncation tests start from a good
 * packet, change a word or cut it at a known offset, and expect the error to name the field that
 * broke. Those offsets are added up by hand from the default fixture's layout, so they hold only
 * while its names and lists keep their lengths. A decode result is empty on failure, and the
 * reason is in the caller's error string.
 */
#include "network/protocol168/packets/state_info.h"

#include <gtest/gtest.h>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// Byte offsets inside wire::state_data().
constexpr std::size_t gravity_at = 5;
constexpr std::size_t vector_1_at = 10;
constexpr std::size_t scalar_1_at = 28;
constexpr std::size_t mode_at = 32;
constexpr std::size_t team_1_at = 35;
// A team record takes 16 bytes in the default fixture. "Blue" is 5 with its terminator, then 3 of
// colour, 4 of value, 1 of flags and 3 for a list of two class ids; "Green" is one byte longer but
// has one id fewer. Other names or lists would shift this offset and those built on it.
constexpr std::size_t options_at = 35 + 16 + 16;
constexpr std::size_t prefab_count_at = options_at + 1;
// Skips the 2-byte prefab count and the 7 bytes of "bunker" with its terminator, which gives 68 +
// 2 + 7 = 77.
constexpr std::size_t entity_count_at = prefab_count_at + 2 + 7;
constexpr std::size_t points_at = entity_count_at + 2 + 33 + 6;

// Overwrites two bytes in place, low byte first: 0x0201 is stored as 01 02. There is no bounds
// check, so at + 1 must lie inside the packet.
void put_word(Bytes& bytes, std::size_t at, std::uint16_t word) {
    bytes[at] = static_cast<std::uint8_t>(word);
    bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Prefab names name files of the prefab folder: a name that would leave it,
// name the folder itself or name nothing is left out with a note naming its
// wire index, and the packet still decodes.
TEST(Protocol168StateInfo, LeavesOutPrefabNamesThatNameNoPrefabFile) {
    // The bad name sits between two good ones, so the decoder has to step over it and still read
    // "tower" correctly.
    for (const std::string bad : {"../bun", ".", "", "a/b", "x\\y", ".."}) {
        std::string error;
        const auto info =
            decode_protocol168_state_info(wire::state_data(1, {"bunker", bad, "tower"}), error);
        ASSERT_TRUE(info) << bad << ": " << error;
        EXPECT_EQ(info->prefab_names, (std::vector<std::string>{"bunker", "tower"})) << bad;
        EXPECT_EQ(info->notes, (std::vector<std::string>{
                                   "StateData prefab name 1 is empty or unsafe and was left out"}))
            << bad;
    }
    std::string error;
    // Two bad names in a row show that the index in a note counts names on the wire, not names
    // kept; otherwise both notes would say 0.
    const auto only_bad = decode_protocol168_state_info(wire::state_data(1, {"", "a/b"}), error);
    ASSERT_TRUE(only_bad) << error;
    EXPECT_TRUE(only_bad->prefab_names.empty());
    EXPECT_EQ(only_bad->notes, (std::vector<std::string>{
                                   "StateData prefab name 0 is empty or unsafe and was left out",
                                   "StateData prefab name 1 is empty or unsafe and was left out"}));
    const auto clean = decode_protocol168_state_info(wire::state_data(1), error);
    ASSERT_TRUE(clean) << error;
    EXPECT_TRUE(clean->notes.empty());
}

TEST(Protocol168StateInfo, DecodesEveryField) {
    const Bytes bytes = wire::state_data(9);
    // A successful state decode must leave the caller's error string alone, so the test fills it
    // first. The skybox decoder differs: it clears the string on success.
    std::string error = "untouched";
    const auto info = decode_protocol168_state_info(bytes, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(info->player_id, 9);
    EXPECT_EQ(info->fog_color, (std::array<std::uint8_t, 3>{30, 20, 10}));  // reversed
    EXPECT_EQ(info->gravity, 1.0);
    EXPECT_EQ(info->lighting_color_1, (std::array<std::uint8_t, 3>{3, 2, 1}));
    EXPECT_EQ(info->lighting_vector_1, (std::array<double, 3>{0.5, -1.0, 1.0}));
    EXPECT_EQ(info->lighting_vector_2, (std::array<double, 3>{-8.0, 8.0, 0.0}));
    EXPECT_EQ(info->lighting_color_3, (std::array<std::uint8_t, 3>{9, 8, 7}));
    EXPECT_EQ(info->lighting_scalar_1, 0.25);
    EXPECT_EQ(info->lighting_scalar_2, 1.0);
    EXPECT_EQ(info->mode_fields, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(info->team_names, (std::array<std::string, 2>{"Blue", "Green"}));
    EXPECT_EQ(info->team_colors[0], (std::array<std::uint8_t, 3>{0, 0, 0xFF}));
    EXPECT_EQ(info->team_values, (std::array<std::int32_t, 2>{12, -3}));
    // The first index is the flag bit and the second is the team, counted from team 2. Here [0][1]
    // is bit 0 of team 3, which is clear in 0x02.
    EXPECT_TRUE(info->team_flags[0][0]);  // 0x81: bit 0 of team 2, bit 7 ignored
    EXPECT_FALSE(info->team_flags[0][1]);
    EXPECT_TRUE(info->team_flags[1][1]);  // 0x02: bit 1 of team 3
    EXPECT_FALSE(info->team_flags[6][0]);
    EXPECT_EQ(info->team_class_ids[0], (Bytes{0, 1}));
    EXPECT_EQ(info->team_class_ids[1], (Bytes{3}));
    EXPECT_TRUE(info->option_bit_0);
    EXPECT_TRUE(info->option_bit_1);
    EXPECT_EQ(info->prefab_names, (std::vector<std::string>{"bunker"}));
    ASSERT_EQ(info->screenshot_points.size(), 1u);
    EXPECT_EQ(info->screenshot_points[0], (std::array<double, 3>{3.0, 2.0, 1.0}));
    EXPECT_TRUE(info->screenshot_rotations.empty());
    EXPECT_FALSE(info->map_ended);
}

// A test server's own match state reads back as it set it: the mode, the
// teams' names, colours, rule bits and class lists of any length.
TEST(Protocol168StateInfo, DecodesTheMatchStateATestSets) {
    wire::MatchStateFixture match;
    match.mode_fields = {0, 10, 7};
    match.teams[0] = {"TEAM1_COLOR", {1, 2, 3}, 0, 0x20, {}};
    // 0x01 | 0x20 sets bits 0 and 5, while the first team has only bit 5. So team_flags[0] reads
    // {false, true} and team_flags[5] reads {true, true}.
    match.teams[1] = {"Green squad", {4, 5, 6}, 40, 0x01 | 0x20, {1, 2, 3, 4}};
    std::string error;
    const auto info =
        decode_protocol168_state_info(wire::state_data(2, {"bunker"}, true, match), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->mode_fields, (std::array<std::uint8_t, 3>{0, 10, 7}));
    EXPECT_EQ(info->team_names, (std::array<std::string, 2>{"TEAM1_COLOR", "Green squad"}));
    EXPECT_EQ(info->team_colors[1], (std::array<std::uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(info->team_values, (std::array<std::int32_t, 2>{0, 40}));
    EXPECT_EQ(info->team_flags[0], (std::array<bool, 2>{false, true}));
    EXPECT_EQ(info->team_flags[5], (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(info->team_class_ids[0].empty());
    EXPECT_EQ(info->team_class_ids[1], (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(info->map_ended);
}

TEST(Protocol168StateInfo, ValueRules) {
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t word;
        const char* error;  // empty: accepted
    };
    // The words are sign and magnitude in 1/64 steps: 0x0200 is 512 / 64 = 8.0, 0x0201 is
    // 8.015625, and 0x8200 is -8.0 because the top bit is only the sign. Gravity must be above
    // zero and at most 8, vector parts may run from -8 to 8, and scalars from 0 to 8 with negative
    // zero accepted. The two count rows expect the count's own error, so a count is refused before
    // the entries behind it are read.
    const Case cases[] = {
        {"gravity 8.0", gravity_at, 0x0200, ""},
        {"gravity 8.015625", gravity_at, 0x0201, "invalid StateData gravity"},
        {"gravity 0", gravity_at, 0x0000, "invalid StateData gravity"},
        {"gravity negative", gravity_at, 0x8040, "invalid StateData gravity"},
        {"gravity negative zero", gravity_at, 0x8000, "invalid StateData gravity"},
        {"vector 8.0", vector_1_at, 0x0200, ""},
        {"vector -8.0", vector_1_at, 0x8200, ""},
        {"vector 8.015625", vector_1_at, 0x0201, "malformed StateData lighting prefix"},
        {"scalar negative zero", scalar_1_at, 0x8000, ""},
        {"scalar negative", scalar_1_at, 0x8001, "invalid StateData lighting scalar"},
        {"scalar above 8", scalar_1_at, 0x0201, "invalid StateData lighting scalar"},
        {"prefab count 4097", prefab_count_at, 4097, "invalid StateData prefab count"},
        {"entity count 8193", entity_count_at, 8193, "invalid StateData entity count"},
    };
    for (const Case& c : cases) {
        // A fresh packet for each case keeps one patch from leaking into the next, so an error can
        // only come from the word under test.
        Bytes bytes = wire::state_data(1);
        put_word(bytes, c.at, c.word);
        std::string error;
        const auto info = decode_protocol168_state_info(bytes, error);
        if (*c.error == '\0') {
            EXPECT_TRUE(info) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(info) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

TEST(Protocol168StateInfo, TruncationsNameTheirField) {
    const Bytes full = wire::state_data(1);
    struct Case {
        // Number of leading bytes left in the packet.
        std::size_t keep;
        const char* error;
    };
    // The cuts run in wire order. A cut inside a count gives the same error as a count out of
    // range, and a packet that ends just before the options byte is still reported as a team
    // catalog error. After the points offset come 7 bytes of screenshot points, 1 for the empty
    // rotation list and 1 for the map-ended flag, so keeping 7 fails on the rotations and keeping
    // 8 on the tail.
    const Case cases[] = {
        {1, "malformed StateData environment prefix"},
        {4, "truncated StateData fog color"},
        {6, "truncated StateData gravity"},
        {12, "malformed StateData lighting prefix"},
        {scalar_1_at + 3, "malformed StateData lighting prefix"},
        {mode_at + 2, "truncated StateData mode fields"},
        {team_1_at + 4, "malformed StateData team catalog"},
        {options_at, "malformed StateData team catalog"},
        {prefab_count_at + 1, "invalid StateData prefab count"},
        {prefab_count_at + 5, "malformed StateData prefab name"},
        {entity_count_at + 1, "invalid StateData entity count"},
        {entity_count_at + 2 + 29, "truncated StateData entity prefix"},
        {entity_count_at + 2 + 32, "malformed StateData entity properties"},
        {entity_count_at + 2 + 38, "malformed StateData entity properties"},
        {points_at, "malformed StateData screenshot points"},
        {points_at + 5, "malformed StateData screenshot points"},
        {points_at + 7, "malformed StateData screenshot rotations"},
        {points_at + 8, "malformed StateData map-ended tail"},
    };
    // Ties the hand-counted offsets to the fixture: 118 + 9 = 127 bytes. If the fixture's layout
    // changes length, the test stops here instead of failing row by row with misleading messages.
    ASSERT_EQ(points_at + 9, full.size());
    for (const Case& c : cases) {
        std::string error;
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
        EXPECT_FALSE(decode_protocol168_state_info(cut, error)) << c.keep;
        EXPECT_EQ(error, c.error) << c.keep;
    }
    Bytes longer = full;
    // The decoder must use up the whole packet, so one byte too many fails with the same tail
    // error as one byte too few.
    longer.push_back(0);
    std::string error;
    EXPECT_FALSE(decode_protocol168_state_info(longer, error));
    EXPECT_EQ(error, "malformed StateData map-ended tail");
    Bytes wrong = full;
    // Byte 0 is the packet id. A wrong id shares its error with a packet cut to one byte, and the
    // message must replace the tail error still held in the string.
    wrong[0] = 46;
    EXPECT_FALSE(decode_protocol168_state_info(wrong, error));
    EXPECT_EQ(error, "malformed StateData environment prefix");
}

TEST(Protocol168StateInfo, TeamFlagBitSevenIsIgnored) {
    Bytes with = wire::state_data(1);
    Bytes without = with;
    // Skips "Blue" with its terminator (5), the colour (3) and the value (4) to reach the first
    // team's flag byte. The assertion below confirms the sum before the byte is overwritten.
    const std::size_t flags_at = team_1_at + 5 + 3 + 4;
    ASSERT_EQ(with[flags_at], 0x81);
    // Bit 0 is cleared in both copies, so the packets differ in bit 7 alone and equal flags prove
    // that it has no effect.
    with[flags_at] = 0x80;
    without[flags_at] = 0x00;
    std::string error;
    const auto a = decode_protocol168_state_info(with, error);
    const auto b = decode_protocol168_state_info(without, error);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->team_flags, b->team_flags);
}

TEST(Protocol168StateInfo, SkyboxNames) {
    struct Case {
        Bytes packet;
        // Empty when the packet must be refused.
        std::optional<std::string> name;
    };
    const auto sky = [](const std::string& name) { return wire::skybox_data(name); };
    Bytes trailing = sky("sky.txt");
    trailing.push_back('x');
    std::string longest(63, 'a');
    // Replaces characters 59 to 62, which leaves 59 letters plus ".txt": exactly 63 characters,
    // the longest name accepted. One more letter in front makes 64, which is refused.
    longest.replace(59, 4, ".txt");
    const std::string too_long = "a" + longest;
    // The suffix must be exactly ".txt" in lower case and at the very end, though nothing need
    // stand before it. "xt" is shorter than the suffix itself. A path separator, a byte after the
    // name's end, a packet of one byte and an empty packet are refused too.
    const Case cases[] = {
        {sky("sky.txt"), "sky.txt"},
        {sky(".txt"), ".txt"},
        {sky("My Sky_2-b.txt"), "My Sky_2-b.txt"},
        {sky(longest), longest},
        {sky(too_long), std::nullopt},
        {sky("sky.TXT"), std::nullopt},
        {sky("sky.txtx"), std::nullopt},
        {sky("a/b.txt"), std::nullopt},
        {sky("xt"), std::nullopt},
        {trailing, std::nullopt},
        {{51}, std::nullopt},
        {{}, std::nullopt},
        {{52, 'a', 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The old text must be gone afterwards in both outcomes: cleared on success, replaced by
        // the single refusal message on failure.
        std::string error = "stale";
        EXPECT_EQ(decode_protocol168_skybox_info(c.packet, error), c.name);
        EXPECT_EQ(error, c.name ? "" : "malformed or unsafe SkyboxData definition name");
    }
}

}  // namespace
}  // namespace quarrion::network
