#include "world/map/chunk_mesher.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "world/lighting/emissive_set.h"
#include "world/lighting/static_light_field.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {

namespace {

namespace limits = vxl_map_limits;
using ColumnBits = std::array<std::uint64_t, 4>;

struct Offset {
    std::int32_t x, y, z;
};

// For each face corner: the two side cells and the diagonal cell in the layer
// outside the face, relative to the voxel. They decide the corner's occlusion.
struct CornerProbe {
    Offset side_a, side_b, diagonal;
};

constexpr std::array<std::array<CornerProbe, 4>, 6> make_probes() {
    std::array<std::array<CornerProbe, 4>, 6> probes{};
    for (std::size_t f = 0; f < 6; ++f) {
        const auto n = voxel_face::normals[f];
        const std::size_t axis = f / 2;
        const std::size_t u = (axis + 1) % 3;
        const std::size_t v = (axis + 2) % 3;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::array<std::int32_t, 3>& k = voxel_face::corners[f][c];
            std::array<std::int32_t, 3> du{}, dv{};
            du[u] = k[u] == 0 ? -1 : 1;
            dv[v] = k[v] == 0 ? -1 : 1;
            auto at = [&](std::array<std::int32_t, 3> d) {
                return Offset{n[0] + d[0], n[1] + d[1], n[2] + d[2]};
            };
            std::array<std::int32_t, 3> both{du[0] + dv[0], du[1] + dv[1], du[2] + dv[2]};
            probes[f][c] = {at(du), at(dv), at(both)};
        }
    }
    return probes;
}

constexpr auto corner_probes = make_probes();

ColumnBits shifted_down(const ColumnBits& v) {  // bit z = v[z - 1]
    ColumnBits r{};
    for (int w = 0; w < 4; ++w)
        r[w] = (v[w] << 1) | (w > 0 ? v[w - 1] >> 63 : 0);
    return r;
}

ColumnBits shifted_up(const ColumnBits& v) {  // bit z = v[z + 1]
    ColumnBits r{};
    for (int w = 0; w < 4; ++w)
        r[w] = (v[w] >> 1) | (w < 3 ? v[w + 1] << 63 : 0);
    return r;
}

// A column's solid mask padded by a word of air above the map and a word of
// solid below it, so that a probe one cell above the top or below the bottom
// row needs no test: cells off the map in x and y count as solid, above the
// map as air and below the bottom row as solid.
using PaddedColumn = std::array<std::uint64_t, 6>;

void pad_column(PaddedColumn& p, const ColumnBits& bits) {
    p[0] = 0;
    for (std::size_t w = 0; w < 4; ++w)
        p[w + 1] = bits[w];
    // The cells from the depth of the map to the end of the last word.
    p[limits::depth / 64 + 1] |= ~std::uint64_t{0} << (limits::depth % 64);
    for (std::size_t w = limits::depth / 64 + 2; w < 6; ++w)
        p[w] = ~std::uint64_t{0};
}

// The 3 x 3 padded columns around one column, by (dy + 1) * 3 + dx + 1.
struct Neighbourhood {
    std::array<const PaddedColumn*, 9> columns{};

    // z from -1 to the depth of the map. Twelve probes a face: inlined even
    // where the sanitisers' checks make the compiler call it instead.
    [[gnu::always_inline]] bool solid(std::size_t column, std::int32_t z) const {
        const auto bit = static_cast<std::uint32_t>(z + 64);
        return ((*columns[column])[bit >> 6] >> (bit & 63)) & 1u;
    }
};
static_assert(limits::depth % 64 != 0 && limits::depth / 64 + 1 < 6,
              "the padding word below the map follows the column's last word");

// A corner probe as a neighbourhood column and a depth step.
struct ColumnProbe {
    std::uint8_t column;
    std::int8_t dz;
};

constexpr ColumnProbe column_probe(Offset o) {
    return {static_cast<std::uint8_t>((o.y + 1) * 3 + (o.x + 1)), static_cast<std::int8_t>(o.z)};
}

constexpr std::array<std::array<std::array<ColumnProbe, 3>, 4>, 6> make_column_probes() {
    std::array<std::array<std::array<ColumnProbe, 3>, 4>, 6> out{};
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t c = 0; c < 4; ++c)
            out[f][c] = {column_probe(corner_probes[f][c].side_a),
                         column_probe(corner_probes[f][c].side_b),
                         column_probe(corner_probes[f][c].diagonal)};
    return out;
}

constexpr auto column_probes = make_column_probes();

// The smallest and the largest corner offset of each face, by axis: a face's
// vertices span exactly these around its voxel.
struct FaceSpan {
    std::array<std::uint32_t, 3> low, high;
};

constexpr std::array<FaceSpan, 6> make_face_spans() {
    std::array<FaceSpan, 6> out{};
    for (std::size_t f = 0; f < 6; ++f) {
        for (std::size_t a = 0; a < 3; ++a) {
            std::int32_t low = 1, high = 0;
            for (const auto& corner : voxel_face::corners[f]) {
                low = corner[a] < low ? corner[a] : low;
                high = corner[a] > high ? corner[a] : high;
            }
            out[f].low[a] = static_cast<std::uint32_t>(low);
            out[f].high[a] = static_cast<std::uint32_t>(high);
        }
    }
    return out;
}

constexpr auto face_spans = make_face_spans();

std::uint8_t scale_channel(std::uint8_t c, float s) {
    const float v = static_cast<float>(c) * s;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

VxlColor unpacked(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 24)};
}

std::uint8_t light_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

// How one voxel glows: from the palette, or as a static light's own cell.
struct Glow {
    bool on = false;
    std::array<std::uint8_t, 3> surface{};
    std::array<std::uint8_t, 4> light{};  // red, green, blue, intensity
};

Glow voxel_glow(const ChunkMesherConfig& config, const EmissiveMatcher& matcher, const VxlMap& map,
                std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor color) {
    if (!matcher.empty()) {
        if (const auto a = matcher.appearance_at(map, x, y, z, color)) {
            return {true,
                    {a->surface_color.r, a->surface_color.g, a->surface_color.b},
                    {a->light_color.r, a->light_color.g, a->light_color.b, a->intensity}};
        }
    }
    const StaticLightField* lights = config.static_lights;
    if (lights && lights->has_light_at(x, y, z)) {
        // At its own centre a light outweighs every other light.
        const StrongestStaticLight l =
            lights->strongest(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                              static_cast<float>(z) + 0.5f);
        return {true,
                {color.r, color.g, color.b},
                {light_byte(l.red), light_byte(l.green), light_byte(l.blue), 255}};
    }
    return {};
}

}  // namespace

ChunkMesher::ChunkMesher(ChunkMesherConfig config) : config_(std::move(config)) {
    chunk_size_ = config_.chunk_size == 0 ? 16 : std::min(config_.chunk_size, limits::width);
    chunks_per_axis_ = (limits::width + chunk_size_ - 1) / chunk_size_;
}

ChunkMesh ChunkMesher::mesh(const VxlMap& map, ChunkKey key) const {
    ChunkMesh out;
    // Every column shows at least its top face (the bottom row's counts):
    // room for one quad a column spares the lists their first doublings.
    const std::size_t columns = std::size_t{chunk_size_} * chunk_size_;
    out.vertices.reserve(columns * 4);
    out.indices.reserve(columns * 6);
    mesh_into(map, key, out);
    return out;
}

void ChunkMesher::mesh_into(const VxlMap& map, ChunkKey key, ChunkMesh& out) const {
    out.key = key;
    out.vertices.clear();
    out.indices.clear();
    out.bounds_min.fill(std::numeric_limits<float>::max());
    out.bounds_max.fill(std::numeric_limits<float>::lowest());
    if (key.x >= chunks_per_axis_ || key.y >= chunks_per_axis_) return;
    const std::uint32_t x0 = key.x * chunk_size_;
    const std::uint32_t y0 = key.y * chunk_size_;
    const std::uint32_t x1 = std::min(x0 + chunk_size_, limits::width);
    const std::uint32_t y1 = std::min(y0 + chunk_size_, limits::length);

    std::array<float, 4> occlusion_shade{};
    for (std::size_t i = 0; i < 4; ++i)
        occlusion_shade[i] = std::clamp(config_.shading[6 + i], 0.0f, 1.0f);
    const StaticLightField* lights = config_.static_lights;
    const bool lit = lights != nullptr && !lights->lights().empty();
    const EmissiveMatcher matcher(config_.emissive_palette);
    const ColumnBits all_solid = {~0ull, ~0ull, ~0ull, ~0ull};

    // The chunk's box in whole cells, widened by every face written.
    std::array<std::uint32_t, 3> low{~0u, ~0u, ~0u};
    std::array<std::uint32_t, 3> high{0, 0, 0};
    // Three rows of padded columns, one column wider than the chunk on each
    // side, roll down the chunk: every column of the map is read once a row
    // it neighbours instead of once for each of its nine neighbours. They
    // live on the stack, room for the widest chunk, so that meshing chunk
    // after chunk allocates nothing more; only the part a row uses is written.
    const std::uint32_t row_width = x1 - x0 + 2;
    std::array<PaddedColumn, 3 * (limits::width + 2)> rows;
    const auto load_row = [&](std::int64_t y) {
        PaddedColumn* row = rows.data() + static_cast<std::size_t>((y - y0 + 1) % 3) * row_width;
        const bool row_inside = y >= 0 && y < limits::length;
        for (std::uint32_t i = 0; i < row_width; ++i) {
            const std::int64_t x = std::int64_t{x0} + i - 1;
            const bool inside = row_inside && x >= 0 && x < limits::width;
            pad_column(row[i], inside ? map.solid_column(static_cast<std::uint32_t>(x),
                                                         static_cast<std::uint32_t>(y))
                                      : all_solid);
        }
    };
    load_row(std::int64_t{y0} - 1);
    load_row(y0);
    constexpr std::size_t padded_word = 1;  // words 1 to 4 hold the map's cells
    constexpr std::uint64_t cells_of_last_word = ~(~std::uint64_t{0} << (limits::depth % 64));
    Neighbourhood hood;
    for (std::uint32_t y = y0; y < y1; ++y) {
        load_row(std::int64_t{y} + 1);
        std::array<const PaddedColumn*, 3> row_at{};
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            row_at[static_cast<std::size_t>(dy + 1)] =
                rows.data() +
                static_cast<std::size_t>((std::int64_t{y} + dy - y0 + 1) % 3) * row_width;
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint32_t i = x - x0 + 1;
            for (std::size_t dy = 0; dy < 3; ++dy)
                for (std::size_t dx = 0; dx < 3; ++dx)
                    hood.columns[dy * 3 + dx] = row_at[dy] + (i + dx - 1);
            const PaddedColumn& here = *hood.columns[4];
            // The column's own cells, without the solid padding below the map.
            const ColumnBits c = {here[padded_word], here[padded_word + 1], here[padded_word + 2],
                                  here[padded_word + 3] & cells_of_last_word};
            if ((c[0] | c[1] | c[2] | c[3]) == 0) continue;
            ColumnBits below = shifted_up(c);
            below[limits::bottom_z >> 6] |= std::uint64_t{1} << (limits::bottom_z & 63);
            const ColumnBits above = shifted_down(c);
            const PaddedColumn& west = *hood.columns[3];
            const PaddedColumn& east = *hood.columns[5];
            const PaddedColumn& north = *hood.columns[1];
            const PaddedColumn& south = *hood.columns[7];
            std::array<ColumnBits, 6> exposed{};
            for (std::size_t w = 0; w < 4; ++w) {
                exposed[0][w] = c[w] & ~west[w + padded_word];
                exposed[1][w] = c[w] & ~east[w + padded_word];
                exposed[2][w] = c[w] & ~north[w + padded_word];
                exposed[3][w] = c[w] & ~south[w + padded_word];
                exposed[4][w] = c[w] & ~above[w];
                exposed[5][w] = c[w] & ~below[w];
            }
            std::uint64_t any_face = 0;
            for (std::size_t f = 0; f < 6; ++f)
                any_face |= exposed[f][0] | exposed[f][1] | exposed[f][2] | exposed[f][3];
            if (any_face == 0) continue;
            for (std::uint32_t w = 0; w < 4; ++w) {
                std::uint64_t any = 0;
                for (std::size_t f = 0; f < 6; ++f)
                    any |= exposed[f][w];
                while (any != 0) {
                    const std::uint32_t z =
                        w * 64 + static_cast<std::uint32_t>(std::countr_zero(any));
                    any &= any - 1;
                    const std::uint32_t packed = map.packed_color(x, y, z);
                    const Glow glow = voxel_glow(config_, matcher, map, x, y, z, unpacked(packed));
                    for (std::size_t f = 0; f < 6; ++f) {
                        if (!((exposed[f][w] >> (z & 63)) & 1u)) continue;
                        // The sea floor's top shows the base colour, not the voxel.
                        const bool base_face = f == voxel_face::top && z == limits::bottom_z;
                        std::uint32_t face_color = packed;
                        if (base_face) {
                            const VxlColor b = config_.base_color;
                            face_color = (std::uint32_t{b.a} << 24) | (std::uint32_t{b.r} << 16) |
                                         (std::uint32_t{b.g} << 8) | b.b;
                        }
                        std::array<std::uint8_t, 4> color0 = {
                            static_cast<std::uint8_t>(face_color >> 16),
                            static_cast<std::uint8_t>(face_color >> 8),
                            static_cast<std::uint8_t>(face_color),
                            static_cast<std::uint8_t>(face_color >> 24)};
                        std::uint8_t lighting = config_.legacy_lighting ? 1 : 0;
                        std::array<std::uint8_t, 4> color2{};
                        if (glow.on && !base_face) {
                            color0 = {glow.surface[0], glow.surface[1], glow.surface[2], color0[3]};
                            color2 = glow.light;
                            lighting = 2;
                        } else if (lit) {
                            const auto& n = voxel_face::normals[f];
                            const LightRgb l = lights->sample(
                                static_cast<float>(x) + 0.5f + 0.5f * static_cast<float>(n[0]),
                                static_cast<float>(y) + 0.5f + 0.5f * static_cast<float>(n[1]),
                                static_cast<float>(z) + 0.5f + 0.5f * static_cast<float>(n[2]));
                            color2 = {light_byte(l[0]), light_byte(l[1]), light_byte(l[2]), 0};
                        }
                        const float face_shade = config_.shading[f];
                        std::array<std::uint8_t, 4> codes{};
                        const auto zi = static_cast<std::int32_t>(z);
                        for (std::size_t k = 0; k < 4; ++k) {
                            const auto& p = column_probes[f][k];
                            const bool a = hood.solid(p[0].column, zi + p[0].dz);
                            const bool b = hood.solid(p[1].column, zi + p[1].dz);
                            const bool d = hood.solid(p[2].column, zi + p[2].dz);
                            codes[k] =
                                static_cast<std::uint8_t>(a && b ? 3 : int{a} + int{b} + int{d});
                        }
                        const FaceSpan& span = face_spans[f];
                        const std::array<std::uint32_t, 3> cell{x, y, z};
                        for (std::size_t i = 0; i < 3; ++i) {
                            low[i] = std::min(low[i], cell[i] + span.low[i]);
                            high[i] = std::max(high[i], cell[i] + span.high[i]);
                        }
                        const auto base = static_cast<std::uint32_t>(out.vertices.size());
                        for (std::size_t k = 0; k < 4; ++k) {
                            const auto& corner = voxel_face::corners[f][k];
                            const float ao = occlusion_shade[codes[k]];
                            // Written in place: a vertex built on the stack and
                            // copied in stalls on its own byte stores.
                            ChunkVertex& v = out.vertices.emplace_back();
                            v.position = {
                                static_cast<float>(x + static_cast<std::uint32_t>(corner[0])),
                                static_cast<float>(y + static_cast<std::uint32_t>(corner[1])),
                                static_cast<float>(z + static_cast<std::uint32_t>(corner[2]))};
                            v.color0 = color0;
                            if (lighting == 1) {
                                const float s = face_shade * ao;
                                v.color0 = {scale_channel(color0[0], s),
                                            scale_channel(color0[1], s),
                                            scale_channel(color0[2], s), color0[3]};
                            }
                            v.color1 = {static_cast<std::uint8_t>(f), codes[k], lighting,
                                        color2[3]};
                            v.color2 = color2;
                            v.texcoord0 = {face_shade, ao, face_shade * ao, 0.0f};
                            v.texcoord1 = ao;
                        }
                        // Split the quad along the diagonal of the lighter corners
                        // so that occlusion interpolates without a seam.
                        const std::size_t at = out.indices.size();
                        out.indices.resize(at + 6);
                        std::uint32_t* quad = out.indices.data() + at;
                        if (codes[0] + codes[2] > codes[1] + codes[3]) {
                            quad[0] = base + 1;
                            quad[1] = base + 2;
                            quad[2] = base + 3;
                            quad[3] = base + 1;
                            quad[4] = base + 3;
                            quad[5] = base;
                        } else {
                            quad[0] = base;
                            quad[1] = base + 1;
                            quad[2] = base + 2;
                            quad[3] = base;
                            quad[4] = base + 2;
                            quad[5] = base + 3;
                        }
                    }
                }
            }
        }
    }
    if (out.vertices.empty()) return;
    for (std::size_t i = 0; i < 3; ++i) {
        out.bounds_min[i] = static_cast<float>(low[i]);
        out.bounds_max[i] = static_cast<float>(high[i]);
    }
}

}  // namespace quarrion::world
