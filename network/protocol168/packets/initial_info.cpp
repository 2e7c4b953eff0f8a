/*
 * Decodes the InitialInfo packet into a struct and answers one question about it, the movement
 * scale of a class. The packet is a single sequence of fields without tags, so each read depends
 * on all those before it having consumed the right number of bytes, and the first failure ends the
 * decoding. An optional flight block may follow the regular fields and has to fill the rest of the
 * packet. The struct is returned only when everything has been read.
 */
#include "network/protocol168/packets/initial_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "network/protocol168/packet_ids.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

using protocol168::Reader;
namespace packet_id = protocol168_packet_id;

namespace {

// A cheap early refusal only. Most of the packet has variable length, so later reads still test
// their own results.
constexpr std::size_t fixed_header_bytes = 17;
constexpr std::size_t mode_string_max = 4096;
constexpr std::size_t map_name_max = 255;
constexpr std::size_t map_identity_max = 1024;
constexpr std::size_t name_max = 255;
constexpr std::size_t header_flag_bytes = 11;
// The flight limits are raw wire values. After scaling, 640 / 64 allows a refill amount up to 10,
// 6400 / 64 a rate up to 100, and 1024 / 1024 a tuning up to 1.
constexpr std::uint16_t max_refill_amount = 640;
constexpr std::uint16_t max_resource_rate = 6400;
constexpr std::uint16_t max_mover_tuning = 1024;

// One length byte, then that many bytes. A length of zero gives an empty list, which is different
// from the missing result of a truncated one.
std::optional<std::vector<std::uint8_t>> read_byte_list(Reader& reader) {
    const auto length = reader.u8();
    if (!length) return std::nullopt;
    const auto bytes = reader.bytes(*length);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The flight block after the UGC mode byte; `error` names the failing step.
bool read_flight_profile(Reader& reader, world::FlightProfile& flight, std::string& error) {
    const auto magic = reader.bytes(4);
    // Each read in such a chain runs only if the one before it succeeded, so a single test
    // afterwards covers them all. The test checks for presence first, since the comparison
    // dereferences the result.
    const auto version = magic ? reader.u8() : std::nullopt;
    if (!magic || std::memcmp(magic->data(), "QVFP", 4) != 0 || !version ||
        (*version != 1 && *version != 2)) {
        error = "unknown InitialInfo flight profile";
        return false;
    }
    const auto policy = reader.u8();
    const auto amount = policy ? reader.u16() : std::nullopt;
    // Version 1 knows two policy bits and version 2 three, so a policy of 4 is refused in version
    // 1 and sets only the third flag in version 2.
    const std::uint8_t policy_limit = *version == 1 ? 3 : 7;
    if (!policy || !amount || *policy > policy_limit || *amount > max_refill_amount) {
        error = "invalid InitialInfo flight refill policy";
        return false;
    }
    flight.refill_bit_0 = (*policy & 1) != 0;
    flight.refill_bit_1 = (*policy & 2) != 0;
    flight.refill_bit_2 = (*policy & 4) != 0;
    // The wire counts in 64ths: 96 becomes 1.5.
    flight.refill_amount = *amount / 64.0;
    // Six rates in a row fill two arrays of three, so i = 4 lands in resource_rates_2[1]. Zero is
    // refused, which makes 1/64 the lowest rate.
    for (int i = 0; i < 6; ++i) {
        const auto rate = reader.u16();
        if (!rate || *rate < 1 || *rate > max_resource_rate) {
            error = "invalid InitialInfo flight resource rate";
            return false;
        }
        (i < 3 ? flight.resource_rates_1[i] : flight.resource_rates_2[i - 3]) = *rate / 64.0;
    }
    // A version 1 block ends before the tunings, so they keep the values the struct already had.
    // In version 2 they are fractions of 1024: 512 becomes 0.5.
    if (*version == 2) {
        for (float& tuning : flight.mover_tuning) {
            const auto value = reader.u16();
            if (!value || *value < 1 || *value > max_mover_tuning) {
                error = "invalid InitialInfo flight mover tuning";
                return false;
            }
            tuning = static_cast<float>(*value) / 1024.0f;
        }
    }
    // Nothing may follow the flight block. Fields already written to `flight` stay there on
    // failure, which does no harm because the caller then discards the whole struct.
    if (!reader.at_end()) {
        error = "trailing InitialInfo flight data";
        return false;
    }
    return true;
}

std::optional<Protocol168InitialInfo> refuse_initial_info(std::string& error, const char* text) {
    error = text;
    return std::nullopt;
}

}  // namespace

// On success `error` keeps whatever it held before, so callers have to go by the returned optional
// and not by an empty text.
std::optional<Protocol168InitialInfo> decode_protocol168_initial_info(
    std::span<const std::uint8_t> payload, std::string& error) {
    if (payload.size() < fixed_header_bytes || payload[0] != packet_id::initial_info)
        return refuse_initial_info(error, "malformed InitialInfo fixed header");
    Reader reader(payload);
    Protocol168InitialInfo info;

    for (std::string& text : info.mode_strings) {
        auto read = reader.string(mode_string_max);
        if (!read) return refuse_initial_info(error, "malformed InitialInfo mode strings");
        text = std::move(*read);
    }
    auto map_name = reader.string(map_name_max);
    auto map_identity = map_name ? reader.string(map_identity_max) : std::nullopt;
    const auto map_code = map_identity ? reader.u32() : std::nullopt;
    if (!map_name || !map_identity || !map_code)
        return refuse_initial_info(error, "malformed InitialInfo map identity");
    const auto mode_key = reader.u8();
    if (!mode_key) return refuse_initial_info(error, "malformed InitialInfo mode key");
    info.map_name = std::move(*map_name);
    info.map_identity_text = std::move(*map_identity);
    info.map_identity_code = *map_code;
    info.mode_key = *mode_key;

    const auto role = reader.u8();
    const auto query_port = role ? reader.u16() : std::nullopt;
    if (!role || !query_port)
        return refuse_initial_info(error, "truncated InitialInfo role/query port");
    const auto flags = reader.bytes(header_flag_bytes);
    if (!flags) return refuse_initial_info(error, "truncated InitialInfo flags");
    if (*role > 2) return refuse_initial_info(error, "InitialInfo carries an unknown UGC role");
    info.ugc_role = *role;
    info.query_port = *query_port;
    // Numbers the flag bytes from 1, so flag(5) reads index 4. Byte 4 is consumed with the others
    // but has no field in the struct.
    const auto flag = [&](std::size_t byte) { return (*flags)[byte - 1] != 0; };
    info.header_flag_1 = flag(1);
    info.header_flag_2 = flag(2);
    info.header_flag_3 = flag(3);
    info.header_flag_5 = flag(5);
    info.header_flag_6 = flag(6);
    info.header_flag_7 = flag(7);
    info.header_flag_8 = flag(8);
    info.header_flag_9 = flag(9);
    info.header_flag_10 = flag(10);
    info.numeric_health_visible = flag(11);

    {
        // All failures in this block share one text. Its values stay in locals until the last list
        // has been read, and the lists are then moved into the struct instead of copied.
        constexpr const char* rules_error = "malformed InitialInfo rule collections";
        auto rules_name = reader.string(name_max);
        if (!rules_name) return refuse_initial_info(error, rules_error);
        const auto rules = reader.bytes(3);
        if (!rules) return refuse_initial_info(error, rules_error);
        const auto scale = reader.fixed();
        const auto multiplier = scale ? reader.fixed() : std::nullopt;
        if (!scale || !multiplier) return refuse_initial_info(error, rules_error);
        auto rule_ids = read_byte_list(reader);
        auto excluded = rule_ids ? read_byte_list(reader) : std::nullopt;
        if (!rule_ids || !excluded) return refuse_initial_info(error, rules_error);
        info.rules_flag_1 = (*rules)[0] != 0;
        info.rules_flag_2 = (*rules)[1] != 0;
        info.rules_flag_3 = (*rules)[2] != 0;
        info.rules_scale = *scale;
        info.block_health_multiplier = *multiplier;
        info.class_rule_ids = std::move(*rule_ids);
        info.excluded_class_ids = std::move(*excluded);
        info.class_rules_name = std::move(*rules_name);
    }

    const auto multiplier_count = reader.u8();
    // Each multiplier takes two bytes, so a count of 18 needs 36 bytes still unread. Checking this
    // first keeps a false count from reserving memory for values that are not there.
    if (!multiplier_count || reader.remaining() < std::size_t{2} * *multiplier_count)
        return refuse_initial_info(error, "malformed InitialInfo movement multipliers");
    info.class_movement_multipliers.reserve(*multiplier_count);
    for (std::uint8_t i = 0; i < *multiplier_count; ++i) {
        const auto value = reader.fixed();
        if (!value) return refuse_initial_info(error, "truncated InitialInfo movement multiplier");
        info.class_movement_multipliers.push_back(*value);
    }

    // The count is in bytes, not in entries. The section is stepped over and nothing from it is
    // kept, but the fields after it can only be found by skipping exactly this much.
    const auto prefab_bytes = reader.u8();
    if (!prefab_bytes || !reader.skip(*prefab_bytes))
        return refuse_initial_info(error, "malformed InitialInfo prefab sets");

    const auto score = reader.u8();
    if (!score) return refuse_initial_info(error, "truncated InitialInfo player-score flag");
    info.player_score_visible = *score != 0;

    auto server_name = reader.string(name_max);
    const auto row_count = server_name ? reader.u8() : std::nullopt;
    if (!server_name || !row_count) return refuse_initial_info(error, "malformed InitialInfo tail");
    // The reservation follows the smaller of the claimed rows and those that fit: a count of 255
    // with 40 bytes left reserves 10. The loop below then fails at the first row that is missing.
    info.ground_color_rows.reserve(std::min<std::size_t>(*row_count, reader.remaining() / 4));
    for (std::uint8_t i = 0; i < *row_count; ++i) {
        const auto row = reader.bytes(4);
        if (!row) return refuse_initial_info(error, "truncated InitialInfo ground-color row");
        info.ground_color_rows.push_back({(*row)[0], (*row)[1], (*row)[2], (*row)[3]});
    }
    // The byte after the rows has to be present, but its value is not used.
    if (!reader.u8())
        return refuse_initial_info(error, "truncated InitialInfo ground-color terminator");
    // All four bytes are required, though only the first two are stored.
    const auto combat = reader.bytes(4);
    if (!combat) return refuse_initial_info(error, "truncated InitialInfo combat flags");
    info.combat_flag_1 = (*combat)[0] != 0;
    info.combat_flag_2 = (*combat)[1] != 0;
    const auto ugc_mode = reader.u8();
    if (!ugc_mode) return refuse_initial_info(error, "malformed InitialInfo UGC mode");

    // A packet that ends here is complete and leaves the flight profile at its defaults. Any
    // further byte has to belong to a valid flight block, otherwise the whole packet is refused.
    if (!reader.at_end()) {
        std::string flight_error;
        if (!read_flight_profile(reader, info.flight, flight_error)) {
            error = std::move(flight_error);
            return std::nullopt;
        }
    }
    info.server_name = std::move(*server_name);
    info.ugc_mode = *ugc_mode;
    return info;
}

// The class id is the index into the multipliers. Falling back to 1.0 leaves the speed unchanged
// for a class beyond the end of the list, such as class 18 with 18 entries, and for a zero,
// negative or non-finite value that would stop or reverse the player.
double protocol168_movement_scale(const Protocol168InitialInfo& info, std::uint8_t class_id) {
    if (class_id >= info.class_movement_multipliers.size()) return 1.0;
    const double value = info.class_movement_multipliers[class_id];
    return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

}  // namespace quarrion::network
