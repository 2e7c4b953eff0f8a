/*
 * Turns yaw and pitch into three unit axes: at yaw 90 and pitch 0, forward is (0, -1, 0), right
 * (1, 0, 0) and up (0, 0, -1), to rounding.
 */
#include "render/world/world_camera_basis.h"

#include <cmath>
#include <numbers>

namespace quarrion::render {

WorldCameraBasis world_camera_basis(double yaw_degrees, double pitch_degrees) {
    const double to_radians = std::numbers::pi / 180.0;
    const double y = yaw_degrees * to_radians, p = pitch_degrees * to_radians;
    const double cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p);
    WorldCameraBasis basis;
    basis.forward = {-cp * cy, -cp * sy, sp};
    basis.right = {sy, -cy, 0.0};
    basis.up = {-sp * cy, -sp * sy, -cp};
    return basis;
}

}  // namespace quarrion::render
