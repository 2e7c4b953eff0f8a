#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarrion::network {

// CreatePlayer(28): a player exists or has (re)spawned.
struct CreatePlayerPacket {
    std::uint8_t player_id = 0;
    bool create_flag = false;
    std::uint8_t class_id = 0;
    std::uint8_t team = 0;  // 0 spectator, 1 neutral, 2 Blue, 3 Green
    bool dead = false;
    std::uint8_t role_code = 0;
    std::array<float, 3> position{};  // map cells, z growing downwards
    std::array<float, 3> orientation{};
    std::string name;
    std::vector<std::uint8_t> loadout;
    std::vector<std::string> prefabs;
};

struct CreatePlayerDecodeResult {
    std::optional<CreatePlayerPacket> packet;  // present on success
    std::string error;                         // empty on success
};

CreatePlayerDecodeResult decode_create_player(std::span<const std::uint8_t> bytes);

// The wire bytes, or an empty vector when the packet breaks a rule.
std::vector<std::uint8_t> encode_packet(const CreatePlayerPacket& packet);

// The CreatePlayer rules, in order; the first broken rule's sentence goes to
// `error`. The roster applies them to packets that did not come off the wire.
bool valid_packet(const CreatePlayerPacket& packet, std::string& error);

// Three sample players for the tutorial world.
std::vector<CreatePlayerPacket> tutorial_create_player_fixtures();

}  // namespace quarrion::network
