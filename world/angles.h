#pragma once
// Angle units and wrapping of angles in degrees, shared by the world library's
// sources.
#include <cmath>
#include <numbers>

namespace quarrion::world {

inline constexpr double degrees_per_radian = 180.0 / std::numbers::pi;
inline constexpr double radians_per_degree = std::numbers::pi / 180.0;
inline constexpr float radians_per_degree_f = std::numbers::pi_v<float> / 180.0f;

// The angle in -180..180.
inline double wrap_180(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped > 180.0) wrapped -= 360.0;
    if (wrapped < -180.0) wrapped += 360.0;
    return wrapped;
}

// The angle in 0..360.
inline double wrap_360(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    return wrapped;
}

}  // namespace quarrion::world
