#pragma once
// The visible beam of a scoped rifle's laser sight, as the local viewer sees it.
#include <array>
#include <cstdint>
#include <span>

namespace quarrion::world {

class VxlMap;

struct SniperLaserTarget {
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};  // head position
    std::uint8_t crouched = 0;
    std::uint8_t dead = 0;
};

struct SniperLaserInput {
    std::uint8_t enabled = 0;
    std::uint8_t shooter_id = 0;
    std::uint8_t tool_id = 0;
    std::uint8_t shooter_team = 0;
    std::uint32_t laser_allowed = 0;  // the match's second switch for laser sights
    std::array<float, 3> shooter_position{};
    std::array<float, 3> shooter_facing{};
    std::array<float, 3> viewer_position{};
    float range = 0.0f;
};

struct SniperLaserEvaluation {
    std::uint8_t valid = 0;
    std::uint8_t team_code = 0;  // 1 for team 2, 2 for team 3, else 0
    std::array<float, 3> start{};
    std::array<float, 3> direction{};  // unit
    float length = 0.0f;
    float strength = 0.0f;  // 1 next to the beam, 0 at 12 cells from it
    std::uint8_t hit = 0;   // the beam ends on a player
};

SniperLaserEvaluation evaluate_sniper_laser(const VxlMap& map, const SniperLaserInput& input,
                                            std::span<const SniperLaserTarget> targets);

}  // namespace quarrion::world
