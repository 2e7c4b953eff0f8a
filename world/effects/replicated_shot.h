#pragma once
// Other players' hitscan shots rebuilt on this client from the reported
// origin, direction, tool and one-byte seed, so that their tracers and terrain
// impacts land where the shooter's own client shows them.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/effects/terrain_impact_event.h"

namespace quarrion::world {

class VxlMap;

// The spread bloom of one observed shooter; a zero record is valid.
struct ObservedShotBloom {
    std::uint8_t tool = 0;
    double bloom = 0.0;
    double time = 0.0;  // seconds of the last observed shot
};

struct ReplicatedPellet {
    std::array<float, 3> direction{};  // unit length
    std::array<float, 3> hit_point{};  // 0 when nothing was hit
    bool hit = false;
};

// The spread of this shot (from the bloom before its own increment); records
// the shot. An unknown tool gives 0 and leaves the record alone.
double observe_hitscan_bloom(ObservedShotBloom& state, std::uint8_t tool, double now_seconds);

// Each pellet's direction and first terrain hit; empty for tools that fire no
// hitscan. The spread, when given, replaces the weapon's unscoped spread.
std::vector<ReplicatedPellet> replicated_hitscan_pellets(const VxlMap& map,
                                                         std::array<float, 3> origin,
                                                         std::array<float, 3> direction,
                                                         std::uint8_t tool, std::uint8_t seed,
                                                         bool scoped, std::optional<double> spread);
// One bullet impact per struck cell that has a colour, in pellet order.
std::vector<TerrainImpactEvent> replicated_hitscan_impacts(
    const VxlMap& map, std::array<float, 3> origin, std::array<float, 3> direction,
    std::uint8_t tool, std::uint8_t seed, bool scoped, std::optional<double> spread);

}  // namespace quarrion::world
