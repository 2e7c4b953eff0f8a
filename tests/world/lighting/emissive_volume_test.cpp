/*
 * Checks the grid of light that emissive voxels and static lights cast, one RGBA cell for 4 x 4 x
 * 4 voxels. A slow reference build gathers the emitters of a cell, averages their colour and
 * position, and spreads the average outward with falloff and ray tests; the real build must
 * reproduce its bytes on a busy map. Later tests pin small cases by number: one voxel, a wall, a
 * static light, sampling at and past the edges, and the mix of static and emissive light for a
 * model.
 */
#include "world/lighting/emissive_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "tests/world/map/vxl_fixtures.h"
#include "world/lighting/emissive_set.h"
#include "world/map/map_bounds.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr VxlColor london_red{98, 21, 24, 0};  // intensity 190, casts (255, 32, 24)

std::array<std::uint8_t, 4> cell(const EmissiveVolume& v, std::uint32_t cx, std::uint32_t cy,
                                 std::uint32_t cz) {
    // x runs fastest, then y, then z, with four bytes to a cell: cell (1, 0, 0) starts at byte 4
    // and cell (0, 1, 0) at byte 512.
    const std::size_t i = ((std::size_t{cz} * 128 + cy) * 128 + cx) * 4;
    return {v.cells()[i], v.cells()[i + 1], v.cells()[i + 2], v.cells()[i + 3]};
}

// The fourth bytes count too, so this tells a volume without sources from one that has sources and
// dark cells, where the fourth byte is 255.
bool all_zero(const EmissiveVolume& v) {
    return std::all_of(v.cells().begin(), v.cells().end(), [](std::uint8_t b) { return b == 0; });
}

// The volume as the first version of the build made it: every solid voxel of
// the map asked in turn, each source spread over all 9 x 9 x 9 cells with a
// ray to every target in reach. The build skips work this does; the cells
// must come out the same, bit for bit.
namespace reference {

constexpr float reach = 14.0f;

// Walks from the source's mean position m to the nearest point of the target cell and reports
// whether a solid voxel lies on the way. From m = (2.5, 2.5, 2.5) to cell (1, 0, 0) the end is x =
// 4.5, the ray is 2 long and its one sample falls at x = 3.5, in voxel 3.
bool occluded(const VxlMap& map, const std::array<float, 3>& m,
              const std::array<std::int32_t, 3>& target) {
    std::array<float, 3> v{};
    for (std::size_t a = 0; a < 3; ++a) {
        // The target box runs between the centres of its outer voxels, 4.5 to 7.5 for cell 1. For
        // the source's own cell the clamp changes nothing, so v is zero and nothing blocks.
        const float lo = static_cast<float>(target[a] * 4) + 0.5f;
        v[a] = std::clamp(m[a], lo, lo + 3.0f) - m[a];
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const auto steps = static_cast<std::int32_t>(length);
    if (length < 1.0f || steps < 2) return false;
    const std::array<std::int64_t, 3> own = {static_cast<std::int64_t>(std::floor(m[0])),
                                             static_cast<std::int64_t>(std::floor(m[1])),
                                             static_cast<std::int64_t>(std::floor(m[2]))};
    // Both ends are left out: k = 0 is the source, and k = steps is the target cell, which may
    // hold solid voxels of its own.
    for (std::int32_t k = 1; k < steps; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(steps);
        const std::array<std::int64_t, 3> p = {
            static_cast<std::int64_t>(std::floor(m[0] + v[0] * f)),
            static_cast<std::int64_t>(std::floor(m[1] + v[1] * f)),
            static_cast<std::int64_t>(std::floor(m[2] + v[2] * f))};
        // A glowing voxel is itself solid, and a sample still inside it would block its own light.
        // The bounds are checked while the numbers are signed, before the casts below could turn a
        // negative one into a huge index.
        if (p == own || !inside_map(p[0], p[1], p[2])) continue;
        if (map.solid(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1]),
                      static_cast<std::uint32_t>(p[2])))
            return true;
    }
    return false;
}

struct Result {
    std::vector<std::uint8_t> cells;
    std::size_t sources = 0;
};

// Works in two passes: it first sums colour, position and count of the emitters in a cell, then
// spreads the averages of the cells that have any. The source count is the number of such cells,
// not of emitters.
Result build(const VxlMap& map, const EmissivePalette& palette, const StaticLightField& lights) {
    constexpr std::size_t count = EmissiveVolume::cell_count;
    const auto index = [](std::int64_t cx, std::int64_t cy, std::int64_t cz) {
        return static_cast<std::size_t>((cz * 128 + cy) * 128 + cx);
    };
    Result result{std::vector<std::uint8_t>(count * 4, 0), 0};
    if (palette_is_empty(palette) && lights.lights().empty()) return result;
    std::vector<float> color(count * 3), position(count * 3);
    std::vector<std::uint16_t> voxels(count);
    // Float sums depend on the order of the additions. Emitters go in by y, x and z, then come the
    // static lights; another order could shift a rounded byte.
    const auto add = [&](std::size_t cell, std::array<float, 3> rgb, std::array<float, 3> at) {
        for (std::size_t k = 0; k < 3; ++k) {
            color[cell * 3 + k] += rgb[k];
            position[cell * 3 + k] += at[k];
        }
        ++voxels[cell];
    };
    if (!palette_is_empty(palette)) {
        const EmissiveMatcher matcher(palette);
        for (std::uint32_t y = 0; y < 512; ++y)
            for (std::uint32_t x = 0; x < 512; ++x) {
                const std::array<std::uint64_t, 4> column = map.solid_column(x, y);
                for (std::uint32_t w = 0; w < 4; ++w)
                    for (std::uint64_t bits = column[w]; bits != 0; bits &= bits - 1) {
                        // Bit 22 of word 3 is z = 3 * 64 + 22 = 214. The loop clears the lowest
                        // set bit each round, so z rises.
                        const std::uint32_t z =
                            w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
                        const std::optional<VxlColor> c = map.color(x, y, z);
                        if (!c) continue;
                        const std::optional<EmissiveAppearance> a =
                            matcher.appearance_at(map, x, y, z, *c);
                        if (!a) continue;
                        // One 255 scales the intensity and the other the colour byte: intensity
                        // 190 with red 255 gives 190 / 255 = 0.745. Static lights below have no
                        // intensity and are divided by 255 once.
                        const float scale = static_cast<float>(a->intensity) / 255.0f / 255.0f;
                        add(index(x / 4, y / 4, z / 4),
                            {static_cast<float>(a->light_color.r) * scale,
                             static_cast<float>(a->light_color.g) * scale,
                             static_cast<float>(a->light_color.b) * scale},
                            {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                             static_cast<float>(z) + 0.5f});
                    }
            }
    }
    for (const StaticLight& l : lights.lights())
        add(index(l.x / 4, l.y / 4, l.z / 4),
            {static_cast<float>(l.color.r) / 255.0f, static_cast<float>(l.color.g) / 255.0f,
             static_cast<float>(l.color.b) / 255.0f},
            {static_cast<float>(l.x) + 0.5f, static_cast<float>(l.y) + 0.5f,
             static_cast<float>(l.z) + 0.5f});
    std::vector<float> grid(count * 3, 0.0f);
    for (std::int32_t cz = 0; cz < 60; ++cz)
        for (std::int32_t cy = 0; cy < 128; ++cy)
            for (std::int32_t cx = 0; cx < 128; ++cx) {
                const std::size_t i = index(cx, cy, cz);
                if (voxels[i] == 0) continue;
                ++result.sources;
                // An average, not a sum: several emitters in one cell shine from their mean
                // position, in no channel brighter than the brightest of them.
                const float n = static_cast<float>(voxels[i]);
                std::array<float, 3> mean{}, light{};
                for (std::size_t k = 0; k < 3; ++k) {
                    mean[k] = position[i * 3 + k] / n;
                    light[k] = color[i * 3 + k] / n;
                }
                // The mean lies 0.5 to 3.5 into its cell, so a cell centre four cells away along
                // an axis is at least 14.5 off, past the reach of 14. Four cells to each side
                // therefore miss nothing.
                for (std::int32_t dz = -4; dz <= 4; ++dz)
                    for (std::int32_t dy = -4; dy <= 4; ++dy)
                        for (std::int32_t dx = -4; dx <= 4; ++dx) {
                            const std::array<std::int32_t, 3> t = {cx + dx, cy + dy, cz + dz};
                            if (t[0] < 0 || t[0] >= 128 || t[1] < 0 || t[1] >= 128 || t[2] < 0 ||
                                t[2] >= 60)
                                continue;
                            float d2 = 0.0f;
                            for (std::size_t a = 0; a < 3; ++a) {
                                const float c = static_cast<float>(t[a] * 4 + 2) - mean[a];
                                d2 += c * c;
                            }
                            const float d = std::sqrt(d2);
                            if (d >= reach) continue;
                            const float w = (1.0f - d / reach) * (1.0f - d / reach);
                            // The weight falls to 0.002 at a distance of about 13.4, so the last
                            // stretch before the reach gets nothing. The cheap test stands first
                            // and saves the ray.
                            if (w <= 0.002f || occluded(map, mean, t)) continue;
                            const std::size_t j = index(t[0], t[1], t[2]);
                            for (std::size_t k = 0; k < 3; ++k)
                                grid[j * 3 + k] = std::max(grid[j * 3 + k], light[k] * w);
                        }
            }
    // Without sources the bytes stay zero, the fourth ones included; with one source or more, even
    // unlit cells get 255 there.
    if (result.sources == 0) return result;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            result.cells[i * 4 + k] = static_cast<std::uint8_t>(
                std::clamp(std::round(255.0f * grid[i * 3 + k]), 0.0f, 255.0f));
        result.cells[i * 4 + 3] = 255;
    }
    return result;
}

}  // namespace reference

// A map of one coloured cell at z 239 in every column, and a town of
// columns at x, y 96..159: a coloured top at z 200..211 over implicit ground
// down to the bottom, with walls, gaps and neon of the given colours on it.
VxlMap town_map(std::span<const VxlColor> neon, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const bool town = x >= 96 && x < 160 && y >= 96 && y < 160;
            if (!town) {
                testing::put_span(bytes, 0, 239, 239, 0, {{30, 40, 50, 9}});
                continue;
            }
            // Walls stand at x = 101, 117, 133 and 149, with a gap wherever y divides by 3.
            const bool wall = x % 16 == 5 && y % 3 != 0;
            // The ground is uneven, with tops from 205 to 211: at x = 96, y = 96 it is 205 + 960 %
            // 7 = 206. Walls top out at 200, which is higher because z grows downwards.
            const auto top = static_cast<std::uint8_t>(wall ? 200 : 205 + (x * 7 + y * 3) % 7);
            std::vector<VxlColor> colors;
            for (std::uint8_t z = top; z < top + 3; ++z) {
                // Roughly one voxel in nine takes a neon colour. An empty list gives a plain town,
                // and testing for it first avoids a remainder by zero below.
                if (random() % 9 == 0 && !neon.empty())
                    colors.push_back(neon[random() % neon.size()]);
                else
                    colors.push_back({static_cast<std::uint8_t>(60 + z % 40), 70, 80, 3});
            }
            testing::put_span(bytes, 0, top, static_cast<std::uint8_t>(top + 2), 0,
                              {colors[0], colors[1], colors[2]});
        }
    }
    VxlLoadResult loaded = VxlMap::load(bytes);
    EXPECT_TRUE(loaded.map) << loaded.error;
    return loaded.map ? std::move(*loaded.map) : VxlMap{};
}

TEST(EmissiveVolume, BuildMatchesTheFirstVersion) {
    StaticLightField lights;
    std::mt19937 random(5);
    while (lights.lights().size() < 100) {
        // x and y fall in 90 to 165, a little past the town on both sides, and z in 190 to 239,
        // the last layer of the map.
        const std::uint32_t x = 90 + random() % 76, y = 90 + random() % 76, z = 190 + random() % 50;
        lights.add({x, y, z, {static_cast<std::uint8_t>(random()), 90, 200, 0}, 3.0f});
    }
    lights.add({0, 0, 0, {255, 255, 255, 0}, 1.0f});  // a corner of the volume
    const StaticLightField no_lights;
    const std::array<std::uint8_t, 4> blue_ground = {78, 132, 233,
                                                     226};             // brightened into a swatch
    const std::array<std::uint8_t, 4> red_ground = {98, 21, 24, 215};  // London's red at 215
    const std::array<std::uint8_t, 4> plain_ground = {90, 60, 40, 0};
    // Tokyo's neon and the colours of London's shapes.
    const VxlColor neon[] = {{80, 134, 235, 1}, {254, 164, 20, 2},  {255, 255, 4, 3},
                             {98, 21, 24, 1},   {232, 254, 254, 2}, {255, 255, 255, 3},
                             {71, 48, 0, 4},    {40, 40, 44, 5}};
    struct Case {
        const char* what;
        std::string palette;
        std::vector<std::array<std::uint8_t, 4>> ground;
        const StaticLightField* lights;
    };
    const Case cases[] = {
        {"neon, lights and glowing ground", "TokyoNeon", {plain_ground, blue_ground}, &lights},
        {"London's shapes over red ground", "London", {plain_ground, red_ground}, &lights},
        {"Chicago's lamp, no ground table", "CityOfChicago", {}, &no_lights},
    };
    const VxlMap town = town_map(neon, 3);
    for (const Case& c : cases) {
        VxlMap map = town;
        if (!c.ground.empty()) map.set_ground_colors(c.ground);
        // Dig a few holes down into the implicit ground and colour a few of
        // its cells, so that coloured cells sit below implicit ones.
        for (std::uint32_t i = 0; i < 40; ++i) {
            map.clear_voxel(100 + i, 120, 212 + i % 20);
            map.set_voxel(110, 100 + i, 213 + i % 25, neon[i % std::size(neon)]);
        }
        // A street lamp of Chicago's on a dark post.
        map.set_voxel(130, 130, 212, {255, 255, 255, 6});
        for (std::uint32_t z = 218; z < 226; ++z)
            map.set_voxel(133, 127, z, {40, 42, 44, 0});
        const EmissivePalette palette = emissive_palette_for(c.palette);
        const reference::Result expected = reference::build(map, palette, *c.lights);
        EmissiveVolume volume;
        volume.build(map, palette, *c.lights);
        // Keeps a case from passing because both builds found nothing to do.
        EXPECT_GT(expected.sources, 0u) << c.what;
        EXPECT_EQ(volume.source_count(), expected.sources) << c.what;
        // std::equal and std::inner_product read as many bytes of the volume as the reference has,
        // so the sizes have to agree first.
        ASSERT_EQ(volume.cells().size(), expected.cells.size());
        const bool same =
            std::equal(expected.cells.begin(), expected.cells.end(), volume.cells().begin());
        // Adds 1 for each unequal pair, so a failure prints one number for the 3,932,160 bytes
        // compared.
        const std::size_t differing =
            same ? 0
                 : static_cast<std::size_t>(std::inner_product(
                       expected.cells.begin(), expected.cells.end(), volume.cells().begin(),
                       std::size_t{0}, std::plus<>(), std::not_equal_to<>()));
        EXPECT_EQ(differing, 0u) << c.what;
    }
}

TEST(EmissiveVolume, NothingToCastLeavesEveryByteZero) {
    VxlMap map;
    // This red glows under London's palette, so the zeros below come from the palettes chosen and
    // not from an empty map.
    map.set_voxel(2, 2, 2, london_red);
    EmissiveVolume volume;
    EXPECT_EQ(volume.cells().size(), 128u * 128 * 60 * 4);
    EXPECT_TRUE(all_zero(volume));
    const StaticLightField no_lights;
    for (const char* name : {"london", "NoSuchMap"}) {
        volume.build(map, emissive_palette_for(name), no_lights);
        EXPECT_EQ(volume.source_count(), 0u);
        EXPECT_TRUE(all_zero(volume)) << name;
    }
    // A palette that matches nothing on this map: sources none, still zero.
    volume.build(map, emissive_palette_for("TokyoNeon"), no_lights);
    EXPECT_EQ(volume.source_count(), 0u);
    EXPECT_TRUE(all_zero(volume));
    EXPECT_EQ(volume.sample_filtered(2.5f, 2.5f, 2.5f), (LightRgb{0, 0, 0}));
    EXPECT_EQ(sample_model_light(nullptr, &volume, {2.5f, 2.5f, 2.5f}).emissive_rgb,
              (LightRgb{0, 0, 0}));
}

TEST(EmissiveVolume, OneGlowingVoxelFallsOffWithDistance) {
    VxlMap map;
    map.set_voxel(2, 2, 2, london_red);
    EmissiveVolume volume;
    volume.build(map, emissive_palette_for("London"), StaticLightField{});
    EXPECT_EQ(volume.source_count(), 1u);
    // The source is at 2.5 on each axis and the cell centre at 2, so the distance is 0.866, the
    // weight (1 - 0.866 / 14)^2 = 0.880 and red 190 * 0.880 = 167. Green 32 and blue 24 scale the
    // same way to 21 and 16.
    EXPECT_EQ(cell(volume, 0, 0, 0), (std::array<std::uint8_t, 4>{167, 21, 16, 255}));
    EXPECT_EQ(cell(volume, 1, 0, 0)[0], 105);
    EXPECT_EQ(cell(volume, 0, 1, 0)[0], 105);
    EXPECT_EQ(cell(volume, 3, 0, 0)[0], 6);  // centre 11.5 away
    EXPECT_EQ(cell(volume, 4, 0, 0)[0], 0);  // 15.5 away: beyond reach
    EXPECT_EQ(cell(volume, 3, 3, 0)[0], 0);  // 16.4 away
    EXPECT_EQ(cell(volume, 127, 127, 59), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    for (std::size_t i = 3; i < volume.cells().size(); i += 4)
        ASSERT_EQ(volume.cells()[i], 255) << i;

    EXPECT_FLOAT_EQ(volume.sample(1.0f, 3.9f, 0.0f)[0], 167.0f / 255.0f);
    EXPECT_FLOAT_EQ(volume.sample(-100.0f, 0.0f, -5.0f)[0], 167.0f / 255.0f);  // clamped
    EXPECT_EQ(volume.sample(nan, 1.0f, 1.0f), (LightRgb{0, 0, 0}));
    // Clamped to the far cell at x 127, which is dark; converting 1e30 to an integer without a
    // clamp would be undefined.
    EXPECT_FLOAT_EQ(volume.sample(1e30f, 1.0f, 1.0f)[0], 0.0f);
    // Filtered: the edge column at x = -10, halfway between two cells at x 4.
    EXPECT_FLOAT_EQ(volume.sample_filtered(-10.0f, 2.0f, 2.0f)[0], 167.0f / 255.0f);
    // y and z lie on a cell centre, so the blend is along x alone, between 167 and 105.
    EXPECT_FLOAT_EQ(volume.sample_filtered(4.0f, 2.0f, 2.0f)[0], (167.0f + 105.0f) / 2 / 255.0f);
    EXPECT_FLOAT_EQ(volume.sample_filtered(2.0f, 2.0f, 1000.0f)[0], 0.0f);  // layer 59
    EXPECT_EQ(volume.sample_filtered(2.0f, nan, 2.0f), (LightRgb{0, 0, 0}));

    volume.clear();
    EXPECT_EQ(volume.source_count(), 0u);
    EXPECT_TRUE(all_zero(volume));
}

TEST(EmissiveVolume, WallsBlockAndSourcesCombineByMaximum) {
    VxlMap map;
    map.set_voxel(2, 2, 2, london_red);
    map.set_voxel(10, 2, 2, london_red);
    EmissiveVolume volume;
    volume.build(map, emissive_palette_for("London"), StaticLightField{});
    EXPECT_EQ(volume.source_count(), 2u);
    // The second source is 4.56 away from this cell's centre and would give 86; a sum would read
    // 191.
    EXPECT_EQ(cell(volume, 1, 0, 0)[0], 105);  // the nearer source alone, not a sum
    // A wall at x = 3 between the first voxel and cell (1, 0, 0); the source's
    // own voxel being solid does not block the rest.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t z = 0; z < 8; ++z)
            map.set_voxel(3, y, z, {10, 10, 10, 0});
    // The second source has to go, as it would light cell (1, 0, 0) from the far side of the wall.
    map.clear_voxel(10, 2, 2);
    volume.build(map, emissive_palette_for("London"), StaticLightField{});
    EXPECT_EQ(volume.source_count(), 1u);
    EXPECT_EQ(cell(volume, 1, 0, 0)[0], 0);
    EXPECT_EQ(cell(volume, 0, 1, 0)[0], 105);
    EXPECT_EQ(cell(volume, 0, 0, 0)[0], 167);
}

TEST(EmissiveVolume, StaticLightsAreSourcesWithoutAPalette) {
    VxlMap map;
    StaticLightField lights;
    ASSERT_TRUE(lights.add({2, 2, 2, {0, 255, 0, 0}, 1.0f}));  // the radius is not used
    EmissiveVolume volume;
    volume.build(map, emissive_palette_for("NoSuchMap"), lights);
    EXPECT_EQ(volume.source_count(), 1u);
    EXPECT_EQ(cell(volume, 0, 0, 0)[1], 224);  // round(255 * 0.880)
    // The weight at a distance of 3.57 is 0.555, and 255 * 0.555 = 141.5 rounds to 142. The map is
    // empty, so a static light needs no solid voxel under it.
    EXPECT_EQ(cell(volume, 1, 0, 0)[1], 142);
}

TEST(EmissiveVolume, ModelLight) {
    StaticLightField lights;
    ASSERT_TRUE(lights.add({10, 10, 10, {255, 0, 0, 0}, 4.0f}));
    VxlMap map;
    map.set_voxel(2, 2, 2, london_red);
    EmissiveVolume volume;
    // Built without the static light, so the two parts of a sample can be told apart.
    volume.build(map, emissive_palette_for("London"), StaticLightField{});

    const ModelLightSample both = sample_model_light(&lights, &volume, {10.5f, 10.5f, 10.5f});
    EXPECT_EQ(both.static_rgb, (LightRgb{1, 0, 0}));
    EXPECT_EQ(both.emissive_rgb, volume.sample_filtered(10.5f, 10.5f, 10.5f));
    const ModelLightSample none = sample_model_light(nullptr, nullptr, {10.5f, 10.5f, 10.5f});
    EXPECT_EQ(none.static_rgb, (LightRgb{0, 0, 0}));
    EXPECT_EQ(none.emissive_rgb, (LightRgb{0, 0, 0}));
    const ModelLightSample bad = sample_model_light(&lights, &volume, {10.5f, nan, 10.5f});
    EXPECT_EQ(bad.static_rgb, (LightRgb{0, 0, 0}));
    EXPECT_EQ(bad.emissive_rgb, (LightRgb{0, 0, 0}));

    const ModelLightSample s{{0.5f, 0.25f, 0.0f}, {1.0f, 0.0f, 0.5f}};
    struct Case {
        float static_gain, emissive_gain;
        LightRgb expected;
    };
    // In the first row red is 0.5 * 2 + 1 * 3 = 4. A gain that is negative, NaN or positive
    // infinity counts as 0, so the last row leaves just the static part, 0.5, 0.25, 0.
    const Case cases[] = {
        {2.0f, 3.0f, {4.0f, 0.5f, 1.5f}},  // not clamped
        {-1.0f, 1.0f, {1.0f, 0.0f, 0.5f}},
        {nan, 0.0f, {0.0f, 0.0f, 0.0f}},
        {1.0f, std::numeric_limits<float>::infinity(), {0.5f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_light_rgb(s, c.static_gain, c.emissive_gain), c.expected)
            << c.static_gain << " " << c.emissive_gain;
}

}  // namespace
}  // namespace quarrion::world
