/*
 * Supplies dot, cross, length and componentwise helpers on float triples, which return new values
 * and leave their inputs unchanged.
 */
#pragma once
// Small vector helpers of the world frame's passes.
#include <array>
#include <cmath>

namespace quarrion::render::frame_math {

using V3 = std::array<float, 3>;

inline float dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline V3 cross(const V3& a, const V3& b) {
    // The order matters: x cross y gives z, and swapping the arguments flips the sign.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline V3 add(const V3& a, const V3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline V3 sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline V3 scaled(const V3& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline float length(const V3& a) {
    return std::sqrt(dot(a, a));
}
// Normalised when longer than min_length; unchanged otherwise.
inline V3 normalised_or_same(const V3& a, float min_length = 1e-6f) {
    const float len = length(a);
    // A zero vector has length 0 and comes back as it is, which avoids dividing by zero.
    return len > min_length ? scaled(a, 1.0f / len) : a;
}

}  // namespace quarrion::render::frame_math
