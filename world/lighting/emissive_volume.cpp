#include "world/lighting/emissive_volume.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "world/lighting/emissive_set.h"
#include "world/map/map_bounds.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

namespace limits = vxl_map_limits;
using Volume = EmissiveVolume;

constexpr int spread_cells = 4;        // a source reaches 9 x 9 x 9 cells
constexpr float reach_voxels = 14.0f;  // and no farther than this
constexpr float weight_floor = 0.002f;

std::size_t cell_index(std::uint32_t cx, std::uint32_t cy, std::uint32_t cz) {
    return (std::size_t{cz} * Volume::length + cy) * Volume::width + cx;
}

std::size_t voxel_cell_index(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return cell_index(x / Volume::cell_edge, y / Volume::cell_edge, z / Volume::cell_edge);
}

// A packed 0xAARRGGBB colour of the map's storage.
VxlColor unpacked(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 24)};
}

// Per-cell sums while a build runs: few cells receive any, so each cell has
// a slot (0: none yet) into the sums of the cells that do.
struct Sums {
    struct Cell {
        std::uint32_t index = 0;
        std::array<float, 3> color{};
        std::array<float, 3> position{};
        std::uint16_t count = 0;
    };
    std::vector<std::uint32_t> slot = std::vector<std::uint32_t>(Volume::cell_count);
    std::vector<Cell> cells;

    void add(std::size_t cell, std::array<float, 3> rgb, std::array<float, 3> at) {
        std::uint32_t& s = slot[cell];
        if (s == 0) {
            cells.push_back({static_cast<std::uint32_t>(cell), {}, {}, 0});
            s = static_cast<std::uint32_t>(cells.size());
        }
        Cell& sum = cells[s - 1];
        for (std::size_t k = 0; k < 3; ++k) {
            sum.color[k] += rgb[k];
            sum.position[k] += at[k];
        }
        ++sum.count;
    }
};

struct Source {
    std::array<std::int32_t, 3> cell;
    std::array<float, 3> mean_position;
    std::array<float, 3> mean_color;
};

// floor(x) as an integer for the coordinates a ray visits, which lie well
// inside 32 bits: the same value as the library's floor, without its general
// path for any float.
std::int32_t floor_int(float x) {
    const auto t = static_cast<std::int32_t>(x);
    return t - (static_cast<float>(t) > x ? 1 : 0);
}

// k / steps as the float division gives it, for the step counts of rays in
// reach (below 15): one table lookup a step instead of a division.
constexpr auto step_fractions = [] {
    std::array<std::array<float, 16>, 16> fractions{};
    for (std::size_t steps = 1; steps < fractions.size(); ++steps)
        for (std::size_t k = 0; k < steps; ++k)
            fractions[steps][k] = static_cast<float>(k) / static_cast<float>(steps);
    return fractions;
}();

// Whether a solid voxel between the source's mean position m and the
// target's nearest voxel centre, m + v, blocks the light; the voxel holding
// the source (own) does not.
bool occluded(const VxlMap& map, const std::array<float, 3>& m,
              const std::array<std::int32_t, 3>& own, const std::array<float, 3>& v,
              const std::array<float, 3>& v_squared) {
    const float length = std::sqrt(v_squared[0] + v_squared[1] + v_squared[2]);
    const auto steps = static_cast<std::int32_t>(length);
    if (length < 1.0f || steps < 2) return false;
    const bool tabled = steps < static_cast<std::int32_t>(step_fractions.size());
    for (std::int32_t k = 1; k < steps; ++k) {
        const float f =
            tabled ? step_fractions[steps][k] : static_cast<float>(k) / static_cast<float>(steps);
        const std::array<std::int32_t, 3> p = {
            floor_int(m[0] + v[0] * f), floor_int(m[1] + v[1] * f), floor_int(m[2] + v[2] * f)};
        if (p == own || !inside_map(p[0], p[1], p[2])) continue;
        if (map.solid(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1]),
                      static_cast<std::uint32_t>(p[2])))
            return true;
    }
    return false;
}

// Per depth, whether the map's implicit ground there may glow: the colour
// without a ground table, else the table's colour plus its brightening.
std::array<std::uint64_t, 4> glowing_ground_depths(const VxlMap& map,
                                                   const EmissiveMatcher& matcher) {
    std::array<std::uint64_t, 4> depths{};
    for (std::uint32_t z = 0; z < limits::depth; ++z) {
        const std::uint32_t packed =
            map.has_ground_colors ? map.ground_colors[z] : limits::implicit_ground_color;
        const auto channel = [&](std::uint32_t shift) {
            return static_cast<std::uint8_t>(packed >> shift);
        };
        const auto brightened = [&](std::uint32_t shift) {
            const std::uint32_t add = map.has_ground_colors ? limits::ground_brightening_max : 0;
            return static_cast<std::uint8_t>(std::min<std::uint32_t>(channel(shift) + add, 255));
        };
        const VxlColor low{channel(16), channel(8), channel(0), 0};
        const VxlColor high{brightened(16), brightened(8), brightened(0), 0};
        if (matcher.may_glow(low, high, z)) depths[z / 64] |= std::uint64_t{1} << (z % 64);
    }
    return depths;
}

// Every solid voxel that may glow is asked, column by column (y outer, x
// inner) and downwards within a column, which is also the order the sums
// take them in: the cells that carry their own colour, and the implicit
// ground only at depths where it may glow.
void add_glowing_voxels(const VxlMap& map, const EmissivePalette& palette, Sums& sums) {
    const EmissiveMatcher matcher(palette);
    const std::array<std::uint64_t, 4> ground = glowing_ground_depths(map, matcher);
    for (std::uint32_t y = 0; y < limits::length; ++y) {
        for (std::uint32_t x = 0; x < limits::width; ++x) {
            const std::array<std::uint64_t, 4> column = map.solid_column(x, y);
            const VxlMap::ColumnColors own = map.column_colors(x, y);
            std::array<std::uint64_t, 4> asked{};
            for (std::uint32_t w = 0; w < 4; ++w)
                asked[w] = column[w] & ground[w];
            for (const std::uint8_t z : own.depths)
                if (z < limits::depth)
                    asked[z / 64] |= column[z / 64] & (std::uint64_t{1} << (z % 64));
            std::size_t next_own = 0;
            for (std::uint32_t w = 0; w < 4; ++w) {
                for (std::uint64_t bits = asked[w]; bits != 0; bits &= bits - 1) {
                    const std::uint32_t z =
                        w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
                    while (next_own < own.depths.size() && own.depths[next_own] < z)
                        ++next_own;
                    const bool coloured = next_own < own.depths.size() && own.depths[next_own] == z;
                    const std::optional<VxlColor> color =
                        coloured ? unpacked(own.colors[next_own]) : map.color(x, y, z);
                    if (!color) continue;
                    const std::optional<EmissiveAppearance> a =
                        matcher.appearance_at(map, x, y, z, *color);
                    if (!a) continue;
                    const float scale = static_cast<float>(a->intensity) / 255.0f / 255.0f;
                    sums.add(voxel_cell_index(x, y, z),
                             {static_cast<float>(a->light_color.r) * scale,
                              static_cast<float>(a->light_color.g) * scale,
                              static_cast<float>(a->light_color.b) * scale},
                             {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                              static_cast<float>(z) + 0.5f});
                }
            }
        }
    }
}

std::vector<Source> collect_sources(const Sums& sums) {
    std::vector<Source> sources;
    sources.reserve(sums.cells.size());
    for (const Sums::Cell& sum : sums.cells) {
        const float n = static_cast<float>(sum.count);
        const std::uint32_t i = sum.index;
        Source s{{static_cast<std::int32_t>(i % Volume::width),
                  static_cast<std::int32_t>(i / Volume::width % Volume::length),
                  static_cast<std::int32_t>(i / (Volume::width * Volume::length))},
                 {},
                 {}};
        for (std::size_t k = 0; k < 3; ++k) {
            s.mean_position[k] = sum.position[k] / n;
            s.mean_color[k] = sum.color[k] / n;
        }
        sources.push_back(s);
    }
    return sources;
}

// The source's light over the cells around it. Work is skipped only where
// it cannot change a cell: targets whose offset along one or two axes alone
// puts them out of reach, and the occlusion test of a target whose light the
// maximum would not take. Every other target's distance, weight and ray are
// computed with the same float operations in the same order.
void spread(const VxlMap& map, const Source& s, std::vector<float>& grid) {
    constexpr int span = 2 * spread_cells + 1;
    constexpr float reach_squared = reach_voxels * reach_voxels;
    const std::array<std::int32_t, 3> limit = {Volume::width, Volume::length, Volume::depth};
    // Per axis and offset: whether the target lies inside the volume, and its
    // centre's offset from the source, squared (as the distance sums it).
    // The same per axis for the ray to the target's nearest voxel centre.
    std::array<std::array<float, span>, 3> squared{}, ray{}, ray_squared{};
    std::array<std::array<bool, span>, 3> inside{};
    std::array<std::int32_t, 3> own{};
    for (std::size_t a = 0; a < 3; ++a) {
        const float m = s.mean_position[a];
        own[a] = floor_int(m);
        for (int d = 0; d < span; ++d) {
            const std::int32_t t = s.cell[a] + d - spread_cells;
            inside[a][d] = t >= 0 && t < limit[a];
            const float c = static_cast<float>(t * 4 + 2) - m;
            squared[a][d] = c * c;
            const float lo = static_cast<float>(t * 4) + 0.5f;
            ray[a][d] = std::clamp(m, lo, lo + 3.0f) - m;
            ray_squared[a][d] = ray[a][d] * ray[a][d];
        }
    }
    for (int dz = 0; dz < span; ++dz) {
        if (!inside[2][dz] || squared[2][dz] >= reach_squared) continue;
        for (int dy = 0; dy < span; ++dy) {
            if (!inside[1][dy] || squared[1][dy] + squared[2][dz] >= reach_squared) continue;
            for (int dx = 0; dx < span; ++dx) {
                if (!inside[0][dx]) continue;
                const float d2 = squared[0][dx] + squared[1][dy] + squared[2][dz];
                if (d2 >= reach_squared) continue;  // then d >= reach too
                const float d = std::sqrt(d2);
                if (d >= reach_voxels) continue;
                const float w = (1.0f - d / reach_voxels) * (1.0f - d / reach_voxels);
                if (w <= weight_floor) continue;
                const std::array<std::int32_t, 3> t = {s.cell[0] + dx - spread_cells,
                                                       s.cell[1] + dy - spread_cells,
                                                       s.cell[2] + dz - spread_cells};
                const std::size_t i =
                    cell_index(static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                               static_cast<std::uint32_t>(t[2]));
                float* cell = grid.data() + i * 3;
                const std::array<float, 3> light = {s.mean_color[0] * w, s.mean_color[1] * w,
                                                    s.mean_color[2] * w};
                if (cell[0] >= light[0] && cell[1] >= light[1] && cell[2] >= light[2]) continue;
                if (occluded(map, s.mean_position, own, {ray[0][dx], ray[1][dy], ray[2][dz]},
                             {ray_squared[0][dx], ray_squared[1][dy], ray_squared[2][dz]}))
                    continue;
                for (std::size_t k = 0; k < 3; ++k)
                    cell[k] = std::max(cell[k], light[k]);
            }
        }
    }
}

// std::clamp(std::round(v), 0, 255) as a byte, without a library call per
// channel: v - trunc(v) is exact for the values a cell can hold.
std::uint8_t rounded_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    const auto whole = static_cast<std::uint32_t>(v);
    return static_cast<std::uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

bool finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The cell of a coordinate along one axis, clamped before the conversion.
std::uint32_t nearest_cell(float v, std::uint32_t cells) {
    const float c = std::clamp(std::floor(v / 4.0f), 0.0f, static_cast<float>(cells - 1));
    return static_cast<std::uint32_t>(c);
}

struct AxisTaps {
    std::array<std::uint32_t, 2> index{};
    std::array<float, 2> weight{};
};

AxisTaps axis_taps(float coordinate, std::uint32_t cells) {
    const float f = coordinate * 0.25f - 0.5f;
    const auto largest = static_cast<float>(cells - 1);
    if (f < 0.0f) return {{0, 0}, {1.0f, 0.0f}};
    if (f > largest) return {{cells - 1, cells - 1}, {1.0f, 0.0f}};
    const float i0 = std::floor(f);
    const float t = f - i0;
    const auto low = static_cast<std::uint32_t>(i0);
    return {{low, std::min(low + 1, cells - 1)}, {1.0f - t, t}};
}

float usable_gain(float gain) {
    return std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

}  // namespace

EmissiveVolume::EmissiveVolume() : cells_(cell_count * 4, 0) {}

void EmissiveVolume::clear() {
    cells_.assign(cell_count * 4, 0);
    source_count_ = 0;
}

void EmissiveVolume::build(const VxlMap& map, const EmissivePalette& palette,
                           const StaticLightField& lights) {
    clear();
    if (palette_is_empty(palette) && lights.lights().empty()) return;
    Sums sums;
    if (!palette_is_empty(palette)) add_glowing_voxels(map, palette, sums);
    for (const StaticLight& l : lights.lights()) {
        if (!inside_map(l.x, l.y, l.z)) continue;
        sums.add(voxel_cell_index(l.x, l.y, l.z),
                 {static_cast<float>(l.color.r) / 255.0f, static_cast<float>(l.color.g) / 255.0f,
                  static_cast<float>(l.color.b) / 255.0f},
                 {static_cast<float>(l.x) + 0.5f, static_cast<float>(l.y) + 0.5f,
                  static_cast<float>(l.z) + 0.5f});
    }
    std::vector<Source> sources = collect_sources(sums);
    source_count_ = sources.size();
    if (sources.empty()) return;
    // Cells take the maximum over sources, which any order gives alike; column
    // by column, neighbouring sources find the map and the grid still cached.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        return std::tie(a.cell[1], a.cell[0], a.cell[2]) <
               std::tie(b.cell[1], b.cell[0], b.cell[2]);
    });
    std::vector<float> grid(cell_count * 3, 0.0f);
    for (const Source& s : sources)
        spread(map, s, grid);
    for (std::size_t i = 0; i < cell_count; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            cells_[i * 4 + k] = rounded_byte(255.0f * grid[i * 3 + k]);
        }
        cells_[i * 4 + 3] = 255;
    }
}

LightRgb EmissiveVolume::sample(float x, float y, float z) const {
    if (cells_.empty() || !finite(x, y, z)) return {};
    const std::size_t i =
        cell_index(nearest_cell(x, width), nearest_cell(y, length), nearest_cell(z, depth)) * 4;
    return {static_cast<float>(cells_[i]) / 255.0f, static_cast<float>(cells_[i + 1]) / 255.0f,
            static_cast<float>(cells_[i + 2]) / 255.0f};
}

LightRgb EmissiveVolume::sample_filtered(float x, float y, float z) const {
    LightRgb out{};
    if (source_count_ == 0 || cells_.empty() || !finite(x, y, z)) return out;
    const AxisTaps ax = axis_taps(x, width), ay = axis_taps(y, length), az = axis_taps(z, depth);
    for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t j = 0; j < 2; ++j) {
            for (std::size_t i = 0; i < 2; ++i) {
                const float w = ax.weight[i] * ay.weight[j] * az.weight[k];
                if (w == 0.0f) continue;
                const std::size_t c = cell_index(ax.index[i], ay.index[j], az.index[k]) * 4;
                for (std::size_t ch = 0; ch < 3; ++ch)
                    out[ch] += w * static_cast<float>(cells_[c + ch]) / 255.0f;
            }
        }
    }
    return out;
}

ModelLightSample sample_model_light(const StaticLightField* lights, const EmissiveVolume* volume,
                                    std::array<float, 3> position) {
    ModelLightSample out;
    if (!finite(position[0], position[1], position[2])) return out;
    if (lights && !lights->lights().empty())
        out.static_rgb = lights->sample(position[0], position[1], position[2]);
    if (volume && volume->source_count() != 0)
        out.emissive_rgb = volume->sample_filtered(position[0], position[1], position[2]);
    return out;
}

LightRgb model_light_rgb(const ModelLightSample& sample, float static_gain, float emissive_gain) {
    const float s = usable_gain(static_gain), e = usable_gain(emissive_gain);
    return {sample.static_rgb[0] * s + sample.emissive_rgb[0] * e,
            sample.static_rgb[1] * s + sample.emissive_rgb[1] * e,
            sample.static_rgb[2] * s + sample.emissive_rgb[2] * e};
}

}  // namespace quarrion::world
