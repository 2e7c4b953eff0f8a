#pragma once
// 4 x 4 float matrices in the device's convention: column-major storage with
// the translation in elements 12..14, so a matrix passes unchanged to
// set_transform and set_view_transform.
#include <array>

namespace quarrion::gpu::mtx {

enum class Handedness : unsigned char { left, right };

using Matrix = std::array<float, 16>;

Matrix identity();
// a applied first, then b (the product b x a for column vectors).
Matrix mul(const Matrix& a, const Matrix& b);
Matrix ortho(float left, float right, float bottom, float top, float near_plane, float far_plane,
             float offset, bool homogeneous_depth, Handedness handedness = Handedness::left);
// fov_y_degrees: vertical field of view.
Matrix proj(float fov_y_degrees, float aspect, float near_plane, float far_plane,
            bool homogeneous_depth, Handedness handedness = Handedness::left);
// Rotation by ax radians about x combined with ay radians about y.
Matrix rotate_xy(float ax, float ay);
Matrix translate(float x, float y, float z);

}  // namespace quarrion::gpu::mtx
