#pragma once
// Pure functions that place projectile models: the world matrix of a flying
// projectile, points and directions through such a matrix, a rocket's exhaust
// point and the muzzle anchor of the local player's rockets. Any thread.
#include <array>
#include <cstdint>

namespace quarrion::world {

// Column-major, translation in the fourth column; the model's nose is its -z
// axis, y up and x to the right. Map coordinates, z downwards.
using ProjectileMatrix = std::array<float, 16>;

ProjectileMatrix projectile_presentation_transform(std::array<double, 3> position,
                                                   std::array<double, 3> velocity,
                                                   double roll_degrees, float scale);
// The upper 3 x 3 part applied to v, normalised; zero for a degenerate result.
std::array<float, 3> projectile_presentation_direction(const ProjectileMatrix& m,
                                                       std::array<float, 3> v);
std::array<float, 3> projectile_presentation_point(const ProjectileMatrix& m,
                                                   std::array<float, 3> p);
// The model's tail, 19 model units behind its centre.
std::array<float, 3> projectile_exhaust_position(std::array<double, 3> position,
                                                 std::array<double, 3> velocity,
                                                 double roll_degrees, float scale);
// Where a rocket of the local player is shown: from the weapon's muzzle it
// glides onto its simulated position within 0.05 s. Other tools, and any
// non-finite input, give the position unchanged.
std::array<double, 3> local_rocket_presentation_anchor(std::uint8_t tool, std::array<double, 3> eye,
                                                       std::array<double, 3> position,
                                                       std::array<double, 3> aim,
                                                       double age_seconds);

}  // namespace quarrion::world
