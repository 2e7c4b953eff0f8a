/*
 * Checks how a sky dome on disk becomes the light and fog of a map. The fixtures write a
 * definition, a mesh and a gradient image into a temporary folder; derive_map_atmosphere reports
 * which of these it could not use, while resolve_map_atmosphere falls back to a default
 * MapAtmosphere for the same names and lays authored values over a derived dome. The source field
 * tells these results apart. The last tests call the elevation table, the clamp and the image
 * decoder directly, without files.
 */
#include "world/lighting/map_atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/skydome_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::world {
namespace {

using quarrion::testing::TempDir;
using Rows = std::vector<std::vector<std::array<std::uint8_t, 3>>>;

constexpr const char* one_layer = R"({"render_list": ["sphere"]})";

// Compares with a freshly constructed MapAtmosphere, so the checks follow the struct's own
// defaults instead of repeating their numbers.
void expect_defaults(const MapAtmosphere& a) {
    const MapAtmosphere d;
    EXPECT_EQ(a.source, "default");
    EXPECT_EQ(a.sun_direction, d.sun_direction);  // not normalised
    EXPECT_EQ(a.sun_intensity, d.sun_intensity);
    EXPECT_EQ(a.ambient_level, d.ambient_level);
    EXPECT_EQ(a.fog_horizon_color, d.fog_horizon_color);
}

void write_grey_dome(const TempDir& root, std::string_view stem, std::string_view layer = "sphere",
                     std::string texture = "Grey.tga") {
    quarrion::testing::write_skydome(
        root, stem, std::string(R"({"render_list": [")") + std::string(layer) + "\"]}",
        {{std::string(layer), {quarrion::testing::triangle_mesh(texture)}}}, "grey.tga",
        quarrion::testing::solid_tga(4, 16, {102, 102, 102}));
}

TEST(MapAtmosphere, GreySkyDerivesTheDocumentedValues) {
    const TempDir root;
    write_grey_dome(root, "Test");
    const MapAtmosphere a = resolve_map_atmosphere(root.path(), "Test.txt");
    EXPECT_EQ(a.source, "Test");
    EXPECT_NEAR(a.ambient_level, 0.679285f, 1e-5);
    EXPECT_NEAR(a.light_tuning, 0.144f, 1e-5);
    EXPECT_NEAR(a.fog_curve_shape, 1.378095f, 1e-5);
    for (float c : a.ground_ambient)
        EXPECT_NEAR(c, 0.75f, 1e-5);
    for (float c : a.sky_ambient)
        EXPECT_NEAR(c, 1.0f, 1e-5);
    EXPECT_NEAR(a.sun_intensity, 0.34f, 1e-6);  // no sun billboard
    // A derived atmosphere holds a unit vector: (0.36, 0.26, -0.9) has length about 1.0036, so z
    // becomes about -0.8968. Negative z points up.
    EXPECT_NEAR(a.sun_direction[2], -0.9f / std::sqrt(0.36f * 0.36f + 0.26f * 0.26f + 0.81f), 1e-6);
    EXPECT_EQ(a.fog_horizon_color, (std::array<std::uint8_t, 3>{102, 102, 102}));
    EXPECT_EQ(a.fog_color, a.fog_horizon_color);
}

TEST(MapAtmosphere, BadNamesAndFilesGiveTheDefaults) {
    const TempDir root;
    write_grey_dome(root, "Test");
    write_grey_dome(root, "Escape", "../x");              // layer name leaving the folder
    write_grey_dome(root, "Slash", "sphere", "a/b.tga");  // texture name with a folder
    // Dots has a definition but no mesh file, so its name and definition pass and loading stops at
    // the mesh.
    root.write("mesh/Dots/Dots.txt", one_layer);
    struct Case {
        const char* name;
        const char* error;
    };
    // The error names the first stage that fails: name, definition, mesh, then gradient. Test.txt
    // is installed, so the first three names fail on their form alone: no extension, an extension
    // in the wrong case, a folder. The fourth would leave ".." as its stem.
    const Case cases[] = {
        {"Test", "invalid skydome definition name"},
        {"Test.TXT", "invalid skydome definition name"},
        {"a/Test.txt", "invalid skydome definition name"},
        {"...txt", "invalid skydome definition name"},
        {"London.txt", "unreadable skydome definition: London"},
        {"Escape.txt", "unreadable skysphere mesh for Escape"},
        {"Dots.txt", "unreadable skysphere mesh for Dots"},
        {"Slash.txt", "unreadable sky gradient for Slash"},
    };
    for (const Case& c : cases) {
        MapAtmosphere out;
        // A marker that must survive: a failed derivation leaves the caller's object as it was.
        out.source = "untouched";
        std::string error;
        EXPECT_FALSE(derive_map_atmosphere(root.path(), c.name, out, error)) << c.name;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.source, "untouched");
        expect_defaults(resolve_map_atmosphere(root.path(), c.name));
    }
    EXPECT_FALSE(authored_atmosphere_override("london.txt"));
}

TEST(MapAtmosphere, AuthoredValuesOverrideADerivedDome) {
    const TempDir root;
    write_grey_dome(root, "Egypt");
    write_grey_dome(root, "Invasion");
    const MapAtmosphere egypt = resolve_map_atmosphere(root.path(), "Egypt.txt");
    // The source joins the dome's name and the override's name with a plus sign. The same grey
    // dome without an override gives an intensity of 0.34 and an ambient level of about 0.679;
    // fog_curve_shape below keeps its derived value, so an override replaces single fields, not
    // the whole result.
    EXPECT_EQ(egypt.source, "Egypt+Egypt");
    EXPECT_FLOAT_EQ(egypt.sun_intensity, 0.85f);
    EXPECT_FLOAT_EQ(egypt.fog_curve_scale, 1.5f);
    EXPECT_FLOAT_EQ(egypt.light_tuning, 0.1f);
    EXPECT_FLOAT_EQ(egypt.ambient_level, 0.78f);
    EXPECT_NEAR(egypt.fog_curve_shape, 1.378095f, 1e-5);
    const MapAtmosphere invasion = resolve_map_atmosphere(root.path(), "Invasion.txt");
    const float len = std::sqrt(0.129f * 0.129f + 0.918f * 0.918f + 0.375f * 0.375f);
    EXPECT_NEAR(invasion.sun_direction[1], -0.918f / len, 1e-6);
    // No dome of this name was written, so the result is the plain default whatever the override
    // lookup gives for the name.
    EXPECT_EQ(resolve_map_atmosphere(root.path(), "User_Grassland.txt").source, "default");
    EXPECT_EQ(authored_atmosphere_override("User_Grassland.txt"),
              authored_atmosphere_override("Classic_B.txt"));
}

TEST(MapAtmosphere, SunBillboardAboveFiveDegreesSetsTheSun) {
    // Container y points up: a quad at height h gives a sun direction z of -h/len.
    const auto quad_at = [](float x, float y) {
        quarrion::testing::ZhqFixtureMesh mesh;
        mesh.texture = "Sun_Disc.tga";
        // All six vertices share one point, so the quad's centre is exactly (x, y, 0), however it
        // is averaged.
        for (int i = 0; i < 6; ++i)
            mesh.vertices.push_back({x, y, 0, 1, 0.5f, 0.25f, 1, 0, 0});
        return mesh;
    };
    const TempDir root;
    // The two unusable quads stand before the sun in the render list, so taking the first
    // billboard would fail here. The sun at (100, 100) is 45 degrees up, which gives x and -z of
    // sqrt(0.5).
    quarrion::testing::write_skydome(
        root, "Sunny", R"({"render_list": ["sphere", "low", "moon", "sun"]})",
        {{"sphere", {quarrion::testing::triangle_mesh("grey.tga")}},
         {"low", {quad_at(100, std::tan(4.0f * 3.14159265f / 180) * 100)}},  // 4 degrees up
         {"moon", {quad_at(0, -100)}},                                       // below
         {"sun", {quad_at(100, 100)}}},
        "grey.tga", quarrion::testing::solid_tga(2, 8, {102, 102, 102}));
    const MapAtmosphere a = resolve_map_atmosphere(root.path(), "Sunny.txt");
    EXPECT_NEAR(a.sun_direction[0], std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(a.sun_direction[2], -std::sqrt(0.5f), 1e-5);
    // 0.4 is the gradient's grey, 102 / 255, so the intensity is about 0.585 instead of the 0.34
    // of a dome without a sun.
    EXPECT_NEAR(a.sun_intensity, 0.3f + 0.45f * std::sqrt(0.4f), 1e-5);
    EXPECT_GT(a.sun_color[0], a.sun_color[2]);
}

TEST(MapAtmosphere, GradientOrientationAndDarkGround) {
    // Sky rows bright, the lower quarter black: the horizon comes from the last
    // bright row, and a file stored top-down gives the same values.
    Rows rows(40, {{200, 180, 160}});
    // Two degrees above the horizon lies at v 0.889, about row 35 of 40, which is inside the black
    // part. The horizon colour must therefore be searched for further up, at row 29.
    for (std::size_t i = 30; i < rows.size(); ++i)
        rows[i] = {{0, 0, 0}};
    const TempDir a_root, b_root;
    quarrion::testing::write_skydome(a_root, "Dome", one_layer,
                                     {{"sphere", {quarrion::testing::triangle_mesh("g.tga")}}},
                                     "g.tga", quarrion::testing::tga_bytes(3, rows, false));
    // The second dome differs only in how its image is stored, so any difference in the results
    // would come from the decoder.
    quarrion::testing::write_skydome(b_root, "Dome", one_layer,
                                     {{"sphere", {quarrion::testing::triangle_mesh("g.tga")}}},
                                     "g.tga", quarrion::testing::tga_bytes(3, rows, true, 32));
    const MapAtmosphere a = resolve_map_atmosphere(a_root.path(), "Dome.txt");
    const MapAtmosphere b = resolve_map_atmosphere(b_root.path(), "Dome.txt");
    EXPECT_EQ(a.fog_horizon_color, (std::array<std::uint8_t, 3>{200, 180, 160}));
    EXPECT_EQ(a.fog_horizon_color, b.fog_horizon_color);
    EXPECT_EQ(a.ambient_level, b.ambient_level);
    EXPECT_EQ(a.ground_ambient, b.ground_ambient);
    // The ground is black, yet its ambient light keeps a floor of 0.45 * 0.88 = 0.396.
    EXPECT_GE(a.ground_ambient[0], 0.45f * 0.88f);
}

TEST(MapAtmosphere, ElevationTableAndClamps) {
    // v runs down the image, from near 0 overhead to near 1 below the horizon. NaN gives the
    // middle, 0.5, so it never reaches a row index.
    EXPECT_NEAR(v_for_elevation(2), 0.889f, 1e-6);
    EXPECT_NEAR(v_for_elevation(88), 0.013f, 1e-6);
    EXPECT_NEAR(v_for_elevation(-45), 0.9435f, 1e-6);
    EXPECT_EQ(v_for_elevation(std::nanf("")), 0.5f);
    MapAtmosphere a;
    a.ambient_level = 5;
    a.fog_curve_shape = 0;
    // A zero vector has no direction to normalise, so the clamp puts the default direction in its
    // place.
    a.sun_direction = {0, 0, 0};
    clamp_atmosphere_for_play(a);
    EXPECT_EQ(a.ambient_level, 1.2f);
    EXPECT_EQ(a.fog_curve_shape, 1.0f);
    EXPECT_EQ(a.sun_direction, (std::array<float, 3>{0.36f, 0.26f, -0.9f}));
}

TEST(SkyGradientTga, RefusesWhatIsNotAnUncompressedTrueColourImage) {
    auto good = quarrion::testing::solid_tga(2, 2, {1, 2, 3});
    // The unchanged image must decode first; otherwise the refusals below would prove nothing, as
    // each input differs from it in one respect.
    ASSERT_TRUE(decode_sky_gradient_tga(good));
    // In the TGA header byte 0 is the length of the ID field, byte 2 the image type (2 is
    // uncompressed true colour, 10 its run-length form), byte 12 the low byte of the width and
    // byte 16 the bits per pixel.
    auto rle = good;
    rle[2] = 10;
    auto bits16 = good;
    bits16[16] = 16;
    auto zero_width = good;
    zero_width[12] = 0;
    // Built one byte short rather than shortened with pop_back, which GCC 12
    // at -O2 takes for a write before the array (-Warray-bounds).
    const decltype(good) short_pixels(good.begin(), good.end() - 1);
    auto with_id = good;
    with_id[0] = 1;  // the ID field then leaves one pixel byte short
    for (const auto& bytes : {rle, bits16, zero_width, short_pixels, with_id})
        EXPECT_FALSE(decode_sky_gradient_tga(bytes));
    // A TGA header takes 18 bytes, so 17 must be refused before any later field is read.
    EXPECT_FALSE(decode_sky_gradient_tga(std::span<const std::uint8_t>(good.data(), 17)));
}

}  // namespace
}  // namespace quarrion::world
