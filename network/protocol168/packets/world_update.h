#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarrion::network {

// One player row of WorldUpdate(2), 56 bytes on the wire.
struct WorldPlayerWeaponRow {
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> orientation{};
    std::array<float, 3> velocity{};
    std::uint16_t aux_word = 0;
    std::int32_t applied_loop_count = 0;
    std::int16_t health = 0;
    std::uint8_t movement_flags = 0;
    std::uint8_t action_flags = 0;
    std::uint8_t state_flags = 0;
    std::uint8_t tool_id = 0;  // 255 = no tool
    std::uint8_t pickup = 0;   // 255 = none
    float jetpack_fuel = 0.0f;
    float aux_value_1 = 0.0f;
    float aux_value_2 = 0.0f;
};

struct WorldWeaponRowsResult {
    std::uint32_t server_loop = 0;
    std::vector<WorldPlayerWeaponRow> rows;  // wire order
    std::size_t tail_offset = 0;             // just past the last player row
    std::string error;                       // empty on success
};

// One server entity; the same fields as the body of CreateEntity(21).
struct WorldEntityRow {
    std::uint16_t entity_id = 0;
    std::uint8_t kind = 0;
    std::uint8_t team = 0;
    std::uint8_t owner_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    float yaw = 0.0f;
    std::array<float, 3> color{};  // red, green, blue, 0-255 each
    float extra_value = 0.0f;
    std::uint8_t face = 0;
    float timer = 0.0f;
    std::uint8_t extra_byte = 0;
    std::vector<std::int32_t> int_properties;
    std::vector<float> float_properties;
};

struct WorldTurretRow {
    std::uint16_t entity_id = 0;
    float yaw = 0.0f;    // degrees
    float pitch = 0.0f;  // degrees
};

struct WorldUpdateTailResult {
    std::vector<WorldEntityRow> entities;
    std::vector<WorldTurretRow> turrets;
    std::string error;  // empty on success
};

WorldWeaponRowsResult decode_world_update_weapon_rows(std::span<const std::uint8_t> bytes);
// The same rows written over `result`, whose list a reader keeps from packet
// to packet.
void decode_world_update_weapon_rows(std::span<const std::uint8_t> bytes,
                                     WorldWeaponRowsResult& result);
WorldUpdateTailResult decode_world_update_tail(std::span<const std::uint8_t> bytes,
                                               std::size_t offset);

}  // namespace quarrion::network
