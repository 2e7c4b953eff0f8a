/*
 * Places projectiles for drawing. One function builds a column-major matrix from position,
 * velocity, roll and scale, and two helpers carry directions and points through it, which is how
 * the exhaust position is found. A separate function eases a newly fired rocket from a point near
 * the eye to its real position. The functions keep no state.
 */
#include "world/effects/projectile_presentation.h"

#include <cmath>

#include "world/finite_checks.h"

namespace quarrion::world {

// Local +z points against the flight, and local +y points up, which is -z on the map. A velocity
// of (3, 4, 0) gives a third column of (-0.6, -0.8, 0) times scale.
ProjectileMatrix projectile_presentation_transform(std::array<double, 3> position,
                                                   std::array<double, 3> velocity,
                                                   double roll_degrees, float scale) {
    const double horizontal = std::hypot(velocity[0], velocity[1]);
    // Straight up or down, or still: heading along +x.
    const double heading = horizontal > 0.0 ? std::atan2(velocity[1], velocity[0]) : 0.0;
    // Vertical flight still pitches by 90 degrees either way; only a projectile at rest gets zero.
    const double pitch =
        horizontal > 0.0 || velocity[2] != 0.0 ? std::atan2(velocity[2], horizontal) : 0.0;
    const float ca = static_cast<float>(std::cos(heading));
    const float sa = static_cast<float>(std::sin(heading));
    const float cp = static_cast<float>(std::cos(pitch));
    const float sp = static_cast<float>(std::sin(pitch));
    const std::array<float, 3> right = {-sa, ca, 0.0f};
    const std::array<float, 3> up = {sp * ca, sp * sa, -cp};
    const std::array<float, 3> back = {-(cp * ca), -(cp * sa), -sp};
    std::array<float, 3> column0 = right;
    std::array<float, 3> column1 = up;
    // Roll turns the first two columns about the flight axis and leaves the third alone. At 90
    // degrees column0 becomes up and column1 becomes minus right.
    if (roll_degrees != 0.0) {
        const double theta = roll_degrees * 3.14159265358979323846 / 180.0;
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        for (int i = 0; i < 3; ++i) {
            column0[i] = c * right[i] + s * up[i];
            column1[i] = -s * right[i] + c * up[i];
        }
    }
    ProjectileMatrix m{};
    for (int i = 0; i < 3; ++i) {
        m[i] = column0[i] * scale;
        m[4 + i] = column1[i] * scale;
        m[8 + i] = back[i] * scale;
        // The half-unit shift is taken in double before narrowing, and scale does not affect it.
        m[12 + i] = static_cast<float>(position[i] - 0.5);
    }
    m[15] = 1.0f;
    return m;
}

// Leaves out the translation and normalises, so a positive scale drops out. A vanishing or NaN
// length gives the zero vector.
std::array<float, 3> projectile_presentation_direction(const ProjectileMatrix& m,
                                                       std::array<float, 3> v) {
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (!(length > 0.000001f)) return {};
    return {out[0] / length, out[1] / length, out[2] / length};
}

std::array<float, 3> projectile_presentation_point(const ProjectileMatrix& m,
                                                   std::array<float, 3> p) {
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    return out;
}

// The local point lies on the z axis, so roll has no effect: at scale 0.05 it sits 0.95 units
// behind the shifted position.
std::array<float, 3> projectile_exhaust_position(std::array<double, 3> position,
                                                 std::array<double, 3> velocity,
                                                 double roll_degrees, float scale) {
    return projectile_presentation_point(
        projectile_presentation_transform(position, velocity, roll_degrees, scale),
        {0.0f, 0.0f, 19.0f});
}

std::array<double, 3> local_rocket_presentation_anchor(std::uint8_t tool, std::array<double, 3> eye,
                                                       std::array<double, 3> position,
                                                       std::array<double, 3> aim, double age) {
    // Offsets from the eye along the aim, up and sideways, in map units. Other tools keep their
    // real position.
    double forward = 0.0, up = 0.0, side = 0.0;
    if (tool == 12) {
        forward = 1.7775, up = -0.2875, side = 0.4;
    } else if (tool == 13 || tool == 46) {
        forward = 1.9075, up = -0.385, side = 0.4975;
    } else {
        return position;
    }
    if (!std::isfinite(age) || !all_finite(eye) || !all_finite(position) || !all_finite(aim))
        return position;
    const double length = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    if (!(length > 1e-9)) return position;
    const std::array<double, 3> f = {aim[0] / length, aim[1] / length, aim[2] / length};
    const double h = std::hypot(f[0], f[1]);
    // The side vector is level and at right angles to the aim. A vertical aim has no such heading,
    // so +x stands in and avoids a division by zero.
    const std::array<double, 3> s = h > 1e-9 ? std::array<double, 3>{-f[1] / h, f[0] / h, 0.0}
                                             : std::array<double, 3>{1.0, 0.0, 0.0};
    // Points up relative to the aim: aiming along +x gives s = (0, 1, 0) and w = (0, 0, -1). The
    // negative up offsets therefore lower the anchor.
    const std::array<double, 3> w = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                                     s[0] * f[1] - s[1] * f[0]};
    const double q = age / 0.05;
    if (q >= 1.0) return position;
    // A smooth step from anchor to position over 0.05 s: age 0.0125 gives q = 0.25 and weight
    // 0.15625. A negative age stays at the anchor.
    const double weight = q < 0.0 ? 0.0 : q * q * (3.0 - 2.0 * q);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // The added 0.5 equals what projectile_presentation_transform subtracts, so the two cancel
        // if this point is passed to it.
        const double anchor = eye[i] + 0.5 + forward * f[i] + up * w[i] + side * s[i];
        out[i] = anchor + (position[i] - anchor) * weight;
    }
    return out;
}

}  // namespace quarrion::world
