// Opens a window and draws the generated 512 x 512 map, meshed by the chunk
// mesher, under a generated sky with a sun, with world models, a laser sight,
// particles, point lights and the sun shadow; writes the picture as a PNG for
// a person to look at.
// Usage: world_scene_demo [output.png]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"
#include "render/world/world_renderer.h"
#include "tests/render/world/world_fixture.h"
#include "tests/support/generated_map.h"
#include "tests/support/opengl_window.h"
#include "tests/support/skydome_fixture.h"
#include "tests/support/source_tree.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion;

// Prints the failed step and its reason, and returns 1 so that main can write "return fail(...)"
// as its exit code. A string_view need not end in a zero byte, so the length goes through %.*s,
// which takes an int.
int fail(const char* what, std::string_view error) {
    std::fprintf(stderr, "world_scene_demo: %s failed: %.*s\n", what,
                 static_cast<int>(error.size()), error.data());
    return 1;
}

// A dome of triangles around the eye (container y up), its v running from the
// zenith (0) to below the horizon (1), and a sun billboard.
void write_generated_sky(const quarrion::testing::TempDir& assets) {
    // Triangles are written out in full, without an index list: 12 rings x 24 segments x 6 corners
    // make 1728 vertices.
    quarrion::testing::ZhqFixtureMesh dome;
    dome.texture = "Gradient.tga";
    constexpr int rings = 12, segments = 24;
    constexpr float radius = 400, pi = 3.14159265f;
    // Gives one dome corner as nine floats: position, four values left at 1, then u and v. The
    // sun's vertices below use the same order, so both have to change together.
    const auto point = [&](int ring, int segment) -> std::array<float, 9> {
        // Ring 0 is at 90 degrees, ring 10 at the horizon and ring 12 at -18 degrees, so the dome
        // still covers the view a little below eye level.
        const float elevation = pi / 2 - pi * 0.6f * static_cast<float>(ring) / rings;
        const float azimuth = 2 * pi * static_cast<float>(segment) / segments;
        return {radius * std::cos(elevation) * std::cos(azimuth),
                radius * std::sin(elevation),
                radius * std::cos(elevation) * std::sin(azimuth),
                1,
                1,
                1,
                1,
                static_cast<float>(segment) / segments,
                static_cast<float>(ring) / rings};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The last segment asks for s + 1 = 24 rather than wrapping to 0. The place is the
            // same, but u becomes 1, so the texture does not run backwards across the closing
            // strip. In ring 0 a and b coincide at the zenith, so only the triangle a, c, d covers
            // any area there.
            const auto a = point(r, s), b = point(r, s + 1), c = point(r + 1, s + 1),
                       d = point(r + 1, s);
            dome.vertices.insert(dome.vertices.end(), {a, b, c, a, c, d});
        }
    quarrion::testing::ZhqFixtureMesh sun;
    sun.texture = "Sun.tga";
    // The centre is about 336 units from the origin, inside the dome's radius of 400. The half
    // size h gives a square of 36 units at a constant z.
    const float sx = 150, sy = 260, sz = -150, h = 18;
    for (const auto& [u, v] :
         std::array<std::array<float, 2>, 6>{{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}})
        sun.vertices.push_back(
            {sx + (u - 0.5f) * 2 * h, sy + (v - 0.5f) * 2 * h, sz, 1, 0.95f, 0.8f, 1, u, v});
    std::vector<std::vector<std::array<std::uint8_t, 3>>> rows;
    for (int i = 0; i < 64; ++i) {
        // Dividing by 63, not 64, lets the last row reach t = 1. The colours run from (60, 120,
        // 220) to (210, 230, 250) and so stay within a byte.
        const float t = static_cast<float>(i) / 63;
        rows.push_back(
            {{static_cast<std::uint8_t>(60 + 150 * t), static_cast<std::uint8_t>(120 + 110 * t),
              static_cast<std::uint8_t>(220 + 30 * t)}});
    }
    // The names in render_list are the keys of the mesh list that follows it. main later loads the
    // sky as "Demo.txt", so the name has to agree there too.
    quarrion::testing::write_skydome(assets, "Demo", R"({"render_list": ["dome", "sun"]})",
                                     {{"dome", {dome}}, {"sun", {sun}}}, "Gradient.tga",
                                     quarrion::testing::tga_bytes(1, rows));
    // write_skydome is handed the bytes of the gradient only, so the sun's texture is written
    // separately under the name its mesh uses.
    assets.write("tga/Sun.tga", quarrion::testing::solid_tga(4, 4, {255, 240, 200}));
}

// A unit cube of one colour, centred on the origin.
world::ChunkMesh cube(std::array<std::uint8_t, 3> rgb) {
    world::ChunkMesh mesh;
    for (std::uint8_t face = 0; face < 6; ++face) {
        // Taken before the face's corners are added, so that the six indices point at this face.
        // The second face has base 4 and gets 4, 5, 6, 4, 6, 7. Corners are not shared between
        // faces because each vertex carries its face number.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const auto& corner : world::voxel_face::corners[face]) {
            world::ChunkVertex v;
            // The table's corners run from 0 to 1; taking off a half centres the cube, so a
            // model's transform scales it about its middle.
            v.position = {corner[0] - 0.5f, corner[1] - 0.5f, corner[2] - 0.5f};
            v.color0 = {rgb[0], rgb[1], rgb[2], 255};
            v.color1 = {face, 0, 0, 0};
            v.texcoord1 = 1;
            mesh.vertices.push_back(v);
        }
        mesh.indices.insert(mesh.indices.end(),
                            {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Written by hand to match the shifted corners above; a change to the cube's size has to be
    // made here as well.
    mesh.bounds_min = {-0.5f, -0.5f, -0.5f};
    mesh.bounds_max = {0.5f, 0.5f, 0.5f};
    return mesh;
}

}  // namespace

// Each stage needs the one before it: the window gives the handle for the UI renderer, whose
// device the world renderer draws with. A stage that fails ends the program with exit code 1.
int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "world_scene_demo.png";
    const platform::SdlWindowConfig wc =
        quarrion::testing::opengl_window_config("Quarrion world scene", 1024, 576);
    platform::SdlWindowModule window(wc);
    if (!window.start()) return fail("window", window.last_error());

    // Declared before both renderers, so it is destroyed after them. The textures and the sky have
    // to be written before the renderers are pointed at the folder.
    quarrion::testing::TempDir assets;
    render::testing::write_world_textures(assets);
    write_generated_sky(assets);
    render::UiRenderer ui;
    render::UiRendererConfig config;
    const platform::NativeWindowHandle handle = window.native_handle();
    config.native_window = handle.platform_window;
    config.platform_window = handle.platform_window;
    config.drawable_extent = {window.drawable_extent().width, window.drawable_extent().height};
    config.asset_root = assets.path();
    config.shader_root = quarrion::testing::test_shader_root();
    config.vsync = false;
    config.multisample_samples = 4;
    if (!ui.initialize(config)) return fail("UI renderer", ui.last_error());

    render::WorldRenderer world;
    // The device belongs to the UI renderer and is available only after its initialize has
    // succeeded.
    if (!world.initialize(*ui.device(), quarrion::testing::test_shader_root(), assets.path(),
                          render::TextureQualityTier::medium))
        return fail("world renderer", world.last_error());
    world.set_fog_color({150, 190, 235});
    if (!world.set_skydome("Demo.txt")) return fail("skydome", world.last_error());
    render::QualityProfile profile;
    profile.shadows = true;
    profile.shadow_map_size = 2048;
    profile.shadow_filter_taps = 9;
    profile.shadow_filter_radius = 1.0f;
    profile.max_point_lights = 8;
    world.set_quality_profile(profile);

    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) return fail("map", loaded.error);
    const world::ChunkMesher mesher;
    // Walks a 32 x 32 grid of chunks row by row, so i = 33 is chunk {1, 1}. On a map 512 cells
    // wide each chunk covers 16 cells a side.
    for (std::uint32_t i = 0; i < 1024; ++i)
        if (!world.upload_chunk(mesher.mesh(*loaded.map, {i % 32, i / 32})))
            return fail("chunk upload", world.last_error());
    const std::array<std::array<std::uint8_t, 3>, 3> colours{
        {{220, 60, 50}, {60, 200, 90}, {240, 200, 60}}};
    // Fills slots 0 to 2, the same slots that i % 3 picks for the models below.
    for (std::uint32_t slot = 0; slot < colours.size(); ++slot)
        if (!world.set_world_model_mesh(slot, cube(colours[slot])))
            return fail("model upload", world.last_error());

    render::WorldCamera camera;
    // The models, particles and light stand around (205, 200), some 74 units away across the map
    // and well within the draw distance.
    camera.position = {150, 150, 100};
    camera.yaw_degrees = 225;
    camera.pitch_degrees = 22;
    camera.fov_degrees = 70;
    camera.draw_distance = 300;
    // Looks up the surface height of the map column under a point. The fractions are cut off, so x
    // and y must not be negative and must lie on the map. Heights grow downwards, which is why the
    // callers subtract to place things above the ground.
    const auto ground = [&](float x, float y) {
        return static_cast<float>(
            loaded.map->surface_z(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
    };
    std::vector<render::WorldModelDraw> models;
    for (int i = 0; i < 12; ++i) {
        render::WorldModelDraw m;
        m.slot = static_cast<std::uint32_t>(i % 3);
        // Four columns 6 apart and three rows 7 apart; i / 4 is meant as whole-number division.
        // Model 6 stands at (202, 192).
        const float x = 190 + 6.0f * static_cast<float>(i % 4),
                    y = 185 + 7.0f * static_cast<float>(i / 4);
        const float s = 3;
        // Column by column: the scale is on the diagonal and the position in the last four values.
        // A cube of side 3 reaches 1.5 below its centre, so lifting it by 2 leaves a gap of half a
        // unit above the ground.
        m.transform = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, y, ground(x, y) - 2, 1};
        // One model is half transparent, so that the picture shows blending as well.
        m.opacity = i == 5 ? 0.5f : 1.0f;
        models.push_back(m);
    }
    std::vector<render::ParticleInstanceDraw> particles;
    for (int i = 0; i < 200; ++i) {
        // A widening spiral: the radius grows from 1 to 6.97 while each particle sits 0.05 higher
        // than the one before.
        const float a = static_cast<float>(i) * 0.7f, r = 1 + 0.03f * static_cast<float>(i);
        particles.push_back({205 + r * std::cos(a), 200 + r * std::sin(a),
                             ground(205, 200) - 4 - 0.05f * static_cast<float>(i), 0.6f, 1, 0.6f,
                             0.2f, 0.8f, 0, 0, 0, 1});
    }
    // The 200 is the number of particles made above; change both together.
    const std::vector<render::ParticleBatchDraw> batches{{4, 1, 0, 0, 200}};
    const std::vector<world::DynamicLight> lights{
        {{205, 200, ground(205, 200) - 6}, {1, 0.6f, 0.3f}, 20, 2}};
    // The direction (0.8, 0.6, 0) has length 1, since 0.64 + 0.36 = 1.
    const std::vector<render::LaserBeamDraw> lasers{
        {1, 0, {180, 180, ground(180, 180) - 6}, {0.8f, 0.6f, 0}, 40, 1, 1}};

    // The world is submitted between the UI renderer's begin_frame and end_frame. The capture is
    // asked for inside the last frame, because the result is collected straight after the loop.
    for (int frame = 0; frame < 3; ++frame) {
        if (!ui.begin_frame()) return fail("frame", ui.last_error());
        if (!world.submit(camera, config.drawable_extent, {}, models, particles, batches, lights,
                          lasers, {}, {}))
            return fail("world frame", world.last_error());
        if (frame == 2) ui.request_backbuffer_capture();
        if (!ui.end_frame()) return fail("frame", ui.last_error());
    }
    const auto capture = ui.take_backbuffer_capture();
    if (!capture) return fail("capture", "no image was delivered");
    const auto png = gpu::encode_png_rgba8(capture->rgba, capture->width, capture->height);
    // Built from a pair of iterators, so zero bytes inside the PNG do not cut it short.
    quarrion::testing::write_file(output, std::string(png.begin(), png.end()));
    const render::WorldFrameStats stats = world.last_frame_stats();
    std::printf(
        "world_scene_demo: wrote %ux%u image to %s (%llu chunks resident, %llu drawn, %llu "
        "shadow casters)\n",
        capture->width, capture->height, output,
        static_cast<unsigned long long>(stats.resident_chunks),
        static_cast<unsigned long long>(stats.drawn_chunks),
        static_cast<unsigned long long>(stats.shadow_chunks_drawn));
    // Shut down in the reverse order of starting, as the world renderer uses the UI renderer's
    // device and that in turn draws to the window.
    world.shutdown();
    ui.shutdown();
    window.stop();
    return 0;
}
