#include "world/lighting/emissive_volume.h"

#include <algorithm>
#include <bit>
#include <cmath>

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

// Per-cell sums while a build runs, in flat arrays.
struct Sums {
    std::vector<float> color = std::vector<float>(Volume::cell_count * 3);
    std::vector<float> position = std::vector<float>(Volume::cell_count * 3);
    std::vector<std::uint16_t> count = std::vector<std::uint16_t>(Volume::cell_count);

    void add(std::size_t cell, std::array<float, 3> rgb, std::array<float, 3> at) {
        for (std::size_t k = 0; k < 3; ++k) {
            color[cell * 3 + k] += rgb[k];
            position[cell * 3 + k] += at[k];
        }
        ++count[cell];
    }
};

struct Source {
    std::array<std::int32_t, 3> cell;
    std::array<float, 3> mean_position;
    std::array<float, 3> mean_color;
};

// Whether a solid voxel between the source's mean position and the target's
// nearest voxel centre blocks the light; the voxel holding the source does not.
bool occluded(const VxlMap& map, const std::array<float, 3>& m,
              const std::array<std::int32_t, 3>& target) {
    std::array<float, 3> v{};
    for (std::size_t a = 0; a < 3; ++a) {
        const float lo = static_cast<float>(target[a] * 4) + 0.5f;
        v[a] = std::clamp(m[a], lo, lo + 3.0f) - m[a];
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const auto steps = static_cast<std::int32_t>(length);
    if (length < 1.0f || steps < 2) return false;
    const std::array<std::int64_t, 3> own = {static_cast<std::int64_t>(std::floor(m[0])),
                                             static_cast<std::int64_t>(std::floor(m[1])),
                                             static_cast<std::int64_t>(std::floor(m[2]))};
    for (std::int32_t k = 1; k < steps; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(steps);
        const std::array<std::int64_t, 3> p = {
            static_cast<std::int64_t>(std::floor(m[0] + v[0] * f)),
            static_cast<std::int64_t>(std::floor(m[1] + v[1] * f)),
            static_cast<std::int64_t>(std::floor(m[2] + v[2] * f))};
        if (p == own || !inside_map(p[0], p[1], p[2])) continue;
        if (map.solid(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1]),
                      static_cast<std::uint32_t>(p[2])))
            return true;
    }
    return false;
}

void add_glowing_voxels(const VxlMap& map, const EmissivePalette& palette, Sums& sums) {
    const EmissiveMatcher matcher(palette);
    for (std::uint32_t y = 0; y < limits::length; ++y) {
        for (std::uint32_t x = 0; x < limits::width; ++x) {
            if (map.surface_z(x, y) >= limits::depth) continue;
            // Every solid cell of the column lies at or below its surface.
            const std::array<std::uint64_t, 4> column = map.solid_column(x, y);
            for (std::uint32_t w = 0; w < 4; ++w) {
                for (std::uint64_t bits = column[w]; bits != 0; bits &= bits - 1) {
                    const std::uint32_t z =
                        w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
                    if (z >= limits::depth) break;
                    const std::optional<VxlColor> color = map.color(x, y, z);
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
    for (std::uint32_t cz = 0; cz < Volume::depth; ++cz) {
        for (std::uint32_t cy = 0; cy < Volume::length; ++cy) {
            for (std::uint32_t cx = 0; cx < Volume::width; ++cx) {
                const std::size_t i = cell_index(cx, cy, cz);
                if (sums.count[i] == 0) continue;
                const float n = static_cast<float>(sums.count[i]);
                Source s{{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                          static_cast<std::int32_t>(cz)},
                         {},
                         {}};
                for (std::size_t k = 0; k < 3; ++k) {
                    s.mean_position[k] = sums.position[i * 3 + k] / n;
                    s.mean_color[k] = sums.color[i * 3 + k] / n;
                }
                sources.push_back(s);
            }
        }
    }
    return sources;
}

void spread(const VxlMap& map, const Source& s, std::vector<float>& grid) {
    const std::array<std::int32_t, 3> limit = {Volume::width, Volume::length, Volume::depth};
    for (std::int32_t dz = -spread_cells; dz <= spread_cells; ++dz) {
        for (std::int32_t dy = -spread_cells; dy <= spread_cells; ++dy) {
            for (std::int32_t dx = -spread_cells; dx <= spread_cells; ++dx) {
                const std::array<std::int32_t, 3> t = {s.cell[0] + dx, s.cell[1] + dy,
                                                       s.cell[2] + dz};
                bool inside = true;
                for (std::size_t a = 0; a < 3; ++a)
                    inside = inside && t[a] >= 0 && t[a] < limit[a];
                if (!inside) continue;
                float d2 = 0.0f;
                for (std::size_t a = 0; a < 3; ++a) {
                    const float c = static_cast<float>(t[a] * 4 + 2) - s.mean_position[a];
                    d2 += c * c;
                }
                const float d = std::sqrt(d2);
                if (d >= reach_voxels) continue;
                const float w = (1.0f - d / reach_voxels) * (1.0f - d / reach_voxels);
                if (w <= weight_floor) continue;
                if (occluded(map, s.mean_position, t)) continue;
                const std::size_t i =
                    cell_index(static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                               static_cast<std::uint32_t>(t[2]));
                for (std::size_t k = 0; k < 3; ++k)
                    grid[i * 3 + k] = std::max(grid[i * 3 + k], s.mean_color[k] * w);
            }
        }
    }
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
    const std::vector<Source> sources = collect_sources(sums);
    source_count_ = sources.size();
    if (sources.empty()) return;
    std::vector<float> grid(cell_count * 3, 0.0f);
    for (const Source& s : sources)
        spread(map, s, grid);
    for (std::size_t i = 0; i < cell_count; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float v = std::clamp(std::round(255.0f * grid[i * 3 + k]), 0.0f, 255.0f);
            cells_[i * 4 + k] = static_cast<std::uint8_t>(v);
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
