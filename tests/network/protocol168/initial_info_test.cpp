/*
 * Pins down the decoding of the InitialInfo packet field by field, using a fixture that builds a
 * complete packet whose settings a test may change. The tests read the plain packet, then the
 * optional flight block behind it, then cut or alter bytes at computed offsets to see which error
 * text results. Those offsets follow the fixture's exact strings and counts, so a change to its
 * defaults means redoing the sums here. Two tests cover how a class's movement multiplier becomes
 * a usable scale.
 */
#include "network/protocol168/packets/initial_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// A refusal gives an empty optional and an error text. On success the decoder leaves the error as
// it found it, unlike the datagram decoder, which clears it, so a shared error string is compared
// after refusals.
std::optional<Protocol168InitialInfo> decode(const Bytes& bytes, std::string& error) {
    return decode_protocol168_initial_info(bytes, error);
}

TEST(Protocol168InitialInfo, DecodesEveryField) {
    const Bytes bytes = wire::initial_info({});
    std::string error = "untouched";
    const auto info = decode(bytes, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(info->mode_strings, (std::array<std::string, 5>{"ctf", "mode-b", "", "mode-d", "e"}));
    EXPECT_EQ(info->map_name, "Test Plains");
    EXPECT_EQ(info->map_identity_text, "TestPlains");
    EXPECT_EQ(info->map_identity_code, 0x01020304u);
    EXPECT_EQ(info->mode_key, 3);
    EXPECT_EQ(info->ugc_role, 0);
    EXPECT_EQ(info->query_port, 27015);
    EXPECT_TRUE(info->header_flag_1);
    EXPECT_FALSE(info->header_flag_2);
    EXPECT_TRUE(info->header_flag_3);  // byte 4 holds 9 and is ignored
    EXPECT_FALSE(info->header_flag_5);
    EXPECT_TRUE(info->numeric_health_visible);
    EXPECT_EQ(info->class_rules_name, "rules");
    EXPECT_TRUE(info->rules_flag_1);
    EXPECT_FALSE(info->rules_flag_2);
    EXPECT_TRUE(info->rules_flag_3);
    EXPECT_EQ(info->rules_scale, 1.0f);
    EXPECT_EQ(info->block_health_multiplier, 2.0f);
    EXPECT_EQ(info->class_rule_ids, (Bytes{1, 2}));
    EXPECT_EQ(info->excluded_class_ids, (Bytes{5}));
    EXPECT_EQ(info->class_movement_multipliers, (std::vector<float>{1.0f, 1.5f}));
    EXPECT_TRUE(info->player_score_visible);
    EXPECT_EQ(info->server_name, "Loopback Test Server");
    ASSERT_EQ(info->ground_color_rows.size(), 1u);
    EXPECT_EQ(info->ground_color_rows[0], (std::array<std::uint8_t, 4>{10, 20, 30, 200}));
    EXPECT_TRUE(info->combat_flag_1);
    EXPECT_FALSE(info->combat_flag_2);
    // Without the flight block the profile keeps its defaults.
    const world::FlightProfile defaults;
    EXPECT_EQ(info->flight.resource_rates_1, (std::array<double, 3>{75.0, 17.0, 18.0}));
    EXPECT_EQ(info->flight.resource_rates_2, (std::array<double, 3>{10.0, 9.0, 3.0}));
    EXPECT_EQ(info->flight.tail_value, 100.0);
    EXPECT_EQ(info->flight.mover_tuning, defaults.mover_tuning);
}

TEST(Protocol168InitialInfo, DecodesTheFlightBlock) {
    wire::InitialInfoFixture fixture;
    fixture.with_flight = true;
    std::string error;
    const auto info = decode(wire::initial_info(fixture), error);
    ASSERT_TRUE(info) << error;
    EXPECT_TRUE(info->flight.refill_bit_0);
    EXPECT_FALSE(info->flight.refill_bit_1);
    EXPECT_TRUE(info->flight.refill_bit_2);
    EXPECT_EQ(info->flight.refill_amount, 5.0);
    EXPECT_EQ(info->flight.resource_rates_1, (std::array<double, 3>{1.0, 2.0, 3.0}));
    EXPECT_EQ(info->flight.resource_rates_2, (std::array<double, 3>{4.0, 5.0, 6.0}));
    EXPECT_EQ(info->flight.mover_tuning, (std::array<float, 2>{0.5f, 1.0f}));
    EXPECT_EQ(info->flight.lead_value, 0.0);
    EXPECT_EQ(info->flight.tail_value, 100.0);
}

// The upper limits are tested at the last accepted value and the one after it. The amount and the
// rates count in steps of 1/64, so 640 is 10.0 and 6400 is 100.0, while a tuning word of 1024 is
// 1.0.
TEST(Protocol168InitialInfo, FlightBlockLimits) {
    struct Case {
        const char* what;
        std::uint8_t version;
        std::uint8_t policy;
        std::uint16_t amount;
        std::uint16_t rate;
        std::uint16_t tuning;
        const char* error;  // empty: accepted
    };
    // Version 1 accepts policies up to 3 and version 2 up to 7, so the third refill bit needs
    // version 2. The first row passes with a tuning of 0 because a version 1 block has no tuning
    // words, while version 2 wants 1 to 1024.
    const Case cases[] = {
        {"version 1 policy 3", 1, 3, 0, 64, 0, ""},
        {"version 1 policy 4", 1, 4, 0, 64, 0, "invalid InitialInfo flight refill policy"},
        {"version 2 policy 7", 2, 7, 0, 64, 1024, ""},
        {"version 2 policy 8", 2, 8, 0, 64, 1024, "invalid InitialInfo flight refill policy"},
        {"amount 640", 2, 0, 640, 64, 1, ""},
        {"amount 641", 2, 0, 641, 64, 1, "invalid InitialInfo flight refill policy"},
        {"rate 6400", 2, 0, 0, 6400, 1, ""},
        {"rate 0", 2, 0, 0, 0, 1, "invalid InitialInfo flight resource rate"},
        {"rate 6401", 2, 0, 0, 6401, 1, "invalid InitialInfo flight resource rate"},
        {"tuning 0", 2, 0, 0, 64, 0, "invalid InitialInfo flight mover tuning"},
        {"tuning 1025", 2, 0, 0, 64, 1025, "invalid InitialInfo flight mover tuning"},
        {"version 3", 3, 0, 0, 64, 1, "unknown InitialInfo flight profile"},
        {"version 0", 0, 0, 0, 64, 1, "unknown InitialInfo flight profile"},
    };
    for (const Case& c : cases) {
        wire::InitialInfoFixture fixture;
        fixture.with_flight = true;
        fixture.flight_version = c.version;
        fixture.flight_policy = c.policy;
        fixture.flight_amount = c.amount;
        fixture.flight_rates.fill(c.rate);
        fixture.flight_tuning.fill(c.tuning);
        Bytes bytes = wire::initial_info(fixture);
        // Rows with another version lose their last four bytes, and the error still names the
        // profile, not a wrong length.
        if (c.version != 1 && c.version != 2) bytes.resize(bytes.size() - 4);
        std::string error;
        const auto info = decode(bytes, error);
        if (*c.error == '\0') {
            ASSERT_TRUE(info) << c.what << ": " << error;
            if (c.amount == 640) {
                EXPECT_EQ(info->flight.refill_amount, 10.0);
            }
            if (c.rate == 6400) {
                EXPECT_EQ(info->flight.resource_rates_2[2], 100.0);
            }
            if (c.version == 1) {
                EXPECT_FALSE(info->flight.refill_bit_2);
            }
        } else {
            EXPECT_FALSE(info) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

TEST(Protocol168InitialInfo, FlightBlockFraming) {
    wire::InitialInfoFixture fixture;
    fixture.with_flight = true;
    fixture.flight_version = 1;
    fixture.flight_policy = 1;
    Bytes bytes = wire::initial_info(fixture);
    // A version 1 block ends before any tuning words, so added bytes are surplus and are refused,
    // not ignored.
    bytes.insert(bytes.end(), {0x40, 0x00});
    std::string error;
    EXPECT_FALSE(decode(bytes, error));
    EXPECT_EQ(error, "trailing InitialInfo flight data");
    // The same two bytes after a version 2 header are its tuning values.
    fixture.flight_version = 2;
    fixture.flight_tuning = {1024, 1024};
    const auto info = decode(wire::initial_info(fixture), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->flight.mover_tuning[0], 1.0f);
    Bytes bad_magic = wire::initial_info(fixture);
    const Bytes plain = wire::initial_info({});
    // The flight block follows everything the plain packet holds, so the plain size is the index
    // of the block's first byte. Spoiling it gives the same error as an unknown version.
    bad_magic[plain.size()] = 'X';
    EXPECT_FALSE(decode(bad_magic, error));
    EXPECT_EQ(error, "unknown InitialInfo flight profile");
}

// Cuts the standard packet after `keep` bytes: each row proves which text the
// first missing field gives.
TEST(Protocol168InitialInfo, TruncationsNameTheirField) {
    // The sums below mirror the field order. A string counts one byte more for its terminating
    // zero, so "ctf" is 4, and a 16-bit word counts 2. The offsets come to 22, 45, 49, 50, 53 and
    // 64 at the end of the flags, then 82, 87, 90, 91, 113, 117, 118 and 122.
    const Bytes full = wire::initial_info({});
    // Offsets of the fixture: 1 id, mode strings "ctf", "mode-b", "", "mode-d", "e".
    const std::size_t modes_end = 1 + 4 + 7 + 1 + 7 + 2;  // 22
    const std::size_t map_end = modes_end + 12 + 11;      // names
    const std::size_t code_end = map_end + 4;
    const std::size_t key_end = code_end + 1;
    const std::size_t port_end = key_end + 3;
    const std::size_t flags_end = port_end + 11;
    // Eighteen bytes: "rules" with its zero, three flags, two 16-bit words, a count with two class
    // ids, and a count with one excluded id.
    const std::size_t rules_end = flags_end + 6 + 3 + 4 + 3 + 2;
    const std::size_t multipliers_end = rules_end + 1 + 4;
    const std::size_t prefab_end = multipliers_end + 3;
    const std::size_t score_end = prefab_end + 1;
    const std::size_t tail_end = score_end + 21 + 1;
    const std::size_t rows_end = tail_end + 4;
    const std::size_t terminator_end = rows_end + 1;
    const std::size_t combat_end = terminator_end + 4;
    // One byte, the UGC mode, lies past the combat flags. Should the fixture change length, this
    // stops the test before the rows below cut in the wrong places.
    ASSERT_EQ(combat_end + 1, full.size());
    struct Case {
        std::size_t keep;
        const char* error;
    };
    // A cut on a boundary names the field that starts there, and a cut one byte earlier names the
    // field left incomplete. With 16 bytes the header is refused although the cut lies inside
    // "mode-d", and 21 bytes get as far as the mode strings, so a minimum length is checked first.
    const Case cases[] = {
        {16, "malformed InitialInfo fixed header"},
        {modes_end - 1, "malformed InitialInfo mode strings"},
        {map_end - 1, "malformed InitialInfo map identity"},
        {code_end - 1, "malformed InitialInfo map identity"},
        {code_end, "malformed InitialInfo mode key"},
        {key_end + 2, "truncated InitialInfo role/query port"},
        {flags_end - 1, "truncated InitialInfo flags"},
        {rules_end - 1, "malformed InitialInfo rule collections"},
        {rules_end, "malformed InitialInfo movement multipliers"},
        {multipliers_end - 1, "malformed InitialInfo movement multipliers"},
        {multipliers_end, "malformed InitialInfo prefab sets"},
        {prefab_end - 1, "malformed InitialInfo prefab sets"},
        {prefab_end, "truncated InitialInfo player-score flag"},
        {tail_end - 1, "malformed InitialInfo tail"},
        {rows_end - 1, "truncated InitialInfo ground-color row"},
        {rows_end, "truncated InitialInfo ground-color terminator"},
        {combat_end - 1, "truncated InitialInfo combat flags"},
        {combat_end, "malformed InitialInfo UGC mode"},
    };
    for (const Case& c : cases) {
        std::string error;
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
        EXPECT_FALSE(decode(cut, error)) << c.keep;
        EXPECT_EQ(error, c.error) << c.keep;
    }
}

TEST(Protocol168InitialInfo, FieldRules) {
    std::string error;
    // Role 3 with all flags present, and with only ten of them.
    wire::InitialInfoFixture fixture;
    // With 11 flags the role is refused, with 10 the flags are. The role's value is judged after
    // the flags have been read, and that order decides which text a doubly wrong packet gives.
    fixture.ugc_role = 3;
    Bytes bytes = wire::initial_info(fixture);
    EXPECT_FALSE(decode(bytes, error));
    EXPECT_EQ(error, "InitialInfo carries an unknown UGC role");
    const std::size_t flags_start = 22 + 23 + 4 + 1 + 3;
    bytes.resize(flags_start + 10);
    EXPECT_FALSE(decode(bytes, error));
    EXPECT_EQ(error, "truncated InitialInfo flags");

    Bytes wrong_id = wire::initial_info({});
    wrong_id[0] = 113;
    EXPECT_FALSE(decode(wrong_id, error));
    EXPECT_EQ(error, "malformed InitialInfo fixed header");

    // A mode string of 4096 bytes is accepted, 4097 are not.
    const Bytes base = wire::initial_info({});
    // The id byte is kept, and base is taken up again at offset 4, the zero that ended "ctf",
    // which now ends the long string.
    Bytes long_mode(base.begin(), base.begin() + 1);
    long_mode.insert(long_mode.end(), 4096, 'm');
    long_mode.insert(long_mode.end(), base.begin() + 4, base.end());  // replaces "ctf"
    EXPECT_TRUE(decode(long_mode, error)) << error;
    long_mode.insert(long_mode.begin() + 1, 'm');
    EXPECT_FALSE(decode(long_mode, error));
    EXPECT_EQ(error, "malformed InitialInfo mode strings");

    // A count M of 3 with only 5 bytes left fails before any multiplier.
    fixture = {};
    fixture.movement_multipliers = {1.0, 1.0, 1.0};
    Bytes movement = wire::initial_info(fixture);
    // Offset 82, past 11 flags and 18 bytes of rules; the assertion checks that it still hits the
    // count. Three multipliers need 6 bytes, so leaving 5 falls one short.
    const std::size_t count_at = flags_start + 11 + 18;
    ASSERT_EQ(movement[count_at], 3);
    movement.resize(count_at + 1 + 5);
    EXPECT_FALSE(decode(movement, error));
    EXPECT_EQ(error, "malformed InitialInfo movement multipliers");
}

// The scale falls back to 1.0 for a class id past the end of the list, here 6 and 255, and for a
// multiplier that is zero, negative, NaN or infinite. The kept values 1.5 and 0.25 are exact in
// binary, which lets EXPECT_EQ compare float with double.
TEST(Protocol168InitialInfo, MovementScale) {
    Protocol168InitialInfo info;
    info.class_movement_multipliers = {1.5f, 0.0f, -1.0f, std::nanf(""), INFINITY, 0.25f};
    struct Case {
        std::uint8_t class_id;
        double scale;
    };
    const Case cases[] = {{0, 1.5}, {1, 1.0},  {2, 1.0}, {3, 1.0},
                          {4, 1.0}, {5, 0.25}, {6, 1.0}, {255, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(protocol168_movement_scale(info, c.class_id), c.scale) << int{c.class_id};
}

// The words are sign and magnitude, not two's complement: 0x8040 is the sign bit with 0x40, and
// 64/64 gives -1.0. The decoder passes the negative value on, and the replacement by 1.0 happens
// in protocol168_movement_scale.
TEST(Protocol168InitialInfo, DecodesNegativeFixedWords) {
    wire::InitialInfoFixture fixture;
    fixture.movement_multipliers = {-1.0, 1.0};  // words 0x8040, 0x0040
    std::string error;
    const auto info = decode(wire::initial_info(fixture), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->class_movement_multipliers[0], -1.0f);
    EXPECT_EQ(protocol168_movement_scale(*info, 0), 1.0);
    EXPECT_EQ(protocol168_movement_scale(*info, 1), 1.0);
}

}  // namespace
}  // namespace quarrion::network
