// The OpenGL backend's features the world renderer relies on, drawn through
// the device directly with small shaders of the test's own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "leak_check_pause.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/gpu/mtx.h"
#include "render/screenshot_callback.h"

namespace quarrion::gpu {
namespace {

// The position is moved by two things at once, the instance's i_data0.xyz and the second element
// of u_offset. Red carries i_data0.w and green carries u_offset[0].y, so a pixel read back tells
// which instance and which array element reached the shader.
constexpr const char* colour_vs = R"(#version 330 core
in vec3 a_position;
in vec4 i_data0;
uniform mat4 u_modelViewProj;
uniform vec4 u_offset[2];
out vec4 v_color;
void main() {
    v_color = vec4(i_data0.w, u_offset[0].y, 0.0, 1.0);
    gl_Position = u_modelViewProj * vec4(a_position + u_offset[1].xyz + i_data0.xyz, 1.0);
}
)";
// The tint is added to the vertex colour and the sum is clamped when stored in eight bits. Since
// v_color.a is 1, the tests leave the tint's alpha at 0 and the result stays opaque.
constexpr const char* colour_fs = R"(#version 330 core
in vec4 v_color;
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = v_color + u_tint; }
)";
constexpr const char* texture_vs = R"(#version 330 core
in vec3 a_position;
in vec2 a_texcoord0;
uniform mat4 u_modelViewProj;
out vec2 v_uv;
void main() { v_uv = a_texcoord0; gl_Position = u_modelViewProj * vec4(a_position, 1.0); }
)";
constexpr const char* texture_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D s_source;
out vec4 o_color;
void main() { o_color = texture(s_source, v_uv); }
)";

// Sampling a sampler2DShadow with a vec3 compares the third component, here u_ref.x, with the
// stored depth and returns the outcome instead of the depth. Red is therefore 1 where the
// comparison passes and 0 where it fails.
constexpr const char* shadow_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler2DShadow s_shadowMap;
uniform vec4 u_ref;
out vec4 o_color;
void main() { o_color = vec4(texture(s_shadowMap, vec3(v_uv, u_ref.x)), 0.0, 0.0, 1.0); }
)";
// The fixed w of 0.75 falls in the middle of the second slice of a two-slice volume (0.75 * 2 =
// 1.5). The plane's value goes into blue alone, so one pixel shows whether both textures reached
// the right samplers.
constexpr const char* volume_fs = R"(#version 330 core
in vec2 v_uv;
uniform sampler3D s_volume;
uniform sampler2D s_plane;
out vec4 o_color;
void main() {
    o_color = vec4(texture(s_volume, vec3(v_uv, 0.75)).rgb, 1.0) + vec4(0.0, 0.0, texture(s_plane, v_uv).r, 0.0);
}
)";

using Pixel = std::array<int, 4>;

// Straight alpha: source alpha and its inverse, for colour and alpha.
constexpr std::uint64_t straight =
    state::write_rgb | state::write_a | state::blend_src_alpha | (state::blend_inv_src_alpha << 4) |
    (state::blend_src_alpha << 8) | (state::blend_inv_src_alpha << 12);
constexpr std::uint32_t side = 64;

// Opens a real window with an OpenGL device for each test and gives it helpers to draw quads in
// pixel coordinates and read the picture back. A test binds geometry with quad() or
// textured_quad(), sets state, submits to view 0, 1 or 2, and calls capture(), which ends the
// frame and returns its pixels for at() to look up.
class DevicePixels : public ::testing::Test {
protected:
    void SetUp() override {
        // Mesa's software driver keeps small allocations per context for the
        // life of the process; the checker is paused while a context lives.
        render::testing::pause_leak_checks();
        platform::SdlWindowConfig wc;
        wc.title = "Quarrion device test";
        wc.width = side;
        wc.height = side;
        wc.minimum_width = 1;
        wc.minimum_height = 1;
        wc.max_events_per_tick = 64;
        wc.opengl = true;
        window = std::make_unique<platform::SdlWindowModule>(wc);
        ASSERT_TRUE(window->start()) << window->last_error();
        start_device(false);
    }
    // Starts the device with the fixture's programs, uniforms and views;
    // `always_offscreen` sends every frame through the off-screen target.
    void start_device(bool always_offscreen, bool merge_draws = true) {
        // A test may call this again after device.shutdown() to compare two configurations in the
        // same window. The program and uniform members are replaced here; resources a test made
        // itself have to be created anew.
        InitConfig config;
        config.backend = BackendType::opengl;
        config.platform_window = window->native_handle().platform_window;
        config.width = side;
        config.height = side;
        config.callback = &callback;
        config.always_offscreen = always_offscreen;
        config.merge_draws = merge_draws;
        ASSERT_TRUE(device.init(config)) << device.last_error();
        colour = make_program(colour_vs, colour_fs);
        textured = make_program(texture_vs, texture_fs);
        ASSERT_TRUE(is_valid(colour));
        ASSERT_TRUE(is_valid(textured));
        u_tint = device.create_uniform("u_tint", UniformType::vec4);
        u_offset = device.create_uniform("u_offset", UniformType::vec4, 2);
        s_source = device.create_uniform("s_source", UniformType::sampler);
        const float zero[8] = {};
        device.set_uniform(u_tint, zero);
        device.set_uniform(u_offset, zero, 2);
        layout.begin().add(Attrib::position, 3, AttribType::float32).end();
        // Left 0, right 64, bottom 64, top 0: one unit is one pixel, y grows downwards and (0, 0)
        // is the top-left corner. Depth runs over z from -1 to 1, with smaller z nearer.
        const mtx::Matrix pixels = mtx::ortho(0, side, side, 0, -1, 1, 0, true);
        for (ViewId v : {0, 1, 2}) {
            device.set_view_rect(v, 0, 0, side, side);
            device.set_view_transform(v, nullptr, pixels.data());
            // The blending and depth tests depend on draws running in the order they were
            // submitted, so no view may sort them.
            device.set_view_mode(v, ViewMode::sequential);
        }
        // Of the three views only view 0 is given a clear here, to opaque black with depth 1.
        // Views 1 and 2 draw over what it left, unless a test gives them a target and a clear of
        // their own.
        device.set_view_clear(0, clear::color | clear::depth, 0x000000ff, 1.0F);
    }
    // Googletest runs this even when SetUp() stopped at a failed assertion. The device goes down
    // before the window whose handle it was given, and leak checks resume last, after both.
    void TearDown() override {
        device.shutdown();
        if (window) window->stop();
        render::testing::resume_leak_checks();
    }
    ProgramHandle make_program(const char* vs_text, const char* fs_text) {
        auto bytes = [](const char* text) {
            return std::span(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
        };
        const ShaderHandle vs = device.create_shader(ShaderStage::vertex, bytes(vs_text), "vs");
        const ShaderHandle fs = device.create_shader(ShaderStage::fragment, bytes(fs_text), "fs");
        return device.create_program(vs, fs, true);
    }
    // A transient quad from (x0, y0) to (x1, y1) at depth z.
    void quad(float x0, float y0, float x1, float y1, float z) {
        // A failed ASSERT in this helper returns from quad() alone; the calling test carries on
        // with its failure recorded.
        TransientVertexBuffer tvb;
        TransientIndexBuffer tib;
        ASSERT_TRUE(device.alloc_transient_buffers(&tvb, layout, 4, &tib, 6));
        // Corners go round from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1); the indices
        // split the quad along the diagonal between the first and third. Three floats a vertex
        // must match the fixture's layout: 4 * 12 = 48 bytes.
        const float v[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
        std::memcpy(tvb.data, v, sizeof(v));
        const std::uint16_t i[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(tib.data, i, sizeof(i));
        device.set_vertex_buffer(0, &tvb);
        device.set_index_buffer(&tib);
    }
    // A transient quad from (x0, y0) to (x1, y1) with texture coordinates
    // from 0 to 1, in the textured layout.
    void textured_quad(float x0, float y0, float x1, float y1) {
        VertexLayout tex_layout;
        tex_layout.begin()
            .add(Attrib::position, 3, AttribType::float32)
            .add(Attrib::texcoord0, 2, AttribType::float32)
            .end();
        TransientVertexBuffer tvb;
        TransientIndexBuffer tib;
        ASSERT_TRUE(device.alloc_transient_buffers(&tvb, tex_layout, 4, &tib, 6));
        // Each vertex is x, y, z, u, v, twenty bytes as in tex_layout. v grows with y, so the
        // first row of texels appears at the top of the quad.
        const float v[20] = {x0, y0, 0, 0, 0, x1, y0, 0, 1, 0, x1, y1, 0, 1, 1, x0, y1, 0, 0, 1};
        std::memcpy(tvb.data, v, sizeof(v));
        const std::uint16_t i[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(tib.data, i, sizeof(i));
        device.set_vertex_buffer(0, &tvb);
        device.set_index_buffer(&tib);
    }
    // Ends the current frame, so whatever is to be seen must be submitted before. The request has
    // to come before device.frame(), which produces the picture; take() then hands it over. With
    // no picture the expectation fails and an empty capture is returned.
    render::BackbufferCapture capture() {
        EXPECT_TRUE(device.request_screen_shot({}, "x"));
        device.frame();
        auto c = callback.take();
        EXPECT_TRUE(c);
        return c ? *c : render::BackbufferCapture{};
    }
    // Rows are packed with four bytes a pixel, top row first. In a picture 64 wide, (40, 8) starts
    // at byte (8 * 64 + 40) * 4 = 2208. The coordinates must lie inside the picture.
    static Pixel at(const render::BackbufferCapture& c, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = c.rgba.data() + (std::size_t{y} * c.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Declared before the device, which is given a pointer to it, so it is destroyed after the
    // device. The same order keeps the window object alive until the device is gone.
    render::ScreenshotCallback callback;
    std::unique_ptr<platform::SdlWindowModule> window;
    Device device;
    ProgramHandle colour, textured;
    UniformHandle u_tint, u_offset, s_source;
    VertexLayout layout;
};

// Two quads with the same corners differ only in the uniforms set before their submits. If values
// were read when the frame is drawn, both would take the last ones and the blue quad at the origin
// would be missing.
TEST_F(DevicePixels, EachSubmitKeepsTheUniformValuesItSaw) {
    const float blue[4] = {0, 0, 1, 0};
    const float none[4] = {0, 0, 0, 0};
    const float green_and_shift[8] = {0, 1, 0, 0, 32, 0, 0, 0};  // element 1 moves x by 32
    device.set_uniform(u_tint, blue);
    quad(0, 0, 16, 16, 0);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, colour);
    device.set_uniform(u_tint, none);
    device.set_uniform(u_offset, green_and_shift, 2);
    quad(0, 0, 16, 16, 0);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, colour);
    // Without instance data i_data0 reads OpenGL's default (0, 0, 0, 1), so
    // red is full in every draw here.
    auto c = capture();
    // The first quad stays at x 0 to 16 with the blue tint and no green; the second takes green
    // from element 0 and lands at 32 to 48, so it is read at 8 + 32 = 40.
    EXPECT_EQ(at(c, 8, 8), (Pixel{255, 0, 255, 255}));
    EXPECT_EQ(at(c, 40, 8), (Pixel{255, 255, 0, 255}));
    // The array's value outlives the frame.
    quad(0, 32, 16, 48, 0);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, colour);
    c = capture();
    EXPECT_EQ(at(c, 40, 40), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(at(c, 8, 40), (Pixel{0, 0, 0, 255}));
}

TEST_F(DevicePixels, InstancesOffsetOneStaticQuad) {
    const float v[12] = {0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0};
    const std::uint16_t i[6] = {0, 1, 2, 0, 2, 3};
    const VertexBufferHandle vb = device.create_vertex_buffer(
        std::span(reinterpret_cast<const std::uint8_t*>(v), sizeof(v)), layout);
    const IndexBufferHandle ib =
        device.create_index_buffer(std::span(reinterpret_cast<const std::uint8_t*>(i), sizeof(i)));
    ASSERT_TRUE(is_valid(vb));
    ASSERT_TRUE(is_valid(ib));
    InstanceDataBuffer idb;
    ASSERT_TRUE(device.alloc_instance_data_buffer(&idb, 3, 16));
    const float instances[12] = {0, 0, 0, 1.0F, 20, 0, 0, 0.5F, 40, 20, 0, 0.25F};
    std::memcpy(idb.data, instances, sizeof(instances));
    device.set_vertex_buffer(0, vb);
    device.set_index_buffer(ib);
    device.set_instance_data_buffer(&idb);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, colour);
    const auto c = capture();
    EXPECT_EQ(at(c, 4, 4)[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one step.
    EXPECT_NEAR(at(c, 24, 4)[0], 128, 1);
    EXPECT_NEAR(at(c, 44, 24)[0], 64, 1);
    EXPECT_EQ(at(c, 44, 4)[0], 0);
}

// The nearer quad is drawn first, so without a working depth test the later one would cover the
// overlap from 16 to 32.
TEST_F(DevicePixels, DepthTestKeepsTheNearerSurface) {
    // Red is always full (no instance data), so the tints tell green from blue.
    const float near_tint[4] = {0, 1, 0, 0};
    const float far_tint[4] = {0, 0, 1, 0};
    const std::uint64_t depth_state =
        state::write_rgb | state::write_a | state::write_z | state::depth_test_less;
    device.set_uniform(u_tint, near_tint);
    quad(0, 0, 32, 32, -0.5F);  // nearer
    device.set_state(depth_state);
    device.submit(0, colour);
    device.set_uniform(u_tint, far_tint);
    quad(16, 16, 48, 48, 0.5F);  // farther, drawn later
    device.set_state(depth_state);
    device.submit(0, colour);
    const auto c = capture();
    EXPECT_EQ(at(c, 20, 20), (Pixel{255, 255, 0, 255}));  // the nearer quad wins
    EXPECT_EQ(at(c, 40, 40), (Pixel{255, 0, 255, 255}));
}

TEST_F(DevicePixels, AFrameBufferFeedsALaterView) {
    const TextureHandle target =
        device.create_texture_2d(16, 16, false, 1, TextureFormat::rgba8,
                                 texture_flags::rt | sampler::u_clamp | sampler::v_clamp |
                                     sampler::min_point | sampler::mag_point);
    const TextureHandle depth = device.create_texture_2d(16, 16, false, 1, TextureFormat::d24s8,
                                                         texture_flags::rt_write_only);
    const TextureHandle attachments[] = {target, depth};
    // The second argument hands both textures to the frame buffer, so destroying fb at the end
    // releases them too.
    const FrameBufferHandle fb = device.create_frame_buffer(attachments, true);
    ASSERT_TRUE(is_valid(fb)) << device.last_error();
    const mtx::Matrix small = mtx::ortho(0, 16, 16, 0, -1, 1, 0, true);
    device.set_view_frame_buffer(1, fb);
    device.set_view_rect(1, 0, 0, 16, 16);
    device.set_view_transform(1, nullptr, small.data());
    device.set_view_clear(1, clear::color | clear::depth, 0x00ff00ff, 1.0F);
    // View 1 has no draws; touching it makes its clear run all the same.
    device.touch(1);
    // View 2 samples the target into the top-left 32 x 32 pixels.
    textured_quad(0, 0, 32, 32);
    device.set_texture(0, s_source, target);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(2, textured);
    const auto c = capture();
    EXPECT_EQ(at(c, 16, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(c, 48, 48), (Pixel{0, 0, 0, 255}));
    device.destroy(fb);
}

// No index buffer is bound, so the six vertices are taken in order as two triangles covering 16 to
// 48 in both directions.
TEST_F(DevicePixels, HalfFloatPositionsAndDrawsWithoutIndices) {
    VertexLayout half;
    half.begin().add(Attrib::position, 4, AttribType::half).end();
    ASSERT_EQ(half.stride, 8);
    // Two triangles of whole numbers, exact in half precision: 16 = 0x4C00,
    // 48 = 0x5200, 0 = 0x0000, 1.0 = 0x3C00.
    const std::uint16_t v[24] = {0x4C00, 0x4C00, 0, 0x3C00, 0x5200, 0x4C00, 0, 0x3C00,
                                 0x5200, 0x5200, 0, 0x3C00, 0x4C00, 0x4C00, 0, 0x3C00,
                                 0x5200, 0x5200, 0, 0x3C00, 0x4C00, 0x5200, 0, 0x3C00};
    const VertexBufferHandle vb = device.create_vertex_buffer(
        std::span(reinterpret_cast<const std::uint8_t*>(v), sizeof(v)), half);
    ASSERT_TRUE(is_valid(vb));
    const float white[4] = {1, 1, 1, 0};
    device.set_uniform(u_tint, white);
    device.set_vertex_buffer(0, vb);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, colour);
    const auto c = capture();
    // The centre of this pixel lies on the diagonal the two triangles share, so the check also
    // fails if a gap opens between them.
    EXPECT_EQ(at(c, 32, 32), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(at(c, 8, 8), (Pixel{0, 0, 0, 255}));
}

TEST_F(DevicePixels, DepthTargetsCompareLessOrEqual) {
    const TextureHandle depth = device.create_texture_2d(
        16, 16, false, 1, TextureFormat::d16,
        texture_flags::rt | sampler::compare_lequal | sampler::u_clamp | sampler::v_clamp);
    const TextureHandle only[] = {depth};
    const FrameBufferHandle fb = device.create_frame_buffer(only, true);
    ASSERT_TRUE(is_valid(fb)) << device.last_error();
    // The shadow view writes depth 0.5 (z 0 of the orthographic range) on the left half.
    const mtx::Matrix small = mtx::ortho(0, 16, 16, 0, -1, 1, 0, true);
    device.set_view_frame_buffer(1, fb);
    device.set_view_rect(1, 0, 0, 16, 16);
    device.set_view_transform(1, nullptr, small.data());
    // The right half keeps this depth of 1, since the quad below covers x 0 to 8 of the 16.
    device.set_view_clear(1, clear::depth, 0, 1.0F);
    quad(0, 0, 8, 16, 0.0F);
    device.set_state(state::write_z | state::depth_test_less);
    device.submit(1, colour);
    const ProgramHandle shadow = make_program(texture_vs, shadow_fs);
    ASSERT_TRUE(is_valid(shadow));
    const UniformHandle s_shadow = device.create_uniform("s_shadowMap", UniformType::sampler);
    const UniformHandle u_ref = device.create_uniform("u_ref", UniformType::vec4);
    const float reference[4] = {0.6F, 0, 0, 0};  // behind the left half, in front of the right
    device.set_uniform(u_ref, reference);
    VertexLayout tex_layout;
    tex_layout.begin()
        .add(Attrib::position, 3, AttribType::float32)
        .add(Attrib::texcoord0, 2, AttribType::float32)
        .end();
    TransientVertexBuffer tvb;
    TransientIndexBuffer tib;
    ASSERT_TRUE(device.alloc_transient_buffers(&tvb, tex_layout, 4, &tib, 6));
    // The quad fills the window, so the target's left half appears over x 0 to 32. Pixel 16
    // samples u = 16.5 / 64, about 0.26, which is texel 4 of 16; pixel 48 samples texel 12.
    const float v[20] = {0, 0, 0, 0, 0, 64, 0, 0, 1, 0, 64, 64, 0, 1, 1, 0, 64, 0, 0, 1};
    std::memcpy(tvb.data, v, sizeof(v));
    const std::uint16_t i[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(tib.data, i, sizeof(i));
    device.set_vertex_buffer(0, &tvb);
    device.set_index_buffer(&tib);
    // OpenGL samplers point at unit 0 until told otherwise, so using unit 1 checks that the
    // sampler uniform is set to match.
    device.set_texture(1, s_shadow, depth);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(2, shadow);
    const auto c = capture();
    EXPECT_EQ(at(c, 16, 32)[0], 0);    // 0.6 <= 0.5 fails: in shadow
    EXPECT_EQ(at(c, 48, 32)[0], 255);  // 0.6 <= 1.0 passes: lit
    device.destroy(fb);
}

TEST_F(DevicePixels, VolumeAndSingleChannelTexturesSample) {
    // A 2 x 2 x 2 volume: the far slice (w 0.75) is red, the near one blue.
    std::vector<std::uint8_t> voxels(2 * 2 * 2 * 4, 0);
    // Each slice is four texels, 16 bytes. The first line of the loop writes blue at byte 2 of a
    // texel in slice 0, the second writes red at byte 0 in slice 1, and the last sets alpha in
    // both.
    for (int k = 0; k < 4; ++k) {
        voxels[static_cast<std::size_t>(k) * 4 + 2] = 255;
        voxels[16 + static_cast<std::size_t>(k) * 4 + 0] = 255;
        voxels[static_cast<std::size_t>(k) * 4 + 3] =
            voxels[16 + static_cast<std::size_t>(k) * 4 + 3] = 255;
    }
    const std::uint64_t point = sampler::min_point | sampler::mag_point | sampler::u_clamp |
                                sampler::v_clamp | sampler::w_clamp;
    const TextureHandle volume =
        device.create_texture_3d(2, 2, 2, false, TextureFormat::rgba8, point);
    ASSERT_TRUE(is_valid(volume));
    ASSERT_TRUE(device.update_texture_3d(volume, 0, 0, 0, 0, 2, 2, 2, voxels));
    // One byte a texel, in rows of two with no padding, which is less than OpenGL's default unpack
    // alignment of four. Both rows are 0 then 255, so the column alone decides the value.
    const std::uint8_t plane_texels[4] = {0, 255, 0, 255};
    const TextureHandle plane = device.create_texture_2d(2, 2, false, 1, TextureFormat::r8, point);
    ASSERT_TRUE(device.update_texture_2d(plane, 0, 0, 0, 0, 2, 2, plane_texels));
    const ProgramHandle program = make_program(texture_vs, volume_fs);
    ASSERT_TRUE(is_valid(program));
    const UniformHandle s_volume = device.create_uniform("s_volume", UniformType::sampler);
    const UniformHandle s_plane = device.create_uniform("s_plane", UniformType::sampler);
    VertexLayout tex_layout;
    tex_layout.begin()
        .add(Attrib::position, 3, AttribType::float32)
        .add(Attrib::texcoord0, 2, AttribType::float32)
        .end();
    TransientVertexBuffer tvb;
    TransientIndexBuffer tib;
    ASSERT_TRUE(device.alloc_transient_buffers(&tvb, tex_layout, 4, &tib, 6));
    const float v[20] = {0, 0, 0, 0, 0, 64, 0, 0, 1, 0, 64, 64, 0, 1, 1, 0, 64, 0, 0, 1};
    std::memcpy(tvb.data, v, sizeof(v));
    const std::uint16_t i[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(tib.data, i, sizeof(i));
    device.set_vertex_buffer(0, &tvb);
    device.set_index_buffer(&tib);
    // The two samplers have different types and OpenGL does not let them share a unit in one draw,
    // so each must reach its own: 3 for the volume, 2 for the plane.
    device.set_texture(3, s_volume, volume);
    device.set_texture(2, s_plane, plane);
    device.set_state(state::write_rgb | state::write_a);
    device.submit(0, program);
    const auto c = capture();
    EXPECT_EQ(at(c, 16, 16), (Pixel{255, 0, 0, 255}));    // plane texel (0, 0) is 0
    EXPECT_EQ(at(c, 48, 16), (Pixel{255, 0, 255, 255}));  // plane texel (1, 0) is 255
}

// Overlapping straight-alpha, additive and scissored quads, and a texture
// drawn nearest and linear: the picture the backbuffer gets directly must be
// the one the off-screen target used to give.
TEST_F(DevicePixels, DrawingIntoTheBackbufferMatchesTheOffscreenTarget) {
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (std::size_t t = 0; t < 16; ++t) {
        texels[t * 4 + 0] = static_cast<std::uint8_t>(t * 16);
        texels[t * 4 + 1] = static_cast<std::uint8_t>(255 - t * 12);
        texels[t * 4 + 2] = static_cast<std::uint8_t>(t * 7);
        texels[t * 4 + 3] = static_cast<std::uint8_t>(64 + t * 12);
    }
    const std::uint64_t additive = state::write_rgb | state::write_a | state::blend_src_alpha |
                                   (state::blend_one << 4) | (state::blend_src_alpha << 8) |
                                   (state::blend_one << 12);
    // Makes its own texture, because it runs once on each of two device starts and handles from
    // the first do not carry over.
    const auto draw_scene = [&] {
        const TextureHandle texture = device.create_texture_2d(
            4, 4, false, 1, TextureFormat::rgba8, sampler::u_clamp | sampler::v_clamp, texels);
        // Quad 0 goes to view 0 with linear filtering, quad 1 to view 1 with nearest, and quad 2
        // to view 1 additive and scissored. Edges such as 31.5 and 34.25 fall inside pixels, so
        // coverage and filtering have to agree exactly on both paths.
        for (int k = 0; k < 3; ++k) {
            const float x0 = 4.0F + 13.0F * static_cast<float>(k);
            const float y0 = 3.0F + 9.0F * static_cast<float>(k);
            const float x1 = x0 + 27.5F, y1 = y0 + 31.25F;
            textured_quad(x0, y0, x1, y1);
            std::uint32_t filter = sampler::u_clamp | sampler::v_clamp;
            if (k == 1) filter |= sampler::min_point | sampler::mag_point;
            device.set_texture(0, s_source, texture, filter);
            device.set_state(k == 2 ? additive : straight);
            // Quad 2 spans x 30 to 57.5 and y 21 to 52.25; the scissor covers x 20 to 37 and y 24
            // to 37, leaving a piece of 7 x 13 pixels. A wrong vertical origin on one path would
            // move it.
            if (k == 2) device.set_scissor(20, 24, 17, 13);
            device.submit(k == 0 ? 0 : 1, textured);
        }
        const float tint[4] = {0, 0.25F, 0.5F, 0};
        device.set_uniform(u_tint, tint);
        quad(30, 30, 62, 50, 0);
        device.set_state(straight);
        device.submit(2, colour);
        // The draws using the texture are still waiting for the frame; destruction takes effect
        // only after it.
        device.destroy(texture);
    };
    draw_scene();
    const render::BackbufferCapture direct = capture();
    // Confirms that this capture really took the direct path; otherwise the comparison would set
    // the off-screen path against itself.
    EXPECT_FALSE(device.frame_stats().last_offscreen);
    device.shutdown();
    start_device(true);
    draw_scene();
    const render::BackbufferCapture offscreen = capture();
    EXPECT_TRUE(device.frame_stats().last_offscreen);
    ASSERT_EQ(direct.rgba.size(), offscreen.rgba.size());
    std::size_t differing = 0;
    for (std::size_t b = 0; b < direct.rgba.size(); ++b)
        differing += direct.rgba[b] != offscreen.rgba[b];
    EXPECT_EQ(differing, 0U);
    EXPECT_NE(at(direct, 20, 20), (Pixel{0, 0, 0, 255}));  // the scene did draw
}

// Fragments promised opaque are drawn without the straight-alpha blend; the
// picture must be the blended one, over a background that shows through
// wherever the promise would be wrong.
TEST_F(DevicePixels, OpaqueFragmentsGiveTheBlendedPicture) {
    // Alpha is 255 in each texel, so the blend factors are 1 and 0 and blending equals
    // overwriting, even where linear filtering mixes neighbours.
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (std::size_t t = 0; t < 16; ++t) {
        texels[t * 4 + 0] = static_cast<std::uint8_t>(t * 16);
        texels[t * 4 + 1] = static_cast<std::uint8_t>(255 - t * 13);
        texels[t * 4 + 2] = static_cast<std::uint8_t>(t * 5 + 7);
        texels[t * 4 + 3] = 255;
    }
    const TextureHandle texture = device.create_texture_2d(
        4, 4, false, 1, TextureFormat::rgba8, sampler::u_clamp | sampler::v_clamp, texels);
    const auto picture = [&](bool promised) {
        const float grey[4] = {0, 0.5F, 0.5F, 0};
        device.set_uniform(u_tint, grey);
        quad(0, 0, side, side, 0);
        device.set_state(state::write_rgb | state::write_a);
        device.submit(0, colour);
        textured_quad(3.5F, 2.25F, 59.75F, 61);
        device.set_texture(0, s_source, texture);
        device.set_state(straight);
        if (promised) device.set_opaque_fragments();
        device.submit(0, textured);
        return capture();
    };
    const render::BackbufferCapture blended = picture(false);
    const render::BackbufferCapture unblended = picture(true);
    EXPECT_EQ(blended.rgba, unblended.rgba);
    EXPECT_EQ(at(blended, 1, 1), (Pixel{255, 128, 128, 255}));  // the background
    device.destroy(texture);
}

// Runs of draws that share everything but their geometry go out as one
// call; overlapping translucent quads must still blend in submission order,
// and a scissor or state change must still end the run.
TEST_F(DevicePixels, MergedDrawsGiveTheSamePicture) {
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    for (std::size_t t = 0; t < 16; ++t) {
        texels[t * 4 + 0] = static_cast<std::uint8_t>(200 - t * 9);
        texels[t * 4 + 1] = static_cast<std::uint8_t>(t * 15);
        texels[t * 4 + 2] = static_cast<std::uint8_t>(90 + t * 3);
        texels[t * 4 + 3] = static_cast<std::uint8_t>(80 + t * 10);
    }
    const auto picture = [&](gpu::FrameStats& stats) {
        const TextureHandle texture = device.create_texture_2d(
            4, 4, false, 1, TextureFormat::rgba8, sampler::u_clamp | sampler::v_clamp, texels);
        // Quads are 17 wide and start 4.5 apart, so each overlaps the next few, and with alpha
        // from 80 to 230 a swapped order changes the bytes. They share texture, state, program and
        // view, which is what lets them merge.
        for (int k = 0; k < 12; ++k) {
            const float x0 = 2.0F + 4.5F * static_cast<float>(k);
            const float y0 = 3.0F + 2.75F * static_cast<float>(k % 5);
            const float x1 = x0 + 17.0F, y1 = y0 + 23.5F;
            textured_quad(x0, y0, x1, y1);
            device.set_texture(0, s_source, texture);
            device.set_state(straight);
            if (k == 7) device.set_scissor(10, 10, 30, 30);  // ends one run, is one alone
            device.submit(0, textured);
        }
        const render::BackbufferCapture c = capture();
        stats = device.frame_stats();
        device.destroy(texture);
        return c;
    };
    gpu::FrameStats merged_stats, single_stats;
    const render::BackbufferCapture merged = picture(merged_stats);
    device.shutdown();
    start_device(false, false);
    const render::BackbufferCapture single = picture(single_stats);
    EXPECT_EQ(merged_stats.last_draws, 12U);
    EXPECT_EQ(merged_stats.last_draw_calls, 3U);  // 7 merged, the scissored one, 4 merged
    EXPECT_EQ(single_stats.last_draw_calls, 12U);
    EXPECT_EQ(merged.rgba, single.rgba);
    EXPECT_NE(at(merged, 30, 15), (Pixel{0, 0, 0, 255}));
}

// A frame equal to the last one stays on screen without being drawn again,
// unless something it draws with changed, it does not clear the whole
// target, a capture is asked for or reuse is off.
TEST_F(DevicePixels, AnUnchangedFrameIsKeptOnScreen) {
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const TextureHandle texture = device.create_texture_2d(
        1, 1, false, 1, TextureFormat::rgba8, sampler::min_point | sampler::mag_point, red);
    const auto submit_frame = [&] {
        textured_quad(0, 0, 32, 32);
        device.set_texture(0, s_source, texture);
        device.set_state(state::write_rgb | state::write_a);
        device.submit(0, textured);
    };
    // Applies the change, submits the usual draw and tells whether device.frame() raised the reuse
    // counter. Each call ends a frame, so the expectations below depend on one another and on
    // their order.
    const auto reused_after = [&](auto&& change) {
        change();
        submit_frame();
        const std::uint64_t before = device.frame_stats().reused;
        device.frame();
        return device.frame_stats().reused > before;
    };
    const auto nothing = [] {};
    const std::uint8_t green[4] = {0, 255, 0, 255};
    EXPECT_FALSE(reused_after(nothing));  // nothing on screen yet
    EXPECT_TRUE(reused_after(nothing));
    EXPECT_TRUE(reused_after(nothing));
    // The handle and the draw are the same, but the texel behind them is new, so the frame must be
    // drawn again.
    EXPECT_FALSE(reused_after([&] { device.update_texture_2d(texture, 0, 0, 0, 0, 1, 1, green); }));
    TextureHandle other;  // a texture the frame does not draw
    EXPECT_TRUE(reused_after(
        [&] { other = device.create_texture_2d(1, 1, false, 1, TextureFormat::rgba8, 0, green); }));
    EXPECT_TRUE(reused_after([&] { device.update_texture_2d(other, 0, 0, 0, 0, 1, 1, red); }));
    EXPECT_FALSE(reused_after([&] { device.set_view_rect(0, 0, 0, side, side - 1); }));
    EXPECT_FALSE(reused_after(nothing));  // the clear leaves a row of the last frame
    EXPECT_FALSE(reused_after([&] { device.set_view_rect(0, 0, 0, side, side); }));
    EXPECT_TRUE(reused_after(nothing));
    EXPECT_FALSE(reused_after([&] { device.set_frame_reuse(false); }));
    EXPECT_FALSE(reused_after(nothing));
    // The last frame drawn without reuse is still the one on screen.
    EXPECT_TRUE(reused_after([&] { device.set_frame_reuse(true); }));
    // A capture draws the frame again and shows the last change.
    submit_frame();
    // By now the frame equals the one on screen, yet the capture request forces a draw: the texel
    // is the green set above, and one draw call is counted.
    const render::BackbufferCapture c = capture();
    EXPECT_EQ(at(c, 16, 16), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(c, 48, 48), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(device.frame_stats().last_draw_calls, 1U);
    device.destroy(texture);
    device.destroy(other);
}

}  // namespace
}  // namespace quarrion::gpu
