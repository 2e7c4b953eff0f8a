/*
 * Works out one laser beam for one viewer and keeps nothing between calls. The input must first
 * pass a run of gates, each returning a result whose valid flag is still 0. The facing is then
 * normalised, and the beam is cut at the first solid cell and again at the nearest living body in
 * front of it. Last, the viewer's distance to what remains of the beam sets the strength, and only
 * a strength above 0 sets valid.
 */
#include "world/motion/sniper_laser.h"

#include <algorithm>
#include <cmath>

#include "world/finite_checks.h"
#include "world/map/voxel_ray.h"

namespace quarrion::world {
namespace {

constexpr std::uint8_t rifle_tool = 18;
constexpr std::uint8_t scoped_rifle_tool = 19;
// Applied twice: to the requested range and to the length left after walls and bodies have cut it.
constexpr float min_length = 2.5f;
constexpr float max_length = 1024.0f;
constexpr double near_sq = 0.2025;  // 0.45 squared
constexpr double far_sq = 144.0;    // 12 squared
// The box hangs from the head position, and z grows downwards: a standing target with its head at
// z 100 spans z 99.55 to 102.25.
constexpr float target_half_width = 0.45f;
constexpr float target_head = 0.45f;
constexpr float target_standing_feet = 2.25f;
constexpr float target_crouched_feet = 1.35f;

// Entry distance of the ray into the box, if it enters within `limit`.
bool ray_box(const std::array<float, 3>& o, const std::array<float, 3>& d,
             const std::array<float, 3>& lo, const std::array<float, 3>& hi, float limit,
             float& entry) {
    // The interval t0..t1 is narrowed by one axis at a time. Starting at 0 means a ray that begins
    // inside the box enters at distance 0.
    double t0 = 0.0, t1 = limit;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to these faces would divide by almost zero, so it only has to lie
        // strictly between them.
        if (std::fabs(d[a]) < 1e-12) {
            if (o[a] <= lo[a] || o[a] >= hi[a]) return false;
            continue;
        }
        double n = (lo[a] - o[a]) / static_cast<double>(d[a]);
        double f = (hi[a] - o[a]) / static_cast<double>(d[a]);
        // A negative direction meets the high face first.
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        if (t0 > t1) return false;
    }
    entry = static_cast<float>(t0);
    return true;
}

}  // namespace

SniperLaserEvaluation evaluate_sniper_laser(const VxlMap& map, const SniperLaserInput& input,
                                            std::span<const SniperLaserTarget> targets) {
    SniperLaserEvaluation out;
    if (!input.enabled || input.laser_allowed == 0) return out;
    if (input.tool_id != rifle_tool && input.tool_id != scoped_rifle_tool) return out;
    if (!all_finite(input.shooter_position) || !all_finite(input.shooter_facing) ||
        !all_finite(input.viewer_position) || !std::isfinite(input.range))
        return out;
    if (!(input.range > min_length)) return out;
    const auto& f = input.shooter_facing;
    const double facing_len =
        std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
    if (!(facing_len > 1e-6)) return out;

    out.team_code = input.shooter_team == 2 ? 1 : input.shooter_team == 3 ? 2 : 0;
    out.start = input.shooter_position;
    out.direction = {static_cast<float>(f[0] / facing_len), static_cast<float>(f[1] / facing_len),
                     static_cast<float>(f[2] / facing_len)};
    // Terrain goes first: the shortened length is the limit for ray_box, so bodies behind a wall
    // are out of reach.
    float length = std::min(input.range, max_length);
    if (const auto wall = trace_first_solid(map, out.start, out.direction, length))
        length = std::min(length, wall->distance);
    for (const SniperLaserTarget& t : targets) {
        // The shooter is skipped because the beam starts in their own box and would end there at
        // length 0.
        if (t.player_id == input.shooter_id || t.dead || !all_finite(t.position)) continue;
        const float feet = t.crouched ? target_crouched_feet : target_standing_feet;
        const std::array<float, 3> lo{t.position[0] - target_half_width,
                                      t.position[1] - target_half_width,
                                      t.position[2] - target_head};
        const std::array<float, 3> hi{t.position[0] + target_half_width,
                                      t.position[1] + target_half_width, t.position[2] + feet};
        float entry = 0.0f;
        // Each hit shortens the beam, so the nearest body ends it.
        if (ray_box(out.start, out.direction, lo, hi, length, entry)) {
            length = entry;
            out.hit = 1;
        }
    }
    // Length and hit are filled in even when the beam proves too short and valid stays 0.
    out.length = length;
    if (!(length > min_length)) return out;

    // Squared distance from the viewer to the beam segment.
    const auto& v = input.viewer_position;
    const double rel[3] = {double(v[0]) - out.start[0], double(v[1]) - out.start[1],
                           double(v[2]) - out.start[2]};
    // Clamping to the segment measures a viewer behind the shooter to the start, and one past the
    // end to the end point.
    const double along = std::clamp(
        rel[0] * out.direction[0] + rel[1] * out.direction[1] + rel[2] * out.direction[2], 0.0,
        static_cast<double>(length));
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double c = rel[a] - along * out.direction[a];
        d2 += c * c;
    }
    // Strength falls linearly with the squared distance: 6 cells away gives 36, so 1 - 35.7975 /
    // 143.7975, about 0.75. At 12 cells or more it is exactly 0, which leaves valid at 0.
    d2 = std::clamp(d2, near_sq, far_sq);
    out.strength = static_cast<float>(1.0 - (d2 - near_sq) / (far_sq - near_sq));
    out.valid = out.strength > 0.0f ? 1 : 0;
    return out;
}

}  // namespace quarrion::world
