/*
 * Checks the world renderer's life cycle, settings and uploads without looking at pixels. A
 * WorldRig joins a renderer to a recording device and a temporary asset folder, and most tests
 * compare the device's resource counts before and after an action. Creation shows in the counts at
 * once, but destruction only after a frame, so a frame has to run before a count that expects
 * something to be gone. Settings can be made before the renderer starts and outlive its shutdown,
 * whereas meshes and light volumes need a running renderer.
 */
#include "render/world/world_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/render/world/world_fixture.h"
#include "tests/support/scoped_env.h"
#include "world/map/vxl_map.h"

namespace quarrion::render {
namespace {

using testing::WorldRig;

TEST(WorldRenderer, InitializeCreatesEverythingAndShutdownReleasesIt) {
    WorldRig rig;
    // Counted before the start, so whatever the device holds for itself drops out of the
    // comparisons.
    const gpu::ResourceCounts before = rig.device.resource_counts();
    ASSERT_TRUE(rig.start()) << rig.renderer.last_error();
    EXPECT_TRUE(rig.renderer.is_initialized());
    EXPECT_EQ(rig.device.view_settings(5).name, "Quarrion world");
    const gpu::ResourceCounts live = rig.device.resource_counts();
    EXPECT_EQ(live.programs, before.programs + 4);
    EXPECT_EQ(live.textures, before.textures + 18);  // seventeen files and the generated disc
    // A second start must fail without disturbing the running renderer. The counts after shutdown
    // confirm this: had the refused start overwritten handles, the first set would be left over.
    EXPECT_FALSE(rig.start());
    EXPECT_EQ(rig.renderer.last_error(), "world renderer is already initialized");
    rig.renderer.shutdown();
    rig.frame();  // destruction completes at the frame
    const gpu::ResourceCounts after = rig.device.resource_counts();
    EXPECT_EQ(after.programs, before.programs);
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.uniforms, before.uniforms);
    EXPECT_EQ(after.vertex_buffers, before.vertex_buffers);
    EXPECT_FALSE(rig.renderer.is_initialized());
    // Shutdown must leave the renderer usable, not merely empty.
    EXPECT_TRUE(rig.start()) << rig.renderer.last_error();
}

// Whatever meshes the slots hold at shutdown, their buffers go with it.
TEST(WorldRenderer, ShutdownReleasesTheMeshesOfEverySlotTable) {
    struct Case {
        const char* what;
        // Wraps the three upload calls in one signature so that the same steps run for each slot
        // table. The world model case fills slots far apart, 0 and 2239, so that a release loop
        // that stops early is noticed.
        std::function<bool(WorldRenderer&, const world::ChunkMesh&)> upload;
    };
    const Case cases[] = {
        {"a terrain chunk",
         [](WorldRenderer& r, const world::ChunkMesh& m) { return r.upload_chunk(m); }},
        {"a view model",
         [](WorldRenderer& r, const world::ChunkMesh& m) { return r.set_view_model_mesh(63, m); }},
        {"world models",
         [](WorldRenderer& r, const world::ChunkMesh& m) {
             return r.set_world_model_mesh(0, m) && r.set_world_model_mesh(2239, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        const gpu::ResourceCounts before = rig.device.resource_counts();
        ASSERT_TRUE(rig.start()) << rig.renderer.last_error();
        rig.frame();
        // Taken after the start, so the growth checked below comes from the uploaded mesh and not
        // from buffers the renderer makes for itself. The earlier count serves the final check,
        // where those buffers must be gone too.
        const gpu::ResourceCounts started = rig.device.resource_counts();
        world::ChunkMesh mesh = testing::floor_mesh(48, 64, 50, 66, 10);
        mesh.key = {3, 4};
        ASSERT_TRUE(c.upload(rig.renderer, mesh)) << rig.renderer.last_error();
        rig.frame();
        // Asks only for growth, so the test does not depend on how many buffers a mesh takes.
        ASSERT_GT(rig.device.resource_counts().vertex_buffers, started.vertex_buffers);
        rig.renderer.shutdown();
        rig.frame();
        const gpu::ResourceCounts after = rig.device.resource_counts();
        EXPECT_EQ(after.vertex_buffers, before.vertex_buffers);
        EXPECT_EQ(after.index_buffers, before.index_buffers);
        // Started again, the slots are empty.
        ASSERT_TRUE(rig.start()) << rig.renderer.last_error();
        EXPECT_EQ(rig.renderer.resident_chunks(), 0U);
        // Slot 63 is the one the view model case filled before the shutdown.
        EXPECT_FALSE(rig.renderer.view_model_mesh_resident(63));
    }
}

// Initialization is all or nothing. Whichever file is missing, the programs, textures, shaders and
// uniforms made up to that point must be released again, and the error must give the full path of
// the file.
TEST(WorldRenderer, AFailedStepNamesItsFileAndLeavesNothingAlive) {
    struct Case {
        const char* remove;  // asset-relative, or a shader under the shader copy
        std::string error_prefix;
    };
    const Case cases[] = {
        {"shaders/glsl/fs_world.bin", "unable to read compiled world shader: "},
        {"shaders/glsl/vs_particle.bin", "unable to read compiled world shader: "},
        {"tga/med/ao_cube512.tga", "unable to read particle atlas: "},
        {"png/med/laser_spot_green.png", "unable to read particle atlas: "},
        {"tga/spot_shadow.tga", "unable to read particle atlas: "},
    };
    for (const Case& c : cases) {
        WorldRig rig;
        const std::filesystem::path shaders = rig.assets / "shaders";
        // The shaders are copied into the temporary folder, so one remove() relative to it serves
        // shader and texture cases alike and the real shaders stay untouched.
        std::filesystem::copy(testing::shader_root(), shaders,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove(rig.assets / c.remove);
        const gpu::ResourceCounts before = rig.device.resource_counts();
        // Called directly instead of through rig.start(), so that the copied shader folder can be
        // passed in.
        EXPECT_FALSE(rig.renderer.initialize(rig.device, shaders, rig.assets.path(),
                                             TextureQualityTier::medium));
        EXPECT_EQ(rig.renderer.last_error(), c.error_prefix + (rig.assets / c.remove).string());
        // Releases become visible only once a frame has run; without it the counts could still
        // include resources that are already given up.
        rig.frame();
        const gpu::ResourceCounts after = rig.device.resource_counts();
        EXPECT_EQ(after.programs, before.programs) << c.remove;
        EXPECT_EQ(after.textures, before.textures) << c.remove;
        EXPECT_EQ(after.shaders, before.shaders) << c.remove;
        EXPECT_EQ(after.uniforms, before.uniforms) << c.remove;
        EXPECT_FALSE(rig.renderer.is_initialized());
    }
}

// A uniform the device will not create names its group; the renderer keeps
// nothing of the attempt. A name already taken with another type is one the
// device refuses.
TEST(WorldRenderer, AUniformTheDeviceRefusesNamesItsGroup) {
    struct Case {
        // The uniform that the test creates first, with a type other than the one the renderer
        // needs. The s_ names are samplers, so they are taken as vec4, and u_lightParams is taken
        // as a sampler.
        const char* taken;
        gpu::UniformType type;
        const char* error;
    };
    const Case cases[] = {
        {"u_lightParams", gpu::UniformType::sampler,
         "graphics device could not create world lighting uniforms"},
        {"s_skyTexture", gpu::UniformType::vec4, "graphics device could not create world uniforms"},
        {"s_retailAo", gpu::UniformType::vec4,
         "graphics device could not create the retail terrain atlas sampler"},
        {"u_shadowMatrix", gpu::UniformType::vec4,
         "graphics device could not create shadow uniforms"},
        {"s_emissiveVolume", gpu::UniformType::vec4,
         "graphics device could not create shadow uniforms"},
        {"s_particleAtlas", gpu::UniformType::vec4,
         "graphics device could not create particle uniforms"},
    };
    for (const Case& c : cases) {
        WorldRig rig;
        const gpu::UniformHandle taken = rig.device.create_uniform(c.taken, c.type);
        ASSERT_TRUE(gpu::is_valid(taken)) << c.taken;
        // Counted after the blocking uniform exists, so the cleanup check expects exactly that one
        // to remain: the renderer must release its own uniforms and leave the test's alone.
        const gpu::ResourceCounts before = rig.device.resource_counts();
        EXPECT_FALSE(rig.start()) << c.taken;
        EXPECT_EQ(rig.renderer.last_error(), c.error) << c.taken;
        EXPECT_FALSE(rig.renderer.is_initialized());
        rig.frame();
        const gpu::ResourceCounts after = rig.device.resource_counts();
        EXPECT_EQ(after.uniforms, before.uniforms) << c.taken;
        EXPECT_EQ(after.programs, before.programs) << c.taken;
        EXPECT_EQ(after.textures, before.textures) << c.taken;
        // The test made this uniform, so the test destroys it.
        rig.device.destroy(taken);
    }
}

// The file exists but cannot be decoded, and the message says "unsupported", where a missing file
// gives "unable to read". Keeping the two apart tells a user whether to restore the file or to
// convert it.
TEST(WorldRenderer, UnsupportedTexturesAreRefusedByName) {
    WorldRig rig;
    rig.assets.write("png/med/particle_lut.png", "not a picture");
    EXPECT_FALSE(rig.start());
    EXPECT_EQ(rig.renderer.last_error(),
              "unsupported particle atlas: " + (rig.assets / "png/med/particle_lut.png").string());
}

// The comparison is exact: another case, a trailing space, an extra character or an empty value
// all leave the tuning on. The word switches the three options together.
TEST(WorldRenderer, OnlyTheExactLegacyWordTurnsTheTuningOff) {
    struct Case {
        const char* value;
        bool off;
    };
    const Case cases[] = {
        {"legacy", true}, {"Legacy", false}, {"legacy ", false}, {"legacy2", false}, {"", false}};
    for (const Case& c : cases) {
        // Set before the rig is built and started, and declared first so that it outlives the rig;
        // the old value returns at the end of each pass, before the next case.
        quarrion::testing::ScopedEnv env("QUARRION_RENDER_TUNING", c.value);
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        const RenderTuning t = rig.renderer.render_tuning();
        EXPECT_EQ(t.compact_terrain_vertices, !c.off) << c.value;
        EXPECT_EQ(t.cache_uniforms, !c.off) << c.value;
        EXPECT_EQ(t.sort_terrain_chunks, !c.off) << c.value;
    }
}

TEST(WorldRenderer, SettersClampAndKeepTheirValuesAcrossShutdown) {
    WorldRig rig;
    struct Case {
        float in;
        float skylight;
        float gain;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Skylight is held to 0 through 1 and the gain to 0 through 6, so 7 becomes 1 and 6. Values
    // that are not finite differ: infinity clamps to 1 for skylight but gives a gain of 2.2, and
    // NaN gives 0 and 2.2. A plain clamp would let NaN through.
    const Case cases[] = {{-0.5f, 0.0f, 0.0f},
                          {3.0f, 1.0f, 3.0f},
                          {7.0f, 1.0f, 6.0f},
                          {inf, 1.0f, 2.2f},
                          {std::nanf(""), 0.0f, 2.2f}};
    for (const Case& c : cases) {
        // The renderer has not been started yet, so the setters must work without a device.
        rig.renderer.set_viewmodel_skylight(c.in);
        rig.renderer.set_emissive_cast_gain(c.in);
        EXPECT_EQ(rig.renderer.viewmodel_skylight(), c.skylight) << c.in;
        EXPECT_EQ(rig.renderer.emissive_cast_gain(), c.gain) << c.in;
    }
    rig.renderer.set_fog_color({1, 2, 3});
    EXPECT_EQ(rig.renderer.atmosphere().fog_color, (std::array<std::uint8_t, 3>{1, 2, 3}));
    world::MapAtmosphere other;
    other.fog_color = {9, 9, 9};
    // Replaces the whole atmosphere, including the fog colour that was set on its own just before;
    // of the two calls, the later one wins.
    rig.renderer.set_atmosphere(other);
    EXPECT_EQ(rig.renderer.atmosphere().fog_color, (std::array<std::uint8_t, 3>{9, 9, 9}));
    QualityProfile profile;
    profile.shadows = true;
    rig.renderer.set_quality_profile(profile);
    ASSERT_TRUE(rig.start());
    // A full start and shutdown in between shows that releasing device resources does not reset
    // the settings.
    rig.renderer.shutdown();
    EXPECT_TRUE(rig.renderer.quality_profile().shadows);
    EXPECT_EQ(rig.renderer.atmosphere().fog_color, (std::array<std::uint8_t, 3>{9, 9, 9}));
}

TEST(WorldRenderer, LightVolumesAcceptOnlyWholeUploads) {
    WorldRig rig;
    // Four bytes for each cell: 4 * 4 * 2 * 4 = 128.
    const std::vector<std::uint8_t> volume(4 * 4 * 2 * 4, 7);
    rig.renderer.set_emissive_volume(volume, 4, 4, 2);  // before initialize: ignored
    ASSERT_TRUE(rig.start());
    const auto textures = [&] { return rig.device.resource_counts().textures; };
    const std::uint32_t base = textures();
    // Four uploads that must create nothing. A depth of 0 is empty, and a depth of 3 would need
    // 192 bytes where 128 are given. The 4097 horizon has the right byte count but too long a
    // side, and 17 bytes are one more than a 4 by 4 horizon holds, so surplus data is refused as
    // well as missing data.
    rig.renderer.set_emissive_volume(volume, 4, 4, 0);
    rig.renderer.set_emissive_volume(volume, 4, 4, 3);
    rig.renderer.set_skylight_horizon(std::vector<std::uint8_t>(4097 * 4097), 4097);
    rig.renderer.set_skylight_horizon(std::vector<std::uint8_t>(17), 4);
    EXPECT_EQ(textures(), base);
    rig.renderer.set_emissive_volume(volume, 4, 4, 2);
    rig.renderer.set_skylight_horizon(std::vector<std::uint8_t>(16), 4);
    // One texture for the volume and one for the horizon, counted without a frame because creation
    // is immediate.
    EXPECT_EQ(textures(), base + 2);
    rig.renderer.set_emissive_volume(volume, 4, 4, 2);  // same size: updated in place
    EXPECT_EQ(textures(), base + 2);
    rig.renderer.set_skylight_horizon(std::vector<std::uint8_t>(64), 8);  // another size: new
    // The 8 by 8 horizon gets a new texture and the 4 by 4 one is destroyed. The frame completes
    // that destruction, so the total stays at two above the base.
    rig.frame();
    EXPECT_EQ(textures(), base + 2);
}

// The colour is read from the cell at (0, 0, 239). It falls back only when that cell is air or all
// four of its bytes are zero; testing the three colour bytes alone would lose a real black sea.
TEST(WorldRenderer, RetailSeaColourComesFromTheBottomCell) {
    struct Case {
        std::optional<world::VxlColor> bottom;  // empty: air
        std::array<std::uint8_t, 3> expected;
    };
    const world::VxlColor fallback{10, 20, 30, 0};
    const Case cases[] = {
        {world::VxlColor{40, 0, 0, 5}, {40, 0, 0}},
        {world::VxlColor{0, 0, 0, 7}, {0, 0, 0}},     // black with a shade byte stays black
        {world::VxlColor{0, 0, 0, 0}, {10, 20, 30}},  // all zero: the fallback
        {std::nullopt, {10, 20, 30}},                 // air there: the fallback
    };
    for (const Case& c : cases) {
        world::VxlMap map;
        // With no colour the map is left as constructed, which is the air case.
        if (c.bottom) map.set_voxel(0, 0, 239, *c.bottom);
        EXPECT_EQ(retail_sea_color_for(map, fallback), c.expected);
    }
}

}  // namespace
}  // namespace quarrion::render
