/*
 * Checks how the world renderer loads and replaces a sky. Each test writes a definition, layer
 * meshes and a grey texture into the rig's temporary asset folder, selects the sky by its file
 * name, and then looks at the error text or at what the recording device captured. Placement is
 * read back from recorded vertex buffers and uniforms, so a frame must be submitted and run before
 * anything can be inspected. The failure tests rely on one rule: a refused sky leaves the current
 * one in place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/world/world_renderer.h"
#include "tests/render/world/world_fixture.h"
#include "tests/support/strings.h"

namespace quarrion::render {
namespace {

using quarrion::testing::triangle_mesh;
using quarrion::testing::ZhqFixtureMesh;
using testing::WorldRig;

// One vertex at (1, 2, 3), so the stored position shows the transform.
ZhqFixtureMesh marker(std::string texture) {
    ZhqFixtureMesh mesh = triangle_mesh(std::move(texture));
    mesh.vertices[0] = {1, 2, 3, 1, 1, 1, 1, 0, 0};
    return mesh;
}

// The texture is always stored as "Grey.tga", so a mesh that names any other file, apart from a
// difference in case, refers to a texture that is not there.
void write_sky(const WorldRig& rig, const std::string& stem, const std::string& definition,
               const std::vector<std::pair<std::string, std::vector<ZhqFixtureMesh>>>& layers) {
    quarrion::testing::write_skydome(rig.assets, stem, definition, layers, "Grey.tga",
                                     quarrion::testing::solid_tga(2, 8, {102, 102, 102}));
}

// Runs one frame and picks the sky out of it: in view 5, the draws without an index buffer. The
// pointers lead into the recorded frame, so use them before running another one.
std::vector<const gpu::DrawRecord*> sky_draws(WorldRig& rig) {
    EXPECT_TRUE(testing::submit_simple(rig.renderer, testing::camera_at(256, 256, 100)));
    const gpu::Frame& frame = rig.frame();
    std::vector<const gpu::DrawRecord*> out;
    for (const gpu::DrawRecord& d : frame.draws)
        if (d.view == 5 && !d.indices.present) out.push_back(&d);
    return out;
}

// The position is the first three floats of a stored vertex. Copying the bytes avoids reading
// floats through a byte pointer; the buffer must hold at least 12 bytes.
std::array<float, 3> first_position(WorldRig& rig, const gpu::DrawRecord& draw) {
    const auto bytes = rig.device.recorded_vertex_buffer(draw.vertices.handle);
    std::array<float, 3> p{};
    std::memcpy(p.data(), bytes.data(), sizeof(p));
    return p;
}

// Besides the odd transforms, the definition has text after its closing brace, and one mesh writes
// the texture name in lower case; neither may stop the load.
TEST(WorldRendererSkydome, LoadsLayersPlacesVerticesAndTakesTheAtmosphere) {
    WorldRig rig;
    // Rotation stops at the string and the scale is no number: no transform.
    write_sky(
        rig, "Test",
        R"({"render_list": ["sphere", "clouds"], "uv_speeds": {"clouds": [0.5, 0.25]},
                  "rotation": {"clouds": [0, "x", 90]}, "scale": {"clouds": "big"}} trailing)",
        {{"sphere", {marker("grey.tga")}}, {"clouds", {marker("Grey.tga"), marker("Grey.tga")}}});
    EXPECT_FALSE(rig.renderer.set_skydome("Test.txt"));
    EXPECT_EQ(rig.renderer.last_error(), "skydome selection before renderer initialization");
    ASSERT_TRUE(rig.start());
    rig.renderer.set_fog_color({1, 2, 3});
    ASSERT_TRUE(rig.renderer.set_skydome("Test.txt")) << rig.renderer.last_error();
    EXPECT_EQ(rig.renderer.skydome_name(), "Test.txt");
    const world::MapAtmosphere& a = rig.renderer.atmosphere();
    EXPECT_EQ(a.source, "Test");
    EXPECT_NEAR(a.ambient_level, 0.679285f, 1e-5);
    // The fog colour set before the sky was chosen survives, while the rest of the atmosphere now
    // carries the sky's name as its source.
    EXPECT_EQ(a.fog_color, (std::array<std::uint8_t, 3>{1, 2, 3}));

    const auto draws = sky_draws(rig);
    // One draw for each mesh, not for each layer: one for "sphere" and two for "clouds".
    ASSERT_EQ(draws.size(), 3u);
    for (const gpu::DrawRecord* draw : draws)
        EXPECT_EQ(first_position(rig, *draw), (std::array<float, 3>{1, 3, -2}));
    const gpu::Frame& frame = *rig.device.last_recorded_frame();
    // The third draw is the second "clouds" mesh, so this also shows that a layer's speed reaches
    // its later meshes. The v speed changes sign: 0.25 in the file is -0.25 here.
    const auto uv = frame.uniform_value(*draws[2], rig.uniform("u_skyUvTime"));
    ASSERT_EQ(uv.size(), 4u);
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(uv[1], -0.25f);

    std::filesystem::remove_all(rig.assets / "mesh");
    EXPECT_TRUE(rig.renderer.set_skydome("Test.txt"));  // loaded: nothing is read
    rig.renderer.shutdown();
    ASSERT_TRUE(rig.start());
    EXPECT_FALSE(rig.renderer.set_skydome("Test.txt"));  // after a restart it reloads
}

// The first two layers of "Other" are good and the third names a missing texture, so the load
// fails after part of the work is done. None of that work may show afterwards.
TEST(WorldRendererSkydome, AFailingLayerKeepsThePreviousSky) {
    WorldRig rig;
    write_sky(rig, "Test", R"({"render_list": ["sphere"]})", {{"sphere", {marker("Grey.tga")}}});
    write_sky(
        rig, "Other", R"({"render_list": ["a", "b", "c"]})",
        {{"a", {marker("Grey.tga")}}, {"b", {marker("Grey.tga")}}, {"c", {marker("Gone.tga")}}});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.renderer.set_skydome("Test.txt"));
    // A copy, not a reference, so the later comparison is against the values from before the
    // failed load.
    const world::MapAtmosphere before = rig.renderer.atmosphere();
    rig.frame();
    const std::uint32_t textures = rig.device.resource_counts().textures;
    EXPECT_FALSE(rig.renderer.set_skydome("Other.txt"));
    EXPECT_EQ(rig.renderer.last_error(),
              "unable to read skydome TGA: " + (rig.assets / "tga" / "Gone.tga").string());
    EXPECT_EQ(rig.renderer.skydome_name(), "Test.txt");
    EXPECT_EQ(rig.renderer.atmosphere().source, before.source);
    // sky_draws() also runs a frame, and destroyed resources leave the device's counts only then.
    // The texture count below therefore has to come after this line.
    EXPECT_EQ(sky_draws(rig).size(), 1u);
    EXPECT_EQ(rig.device.resource_counts().textures, textures);
}

TEST(WorldRendererSkydome, RefusesUnsafeOrBrokenDefinitions) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    const auto path = [&](const std::string& stem) {
        return (rig.assets / "mesh" / stem / (stem + ".txt")).string();
    };
    std::string sixty_five = R"({"render_list": [)";
    // Builds 65 entries with a comma before each but the first. No layer file is written for them,
    // as the count must be refused before any layer is opened.
    for (int i = 0; i < 65; ++i)
        sixty_five += (i ? ",\"l\"" : "\"l\"");
    sixty_five += "]}";
    write_sky(rig, "Syntax", "{\"render_list\": [", {});
    write_sky(rig, "Many", sixty_five, {});
    write_sky(rig, "Number", R"({"render_list": [5]})", {});
    write_sky(rig, "Escape", R"({"render_list": ["a/b"]})", {});
    write_sky(rig, "Dots", R"({"render_list": [".."]})", {});
    // 1e39 is valid JSON but exceeds the largest float, about 3.4e38, so it has no finite value as
    // a float.
    write_sky(rig, "Huge", R"({"render_list": ["s"], "translation": {"s": [1e39, 0, 0]}})",
              {{"s", {marker("Grey.tga")}}});
    // The layer is stored directly under "mesh", one folder above the definition, so this loads
    // only if the shared location is searched too.
    write_sky(rig, "Shared", R"({"render_list": ["common"]})", {});
    rig.assets.write("mesh/common.zhq", quarrion::testing::zhq_bytes({marker("Grey.tga")}));
    struct Case {
        std::string name;
        std::string error;  // empty: loads
    };
    // 124 letters and ".txt" make 128 characters, a length that is refused.
    std::string too_long(124, 'a');
    too_long += ".txt";
    const Case cases[] = {
        {"Test.TXT", "unsafe skydome definition name"},
        {"a/Test.txt", "unsafe skydome definition name"},
        {"..txt", "unsafe skydome definition name"},
        {too_long, "unsafe skydome definition name"},
        {"Missing.txt",
         quarrion::testing::joined("missing retail skydome definition: ", path("Missing"))},
        {"Many.txt",
         quarrion::testing::joined("invalid retail skydome render_list: ", path("Many"))},
        {"Number.txt", "non-string retail skydome layer"},
        {"Escape.txt", "unsafe retail skydome layer name"},
        {"Dots.txt", "unsafe retail skydome layer name"},
        {"Huge.txt", "non-finite retail skydome transform"},
        {"Shared.txt", ""},
    };
    // "Shared.txt" is the last case and the only one that loads, so it is the current sky when the
    // syntax error is tried below.
    for (const Case& c : cases) {
        const bool loaded = rig.renderer.set_skydome(c.name);
        EXPECT_EQ(loaded, c.error.empty()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(rig.renderer.last_error(), c.error);
        }
    }
    EXPECT_FALSE(rig.renderer.set_skydome("Syntax.txt"));
    // Only the start of the message is compared, because the rest depends on the JSON parser.
    EXPECT_EQ(rig.renderer.last_error().rfind("could not load retail skydome: ", 0), 0u);
    EXPECT_EQ(rig.renderer.skydome_name(), "Shared.txt");
}

}  // namespace
}  // namespace quarrion::render
