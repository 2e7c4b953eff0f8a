#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "network/protocol168/packets/tool_actions.h"
#include "world/gameplay/weapon_runtime.h"

namespace quarrion::network {

// What the match driver knows about one local action when it is sent: loop
// counters, the local player, where and how it acts. Filled per action.
struct WeaponActionWireContext {
    std::uint32_t sequence = 0;     // loop count of the newest ClientData sent
    std::uint32_t server_loop = 0;  // newest server loop seen in a WorldUpdate
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};     // the player's, or the placement's
    std::array<float, 3> orientation{};  // aim vector
    std::array<float, 3> velocity{};     // launch velocity
    std::int16_t definition_value = 0;
    std::int16_t shot_mode = 2;
    bool flag_bit0 = false;
    std::uint8_t face = 0;
    float yaw = 0.0f;
    std::uint32_t color = 0x6E6E6E;  // 0xRRGGBB
    Cell16 line_start{};
    Cell16 line_end{};
    std::vector<Cell16> cells;  // cells to paint
    std::string prefab;
    std::uint8_t yaw_turns = 0;
    std::uint8_t pitch_turns = 0;
    std::uint8_t roll_turns = 0;
    std::uint32_t prefab_reserved = 0;
    std::uint32_t prefab_cell_count = 0;
    bool consumes_blocks = false;
    std::uint8_t ugc_item = 0;
    bool ugc_add = false;
};

struct EncodedWeaponAction {
    std::vector<std::vector<std::uint8_t>> packets;  // in sending order, id first
    bool local_only = false;                         // the action has no wire form
    std::string error;                               // one sentence when the action cannot be sent
};

// Translates one action of the local weapon runtime into the packets that ask
// the server to carry it out. Pure; sends nothing.
EncodedWeaponAction encode_weapon_action(const world::WeaponAction& action,
                                         const WeaponActionWireContext& context);

// The cell of a float position: per coordinate, not finite gives 0, otherwise
// the nearest integer (halves away from zero) clamped to the 16-bit range.
Cell16 weapon_action_cell(const std::array<float, 3>& position);

}  // namespace quarrion::network
