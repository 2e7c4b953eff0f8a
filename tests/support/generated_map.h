#pragma once
// A generated 512 x 512 map with terrain, slopes, overhanging slabs, towers and
// sea, written as VXL bytes: the shared scene of benchmarks and demos.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quarrion::testing {
namespace generated_map_detail {

inline void put_color(std::vector<std::uint8_t>& out, std::uint32_t x, std::uint32_t y,
                      std::uint32_t z) {
    const auto h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
    out.push_back(static_cast<std::uint8_t>(40 + (h & 15)));
    out.push_back(static_cast<std::uint8_t>(90 + z / 3));
    out.push_back(static_cast<std::uint8_t>(60 + ((h >> 4) & 31)));
    out.push_back(0x7F);
}

// Surface depth of the generated terrain (sea at 238 where it would be lower).
inline std::uint32_t terrain(std::int64_t x, std::int64_t y) {
    x = std::clamp<std::int64_t>(x, 0, 511);
    y = std::clamp<std::int64_t>(y, 0, 511);
    const double fx = static_cast<double>(x), fy = static_cast<double>(y);
    const double h = 170 + 45 * std::sin(fx / 37.0) * std::cos(fy / 53.0) +
                     20 * std::sin((fx + fy) / 17.0) + 9 * std::cos(fx / 5.0 - fy / 7.0);
    return static_cast<std::uint32_t>(std::clamp(h, 80.0, 238.0));
}

inline bool tower_at(std::uint32_t x, std::uint32_t y, std::uint32_t& top, bool& edge) {
    // 6 x 6 towers of 10 x 10 columns on a 80-column grid.
    const std::uint32_t gx = x % 80, gy = y % 80;
    if (gx < 30 || gx >= 40 || gy < 30 || gy >= 40) return false;
    top = 20 + (x / 80 * 7 + y / 80 * 3) % 40;
    edge = gx == 30 || gx == 39 || gy == 30 || gy == 39;
    return true;
}

inline bool slab_at(std::uint32_t x, std::uint32_t y, std::uint32_t& top, bool& edge) {
    // Overhanging slabs: 24 x 24 columns, 4 thick, 25 cells above the ground.
    const std::uint32_t gx = (x + 40) % 96, gy = (y + 10) % 96;
    if (gx >= 24 || gy >= 24) return false;
    const std::uint32_t base = terrain((x / 96) * 96 + 52, (y / 96) * 96 + 2);
    if (base < 40) return false;
    top = base - 30;
    edge = gx == 0 || gx == 23 || gy == 0 || gy == 23;
    return true;
}

inline std::vector<std::uint8_t> written_vxl() {
    std::vector<std::uint8_t> out;
    out.reserve(16u << 20);
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            std::uint32_t h = terrain(x, y);
            std::uint32_t low = h;  // deepest neighbour surface: cells to colour
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                low = std::max(low, terrain(std::int64_t{x} + dx, std::int64_t{y} + dy));
            std::uint32_t tower_top = 0;
            bool tower_edge = false;
            if (tower_at(x, y, tower_top, tower_edge) && tower_top < h) {
                low = tower_edge ? std::max(low, h) : tower_top;
                h = tower_top;
            }
            std::uint32_t slab_top = 0;
            bool slab_edge = false;
            std::uint32_t air_start = 0;
            if (slab_at(x, y, slab_top, slab_edge) && slab_top + 8 < h) {
                // First span: the slab, top colour(s) then its underside.
                const std::uint32_t top_count = slab_edge ? 4 : 1;
                const std::uint32_t bottom_count = slab_edge ? 0 : 1;
                out.insert(out.end(), {static_cast<std::uint8_t>(1 + top_count + bottom_count),
                                       static_cast<std::uint8_t>(slab_top),
                                       static_cast<std::uint8_t>(slab_top + top_count - 1), 0});
                for (std::uint32_t z = slab_top; z < slab_top + top_count; ++z)
                    put_color(out, x, y, z);
                if (bottom_count) put_color(out, x, y, slab_top + 3);
                air_start = slab_top + 4;
            }
            const std::uint32_t end = std::min<std::uint32_t>(std::max(low, h), 239);
            out.insert(out.end(), {0, static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(end),
                                   static_cast<std::uint8_t>(air_start)});
            for (std::uint32_t z = h; z <= end; ++z)
                put_color(out, x, y, z);
        }
    }
    return out;
}

}  // namespace generated_map_detail

// The VXL bytes of the whole map, written once a process: a sanitised test
// takes about a second of a core to write them, and a suite's tests each
// load the map again.
inline std::vector<std::uint8_t> generated_map_vxl() {
    static const std::vector<std::uint8_t> bytes = generated_map_detail::written_vxl();
    return bytes;
}

}  // namespace quarrion::testing
