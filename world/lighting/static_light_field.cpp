/*
 * Keeps point lights in a flat list and finds those near a point through a grid of buckets that
 * hold indexes into that list. Each change to the list refiles the grid and the largest radius,
 * because queries size their search window from that radius. Both light queries share one window
 * walk and differ in how they weight the lights it visits: one sums them, the other keeps a single
 * winner.
 */
#include "world/lighting/static_light_field.h"

#include <algorithm>
#include <cmath>

#include "world/map/vxl_map_limits.h"

namespace quarrion::world {
namespace {

namespace limits = vxl_map_limits;

std::size_t bucket_of(std::uint32_t x, std::uint32_t y) {
    // Column 511 falls in bucket 63, the last; the minimum also puts larger coordinates there
    // instead of past the table.
    const std::uint32_t column =
        std::min(x / StaticLightField::bucket_columns, StaticLightField::grid_side - 1);
    const std::uint32_t row =
        std::min(y / StaticLightField::bucket_columns, StaticLightField::grid_side - 1);
    return std::size_t{row} * StaticLightField::grid_side + column;
}

// c(floor(v)) of the search window: the bucket of a map coordinate, clamped
// before any conversion so that huge values stay defined.
std::uint32_t bucket_coordinate(double v) {
    const double cell = std::clamp(std::floor(v), 0.0, double{limits::width - 1});
    return static_cast<std::uint32_t>(cell) / StaticLightField::bucket_columns;
}

// Half a voxel is added on each axis, so the light in cell 10 shines from 10.5.
std::array<float, 3> center_of(const StaticLight& light) {
    return {static_cast<float>(light.x) + 0.5f, static_cast<float>(light.y) + 0.5f,
            static_cast<float>(light.z) + 0.5f};
}

float squared_distance(const StaticLight& light, float x, float y, float z) {
    const std::array<float, 3> c = center_of(light);
    const float dx = x - c[0], dy = y - c[1], dz = z - c[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

bool StaticLightField::add(StaticLight light) {
    if (lights_.size() >= max_lights) return false;
    if (!std::isfinite(light.radius) || !(light.radius > 0.0f)) return false;
    if (light.x >= limits::width || light.y >= limits::length || light.z >= limits::depth)
        return false;
    const auto same_cell = [&](const StaticLight& l) {
        return l.x == light.x && l.y == light.y && l.z == light.z;
    };
    if (auto it = std::find_if(lights_.begin(), lights_.end(), same_cell); it != lights_.end()) {
        *it = light;
    } else {
        lights_.push_back(light);
    }
    // Needed after a replacement too: the new radius may raise or lower the largest one.
    rebuild_buckets();
    return true;
}

bool StaticLightField::remove_at(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const auto it = std::find_if(lights_.begin(), lights_.end(), [&](const StaticLight& l) {
        return l.x == x && l.y == y && l.z == z;
    });
    if (it == lights_.end()) return false;
    // Erasing moves each later light down one place, so the indexes in the buckets are stale until
    // the rebuild.
    lights_.erase(it);
    rebuild_buckets();
    return true;
}

void StaticLightField::clear() {
    lights_.clear();
    // The table itself goes, not just its lists, which is why queries test for an empty table
    // before they index it.
    buckets_.clear();
    max_radius_ = 0.0f;
}

void StaticLightField::rebuild_buckets() {
    buckets_.assign(std::size_t{grid_side} * grid_side, {});
    max_radius_ = 0.0f;
    for (std::size_t i = 0; i < lights_.size(); ++i) {
        const StaticLight& l = lights_[i];
        // An index below 2,048 fits 16 bits, and filing in list order keeps each bucket ascending.
        buckets_[bucket_of(l.x, l.y)].push_back(static_cast<std::uint16_t>(i));
        max_radius_ = std::max(max_radius_, l.radius);
    }
}

StaticLightField::Window StaticLightField::window(float x, float y) const {
    // Lights are filed by cell but measured from the cell centre, half a voxel further on; the
    // extra 1 covers that offset. With x = 20 and a largest radius of 4 the window spans 15 to 25,
    // buckets 1 to 3.
    const double reach = double{max_radius_} + 1.0;
    return {bucket_coordinate(double{x} - reach), bucket_coordinate(double{x} + reach),
            bucket_coordinate(double{y} - reach), bucket_coordinate(double{y} + reach)};
}

template <typename Visit>
void StaticLightField::for_each_reaching(float x, float y, float z, Visit&& visit) const {
    if (lights_.empty() || buckets_.empty()) return;
    // A NaN would pass through the clamp in bucket_coordinate unchanged, and converting it to an
    // integer is undefined.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const Window w = window(x, y);
    for (std::uint32_t row = w.first_row; row <= w.last_row; ++row) {
        for (std::uint32_t column = w.first_column; column <= w.last_column; ++column) {
            for (const std::uint16_t index : buckets_[std::size_t{row} * grid_side + column]) {
                const StaticLight& l = lights_[index];
                const float d2 = squared_distance(l, x, y, z);
                const float r2 = l.radius * l.radius;
                // The strict test leaves out a light exactly at its radius. It also means r2 is
                // above zero whenever visit runs, so visitors may divide by it, even if squaring a
                // tiny radius underflowed to 0.
                if (d2 < r2) visit(index, l, d2, r2);
            }
        }
    }
}

LightRgb StaticLightField::sample(float x, float y, float z) const {
    LightRgb sum{};
    for_each_reaching(x, y, z, [&](std::uint16_t, const StaticLight& l, float d2, float r2) {
        const float t = std::sqrt(d2 / r2);
        // The falloff is the square of the remaining distance share: at distance 4 from a light of
        // radius 8, t is 0.5 and the weight 0.25.
        const float weight = (1.0f - t) * (1.0f - t);
        sum[0] += weight * static_cast<float>(l.color.r) / 255.0f;
        sum[1] += weight * static_cast<float>(l.color.g) / 255.0f;
        sum[2] += weight * static_cast<float>(l.color.b) / 255.0f;
    });
    // Clamped only after the walk, so overlapping lights add up in full first and the visiting
    // order does not decide which one is cut.
    for (float& channel : sum)
        channel = std::clamp(channel, 0.0f, 1.0f);
    return sum;
}

StrongestStaticLight StaticLightField::strongest(float x, float y, float z) const {
    StrongestStaticLight best;
    std::size_t best_index = 0;
    for_each_reaching(x, y, z, [&](std::uint16_t index, const StaticLight& l, float d2, float r2) {
        // Falls off more slowly than in sample: distance 4 at radius 8 gives 1 - 16/64 = 0.75.
        const float weight = std::clamp(1.0f - d2 / r2, 0.0f, 1.0f);
        // The walk goes bucket by bucket, not in insertion order, so a tie must compare indexes to
        // let the later light win.
        const bool better =
            !best.found || weight > best.weight || (weight == best.weight && index > best_index);
        if (!better) return;
        best = {static_cast<float>(l.color.r) / 255.0f,
                static_cast<float>(l.color.g) / 255.0f,
                static_cast<float>(l.color.b) / 255.0f,
                weight,
                center_of(l),
                true};
        best_index = index;
    });
    return best;
}

bool StaticLightField::has_light_at(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    if (lights_.empty() || buckets_.empty()) return false;
    if (x >= limits::width || y >= limits::length) return false;
    // z needs no range test: held lights lie inside the map, so a z outside it matches none.
    for (const std::uint16_t index : buckets_[bucket_of(x, y)]) {
        const StaticLight& l = lights_[index];
        if (l.x == x && l.y == y && l.z == z) return true;
    }
    return false;
}

std::vector<StaticLightChunk> StaticLightField::affected_chunks(const StaticLight& light,
                                                                std::uint32_t chunk_size) const {
    std::vector<StaticLightChunk> chunks;
    // As add() refuses them: an infinite or negative radius would also
    // overflow the reach below.
    if (chunk_size == 0 || !std::isfinite(light.radius) || !(light.radius > 0.0f)) return chunks;
    // The radius is capped while still a double, since converting a huge value to an integer would
    // be undefined.
    const auto reach =
        static_cast<std::int64_t>(std::min(std::ceil(double{light.radius}), double{limits::width}));
    const std::int64_t size = chunk_size;
    const std::int64_t last = std::int64_t{limits::width} / size - 1;
    const auto first_of = [&](std::uint32_t v) {
        // Signed arithmetic lets the difference go below zero near the edge, where the maximum
        // brings it back to chunk 0. With chunk size 16, a light at 100 and radius 10, first is 90
        // / 16 - 1 = 4 and last is 110 / 16 + 1 = 7.
        return std::max<std::int64_t>(0, (std::int64_t{v} - reach) / size - 1);
    };
    const auto last_of = [&](std::uint32_t v) {
        return std::min<std::int64_t>(last, (std::int64_t{v} + reach) / size + 1);
    };
    const std::int64_t x_first = first_of(light.x), x_last = last_of(light.x);
    const std::int64_t y_first = first_of(light.y), y_last = last_of(light.y);
    for (std::int64_t cy = y_first; cy <= y_last; ++cy)
        for (std::int64_t cx = x_first; cx <= x_last; ++cx)
            chunks.push_back({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
    return chunks;
}

}  // namespace quarrion::world
