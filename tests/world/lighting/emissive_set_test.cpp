/*
 * Checks how a voxel is judged a light source and what light it gives. A palette is looked up by
 * map name; the voxel's colour is compared with its swatches, and for some palettes the
 * neighbouring voxels are searched for shapes such as strips, signs and lamps. The plain functions
 * act as the rule, while EmissiveMatcher is built once from a palette and must give the same
 * answers. Its may_glow takes a box of colours and must let through whatever the matcher would
 * light.
 */
#include "world/lighting/emissive_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// The fourth byte is 9 so that a result carrying the voxel's own byte can be told from a swatch
// result, which has 255 there.
constexpr VxlColor lamp_white{232, 254, 254, 9};
constexpr VxlColor white{255, 255, 255, 9};
constexpr VxlColor sign_red{228, 51, 52, 9};

TEST(EmissiveSet, PalettesByExactName) {
    struct Case {
        const char* name;
        std::size_t swatches;
        float gain;
    };
    const Case cases[] = {
        {"TokyoNeon", 18, 2.2f},    {"SpookyMansion", 2, 2.2f},
        {"CityOfChicago", 5, 3.4f}, {"Atlantis", 7, 2.2f},
        {"London", 4, 3.1f},        {"Invasion", 2, 2.2f},
        {"london", 0, 2.2f},        {"", 0, 2.2f},
        {"Londo", 0, 2.2f},
    };
    // An unknown name, a name in another case and a shortened one give an empty palette, which
    // still keeps the name asked for and a gain of 2.2.
    for (const Case& c : cases) {
        const EmissivePalette p = emissive_palette_for(c.name);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.swatches.size(), c.swatches) << c.name;
        EXPECT_EQ(palette_is_empty(p), c.swatches == 0) << c.name;
        EXPECT_FLOAT_EQ(p.cast_gain, c.gain) << c.name;
    }
}

TEST(EmissiveSet, SwatchMatches) {
    struct Case {
        const char* palette;
        VxlColor color;
        std::optional<EmissiveAppearance> expected;
    };
    // The match is checked at its edge: London's red 98,21,24 glows, while one step more blue,
    // 98,21,25, gives nothing. The voxel's fourth byte does not reach these results, which have
    // 255 there.
    const Case cases[] = {
        {"London",
         {98, 21, 24, 3},
         EmissiveAppearance{190, {255, 56, 48, 255}, {255, 32, 24, 255}}},
        {"London", {98, 21, 25, 3}, std::nullopt},
        {"London",
         {245, 136, 22, 0},
         EmissiveAppearance{220, {255, 216, 88, 255}, {255, 173, 56, 255}}},
        {"TokyoNeon",
         {250, 251, 221, 1},
         EmissiveAppearance{255, {247, 255, 223, 255}, {247, 255, 223, 255}}},
        {"TokyoNeon", {252, 251, 221, 1}, std::nullopt},  // red 5 away from both white rows
        // A colour within two swatches takes the first one.
        {"Atlantis",
         {254, 202, 7, 0},
         EmissiveAppearance{210, {255, 204, 7, 255}, {255, 204, 7, 255}}},
        {"london", {98, 21, 24, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        const EmissivePalette p = emissive_palette_for(c.palette);
        EXPECT_EQ(emissive_appearance(p, c.color), c.expected)
            << c.palette << " " << int{c.color.r} << "," << int{c.color.g} << "," << int{c.color.b};
        EXPECT_EQ(emissive_intensity(p, c.color), c.expected ? c.expected->intensity : 0);
    }
}

TEST(EmissiveSet, MatcherAgreesWithTheSwatchRule) {
    // Colours around every swatch of every palette, at and past its tolerance.
    std::vector<VxlColor> colors;
    for (const char* name :
         {"TokyoNeon", "SpookyMansion", "CityOfChicago", "Atlantis", "London", "Invasion"}) {
        for (const EmissiveSwatch& s : emissive_palette_for(name).swatches) {
            for (const int d : {-7, -6, -5, -4, -1, 0, 1, 4, 5, 6, 7}) {
                for (std::size_t channel = 0; channel < 3; ++channel) {
                    std::array<int, 3> c = {s.color[0], s.color[1], s.color[2]};
                    // The sum is clamped as an int before it is narrowed; 254 + 7 would otherwise
                    // wrap to 5, a colour far from the swatch under test.
                    c[channel] = std::clamp(c[channel] + d, 0, 255);
                    colors.push_back({static_cast<std::uint8_t>(c[0]),
                                      static_cast<std::uint8_t>(c[1]),
                                      static_cast<std::uint8_t>(c[2]), 3});
                }
            }
        }
    }
    // A palette past the 64 swatches the tables hold falls back to the rule.
    std::vector<EmissiveSwatch> many;
    for (int i = 0; i < 70; ++i)
        many.push_back({{static_cast<std::uint8_t>(i * 3), 10, 10},
                        1,
                        static_cast<std::uint8_t>(i),
                        std::nullopt,
                        std::nullopt});
    EmissivePalette custom{"custom", many, 2.2f};
    for (int i = 0; i < 256; ++i)
        colors.push_back({static_cast<std::uint8_t>(i), 10, 11, 0});

    VxlMap map;
    for (const char* name : {"TokyoNeon", "SpookyMansion", "CityOfChicago", "Atlantis", "London",
                             "Invasion", "NoSuchMap"}) {
        const EmissivePalette p = emissive_palette_for(name);
        const EmissiveMatcher matcher(p);
        EXPECT_EQ(matcher.empty(), palette_is_empty(p));
        for (const VxlColor c : colors) {
            ASSERT_EQ(matcher.appearance(c), emissive_appearance(p, c))
                << name << " " << int{c.r} << "," << int{c.g} << "," << int{c.b};
            // The map is empty, so this covers what a position decides without neighbours; shapes
            // that need neighbours are tested further down.
            ASSERT_EQ(matcher.appearance_at(map, 1, 1, 1, c),
                      emissive_appearance_at(p, map, 1, 1, 1, c));
        }
    }
    const EmissiveMatcher custom_matcher(custom);
    for (const VxlColor c : colors)
        ASSERT_EQ(custom_matcher.appearance(c), emissive_appearance(custom, c));
}

TEST(EmissiveSet, MayGlowIsExactForSwatchesAndCoversEveryShape) {
    // Boxes of colours around every swatch: for a palette without shapes the
    // answer is whether some colour of the box matches a swatch.
    for (const char* name : {"TokyoNeon", "SpookyMansion", "Atlantis", "Invasion", "NoSuchMap"}) {
        const EmissivePalette p = emissive_palette_for(name);
        const EmissiveMatcher matcher(p);
        // The boxes come from TokyoNeon's swatches whichever palette is asked. NoSuchMap has no
        // swatches and must answer false for each of them.
        for (const EmissiveSwatch& s : emissive_palette_for("TokyoNeon").swatches) {
            for (const int from : {-9, -7, -5, -3, 0, 3, 5}) {
                for (const int size : {0, 1, 3}) {
                    const auto at = [&](int c, int d) {
                        return static_cast<std::uint8_t>(std::clamp(c + d, 0, 255));
                    };
                    // The channels shift by different amounts, so the box leaves the swatch along
                    // a skewed line: from = -9 gives red -9, green -4 (the division rounds toward
                    // zero) and blue +9.
                    const VxlColor low{at(s.color[0], from), at(s.color[1], from / 2),
                                       at(s.color[2], -from), 0};
                    // The size is added to the clamped low corner, so low cannot end up above
                    // high: a low red of 255 with size 3 gives the range 255 to 255.
                    const VxlColor high{at(low.r, size), at(low.g, size), at(low.b, size), 0};
                    bool any = false;
                    // The counters are int because a std::uint8_t could not pass a high of 255 and
                    // the loop would not end. The largest box holds 4 x 4 x 4 = 64 colours.
                    for (int r = low.r; r <= high.r; ++r)
                        for (int g = low.g; g <= high.g; ++g)
                            for (int b = low.b; b <= high.b; ++b)
                                any = any || matcher.appearance({static_cast<std::uint8_t>(r),
                                                                 static_cast<std::uint8_t>(g),
                                                                 static_cast<std::uint8_t>(b), 0});
                    EXPECT_EQ(matcher.may_glow(low, high, 230), any)
                        << name << " " << int{low.r} << "," << int{low.g} << "," << int{low.b}
                        << " + " << size;
                }
            }
        }
    }
    // Every voxel that London's windows and lone lamps light up on an empty
    // map is one the answer lets through (the shaped cases above check the
    // rest).
    VxlMap map;
    const VxlColor colors[] = {{71, 48, 0, 1},    {30, 31, 40, 1},    {50, 50, 50, 1},
                               {90, 92, 110, 1},  {140, 140, 150, 1}, {232, 254, 254, 1},
                               {255, 255, 255, 1}};
    const EmissiveMatcher london(emissive_palette_for("London"));
    int glowing = 0;
    for (const std::uint32_t y : {241u, 296u, 299u, 303u}) {
        for (const std::uint32_t x : {347u, 352u, 362u, 366u, 370u, 401u, 409u}) {
            for (std::uint32_t z = 135; z < 240; ++z) {
                for (const VxlColor c : colors) {
                    if (!london.appearance_at(map, x, y, z, c)) continue;
                    ++glowing;
                    // One colour is passed as both corners of the box. The check runs one way:
                    // may_glow may be true where nothing glows, but not false where the matcher
                    // finds light.
                    ASSERT_TRUE(london.may_glow(c, c, z)) << x << "," << y << "," << z;
                }
            }
        }
    }
    // Without a lower bound the loop would also pass if nothing glowed and no assertion ran.
    EXPECT_GT(glowing, 100);
}

// A row of lamp-white voxels at z 231 from x = 200 inside the strip zone.
void put_strip(VxlMap& map, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i)
        map.set_voxel(200 + i, 340, 231, lamp_white);
}

// A bus stop sign: a white voxel at (100, 100, 217), `others` further white
// voxels in its 5 x 5 x 4 box and one red voxel at z 215.
void put_bus_stop(VxlMap& map, int others) {
    map.set_voxel(100, 100, 217, white);
    // Fills x 98 to 102 at z 216 first and then goes on at z 217: seven others are five at z 216
    // plus x 98 and 99 at z 217. They sit at y 102, so they do not overwrite the sign voxel at y
    // 100.
    for (int i = 0; i < others; ++i)
        map.set_voxel(98 + static_cast<std::uint32_t>(i % 5), 102,
                      216 + static_cast<std::uint32_t>(i / 5), white);
    map.set_voxel(102, 98, 215, sign_red);
}

TEST(EmissiveSet, ShapedEmitters) {
    struct Case {
        const char* what;
        const char* palette;
        std::function<void(VxlMap&)> build;
        VoxelCell voxel;
        std::optional<std::uint8_t> intensity;  // empty: not emissive
    };
    // The strip, sign, lantern and street lamp each come with a near miss, so that the limit
    // itself is tested: a strip has to be exactly six long, and five or seven stay dark.
    const Case cases[] = {
        {"strip of six", "London", [](VxlMap& m) { put_strip(m, 6); }, {202, 340, 231}, 165},
        {"strip of five", "London", [](VxlMap& m) { put_strip(m, 5); }, {202, 340, 231}, {}},
        {"strip of seven", "London", [](VxlMap& m) { put_strip(m, 7); }, {202, 340, 231}, {}},
        {"strip of six, other case",
         "london",
         [](VxlMap& m) { put_strip(m, 6); },
         {202, 340, 231},
         {}},
        {"strip of six outside the zones",
         "London",
         [](VxlMap& m) {
             for (std::uint32_t i = 0; i < 6; ++i)
                 m.set_voxel(10 + i, 10, 231, lamp_white);
         },
         {12, 10, 231},
         {}},
        {"bus stop sign, seven others",
         "London",
         [](VxlMap& m) { put_bus_stop(m, 7); },
         {100, 100, 217},
         225},
        {"bus stop sign, six others",
         "London",
         [](VxlMap& m) { put_bus_stop(m, 6); },
         {100, 100, 217},
         {}},
        {"high lamp",
         "London",
         [](VxlMap& m) { m.set_voxel(50, 50, 150, lamp_white); },
         {50, 50, 150},
         255},
        {"lantern over orange",
         "London",
         [](VxlMap& m) {
             // z grows downwards, so the orange at 222 is two cells below the lamp. With
             // 245,136,22 there the lamp glows, with 245,136,21 it does not.
             m.set_voxel(50, 50, 220, lamp_white);
             m.set_voxel(50, 50, 222, {245, 136, 21, 0});  // one step off the orange
         },
         {50, 50, 220},
         {}},
        {"lantern",
         "London",
         [](VxlMap& m) {
             m.set_voxel(50, 50, 220, lamp_white);
             m.set_voxel(50, 50, 222, {245, 136, 22, 0});
         },
         {50, 50, 220},
         255},
        {"street lamp on a dark post",
         "CityOfChicago",
         [](VxlMap& m) {
             m.set_voxel(60, 60, 212, white);
             // The post stands 3 cells away from the lamp in both x and y and fills z 218 to 225,
             // eight cells. The next case stops at 224 and the lamp goes dark.
             for (std::uint32_t z = 218; z < 226; ++z)
                 m.set_voxel(63, 57, z, {40, 42, 44, 0});
         },
         {60, 60, 212},
         250},
        {"street lamp, post one cell short",
         "CityOfChicago",
         [](VxlMap& m) {
             m.set_voxel(60, 60, 212, white);
             for (std::uint32_t z = 218; z < 225; ++z)
                 m.set_voxel(63, 57, z, {40, 42, 44, 0});
         },
         {60, 60, 212},
         {}},
        {"window of amber",
         "London",
         [](VxlMap& m) {
             m.set_voxel(370, 241, 220, {71, 48, 0, 5});
         },
         {370, 241, 220},
         205},
    };
    for (const Case& c : cases) {
        VxlMap map;
        c.build(map);
        // The colour is read back from the map, so a case whose build missed the voxel under test
        // stops here instead of passing as dark.
        const std::optional<VxlColor> color = map.color(c.voxel.x, c.voxel.y, c.voxel.z);
        ASSERT_TRUE(color) << c.what;
        const auto got = emissive_appearance_at(emissive_palette_for(c.palette), map, c.voxel.x,
                                                c.voxel.y, c.voxel.z, *color);
        ASSERT_EQ(got.has_value(), c.intensity.has_value()) << c.what;
        // Past this line both optionals hold a value, because the assertion above made them agree,
        // so *c.intensity can be read.
        if (!got) continue;
        EXPECT_TRUE(
            EmissiveMatcher(emissive_palette_for(c.palette)).may_glow(*color, *color, c.voxel.z))
            << c.what;
        EXPECT_EQ(got->intensity, *c.intensity) << c.what;
        // Shaped results carry the voxel's own fourth byte.
        EXPECT_EQ(got->surface_color.a, color->a) << c.what;
        EXPECT_EQ(got->light_color.a, color->a) << c.what;
    }
}

TEST(EmissiveSet, StripAndBusStopAppearances) {
    VxlMap map;
    put_strip(map, 6);
    const auto strip =
        emissive_appearance_at(emissive_palette_for("London"), map, 205, 340, 231, lamp_white);
    EXPECT_EQ(strip, (EmissiveAppearance{165, {242, 248, 244, 9}, {232, 242, 255, 9}}));
    // The last two arguments are the step in x and y: along x the run is six voxels, along y the
    // voxel finds itself alone.
    EXPECT_EQ(london_underground_strip(map, 200, 340, 231, 1, 0), 6u);
    EXPECT_EQ(london_underground_strip(map, 200, 340, 231, 0, 1), 1u);
    put_bus_stop(map, 7);
    EXPECT_EQ(emissive_appearance_at(emissive_palette_for("London"), map, 100, 100, 217, white),
              (EmissiveAppearance{225, {255, 248, 216, 9}, {255, 202, 104, 9}}));
    // The same voxels that form a sign under London's palette are refused under another, so the
    // shape depends on the palette as well as on the map.
    EXPECT_FALSE(
        london_bus_stop_sign(emissive_palette_for("TokyoNeon"), map, 100, 100, 217, white));
}

TEST(EmissiveSet, ScansNearTheMapEdgeStayInside) {
    // Boxes and strips that reach past every edge of the map.
    VxlMap map;
    // The cells are the four x, y corners. The sign's box reaches two cells to each side, so at x
    // = 0 it starts at -2 and at x = 511 it ends at 513; such cells must count as nothing rather
    // than be read.
    for (const VoxelCell c : {VoxelCell{0, 0, 217}, VoxelCell{511, 511, 217},
                              VoxelCell{0, 511, 195}, VoxelCell{511, 0, 227}}) {
        map.set_voxel(c.x, c.y, c.z, lamp_white);
        map.set_voxel(c.x, c.y, c.z + 1, white);
        for (const char* palette : {"London", "CityOfChicago"}) {
            EXPECT_FALSE(emissive_appearance_at(emissive_palette_for(palette), map, c.x, c.y, c.z,
                                                lamp_white));
            EXPECT_FALSE(emissive_appearance_at(emissive_palette_for(palette), map, c.x, c.y,
                                                c.z + 1, white));
        }
    }
}

}  // namespace
}  // namespace quarrion::world
