#include "world/lighting/emissive_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/lighting/emissive_set.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr VxlColor london_red{98, 21, 24, 0};  // intensity 190, casts (255, 32, 24)

std::array<std::uint8_t, 4> cell(const EmissiveVolume& v, std::uint32_t cx, std::uint32_t cy,
                                 std::uint32_t cz) {
    const std::size_t i = ((std::size_t{cz} * 128 + cy) * 128 + cx) * 4;
    return {v.cells()[i], v.cells()[i + 1], v.cells()[i + 2], v.cells()[i + 3]};
}

bool all_zero(const EmissiveVolume& v) {
    return std::all_of(v.cells().begin(), v.cells().end(), [](std::uint8_t b) { return b == 0; });
}

TEST(EmissiveVolume, NothingToCastLeavesEveryByteZero) {
    VxlMap map;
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
    EXPECT_FLOAT_EQ(volume.sample(1e30f, 1.0f, 1.0f)[0], 0.0f);
    // Filtered: the edge column at x = -10, halfway between two cells at x 4.
    EXPECT_FLOAT_EQ(volume.sample_filtered(-10.0f, 2.0f, 2.0f)[0], 167.0f / 255.0f);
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
    EXPECT_EQ(cell(volume, 1, 0, 0)[0], 105);  // the nearer source alone, not a sum
    // A wall at x = 3 between the first voxel and cell (1, 0, 0); the source's
    // own voxel being solid does not block the rest.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t z = 0; z < 8; ++z)
            map.set_voxel(3, y, z, {10, 10, 10, 0});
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
    EXPECT_EQ(cell(volume, 1, 0, 0)[1], 142);
}

TEST(EmissiveVolume, ModelLight) {
    StaticLightField lights;
    ASSERT_TRUE(lights.add({10, 10, 10, {255, 0, 0, 0}, 4.0f}));
    VxlMap map;
    map.set_voxel(2, 2, 2, london_red);
    EmissiveVolume volume;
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
