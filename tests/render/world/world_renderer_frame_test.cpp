/*
 * Renders small worlds on a recording device and checks what reaches it: clear colours, the order
 * and culling of chunks, light selection, lighting uniforms and the uniform cache. A test starts
 * the rig, uploads flat floor meshes, submits a camera and then calls the rig's frame, which ends
 * the device frame and returns its record. Draws and uniform values are read from that record
 * before the next frame is made. Many tests use a camera at (256, 256, 50) that looks straight
 * down at floors near z 100.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/world/world_renderer.h"
#include "tests/render/world/world_fixture.h"
#include "tests/support/scoped_env.h"

namespace quarrion::render {
namespace {

using testing::camera_at;
using testing::floats;
using testing::floor_mesh;
using testing::looking_down;
using testing::submit_simple;
using testing::WorldRig;

// Picks out terrain by its traits: view 5, a non-transient index buffer and the default render
// state. The pointers refer into the given frame, so they are good only as long as its record is.
std::vector<const gpu::DrawRecord*> terrain_draws(const gpu::Frame& frame) {
    std::vector<const gpu::DrawRecord*> out;
    for (const gpu::DrawRecord& d : frame.draws)
        if (d.view == 5 && d.indices.present && !d.indices.transient &&
            d.state == (gpu::state::default_state))
            out.push_back(&d);
    return out;
}

// Reads the x of the first vertex, which tells the chunks apart because each floor begins at its
// own x0. Compact vertices store it as a 16-bit half float, the others as a 32-bit float.
float first_x(WorldRig& rig, const gpu::DrawRecord& draw, bool compact) {
    const auto bytes = rig.device.recorded_vertex_buffer(draw.vertices.handle);
    if (compact) {
        std::uint16_t half = 0;
        std::memcpy(&half, bytes.data(), 2);
        // Whole numbers below 2048 only: exponent and mantissa give the value.
        const int e = (half >> 10) - 15;
        // For 258 the half is 0x5C08: the exponent field 23 gives e = 8, the mantissa is 8, and (1
        // + 8 / 1024) * 256 = 258. The sign bit is not masked out, so x must be positive.
        return std::ldexp(1.0f + (half & 0x3FF) / 1024.0f, e);
    }
    float x = 0;
    std::memcpy(&x, bytes.data(), 4);
    return x;
}

TEST(WorldFrame, EmptyFrameClearsTheWorldViewToTheFogColour) {
    WorldRig rig;
    EXPECT_FALSE(submit_simple(rig.renderer, looking_down()));
    EXPECT_EQ(rig.renderer.last_error(), "world renderer submit before initialization");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(submit_simple(rig.renderer, looking_down()));
    const gpu::Frame& frame = rig.frame();
    EXPECT_TRUE(frame.touched[5]);
    EXPECT_EQ(frame.views[5].clear_rgba, 0x6FD7DFFFu);
    EXPECT_EQ(frame.views[5].clear_flags, gpu::clear::color | gpu::clear::depth);
    EXPECT_EQ(frame.views[5].rect, (gpu::Rect16{0, 0, 640, 360}));
    EXPECT_EQ(frame.views[5].mode, gpu::ViewMode::sequential);
    EXPECT_FALSE(frame.touched[1]);
    EXPECT_FALSE(frame.touched[6]);
    EXPECT_EQ(rig.renderer.last_frame_stats(), WorldFrameStats{});

    // With enhanced lighting off, the clear colour comes from the retail fog colour, packed as
    // red, green, blue and an opaque alpha.
    QualityProfile retail;
    retail.enhanced_lighting = false;
    rig.renderer.set_quality_profile(retail);
    rig.renderer.set_retail_fog_color({1, 2, 3});
    ASSERT_TRUE(submit_simple(rig.renderer, looking_down()));
    EXPECT_EQ(rig.frame().views[5].clear_rgba, 0x010203FFu);

    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100)));
    ASSERT_TRUE(submit_simple(rig.renderer, looking_down()));
    rig.frame();
    // A zero-width extent is not an error: submit succeeds without touching the world view, and
    // the statistics stay those of the frame before.
    EXPECT_TRUE(submit_simple(rig.renderer, looking_down(), {0, 360}));
    EXPECT_FALSE(rig.frame().touched[5]);
    EXPECT_EQ(rig.renderer.last_frame_stats(), (WorldFrameStats{1, 1, 0, 0}));
}

TEST(WorldFrame, ChunksDrawNearestFirstAndTiesByIndex) {
    for (const bool legacy : {false, true}) {
        // Declared before the rig, so the variable is set before the renderer is built and stays
        // set until the renderer is gone.
        quarrion::testing::ScopedEnv env("QUARRION_RENDER_TUNING", legacy ? "legacy" : nullptr);
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        // Keys 5 and 3 lie 2 cells either side of the camera; key 0 farther away.
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 254, 254, 258, 100, {}, {5, 0})));
        // This floor begins 2 to the right of the camera at x 256 and the previous one ends 2 to
        // the left. The distances are equal, so the lower key, 3, goes first although it was
        // uploaded second.
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(258, 254, 262, 258, 100, {}, {3, 0})));
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(220, 254, 224, 258, 100, {}, {0, 0})));
        // More than 600 away in both x and y, far past the draw distance of 128: it counts as a
        // chunk but is not drawn.
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(900, 900, 904, 904, 100, {}, {9, 9})));
        ASSERT_TRUE(submit_simple(rig.renderer, looking_down()));
        const gpu::Frame& frame = rig.frame();
        std::vector<float> order;
        for (const gpu::DrawRecord* d : terrain_draws(frame))
            order.push_back(first_x(rig, *d, !legacy));
        // The legacy tuning draws in key order 0, 3, 5, whatever the distance. It also keeps full
        // float positions, hence the switch in how x is read.
        const std::vector<float> expected =
            legacy ? std::vector<float>{220, 258, 250} : std::vector<float>{258, 250, 220};
        EXPECT_EQ(order, expected) << (legacy ? "legacy" : "sorted");
        EXPECT_EQ(rig.renderer.last_frame_stats(), (WorldFrameStats{4, 3, 0, 0}));
    }
}

TEST(WorldFrame, ChunkCullingKeepsTheEdges) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    WorldCamera camera = looking_down();
    camera.draw_distance = 50;  // the floor at z 100 is exactly 50 away
    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100, {}, {0, 0})));
    // The camera stands over both floors, so the distance is purely vertical: 50 is kept and 50.01
    // is culled.
    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100.01f, {}, {1, 0})));
    ASSERT_TRUE(submit_simple(rig.renderer, camera));
    rig.frame();
    EXPECT_EQ(rig.renderer.last_frame_stats().drawn_chunks, 1u);
}

TEST(WorldFrame, NineEqualLightsKeepTheFirstEight) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    QualityProfile profile;
    profile.max_point_lights = 8;
    rig.renderer.set_quality_profile(profile);
    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100)));
    std::vector<world::DynamicLight> lights;
    lights.push_back({{256, 256, 60}, {9, 9, 9}, 0.0f, 5.0f});  // no radius: never picked
    // The nine lights differ only in their red value, which serves as a label for finding out
    // which were kept and in what order.
    for (int i = 0; i < 9; ++i)
        lights.push_back({{256, 256, 60}, {static_cast<float>(i), 0, 0}, 4.0f, 1.0f});
    ASSERT_TRUE(submit_simple(rig.renderer, looking_down(), {640, 360}, {}, lights));
    const gpu::Frame& frame = rig.frame();
    const auto draws = terrain_draws(frame);
    ASSERT_EQ(draws.size(), 1u);
    const auto colours = frame.uniform_value(
        *draws[0], rig.uniform("u_pointLightColorIntensity", gpu::UniformType::vec4, 8));
    // Eight lights of four floats each. Red values 0 to 7 in sequence show that the ninth was
    // dropped and that the light without a radius took no slot, even though it came first and is
    // stronger.
    ASSERT_EQ(colours.size(), 32u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colours[i * 4], static_cast<float>(i));

    profile.enhanced_lighting = false;
    rig.renderer.set_quality_profile(profile);
    ASSERT_TRUE(submit_simple(rig.renderer, looking_down(), {640, 360}, {}, lights));
    const gpu::Frame& retail = rig.frame();
    const auto retail_draw = terrain_draws(retail);
    ASSERT_EQ(retail_draw.size(), 1u);
    // With enhanced lighting off, the whole array is written as zeros, so no values from the
    // earlier frame remain.
    for (const float v : retail.uniform_value(
             *retail_draw[0], rig.uniform("u_pointLightColorIntensity", gpu::UniformType::vec4, 8)))
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(retail.uniform_value(*retail_draw[0], rig.uniform("u_lightParams"))[0], 1.0f);
}

TEST(WorldFrame, LightingValuesFollowTheAtmosphereAndCamera) {
    struct Case {
        float ambient_level;
        double yaw, pitch;
        std::vector<float> skylight;        // u_skylightParams
        std::vector<float> view_direction;  // u_retailViewDirection
    };
    const float w = 1.0f / 512.0f;
    // The last skylight value falls as the ambient level rises: 0.75 at 0.2, 0.44 at 0.5 and 0.26
    // at 1.0. The view direction has the vertical axis in second place, so looking straight down
    // the world's +z gives (0, 1, 0).
    const Case cases[] = {
        {0.5f, 180, 0, {1, w, 6, 0.44f}, {-1, 0, 0, 0}},
        {0.2f, 0, 90, {1, w, 6, 0.75f}, {0, 1, 0, 0}},
        {1.0f, 0, 90, {1, w, 6, 0.26f}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        world::MapAtmosphere atmosphere;
        atmosphere.ambient_level = c.ambient_level;
        atmosphere.light_tuning = 0.14f;
        rig.renderer.set_atmosphere(atmosphere);
        // Sixteen bytes make a horizon map of 4 x 4 cells.
        rig.renderer.set_skylight_horizon(std::vector<std::uint8_t>(16, 255), 4);
        // The floor covers the whole map, so part of it is in view when the camera looks level as
        // well as when it looks down.
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(0, 0, 512, 512, 100)));
        WorldCamera camera = camera_at(256, 256, 50, c.yaw, c.pitch);
        camera.draw_distance = 1000;
        ASSERT_TRUE(submit_simple(rig.renderer, camera));
        const gpu::Frame& frame = rig.frame();
        const auto draws = terrain_draws(frame);
        ASSERT_EQ(draws.size(), 1u) << c.ambient_level;
        const auto skylight =
            floats(frame.uniform_value(*draws[0], rig.uniform("u_skylightParams")));
        ASSERT_EQ(skylight.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(skylight[i], c.skylight[i], 1e-6) << c.ambient_level;
        const auto view =
            floats(frame.uniform_value(*draws[0], rig.uniform("u_retailViewDirection")));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(view[i], c.view_direction[i], 1e-6) << c.yaw;
        EXPECT_FLOAT_EQ(frame.uniform_value(*draws[0], rig.uniform("u_lightParams"))[2], 0.08f);
        EXPECT_EQ(draws[0]->textures[2].texture.idx != gpu::invalid_handle, true);
        EXPECT_EQ(draws[0]->textures[3].texture.idx, gpu::invalid_handle);  // no emissive strength
    }
}

// Draws the same scene with the uniform cache off and on, and collects nine uniforms for each
// recorded draw. A change in the number or order of draws would also make the two lists differ.
TEST(WorldFrame, UniformCacheChangesNothingADrawSees) {
    const char* names[] = {"u_cameraPosition", "u_fogParams",     "u_lightParams",
                           "u_sunDirection",   "u_modelOpacity",  "u_fogCurve",
                           "u_indirectParams", "u_retailAmbient", "u_modelLight"};
    std::vector<std::vector<float>> seen[2];
    for (int cached = 0; cached < 2; ++cached) {
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        RenderTuning tuning;
        tuning.cache_uniforms = cached == 1;
        rig.renderer.set_render_tuning(tuning);
        // Four chunks in a row share many values, which gives the cache repeated writes to skip.
        for (std::uint32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(rig.renderer.upload_chunk(
                floor_mesh(240 + 8 * i, 250, 244 + 8 * i, 254, 100, {}, {i, 0})));
        ASSERT_TRUE(rig.renderer.set_world_model_mesh(0, floor_mesh(0, 0, 1, 1, 0)));
        WorldModelDraw model;
        // Elements 12 to 14 hold the translation, which puts the model 30 below the camera and
        // above the floors.
        model.transform[12] = 256;
        model.transform[13] = 256;
        model.transform[14] = 80;
        // Gives the model light settings of its own, so a cached terrain value wrongly kept for
        // the model would show up.
        model.brightness = 3;
        model.light_scale = 0.1f;
        ASSERT_TRUE(submit_simple(rig.renderer, looking_down(), {640, 360}, {&model, 1}));
        const gpu::Frame& frame = rig.frame();
        for (const gpu::DrawRecord& d : frame.draws)
            for (const char* name : names)
                seen[cached].push_back(floats(frame.uniform_value(d, rig.uniform(name))));
    }
    EXPECT_EQ(seen[0], seen[1]);
    // Two empty lists would also be equal, so this makes sure something was compared.
    EXPECT_GT(seen[0].size(), 0u);
}

}  // namespace
}  // namespace quarrion::render
