#include "world/map/voxel_ray.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/map/vxl_map.h"

namespace quarrion::world {

namespace {
namespace limits = vxl_map_limits;
constexpr double min_direction_length = 1e-7;
}  // namespace

std::optional<VoxelRayHit> trace_first_solid(const VxlMap& map, std::array<float, 3> origin,
                                             std::array<float, 3> direction, float max_distance) {
    for (std::size_t i = 0; i < 3; ++i)
        if (!std::isfinite(origin[i]) || !std::isfinite(direction[i])) return std::nullopt;
    if (!std::isfinite(max_distance) || !(max_distance > 0.0f)) return std::nullopt;
    const double length =
        std::sqrt(double{direction[0]} * direction[0] + double{direction[1]} * direction[1] +
                  double{direction[2]} * direction[2]);
    if (!(length > min_direction_length)) return std::nullopt;

    const std::array<double, 3> o = {origin[0], origin[1], origin[2]};
    const std::array<double, 3> d = {direction[0] / length, direction[1] / length,
                                     direction[2] / length};
    const std::array<double, 3> size = {limits::width, limits::length, limits::depth};
    const double reach = max_distance;

    // The walk never enters the map through a side and never climbs back in
    // from below; from above the top it enters only going down (+z).
    for (std::size_t i = 0; i < 2; ++i)
        if (!(o[i] >= 0.0 && o[i] < size[i])) return std::nullopt;
    if (!(o[2] < size[2])) return std::nullopt;
    const bool from_above = o[2] < 0.0;
    if (from_above && !(d[2] > 0.0)) return std::nullopt;

    // Clip the ray to the map box in floating point: it starts at the top face
    // when it comes from above, and the walk runs from there, so its
    // arithmetic stays within the map's scale however far away the origin is.
    const double t_enter = from_above ? -o[2] / d[2] : 0.0;
    if (!(t_enter <= reach)) return std::nullopt;
    std::array<double, 3> p{};
    for (std::size_t i = 0; i < 3; ++i)
        p[i] = i == 2 && from_above ? 0.0 : o[i] + d[i] * t_enter;
    // A ray from above that leaves through a side before the top misses.
    for (std::size_t i = 0; i < 2; ++i)
        if (!(p[i] >= 0.0 && p[i] < size[i])) return std::nullopt;
    // Distances from the entry point: to the end of reach, or to where the
    // ray leaves the box.
    double walk_exit = reach - t_enter;
    for (std::size_t i = 0; i < 3; ++i)
        if (d[i] != 0.0)
            walk_exit = std::min(walk_exit, ((d[i] > 0 ? size[i] : 0.0) - p[i]) / d[i]);
    std::array<std::int64_t, 3> cell{};
    for (std::size_t i = 0; i < 3; ++i)
        cell[i] = static_cast<std::int64_t>(std::floor(p[i]));
    // The origin's own cell is skipped; a ray from above has none on the map.
    const std::optional<std::array<std::int64_t, 3>> origin_cell =
        from_above ? std::nullopt : std::optional(cell);
    std::array<std::int32_t, 3> normal{};
    if (from_above) normal[2] = -1;

    std::array<std::int32_t, 3> step{};
    std::array<double, 3> t_max{};
    std::array<double, 3> t_delta{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (d[i] > 0) {
            step[i] = 1;
            t_delta[i] = 1.0 / d[i];
            t_max[i] = (static_cast<double>(cell[i] + 1) - p[i]) / d[i];
        } else if (d[i] < 0) {
            step[i] = -1;
            t_delta[i] = -1.0 / d[i];
            t_max[i] = (static_cast<double>(cell[i]) - p[i]) / d[i];
        } else {
            t_delta[i] = std::numeric_limits<double>::infinity();
            t_max[i] = std::numeric_limits<double>::infinity();
        }
    }

    // t runs from the entry point; t_enter + t is the distance along the ray.
    double t = 0.0;
    for (;;) {
        if (cell != origin_cell &&
            map.solid(static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                      static_cast<std::uint32_t>(cell[2]))) {
            VoxelRayHit hit;
            hit.cell = {static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                        static_cast<std::uint32_t>(cell[2])};
            hit.normal = normal;
            for (std::size_t i = 0; i < 3; ++i)
                hit.point[i] = static_cast<float>(p[i] + d[i] * t);
            hit.distance = static_cast<float>(t_enter + t);
            return hit;
        }
        std::size_t axis = 0;
        if (t_max[1] < t_max[axis]) axis = 1;
        if (t_max[2] < t_max[axis]) axis = 2;
        t = t_max[axis];
        if (t > walk_exit) return std::nullopt;
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= static_cast<std::int64_t>(size[axis]))
            return std::nullopt;
        t_max[axis] += t_delta[axis];
        normal = {};
        normal[axis] = -step[axis];
    }
}

std::optional<VoxelRayHit> raycast_voxels(const VxlMap& map, Vec3 origin, Vec3 direction,
                                          double length) {
    if (!(length >= 0.0) || !std::isfinite(length)) return std::nullopt;
    const std::array<double, 3> o{origin.x, origin.y, origin.z};
    const std::array<double, 3> d{direction.x, direction.y, direction.z};
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (!std::isfinite(o[axis]) || !std::isfinite(d[axis])) return std::nullopt;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    std::array<std::int64_t, 3> cell{};
    std::array<int, 3> step{};
    std::array<double, 3> boundary{};
    std::array<double, 3> per_cell{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double start = std::floor(o[axis]);
        if (std::abs(start) > 1e9) return std::nullopt;
        cell[axis] = static_cast<std::int64_t>(start);
        step[axis] = d[axis] > 1e-9 ? 1 : (d[axis] < -1e-9 ? -1 : 0);
        if (step[axis] == 0) {
            boundary[axis] = per_cell[axis] = infinity;
            continue;
        }
        boundary[axis] =
            step[axis] > 0 ? (start + 1.0 - o[axis]) / d[axis] : (start - o[axis]) / d[axis];
        per_cell[axis] = 1.0 / std::abs(d[axis]);
    }
    for (;;) {
        std::size_t axis = 0;
        if (boundary[1] < boundary[0]) axis = 1;
        if (boundary[2] < boundary[0] && boundary[2] < boundary[1]) axis = 2;
        const double distance = boundary[axis];
        if (distance > length || distance == infinity) return std::nullopt;
        cell[axis] += step[axis];
        boundary[axis] += per_cell[axis];
        if (cell[0] < 0 || cell[0] > 511 || cell[1] < 0 || cell[1] > 511 || cell[2] >= 240)
            return std::nullopt;
        if (cell[2] < 0) {
            if (step[2] > 0) continue;
            return std::nullopt;
        }
        const auto x = static_cast<std::uint32_t>(cell[0]);
        const auto y = static_cast<std::uint32_t>(cell[1]);
        const auto z = static_cast<std::uint32_t>(cell[2]);
        if (!map.solid(x, y, z)) continue;
        VoxelRayHit hit;
        hit.cell = {x, y, z};
        hit.normal[axis] = -step[axis];
        hit.distance = static_cast<float>(distance);
        for (std::size_t a = 0; a < 3; ++a)
            hit.point[a] = static_cast<float>(o[a] + d[a] * distance);
        return hit;
    }
}

}  // namespace quarrion::world
