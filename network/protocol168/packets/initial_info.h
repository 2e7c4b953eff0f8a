#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/motion/flight_profile.h"

namespace quarrion::network {

// InitialInfo(114): the match's map, rules and class movement. A plain value,
// never modified after decoding; the connection publishes it as a shared
// constant.
struct Protocol168InitialInfo {
    std::string server_name;
    std::array<std::string, 5> mode_strings;
    std::string map_name;
    std::string map_identity_text;
    std::string class_rules_name;
    std::uint32_t map_identity_code = 0;
    std::uint16_t query_port = 0;
    std::uint8_t mode_key = 0;
    std::uint8_t ugc_role = 0;  // 0 ordinary match, 1 and 2 UGC editing
    bool header_flag_1 = false;
    bool header_flag_2 = false;
    bool header_flag_10 = false;
    bool rules_flag_2 = false;
    bool combat_flag_1 = false;
    bool combat_flag_2 = false;
    bool header_flag_3 = false;
    bool header_flag_5 = false;
    bool header_flag_6 = false;
    bool player_score_visible = false;
    bool numeric_health_visible = false;
    bool header_flag_7 = false;
    bool header_flag_8 = false;
    bool header_flag_9 = false;
    bool rules_flag_3 = true;
    bool rules_flag_1 = true;
    float block_health_multiplier = 1.0f;
    float rules_scale = 1.0f;
    std::vector<std::uint8_t> class_rule_ids;
    std::vector<std::uint8_t> excluded_class_ids;
    std::vector<float> class_movement_multipliers;               // indexed by class id
    std::vector<std::array<std::uint8_t, 4>> ground_color_rows;  // wire byte order
    std::uint8_t ugc_mode = 0;
    // The decoder writes only the rates, the refill policy and the mover
    // tuning; the other members keep their defaults in every decoded record.
    world::FlightProfile flight;
};

// `payload` is the whole packet, id included. On failure the result is empty
// and `error` holds one sentence; on success `error` is left untouched.
std::optional<Protocol168InitialInfo> decode_protocol168_initial_info(
    std::span<const std::uint8_t> payload, std::string& error);

// The class's movement multiplier when it is finite and above 0, else 1.0.
double protocol168_movement_scale(const Protocol168InitialInfo& info, std::uint8_t class_id);

}  // namespace quarrion::network
