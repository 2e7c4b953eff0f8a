#include "world/motion/retail_blast.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "world/finite_checks.h"
#include "world/motion/player_movement.h"
#include "world/map/voxel_ray.h"

namespace quarrion::world {
namespace {

// Blast reach and strength grow with the damage footprint's sphere radius:
// reach is twice that radius, the push 3 cells/s per radius cell plus a lift.
struct BlastRow {
    std::uint8_t kind;
    std::uint8_t sphere_radius;
};
constexpr std::array<BlastRow, 21> blast_rows = {{
    {7, 4},  {8, 4},  {9, 6},  {11, 3}, {12, 3}, {13, 3}, {14, 3},
    {15, 3}, {16, 8}, {18, 6}, {19, 7}, {21, 3}, {22, 2}, {23, 2},
    {24, 4}, {30, 4}, {37, 4}, {38, 3}, {39, 5}, {40, 3}, {41, 8},
}};
constexpr double reach_per_radius = 2.0;
constexpr double push_per_radius = 3.0;
constexpr double lift_per_radius = 1.0;
// A blast's own cell may still be reported by the ray; hits this close to the
// body do not shelter it.
constexpr double shelter_margin = 0.5;

}  // namespace

double blast_falloff(double distance, double radius) {
    if (!(radius > 0.0) || !std::isfinite(radius) || !(distance < radius)) return 0.0;
    return std::clamp(1.0 - distance / radius, 0.0, 1.0);
}

std::optional<RetailBlastSpec> retail_blast_for_damage_type(std::uint8_t damage_kind) {
    for (const BlastRow& row : blast_rows) {
        if (row.kind != damage_kind) continue;
        const double r = row.sphere_radius;
        return RetailBlastSpec{r * reach_per_radius, r * push_per_radius, r * lift_per_radius};
    }
    return std::nullopt;
}

std::optional<Vec3> retail_blast_impulse(const VxlMap& map, const Vec3& origin,
                                         const Vec3& position, bool crouched,
                                         const RetailBlastSpec& blast) {
    if (!all_finite(origin) || !all_finite(position)) return std::nullopt;
    if (!std::isfinite(blast.strength) || !std::isfinite(blast.lift)) return std::nullopt;
    const Vec3 centre{position.x, position.y,
                      position.z + player_contact_offset(crouched, false) * 0.5};
    const Vec3 d{centre.x - origin.x, centre.y - origin.y, centre.z - origin.z};
    const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double f = blast_falloff(distance, blast.radius);
    if (f <= 0.0) return std::nullopt;
    Vec3 dir{0.0, 0.0, -1.0};  // a blast at the body's centre throws it upwards
    if (distance > 1e-6) {
        dir = {d.x / distance, d.y / distance, d.z / distance};
        const auto hit = trace_first_solid(
            map,
            {static_cast<float>(origin.x), static_cast<float>(origin.y),
             static_cast<float>(origin.z)},
            {static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z)},
            static_cast<float>(distance));
        if (hit && hit->distance + shelter_margin < distance) return std::nullopt;
    }
    return Vec3{dir.x * blast.strength * f, dir.y * blast.strength * f,
                dir.z * blast.strength * f - blast.lift * f};
}

}  // namespace quarrion::world
