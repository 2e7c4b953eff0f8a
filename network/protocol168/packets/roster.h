/*
 * Declares the per-player record and the table that holds it, filled from CreatePlayer packets and
 * kept current by world rows and single-value updates. A slot has to be filled by apply before an
 * update can change it, and remove or clear empties it. The generation counters sit beside the
 * slots, so they outlive the players. Readers use player(), whose pointer refers into the roster,
 * or players(), which copies.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/world_update.h"
#include "world/map/voxel_types.h"
#include "world/motion/player_movement.h"

namespace quarrion::network {

// Everything the server has told about one player.
struct RemotePlayerReplica {
    std::uint8_t player_id = 0;
    // Copied from the roster's counter at each create, so a changed value under the same id tells
    // that the replica was replaced.
    std::uint32_t generation = 0;
    std::uint8_t class_id = 0;
    std::uint8_t team = 0;
    bool dead = false;
    bool create_flag = false;
    std::uint8_t role_code = 0;
    world::Vec3 position;
    world::Vec3 orientation;
    world::Vec3 velocity;
    // CreatePlayer does not set it, so 100 stands until the first world row or health update.
    std::int16_t health = 100;
    std::uint16_t aux_word = 0;
    // Starts below zero, so a first owner row with count 0 already counts as progress.
    std::int32_t applied_loop_count = -1;
    std::uint8_t movement_flags = 0;
    std::uint8_t action_flags = 16;
    std::uint8_t state_flags = 0;
    std::uint8_t tool_id = 0;
    std::uint8_t pickup = 0;
    float jetpack_fuel = 0.0f;
    float aux_value_1 = 0.0f;
    float aux_value_2 = 0.0f;
    bool mode_visibility_first = false;
    bool mode_visibility_second = false;
    bool local_dominates = false;
    bool dominates_local = false;
    // Kills by the local player on this one since this one last killed the local player.
    std::int32_t local_kill_count = 0;
    std::string name;
    std::vector<std::uint8_t> loadout;
    std::vector<std::string> prefabs;
    std::vector<std::uint8_t> items;
    // Empty until a world row with a loop number is accepted; while empty, no row is refused as
    // old.
    std::optional<std::int32_t> last_server_loop;
};

// The players of one match, one slot per player id 0 to 127. A plain value:
// copies are deep. Belongs to one thread at a time.
class Protocol168Roster {
public:
    bool apply(const CreatePlayerPacket& packet, std::string* error);
    bool apply(std::span<const std::uint8_t> bytes, std::string* error);
    void remove(std::uint8_t id);
    bool update_transform(std::uint8_t id, world::Vec3 position, world::Vec3 orientation);
    bool update_world_state(const WorldPlayerWeaponRow& row,
                            std::optional<std::int32_t> server_loop, bool owner);
    bool update_health(std::uint8_t id, std::int16_t health);
    bool update_jetpack_fuel(std::uint8_t id, float fuel);
    bool update_mode_visibility(std::uint16_t id, std::optional<bool> first,
                                std::optional<bool> second);
    bool update_pickup(std::uint8_t id, std::uint8_t pickup);
    bool apply_kill_relationships(std::uint8_t killer, std::uint8_t victim, std::uint8_t local,
                                  bool domination, bool revenge, bool clear);
    bool update_loadout(std::uint8_t id, std::uint8_t class_id,
                        std::span<const std::uint8_t> loadout, std::span<const std::string> prefabs,
                        std::span<const std::uint8_t> items);
    void clear();
    const RemotePlayerReplica* player(std::uint8_t id) const;
    std::vector<RemotePlayerReplica> players() const;

private:
    RemotePlayerReplica* slot(std::uint8_t id);

    std::array<std::optional<RemotePlayerReplica>, 128> slots;
    // Zero until the first create for the id. Neither remove nor clear resets it.
    std::array<std::uint32_t, 128> generations{};
};

// The bodies the player `self_id` collides with when it moves.
std::vector<world::PlayerCollisionBody> protocol168_collision_bodies(
    const Protocol168Roster& roster, std::uint8_t self_id, bool include_own_team);
// The same bodies written into `bodies`, whose storage the caller keeps.
void protocol168_collision_bodies(const Protocol168Roster& roster, std::uint8_t self_id,
                                  bool include_own_team,
                                  std::vector<world::PlayerCollisionBody>& bodies);

}  // namespace quarrion::network
