/*
 * Builds and combines 4x4 matrices stored row by row for row vectors, so a point multiplies from
 * the left and translation sits in elements 12 to 14. The rotation builders take degrees and share
 * one sine and cosine helper.
 */
#include "frontend/presentation/camera/presentation_matrix.h"

#include <cmath>
#include <numbers>

namespace quarrion::frontend {
namespace {

struct SinCos {
    float c;
    float s;
};

SinCos sin_cos(float degrees) {
    const float radians = degrees * (std::numbers::pi_v<float> / 180.0f);
    return {std::cos(radians), std::sin(radians)};
}

}  // namespace

Mat4 mat_mul(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    return out;
}

Mat4 mat_rotate_x(float degrees) {
    const auto [c, s] = sin_cos(degrees);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Mat4 mat_rotate_y(float degrees) {
    const auto [c, s] = sin_cos(degrees);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// At 90 degrees the point (1, 0, 0) goes to (0, 1, 0).
Mat4 mat_rotate_z(float degrees) {
    const auto [c, s] = sin_cos(degrees);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 mat_scale(float k) {
    return {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
}

Mat4 mat_translate(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The first factor acts on the point first: a scale by 2, then a translation by 1 on x, takes x 3
// to 7.
Mat4 mat_chain(std::initializer_list<Mat4> factors) {
    Mat4 out = mat_identity;
    for (const Mat4& m : factors)
        out = mat_mul(out, m);
    return out;
}

// Takes w as 1 and ignores the fourth column, so there is no perspective divide.
std::array<float, 3> mat_transform_point(const Mat4& m, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return out;
}

}  // namespace quarrion::frontend
