/*
 * Builds 4 x 4 float matrices from plain arguments; each function fills a local array and returns
 * it by value, so calls share no state. The results chain through mul in the order they are to be
 * applied. ortho and proj choose their depth range and the sign of z from their last two
 * arguments.
 */
#include "render/gpu/mtx.h"

#include <cmath>

namespace quarrion::gpu::mtx {

Matrix identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With a moving by 1 along x and b scaling by 2, element 12 becomes 1 * 2 = 2: the point is moved,
// then scaled.
Matrix mul(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r[row * 4 + col] = a[row * 4 + 0] * b[0 * 4 + col] + a[row * 4 + 1] * b[1 * 4 + col] +
                               a[row * 4 + 2] * b[2 * 4 + col] + a[row * 4 + 3] * b[3 * 4 + col];
    return r;
}

Matrix ortho(float left, float right, float bottom, float top, float near_plane, float far_plane,
             float offset, bool homogeneous_depth, Handedness handedness) {
    const float aa = 2.0F / (right - left);
    const float bb = 2.0F / (top - bottom);
    // For planes 0 and 10, depth runs from 0 to 1 (scale 0.1, offset 0), or from -1 to 1 when
    // homogeneous (scale 0.2, offset -1).
    const float cc = (homogeneous_depth ? 2.0F : 1.0F) / (far_plane - near_plane);
    const float dd = (left + right) / (left - right);
    const float ee = (top + bottom) / (bottom - top);
    const float ff = homogeneous_depth ? (near_plane + far_plane) / (near_plane - far_plane)
                                       : near_plane / (near_plane - far_plane);
    Matrix r{};
    r[0] = aa;
    r[5] = bb;
    r[10] = handedness == Handedness::right ? -cc : cc;
    r[12] = dd + offset;
    r[13] = ee;
    r[14] = ff;
    r[15] = 1.0F;
    return r;
}

Matrix proj(float fov_y_degrees, float aspect, float near_plane, float far_plane,
            bool homogeneous_depth, Handedness handedness) {
    const float height = 1.0F / std::tan(fov_y_degrees * 0.5F * 3.14159265358979323846F / 180.0F);
    const float width = height / aspect;
    const float diff = far_plane - near_plane;
    const float aa = homogeneous_depth ? (far_plane + near_plane) / diff : far_plane / diff;
    // Planes 1 and 11, homogeneous: aa is 1.2 and bb is 2.2, so z = 1 gives -1 and z = 11 gives
    // (13.2 - 2.2) / 11 = 1.
    const float bb = homogeneous_depth ? (2.0F * far_plane * near_plane) / diff : near_plane * aa;
    Matrix r{};
    r[0] = width;
    r[5] = height;
    r[10] = handedness == Handedness::right ? -aa : aa;
    r[11] = handedness == Handedness::right ? -1.0F : 1.0F;
    r[14] = -bb;
    return r;
}

Matrix rotate_xy(float ax, float ay) {
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    Matrix r{};
    r[0] = cy;
    r[2] = sy;
    r[4] = sx * sy;
    r[5] = cx;
    r[6] = -sx * cy;
    r[8] = -cx * sy;
    r[9] = sx;
    r[10] = cx * cy;
    r[15] = 1.0F;
    return r;
}

Matrix translate(float x, float y, float z) {
    Matrix r = identity();
    r[12] = x;
    r[13] = y;
    r[14] = z;
    return r;
}

}  // namespace quarrion::gpu::mtx
