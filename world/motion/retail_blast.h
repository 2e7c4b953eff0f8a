#pragma once
// The push of a blast on a player: which damage kinds blast, how far, how hard.
#include <cstdint>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

struct RetailBlastSpec {
    double radius = 0.0;    // cells; no push at or beyond it
    double strength = 0.0;  // cells per second at the centre, away from the origin
    double lift = 0.0;      // extra upward speed at the centre (cells per second)
};

// 0 when radius <= 0 or distance >= radius, else 1 - distance / radius in 0..1.
double blast_falloff(double distance, double radius);

// The blast of an explosive damage kind; none for bullets, melee, drills and
// unknown kinds.
std::optional<RetailBlastSpec> retail_blast_for_damage_type(std::uint8_t damage_kind);

// The velocity change of a player (head position, crouch flag) hit by a blast
// at `origin`: measured to the body's centre, fading with blast_falloff, and
// none when terrain stands between them, the player is out of reach or an
// input is not finite.
std::optional<Vec3> retail_blast_impulse(const VxlMap& map, const Vec3& origin,
                                         const Vec3& position, bool crouched,
                                         const RetailBlastSpec& blast);

}  // namespace quarrion::world
