#pragma once
// Finite-number checks of the vectors the world code computes with, shared by
// the world library's sources.
#include <array>
#include <cmath>

#include "world/map/voxel_types.h"

namespace quarrion::world {

inline bool all_finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool all_finite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

inline bool all_finite(const std::array<double, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The value, or zero when it is not a finite number.
inline double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace quarrion::world
