#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {

// StateData(45): the local player id, the map's environment, the two teams
// and the prefab names. Colours and vectors are stored in the reverse of their
// wire order; the first entry of every per-team pair is team 2, the second
// team 3.
struct Protocol168StateInfo {
    std::uint8_t player_id = 0;
    std::array<std::uint8_t, 3> fog_color{};
    double gravity = 1.0;
    std::array<std::uint8_t, 3> lighting_color_1{};
    std::array<double, 3> lighting_vector_1{};
    std::array<std::uint8_t, 3> lighting_color_2{};
    std::array<double, 3> lighting_vector_2{};
    std::array<std::uint8_t, 3> lighting_color_3{};
    double lighting_scalar_1 = 0.0;
    double lighting_scalar_2 = 1.0;
    std::array<std::uint8_t, 3> mode_fields{};
    std::array<std::string, 2> team_names;
    std::array<std::array<std::uint8_t, 3>, 2> team_colors{};
    std::array<std::int32_t, 2> team_values{};
    std::array<std::array<bool, 2>, 7> team_flags{};  // pair k: bit k of each team
    bool option_bit_0 = false;
    bool option_bit_1 = false;
    bool map_ended = false;
    std::vector<std::array<double, 3>> screenshot_points;
    std::vector<std::array<double, 3>> screenshot_rotations;
    std::array<std::vector<std::uint8_t>, 2> team_class_ids;
    std::vector<std::string> prefab_names;  // the safe names, in wire order
    // What the decoder tolerated, one sentence each (a prefab name left out
    // names its wire index); the caller logs them once.
    std::vector<std::string> notes;
};

// Whole packet, id included. On failure: empty, with one sentence in `error`;
// on success `error` is left untouched.
std::optional<Protocol168StateInfo> decode_protocol168_state_info(
    std::span<const std::uint8_t> payload, std::string& error);

// SkyboxData(51): the skybox definition file name. On success `error` is
// cleared; on failure it holds "malformed or unsafe SkyboxData definition name".
std::optional<std::string> decode_protocol168_skybox_info(std::span<const std::uint8_t> payload,
                                                          std::string& error);

// The name rule shared with the runtime decoder: 4 to 63 bytes, ending in
// ".txt", only ASCII letters, digits, space, '-', '.' and '_'.
bool safe_skybox_name(std::string_view name);

}  // namespace quarrion::network
