// The shadow, model, sky, sea, overlay and particle passes as the recording
// device sees them.
#include <gtest/gtest.h>

#include <cstring>

#include "render/world/world_renderer.h"
#include "tests/render/world/world_fixture.h"

namespace quarrion::render {
namespace {

using testing::camera_at;
using testing::floats;
using testing::floor_mesh;
using testing::looking_down;
using testing::WorldRig;
namespace st = gpu::state;

using Requests = testing::WorldRequests;

// The returned reference is to the rig's own frame, so the tests finish reading one frame before
// they submit the next to the same rig.
const gpu::Frame& run(WorldRig& rig, const Requests& r,
                      const WorldCamera& camera = looking_down()) {
    EXPECT_TRUE(testing::submit_requests(rig.renderer, camera, {640, 360}, r));
    return rig.frame();
}

// The state must match exactly, so a draw with one extra flag is left out. The pointers refer into
// frame.draws and must not outlive its contents; calls that pass run directly use just the size.
std::vector<const gpu::DrawRecord*> with_state(const gpu::Frame& frame, gpu::ViewId view,
                                               std::uint64_t state) {
    std::vector<const gpu::DrawRecord*> out;
    for (const gpu::DrawRecord& d : frame.draws)
        if (d.view == view && d.state == state) out.push_back(&d);
    return out;
}

WorldModelDraw model_at(float x, float y, float z, float opacity = 1.0f) {
    WorldModelDraw draw;
    draw.transform[12] = x;
    draw.transform[13] = y;
    draw.transform[14] = z;
    draw.opacity = opacity;
    return draw;
}

constexpr std::uint64_t opaque =
    st::write_rgb | st::write_a | st::write_z | st::depth_test_less | st::msaa;
constexpr std::uint64_t prepass = st::write_z | st::depth_test_less | st::msaa;
// The prepass has already written depth without colour, so testing for equal depth blends just the
// nearest surface of a model and not the parts behind it.
constexpr std::uint64_t translucent =
    st::write_rgb | st::depth_test_equal | st::blend_alpha | st::msaa;
constexpr std::uint64_t overlay = st::write_rgb | st::depth_test_less | st::blend_alpha | st::msaa;
constexpr std::uint64_t additive = st::write_rgb | st::depth_test_less |
                                   st::blend_func(st::blend_src_alpha, st::blend_one) | st::msaa;

TEST(WorldPasses, SunShadowFollowsTheProfileAndCullsOutsideItsSquare) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100, {}, {0, 0})));
    ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(0, 0, 4, 4, 100, {}, {1, 0})));  // far away
    ASSERT_TRUE(rig.renderer.set_world_model_mesh(0, floor_mesh(0, 0, 1, 1, 0)));
    Requests r;
    // The two opacities lie on either side of the opaque limit: 0.999 counts as opaque and casts a
    // shadow, 0.998 does not.
    r.models = {model_at(256, 256, 90, 0.999f), model_at(256, 256, 90, 0.998f)};
    run(rig, r);
    EXPECT_EQ(rig.renderer.last_frame_stats(), (WorldFrameStats{2, 1, 0, 0}));  // shadows off

    QualityProfile profile;
    profile.shadows = true;
    profile.shadow_map_size = 1024;
    rig.renderer.set_quality_profile(profile);
    const gpu::Frame& frame = run(rig, r);
    EXPECT_TRUE(frame.touched[1]);
    EXPECT_EQ(frame.views[1].name, "Quarrion sun cascade");
    EXPECT_EQ(frame.views[1].rect, (gpu::Rect16{0, 0, 1024, 1024}));
    EXPECT_EQ(frame.views[1].clear_flags, gpu::clear::depth);
    const auto casters = with_state(frame, 1, st::write_z | st::depth_test_less);
    EXPECT_EQ(casters.size(), 2u);  // the near chunk and the opaque model
    // The last two counters rise from 0 to 1 each, for the one chunk and the one model in the
    // shadow pass; the far chunk and the 0.998 model add nothing.
    EXPECT_EQ(rig.renderer.last_frame_stats(), (WorldFrameStats{2, 1, 1, 1}));
    const auto terrain = with_state(frame, 5, gpu::state::default_state);
    ASSERT_EQ(terrain.size(), 1u);
    const auto params = floats(frame.uniform_value(*terrain[0], rig.uniform("u_shadowParams")));
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0], 1.0f);
    EXPECT_EQ(params[1], 1.0f / 1024);
    EXPECT_NE(terrain[0]->textures[1].texture.idx, gpu::invalid_handle);

    const std::uint32_t frame_buffers = rig.device.resource_counts().frame_buffers;
    run(rig, r);
    EXPECT_EQ(rig.device.resource_counts().frame_buffers, frame_buffers);  // reused
    // A change of size must release the old frame buffer when the new one is made, since the count
    // stays where it was with the 1024 map.
    profile.shadow_map_size = 2048;
    rig.renderer.set_quality_profile(profile);
    EXPECT_EQ(run(rig, r).views[1].rect.width, 2048);
    EXPECT_EQ(rig.device.resource_counts().frame_buffers, frame_buffers);  // one replaced

    // The profile still asks for shadows here, so it is the zero sun intensity alone that leaves
    // view 1 untouched and returns both shadow counters to 0.
    world::MapAtmosphere dark = rig.renderer.atmosphere();
    dark.sun_intensity = 0;
    rig.renderer.set_atmosphere(dark);
    const gpu::Frame& unlit = run(rig, r);
    EXPECT_FALSE(unlit.touched[1]);
    EXPECT_EQ(rig.renderer.last_frame_stats(), (WorldFrameStats{2, 1, 0, 0}));
}

TEST(WorldPasses, ShadowMatricesFollowTheDeviceConventions) {
    // Depth 0..1 and a top-left texture origin against the defaults (depth
    // -1..1, bottom-left): half the depth scale, the v row mirrored.
    gpu::Caps other;
    other.homogeneous_depth = false;
    other.origin_bottom_left = false;
    other.texture_3d = false;
    std::array<float, 16> matrix[2];
    float depth_scale[2];
    for (int i = 0; i < 2; ++i) {
        WorldRig rig(i == 0 ? gpu::Caps{} : other);
        ASSERT_TRUE(rig.start());
        QualityProfile profile;
        profile.shadows = true;
        profile.shadow_map_size = 512;
        rig.renderer.set_quality_profile(profile);
        ASSERT_TRUE(rig.renderer.upload_chunk(floor_mesh(250, 250, 260, 260, 100)));
        const std::uint32_t textures = rig.device.resource_counts().textures;
        // The volume is 2 * 2 * 2 texels of 4 bytes, 32 in all. The second device lacks 3D
        // textures, so the call must create none there and the frame must still draw.
        rig.renderer.set_emissive_volume(std::vector<std::uint8_t>(2 * 2 * 2 * 4), 2, 2, 2);
        EXPECT_EQ(rig.device.resource_counts().textures, textures + (i == 0 ? 1 : 0));
        const gpu::Frame& frame = run(rig, {});
        const auto terrain = with_state(frame, 5, gpu::state::default_state);
        ASSERT_EQ(terrain.size(), 1u);
        const auto m =
            frame.uniform_value(*terrain[0], rig.uniform("u_shadowMatrix", gpu::UniformType::mat4));
        ASSERT_EQ(m.size(), 16u);
        std::copy(m.begin(), m.end(), matrix[i].begin());
        depth_scale[i] = frame.views[1].proj[10];
    }
    // Depth from -1 to 1 spans 2 and depth from 0 to 1 spans 1, hence the factor of two in the
    // projection. The matrix used for sampling maps depth to the same range on both devices, so
    // its depth row is expected to be equal.
    EXPECT_FLOAT_EQ(depth_scale[1], depth_scale[0] / 2);
    for (int column = 0; column < 4; ++column) {
        EXPECT_FLOAT_EQ(matrix[0][column * 4], matrix[1][column * 4]);          // u row
        EXPECT_FLOAT_EQ(matrix[0][column * 4 + 2], matrix[1][column * 4 + 2]);  // depth row
    }
    // Mirroring turns v into 1 - v, which negates the first three columns and reflects the
    // translation about 0.5: if one device has 0.7, the other has 0.3.
    for (int column = 0; column < 3; ++column)
        EXPECT_FLOAT_EQ(matrix[0][column * 4 + 1], -matrix[1][column * 4 + 1]);
    EXPECT_FLOAT_EQ(matrix[0][13] - 0.5f, 0.5f - matrix[1][13]);
}

TEST(WorldPasses, ModelsSplitByOpacityClampTheirTermsAndCullBehindTheCamera) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.renderer.set_world_model_mesh(0, floor_mesh(0, 0, 0, 0, 0)));  // radius 0
    Requests r;
    WorldModelDraw bright = model_at(256, 256, 90);
    // Terms out of range are clamped, not refused: brightness 3 is sent as 2 and light scale 0.1
    // as 0.25, the second and third values of u_modelOpacity.
    bright.brightness = 3;
    bright.light_scale = 0.1f;
    // 0.9989 is just under the opaque limit and yields two draws, one prepass and one translucent.
    // Opacities of 0 and -1 yield none, as does the slot 2240 added below.
    r.models = {bright, model_at(256, 256, 90, 0.9989f), model_at(256, 256, 90, 0.0f),
                model_at(256, 256, 90, -1.0f)};
    WorldModelDraw out_of_range = model_at(256, 256, 90);
    out_of_range.slot = 2240;
    r.models.push_back(out_of_range);
    const gpu::Frame& frame = run(rig, r);
    const auto solid = with_state(frame, 5, opaque);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(floats(frame.uniform_value(*solid[0], rig.uniform("u_modelOpacity"))),
              (std::vector<float>{1, 2, 0.25f, 0}));
    EXPECT_EQ(with_state(frame, 5, prepass).size(), 1u);
    EXPECT_EQ(with_state(frame, 5, translucent).size(), 1u);

    // Looking along -x from x 256: a model 0.4 behind is kept (margin 0.5), 0.6 is not.
    const WorldCamera level = camera_at(256, 256, 90, 0, 0);
    Requests behind;
    behind.models = {model_at(256.4f, 256, 90), model_at(256.6f, 256, 90)};
    EXPECT_EQ(with_state(run(rig, behind, level), 5, opaque).size(), 1u);
    rig.renderer.set_model_culling(false);
    EXPECT_EQ(with_state(run(rig, behind, level), 5, opaque).size(), 2u);
}

TEST(WorldPasses, ViewModelsDrawInTheirOwnView) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.renderer.set_view_model_mesh(2, floor_mesh(0, 0, 1, 1, -1)));
    Requests r;
    // The first two entries share slot 2 and an identity transform and differ only in the flag,
    // which selects between the two states checked below. Slot 64 is out of range and is skipped
    // without failing the frame.
    r.view_models = {{2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
                     {2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
                     {64, {}, false}};
    const gpu::Frame& frame = run(rig, r);
    EXPECT_EQ(frame.views[6].clear_flags, gpu::clear::depth);
    const auto lit = with_state(frame, 6, opaque);
    const auto unlit = with_state(frame, 6, gpu::state::default_state);
    ASSERT_EQ(lit.size(), 1u);
    ASSERT_EQ(unlit.size(), 1u);
    EXPECT_EQ(floats(frame.uniform_value(*lit[0], rig.uniform("u_lightParams"))),
              (std::vector<float>{2, 1, 0, 8}));
    EXPECT_EQ(floats(frame.uniform_value(*unlit[0], rig.uniform("u_lightParams"))),
              (std::vector<float>{0, 1, 0, 8}));
    EXPECT_EQ(floats(frame.uniform_value(*lit[0], rig.uniform("u_retailViewDirection"))),
              (std::vector<float>{0, -1, 0, 0}));
}

TEST(WorldPasses, LasersDrawTheirSegmentsAndSpots) {
    struct Case {
        float length;
        std::uint8_t color_index;
        float intensity;
        std::size_t beam_draws;  // spot included when shown
    };
    // The counts are beam segments plus the end spot. Length 5 has a second segment from 4 to 5,
    // while at length 4 that segment would have no extent. Length 2.5, colour index 3 and zero
    // intensity each draw nothing, not even the spot.
    const Case cases[] = {
        {3, 0, 1, 1 + 1}, {4, 1, 1, 1 + 1}, {5, 2, 1, 2 + 1},  // body 4..4 is skipped
        {2.5f, 0, 1, 0},  {5, 3, 1, 0},     {5, 0, 0, 0},
    };
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    for (const Case& c : cases) {
        Requests r;
        r.lasers.push_back({1, c.color_index, {250, 256, 80}, {1, 0, 0}, c.length, c.intensity, 1});
        EXPECT_EQ(with_state(run(rig, r), 5, overlay).size(), c.beam_draws) << c.length;
    }
}

TEST(WorldPasses, SpotShadowsZonesAndSea) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    Requests r;
    // The last value, 1.5, is clamped to 1 and read back below as the seventh float of the vertex.
    // The second spot has 0 in its fourth place and gets no draw.
    r.spots = {{256, 256, 99, 2, 1.5f}, {256, 256, 99, 0, 1}};
    // Zone colours are clamped per channel, so {2, 0.5, -1} with alpha 0.5 becomes {1, 0.5, 0,
    // 0.5}.
    r.zones = {{{250, 250, 90}, {260, 260, 95}, {2, 0.5f, -1}, 0.5f, 1},
               {{250, 250, 90}, {260, 250, 95}, {1, 1, 1}, 0.5f, 0}};  // flat: not drawn
    const gpu::Frame& frame = run(rig, r);
    const auto spots = with_state(frame, 5, overlay);
    ASSERT_EQ(spots.size(), 1u);
    const auto spot_bytes = frame.vertex_bytes(*spots[0]);
    float alpha = 0;
    std::memcpy(&alpha, spot_bytes.data() + 6 * 4, 4);
    EXPECT_EQ(alpha, 1.0f);
    const auto zones = with_state(frame, 5, additive);
    ASSERT_EQ(zones.size(), 1u);
    // A box has six faces of two triangles, so 6 * 2 * 3 = 36 indices. Its colour follows the
    // three position floats, at byte 12.
    EXPECT_EQ(zones[0]->indices.num, 36u);
    float colour[4];
    std::memcpy(colour, frame.vertex_bytes(*zones[0]).data() + 12, 16);
    EXPECT_EQ((std::vector<float>(colour, colour + 4)), (std::vector<float>{1, 0.5f, 0, 0.5f}));

    // The colour is set while enhanced lighting is on and must survive the change of profile,
    // because it is read back from the sea vertices afterwards.
    rig.renderer.set_retail_sea_color(std::array<std::uint8_t, 3>{10, 20, 30});
    EXPECT_EQ(with_state(run(rig, {}), 5, opaque).size(), 0u);  // enhanced: no sea
    QualityProfile retail;
    retail.enhanced_lighting = false;
    rig.renderer.set_quality_profile(retail);
    const gpu::Frame& sea_frame = run(rig, {});
    const auto sea = with_state(sea_frame, 5, opaque);
    ASSERT_EQ(sea.size(), 1u);
    std::vector<world::ChunkVertex> vertices(4);
    std::memcpy(vertices.data(), sea_frame.vertex_bytes(*sea[0]).data(),
                4 * sizeof(world::ChunkVertex));
    EXPECT_EQ(vertices[1].position, (std::array<float, 3>{-999.5f, 1000.5f, 239.6f}));
    EXPECT_EQ(vertices[1].color1, (std::array<std::uint8_t, 4>{4, 1, 0, 0}));
    EXPECT_EQ(vertices[1].texcoord0, (std::array<float, 4>{0.375f, 0.625f, 0.375f, 0.625f}));
    EXPECT_EQ(vertices[2].color0, (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(floats(sea_frame.uniform_value(*sea[0], rig.uniform("u_modelOpacity"))),
              (std::vector<float>{1, 0, 0, 1}));
}

TEST(WorldPasses, ParticleBatchesDrawInstancedWithinTheirInstances) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    Requests r;
    r.particles.resize(3);
    for (auto& p : r.particles) {
        p.x = 256;
        p.y = 256;
        p.z = 90;
        p.size = 0.5f;
    }
    // The last two numbers of a batch are its first particle and its count, out of three
    // particles. {0, 2} and {1, 2} fit, 2 + 2 = 4 does not, and 0xFFFFFFFF + 2 would wrap to 1 in
    // 32 bits and pass. The batch that starts with 6 and the one with a count of 0 are dropped
    // too, leaving two draws.
    r.batches = {{0, 1, 0, 0, 2}, {4, 2, 2, 1, 2}, {0, 0, 0, 2, 2},            // one past the end
                 {6, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {3, 0, 1, 0xFFFFFFFF, 2}};  // 64-bit sum
    const gpu::Frame& frame = run(rig, r);
    std::vector<const gpu::DrawRecord*> draws;
    for (const gpu::DrawRecord& d : frame.draws)
        if (d.instances.present) draws.push_back(&d);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->state, additive);
    EXPECT_EQ(draws[0]->instances.num, 2u);
    EXPECT_EQ(floats(frame.uniform_value(*draws[0], rig.uniform("u_atlasGrid"))),
              (std::vector<float>{0.125f, 0.125f, 8, 8}));
    EXPECT_EQ(floats(frame.uniform_value(*draws[1], rig.uniform("u_particleMode"))),
              (std::vector<float>{0, 1, 0, 0}));
    float z = 0;
    // z is the third float of an instance, at byte 8; a particle at z 90 with size 0.5 is sent as
    // 90 - 0.5 = 89.5.
    std::memcpy(&z, frame.transient_vertices.data() + draws[0]->instances.offset + 8, 4);
    EXPECT_EQ(z, 89.5f);

    // Without instancing, start still succeeds and the same requests are accepted, but no draw
    // carries an instance buffer.
    gpu::Caps caps;
    caps.instancing = false;
    WorldRig plain(caps);
    ASSERT_TRUE(plain.start());
    const gpu::Frame& none = run(plain, r);
    for (const gpu::DrawRecord& d : none.draws)
        EXPECT_FALSE(d.instances.present);
}

}  // namespace
}  // namespace quarrion::render
