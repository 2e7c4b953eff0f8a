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

    // Clip the ray to the map box; nothing outside it is solid.
    double t_enter = 0.0;
    double t_exit = reach;
    for (std::size_t i = 0; i < 3; ++i) {
        if (d[i] == 0.0) {
            if (o[i] < 0.0 || o[i] >= size[i]) return std::nullopt;
            continue;
        }
        double t0 = (0.0 - o[i]) / d[i];
        double t1 = (size[i] - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        t_enter = std::max(t_enter, t0);
        t_exit = std::min(t_exit, t1);
    }
    if (t_enter > t_exit) return std::nullopt;

    // The origin's cell, and the cell where the walk starts.
    std::array<std::int64_t, 3> origin_cell{};
    for (std::size_t i = 0; i < 3; ++i)
        origin_cell[i] = static_cast<std::int64_t>(std::floor(o[i]));
    std::array<std::int64_t, 3> cell{};
    std::array<std::int32_t, 3> normal{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double p = o[i] + d[i] * t_enter;
        auto c = static_cast<std::int64_t>(std::floor(p));
        // Entering through the box's far face lands one past the last cell.
        c = std::clamp<std::int64_t>(c, 0, static_cast<std::int64_t>(size[i]) - 1);
        cell[i] = c;
    }
    if (t_enter > 0.0) {
        // The face the ray entered the box through.
        for (std::size_t i = 0; i < 3; ++i) {
            if (d[i] == 0.0) continue;
            const double t0 = ((d[i] > 0 ? 0.0 : size[i]) - o[i]) / d[i];
            if (t0 == t_enter) normal = {}, normal[i] = d[i] > 0 ? -1 : 1;
        }
    }

    std::array<std::int32_t, 3> step{};
    std::array<double, 3> t_max{};
    std::array<double, 3> t_delta{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (d[i] > 0) {
            step[i] = 1;
            t_delta[i] = 1.0 / d[i];
            t_max[i] = (static_cast<double>(cell[i] + 1) - o[i]) / d[i];
        } else if (d[i] < 0) {
            step[i] = -1;
            t_delta[i] = -1.0 / d[i];
            t_max[i] = (static_cast<double>(cell[i]) - o[i]) / d[i];
        } else {
            t_delta[i] = std::numeric_limits<double>::infinity();
            t_max[i] = std::numeric_limits<double>::infinity();
        }
    }

    double t = t_enter;
    for (;;) {
        if (cell != origin_cell &&
            map.solid(static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                      static_cast<std::uint32_t>(cell[2]))) {
            VoxelRayHit hit;
            hit.cell = {static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                        static_cast<std::uint32_t>(cell[2])};
            hit.normal = normal;
            for (std::size_t i = 0; i < 3; ++i)
                hit.point[i] = static_cast<float>(o[i] + d[i] * t);
            hit.distance = static_cast<float>(t);
            return hit;
        }
        std::size_t axis = 0;
        if (t_max[1] < t_max[axis]) axis = 1;
        if (t_max[2] < t_max[axis]) axis = 2;
        t = t_max[axis];
        if (t > t_exit) return std::nullopt;
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= static_cast<std::int64_t>(size[axis]))
            return std::nullopt;
        t_max[axis] += t_delta[axis];
        normal = {};
        normal[axis] = -step[axis];
    }
}

}  // namespace quarrion::world
