/*
 * Computes timing, colours and placement for small effects from its arguments alone, with no state
 * of its own. A tracer goes through three functions: plan_tracer_launch picks its end points,
 * make_tracer turns them into a state, and advance_tracer moves that state until it returns false.
 * The crate step likewise changes only the height, speed and flags its caller owns, and reports
 * each change of phase once as it happens.
 */
#include "world/effects/retail_effects.h"

#include <algorithm>
#include <cmath>

#include "world/effects/effect_random.h"
#include "world/finite_checks.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

using Vec3f = std::array<float, 3>;

float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3f normalised(const Vec3f& v) {
    const float length = std::sqrt(dot(v, v));
    if (!(length > 0.0f)) return {};
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::optional<std::array<std::uint8_t, 4>> tint(double seconds,
                                                std::array<std::uint8_t, 3> colour) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return std::nullopt;
    // Full opacity lasts until 1.2 s remain, then fades: 0.6 s gives 127. The cap comes before the
    // cast, since converting a larger value to a byte would be undefined.
    const double alpha = std::min(255.0, std::trunc(seconds / 1.2 * 255.0));
    return std::array<std::uint8_t, 4>{colour[0], colour[1], colour[2],
                                       static_cast<std::uint8_t>(alpha)};
}

}  // namespace

std::array<float, 3> block_fire_colour(double t) {
    // The ramp lasts 4 s: t = 1 gives u = 0.25 and green 0.5, t = 3 gives u = 0.75 and blue 0.5.
    const double u = t / 4.0;
    if (!std::isfinite(t) || u < 0.0) return {1.0f, 0.0f, 0.0f};
    if (u < 0.5) return {1.0f, static_cast<float>(2.0 * u), 0.0f};
    if (u <= 1.0) return {1.0f, 1.0f, static_cast<float>(2.0 * u - 1.0)};
    return {1.0f, 1.0f, 1.0f};
}

std::array<float, 3> block_goo_colour(double t) {
    const double u = t / 4.0;
    if (!std::isfinite(t) || u < 0.0) return {0.0f, 1.0f, 0.0f};
    if (u < 0.5) {
        const float v = static_cast<float>(2.0 * u);
        return {0.078431375f * v, 1.0f, 0.19607843f * v};
    }
    // Starts from the tint the first half ends on, so the colour does not jump at t = 2.
    if (u <= 1.0) {
        const float v = static_cast<float>(2.0 * (u - 0.5));
        return {0.078431375f + 0.92156863f * v, 1.0f, 0.19607843f + 0.8039216f * v};
    }
    return {1.0f, 1.0f, 1.0f};
}

std::optional<std::array<std::int32_t, 3>> surface_patch_voxel(const VxlMap& map, Vec3 point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return std::nullopt;
    static constexpr double probes[7][3] = {{0, 0, 0},    {0, 0, 0.05},  {-0.05, 0, 0},
                                            {0.05, 0, 0}, {0, -0.05, 0}, {0, 0.05, 0},
                                            {0, 0, -0.05}};
    // The first solid probe wins, so the order matters: the point itself, then just below it. A
    // point at z = 99.98 resting on voxel 100 misses in cell 99 and is found by the second probe
    // at 100.03.
    for (const auto& probe : probes) {
        const double x = std::floor(point.x + probe[0]);
        const double y = std::floor(point.y + probe[1]);
        const double z = std::floor(point.z + probe[2]);
        // Tested as doubles, before the casts, because an out-of-range value has no defined
        // integer conversion. Only this probe is skipped: a point at x = -0.02 can still find cell
        // 0 through the +0.05 probe.
        if (x < 0.0 || y < 0.0 || z < 0.0 || x >= 512.0 || y >= 512.0 || z >= 240.0) continue;
        const std::array<std::int32_t, 3> cell = {static_cast<std::int32_t>(x),
                                                  static_cast<std::int32_t>(y),
                                                  static_cast<std::int32_t>(z)};
        if (map.solid(static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                      static_cast<std::uint32_t>(cell[2])))
            return cell;
    }
    return std::nullopt;
}

std::uint8_t set_hp_feedback(std::uint8_t kind, std::int32_t previous_health,
                             std::int32_t new_health) {
    switch (kind) {
        case 1:
            return 1;
        case 2:
            // The one kind that looks at the health values; an unchanged value counts as no gain.
            return new_health > previous_health ? 2 : 0;
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            return 0;
    }
}

StatusTints status_tints(double red_seconds, double colour_seconds,
                         std::array<std::uint8_t, 3> colour) {
    return {tint(red_seconds, {255, 0, 0}), tint(colour_seconds, colour)};
}

StatusEdges character_status_edges(bool was_first, bool is_first, bool was_second, bool is_second) {
    return {is_first && !was_first, was_first && !is_first, is_second && !was_second,
            was_second && !is_second};
}

bool character_in_water(const Vec3& position) {
    // Greater z is deeper, so the test is for above 237; exactly 237 is still dry.
    return position.z > 237.0;
}

std::optional<TracerState> make_tracer(Vec3f start, Vec3f end, std::uint8_t tool) {
    const Vec3f d = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const float length = std::sqrt(dot(d, d));
    // Also keeps the division below from a zero length when start and end coincide.
    if (!std::isfinite(length) || length < 0.01f) return std::nullopt;
    return TracerState{start, {d[0] / length, d[1] / length, d[2] / length}, length, tool, 0};
}

bool advance_tracer(TracerState& state, float dt) {
    if (std::isfinite(dt) && dt > 0.0f) {
        // Clipping the step makes remaining reach exactly 0: with 3 units left and dt = 0.05 the
        // step is 3, not 10, and the tracer ends on its end point. A dt that is not positive and
        // finite moves nothing.
        const float step = std::min(state.remaining, 200.0f * dt);
        for (int i = 0; i < 3; ++i)
            state.position[i] += state.direction[i] * step;
        state.remaining -= step;
    }
    return state.remaining > 0.0f;
}

std::optional<TracerLaunch> plan_tracer_launch(bool ignore_muzzle, Vec3f eye, Vec3f direction,
                                               std::optional<Vec3f> muzzle, Vec3f end) {
    const float length = std::sqrt(dot(direction, direction));
    if (!std::isfinite(length) || length < 0.000001f) return std::nullopt;
    const Vec3f d = {direction[0] / length, direction[1] / length, direction[2] / length};
    // How far the end lies along the aim, not the straight distance; it is negative for an end
    // behind the eye.
    const float reach = dot({end[0] - eye[0], end[1] - eye[1], end[2] - eye[2]}, d);
    if (!std::isfinite(reach)) return std::nullopt;
    if (!ignore_muzzle && muzzle) {
        const Vec3f& m = *muzzle;
        // A muzzle less than 0.05 short of the end, or past it, gets no tracer, as it would be
        // tiny or fly backwards. A non-finite muzzle also cancels the tracer and does not fall
        // back to the eye.
        if (!all_finite(m) ||
            dot({m[0] - eye[0], m[1] - eye[1], m[2] - eye[2]}, d) + 0.05f >= reach)
            return std::nullopt;
        return TracerLaunch{m, end};
    }
    // Without a muzzle the tracer starts 16 units ahead of the eye, so an end no farther than that
    // leaves nothing to draw.
    if (reach <= 16.0f) return std::nullopt;
    return TracerLaunch{{eye[0] + 16.0f * d[0], eye[1] + 16.0f * d[1], eye[2] + 16.0f * d[2]}, end};
}

float muzzle_flash_duration_for(std::uint8_t tool) {
    return tool == 15 || tool == 35 || tool == 38 ? 0.01f : 0.05f;
}

std::array<float, 16> muzzle_flash_world_transform(Vec3f position, Vec3f direction,
                                                   float roll_degrees, float scale) {
    const float length = std::sqrt(dot(direction, direction));
    const Vec3f f = std::isfinite(length) && length >= 0.000001f
                        ? Vec3f{direction[0] / length, direction[1] / length, direction[2] / length}
                        : Vec3f{0.0f, 1.0f, 0.0f};
    // The reference up is -z, because z grows downwards. Near the vertical it would be almost
    // parallel to f and the cross product would vanish, so +x takes its place.
    const Vec3f w = std::fabs(f[2]) > 0.95f ? Vec3f{1.0f, 0.0f, 0.0f} : Vec3f{0.0f, 0.0f, -1.0f};
    const Vec3f r = normalised(cross(f, w));
    const Vec3f u = normalised(cross(r, f));
    const float theta = roll_degrees * 0.017453292f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    std::array<float, 16> m{};
    for (int i = 0; i < 3; ++i) {
        // The columns are right and up, both turned by the roll, then forward; scale multiplies
        // these three but not the translation.
        m[i] = (c * r[i] + s * u[i]) * scale;
        m[4 + i] = (-s * r[i] + c * u[i]) * scale;
        m[8 + i] = f[i] * scale;
        m[12 + i] = position[i];
    }
    m[15] = 1.0f;
    return m;
}

float muzzle_flash_roll_degrees(std::uint32_t seed) {
    return static_cast<float>(mix_u32(seed) % 360u);
}

CrateDropStep step_crate_drop(double& z, double& speed, double ground, CrateDropState& state) {
    CrateDropStep step;
    if (!state.falling) return step;
    // Speed grows before the move, so a step already travels at its new speed: from rest, z gains
    // 0.5 / 60 in the first step.
    speed += 0.5;
    z += speed / 60.0;
    if (z >= ground) {
        // The speed is reported but not reset, and falling stays set, so the caller must stop the
        // drop; another step would report a landing again.
        z = ground;
        step.landing_speed = speed;
        step.landed = true;
        return step;
    }
    const double d = ground - z;
    if (!state.braking) {
        if (d >= 10.0) return step;
        state.braking = true;
        step.braking_started = true;
    }
    // Braking starts in the same step that sets the flag: a speed of 20 becomes 20.5 and then
    // 15.375. Repeated braking settles near 1.5. A step that ends within 2 units can set both
    // flags at once and is not braked.
    if (!state.final_approach) {
        if (d < 2.0) {
            state.final_approach = true;
            step.final_approach_started = true;
        } else {
            speed *= 0.75;
        }
    }
    return step;
}

}  // namespace quarrion::world
