/*
 * Feeds hand-filled packets and rows through the roster's own entry points, so the sound tests
 * work on the same kind of state that the game's code reads. A player goes in with the add helper
 * first, and the update helper then changes that player's row.
 */
#pragma once
// Rosters and entities made in code for the cue direction's tests.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "network/protocol168/packets/roster.h"
#include "world/gameplay/local_entity.h"

namespace quarrion::test {

inline void add_roster_player(network::Protocol168Roster& roster, std::uint8_t id,
                              std::uint8_t class_id, std::array<float, 3> position) {
    network::CreatePlayerPacket packet;
    packet.player_id = id;
    packet.class_id = class_id;
    packet.team = 2;
    packet.position = position;
    packet.orientation = {1.0f, 0.0f, 0.0f};
    packet.name = "player" + std::to_string(id);
    std::string error;
    // A failed ASSERT_TRUE leaves only this helper; the calling test runs on unless it checks for
    // fatal failures.
    ASSERT_TRUE(roster.apply(packet, &error)) << error;
}

// A world update row for a present player; the flag bytes as given.
inline void update_roster_player(network::Protocol168Roster& roster, std::uint8_t id,
                                 std::array<float, 3> position, std::int16_t health,
                                 std::uint8_t action_flags, std::uint8_t state_flags,
                                 std::uint8_t tool = 0) {
    network::WorldPlayerWeaponRow row;
    row.player_id = id;
    row.position = position;
    row.orientation = {1.0f, 0.0f, 0.0f};
    row.health = health;
    row.action_flags = action_flags;
    row.state_flags = state_flags;
    row.tool_id = tool;
    ASSERT_TRUE(roster.update_world_state(row, std::nullopt, false));
}

// The other fields stay as LocalEntity's default construction leaves them, so a test that depends
// on one must set it on the returned entity.
inline world::LocalEntity entity_of(std::uint64_t id, std::uint8_t kind, world::Vec3 position) {
    world::LocalEntity entity;
    entity.id = id;
    entity.kind = kind;
    entity.position = position;
    return entity;
}

}  // namespace quarrion::test
