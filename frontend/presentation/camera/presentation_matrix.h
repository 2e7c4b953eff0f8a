#pragma once
// The presentation's transforms: 4 x 4 floats stored row by row and applied to
// row vectors, so the translation is the bottom row and in a product a * b the
// transform a applies first. Angles are degrees; the sines and cosines are
// taken in single precision.
#include <array>
#include <initializer_list>

namespace quarrion::frontend {

using Mat4 = std::array<float, 16>;

inline constexpr Mat4 mat_identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Mat4 mat_mul(const Mat4& a, const Mat4& b);
Mat4 mat_rotate_x(float degrees);  // rows (1,0,0,0) (0,c,s,0) (0,-s,c,0) (0,0,0,1)
Mat4 mat_rotate_y(float degrees);  // rows (c,0,-s,0) (0,1,0,0) (s,0,c,0) (0,0,0,1)
Mat4 mat_rotate_z(float degrees);  // rows (c,s,0,0) (-s,c,0,0) (0,0,1,0) (0,0,0,1)
Mat4 mat_scale(float k);           // diag(k, k, k, 1)
Mat4 mat_translate(float x, float y, float z);
// The product of the factors in order, so the first applies first.
Mat4 mat_chain(std::initializer_list<Mat4> factors);
// A world coordinate (double) as the matrices' float.
inline float to_float(double v) {
    return static_cast<float>(v);
}
// The point (x, y, z, 1) as a row vector times m.
std::array<float, 3> mat_transform_point(const Mat4& m, const std::array<float, 3>& point);

}  // namespace quarrion::frontend
