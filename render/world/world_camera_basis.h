#pragma once
// The camera's axes for a yaw and pitch in degrees, in map cells with z
// downwards: at pitch 0 and yaw 0 the camera looks along -x, and a positive
// pitch looks down.
#include <array>

namespace quarrion::render {

struct WorldCameraBasis {
    std::array<double, 3> forward{};  // (-cos p cos y, -cos p sin y, sin p)
    std::array<double, 3> right{};    // (sin y, -cos y, 0)
    std::array<double, 3> up{};       // right x forward
};

WorldCameraBasis world_camera_basis(double yaw_degrees, double pitch_degrees);

}  // namespace quarrion::render
