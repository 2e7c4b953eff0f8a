// One picture per drawing path of the world renderer, drawn by the OpenGL
// backend on Mesa and read back.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/screenshot_callback.h"
#include "render/world/world_renderer.h"
#include "tests/render/leak_check_pause.h"
#include "tests/render/world/world_fixture.h"
#include "tests/support/opengl_window.h"

namespace quarrion::render {
namespace {

using testing::camera_at;
using testing::floor_mesh;
using Pixel = std::array<int, 4>;
using Requests = testing::WorldRequests;

constexpr std::uint32_t width = 160;
constexpr std::uint32_t height = 120;

// Looking straight down from (256, 256, z): screen up is world -x, screen
// right is world -y; at depth d the view spans x 256 -+ d and y 256 +- 4d/3.
WorldCamera down_from(double z) {
    // Yaw 0 and pitch 90 give the screen directions above, and z grows downward, so a larger z
    // lies deeper in the picture. A pixel row maps to world x as 256 + (row - 60) / 60 * d: at
    // depth 50, row 20 sees x of about 222.7 and row 100 about 289.3. The tests pick their sample
    // pixels by this rule, so changing the angles or the picture size moves every sampled point.
    WorldCamera camera = camera_at(256, 256, z, 0, 90);
    camera.draw_distance = 400;
    return camera;
}

// Alpha is left out, so the result runs from 0 to 765 and an opaque black pixel gives 0.
int brightness(const Pixel& p) {
    return p[0] + p[1] + p[2];
}

// Builds a real window, device and renderer for each test, and turns one frame into a readable
// picture. A fatal failure in SetUp skips the test body, but TearDown still runs, so it has to
// cope with a half-built fixture.
class WorldPixels : public ::testing::Test {
protected:
    void SetUp() override {
        // Paused before the window and driver come up, and resumed as the last step of TearDown,
        // so the whole life of both falls inside the pause.
        testing::pause_leak_checks();
        testing::write_world_textures(assets);
        // Overlays and particles draw white on a dark floor; the spot shadow is black.
        testing::write_png(assets.path(), "png/med/laser_sight_beam_small.png", 4, 4, 255, 255,
                           255);
        // The window, the device and the submitted view must share one size, since the tests
        // address pixels of a 160 by 120 picture.
        const platform::SdlWindowConfig wc =
            quarrion::testing::opengl_window_config("Quarrion world test", width, height);
        window = std::make_unique<platform::SdlWindowModule>(wc);
        ASSERT_TRUE(window->start()) << window->last_error();
        gpu::InitConfig config;
        config.backend = gpu::BackendType::opengl;
        config.platform_window = window->native_handle().platform_window;
        config.width = width;
        config.height = height;
        // The device keeps a pointer to this object and delivers the captured picture through it,
        // which is why draw() reads its result from the callback.
        config.callback = &callback;
        ASSERT_TRUE(device.init(config)) << device.last_error();
        ASSERT_TRUE(renderer.initialize(device, testing::shader_root(), assets.path(),
                                        TextureQualityTier::medium))
            << renderer.last_error();
        renderer.set_fog_color({0, 0, 0});
        world::MapAtmosphere clear_air;
        clear_air.fog_curve_scale = 0.2f;  // keep fog out of the readings
        clear_air.fog_curve_shape = 3.0f;
        renderer.set_atmosphere(clear_air);
    }
    void TearDown() override {
        // Teardown runs opposite to SetUp: the renderer gives back its resources while the device
        // exists, and the device stops while the window it draws into exists.
        renderer.shutdown();
        device.shutdown();
        if (window) window->stop();
        testing::resume_leak_checks();
    }

    // Draws one frame and returns its picture. The capture has to be requested before
    // device.frame(), which runs the submitted work and hands the picture to the callback. The
    // checks are EXPECT, not ASSERT, because gtest's fatal checks need a void function. A missing
    // picture therefore comes back as an empty capture, and at() turns that into zero pixels.
    render::BackbufferCapture draw(const WorldCamera& camera, const Requests& r = {}) {
        EXPECT_TRUE(testing::submit_requests(renderer, camera, {width, height}, r))
            << renderer.last_error();
        EXPECT_TRUE(device.request_screen_shot({}, "x"));
        device.frame();
        auto c = callback.take();
        EXPECT_TRUE(c);
        return c ? *c : render::BackbufferCapture{};
    }
    static Pixel at(const render::BackbufferCapture& c, std::uint32_t x, std::uint32_t y) {
        // The pixel's last byte must exist: (80, 60) in a picture 160 wide starts at byte 38720
        // and needs 38724. The + 1 makes an empty capture fail even for (0, 0).
        if (c.rgba.size() < (std::size_t{y} * c.width + x + 1) * 4) return {};
        const std::uint8_t* p = c.rgba.data() + (std::size_t{y} * c.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Members are destroyed in reverse order, so the renderer goes before the device, and the
    // device before the window and the callback it points to.
    quarrion::testing::TempDir assets;
    ScreenshotCallback callback;
    std::unique_ptr<platform::SdlWindowModule> window;
    gpu::Device device;
    WorldRenderer renderer;
};

// Elements 12 to 14 are the translation of a column-major matrix; the others keep the defaults of
// WorldModelDraw.
WorldModelDraw model_at(std::uint32_t slot, float x, float y, float z, float opacity = 1.0f) {
    WorldModelDraw draw;
    draw.slot = slot;
    draw.transform[12] = x;
    draw.transform[13] = y;
    draw.transform[14] = z;
    draw.opacity = opacity;
    return draw;
}

// The sky's y of -30 turns into a world z of +30, which is below the eye because z grows downward.
// At floor depth 50, row 20 sees x of about 223, on the floor, and row 100 about 289, past its
// edge at 256, where only sky is left.
TEST_F(WorldPixels, TerrainCoversTheSky) {
    // A blue sky layer below the camera fills the view; a red floor covers the
    // top half of the screen (world x below 256).
    quarrion::testing::ZhqFixtureMesh sky;
    sky.texture = "Blue.tga";
    for (const auto& [x, z] : std::array<std::array<float, 2>, 6>{
             {{-500, -500}, {500, -500}, {500, 500}, {-500, -500}, {500, 500}, {-500, 500}}})
        sky.vertices.push_back({x, -30, z, 1, 1, 1, 1, 0, 0});
    quarrion::testing::write_skydome(assets, "Blue", R"({"render_list": ["sky"]})",
                                     {{"sky", {sky}}}, "Blue.tga",
                                     quarrion::testing::solid_tga(2, 2, {0, 0, 255}));
    ASSERT_TRUE(renderer.set_skydome("Blue.txt")) << renderer.last_error();
    renderer.set_fog_color({0, 0, 0});
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(100, 100, 256, 400, 100, {255, 0, 0})));
    const auto c = draw(down_from(50));
    const Pixel floor = at(c, 80, 20), sky_pixel = at(c, 80, 100);
    EXPECT_GT(floor[0], floor[2]) << floor[0] << ' ' << floor[2];
    EXPECT_GT(sky_pixel[2], 200);
    EXPECT_LT(sky_pixel[0], 40);
}

// No chunk is uploaded, so the centre pixel shows just the background. The first picture, taken
// before a sea colour is set, must be pure black; this proves that the blue in the second one
// comes from the sea and not from fog or sky.
TEST_F(WorldPixels, RetailSeaFillsTheBottom) {
    QualityProfile retail;
    retail.enhanced_lighting = false;
    renderer.set_quality_profile(retail);
    renderer.set_retail_fog_color({0, 0, 0});
    const Pixel empty = at(draw(down_from(200)), 80, 60);
    renderer.set_retail_sea_color(std::array<std::uint8_t, 3>{0, 60, 200});
    const Pixel sea = at(draw(down_from(200)), 80, 60);
    EXPECT_EQ(brightness(empty), 0);
    EXPECT_GT(sea[2], sea[0]);
    EXPECT_GT(sea[2], 20);
}

// Both models sit at depth 40, above the floor at depth 50. Row 45 sees x 246, on the green quad
// (236 to 256), and row 75 sees x 266, on the red one (256 to 276). Pixel (5, 60) looks at y of
// about 318 on the floor, well past the models' edge at 276.
TEST_F(WorldPixels, OpaqueAndTranslucentModels) {
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(100, 100, 400, 400, 100, {0, 0, 255})));
    ASSERT_TRUE(renderer.set_world_model_mesh(0, floor_mesh(-20, -20, 0, 20, 0, {0, 255, 0})));
    ASSERT_TRUE(renderer.set_world_model_mesh(1, floor_mesh(0, -20, 20, 20, 0, {255, 0, 0})));
    Requests r;
    r.models = {model_at(0, 256, 256, 90), model_at(1, 256, 256, 90, 0.5f)};
    const auto c = draw(down_from(50), r);
    const Pixel opaque = at(c, 80, 45), blended = at(c, 80, 75), floor = at(c, 5, 60);
    EXPECT_GT(opaque[1], opaque[0] + 30);
    EXPECT_GT(opaque[1], opaque[2] + 30);
    EXPECT_GT(blended[0], 20);  // red over blue
    EXPECT_GT(blended[2], 20);
    EXPECT_LT(floor[0], 20);
}

// Low blue at the centre proves that the yellow quad hides the floor instead of blending with it.
TEST_F(WorldPixels, ViewModelLiesOverTheWorld) {
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(100, 100, 400, 400, 51, {0, 0, 255})));
    // A quad in view space, 0.5 in front of the eye; the world floor is 1 away.
    world::ChunkMesh mesh = floor_mesh(-0.2f, -0.2f, 0.2f, 0.2f, -0.5f, {255, 255, 0});
    for (auto& v : mesh.vertices)
        v.color1[0] = 5;
    mesh.indices = {0, 2, 1, 0, 3, 2};  // facing the eye in view space
    ASSERT_TRUE(renderer.set_view_model_mesh(0, mesh));
    Requests r;
    r.view_models = {{0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true}};
    const Pixel centre = at(draw(down_from(50), r), 80, 60);
    EXPECT_GT(centre[0], 150);
    EXPECT_GT(centre[1], 150);
    EXPECT_LT(centre[2], 100);
}

// The spot lies 0.1 above the floor, since a smaller z is higher. The corner pixel sees a floor
// point about 77 units from the centre and serves as the unshaded reference.
TEST_F(WorldPixels, SpotShadowDarkensTheFloor) {
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(100, 100, 400, 400, 100, {255, 255, 255})));
    Requests r;
    r.spots = {{256, 256, 99.9f, 20, 1}};
    const auto c = draw(down_from(50), r);
    EXPECT_LT(brightness(at(c, 80, 60)) + 60, brightness(at(c, 5, 5)));
}

TEST_F(WorldPixels, ZoneLaserAndParticlesBrightenADarkFloor) {
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(100, 100, 400, 400, 100, {20, 20, 20})));
    // The plain floor is measured once from z 50 and serves as the reference for each case,
    // including the laser's nearer eye.
    const int dark = brightness(at(draw(down_from(50)), 80, 60));
    struct Case {
        const char* what;
        Requests r;
        double eye_z;
    };
    Requests zone;
    zone.zones = {{{250, 250, 95}, {262, 262, 99}, {1, 1, 1}, 1, 1}};
    Requests laser;
    // From z 98.5 the beam is 0.5 away, where 60 pixels cover 0.5 units, so 0.08 is nearly 10
    // pixels. From z 50 it would be about a tenth of a pixel and the centre sample could miss it.
    laser.lasers = {{1, 0, {246, 256, 99}, {1, 0, 0}, 20, 1, 0}};  // 0.08 wide: seen from near
    Requests particles;
    particles.particles = {{256, 256, 95, 6, 1, 1, 1, 1, 0, 0, 0, 1}};
    particles.batches = {{4, 1, 0, 0, 1}};
    const Case cases[] = {{"zone", zone, 50}, {"laser", laser, 98.5}, {"particles", particles, 50}};
    for (const Case& c : cases)
        EXPECT_GT(brightness(at(draw(down_from(c.eye_z), c.r), 80, 60)), dark + 60) << c.what;
}

// The roof at z 60 is above the eye at z 70, so it never appears in the picture and can only act
// through its shadow. At floor depth 30, row 20 sees x 236, under the roof, and row 100 sees x
// 276, in the sun.
TEST_F(WorldPixels, ShadowedFloorIsDarkerThanALitOne) {
    // The sun straight overhead; a roof above the camera over world x < 256
    // (the top half of the screen) shades the floor below it.
    world::MapAtmosphere sun = renderer.atmosphere();
    // The direction points towards the sun: negative z is up.
    sun.sun_direction = {0, 0, -1};
    sun.sun_intensity = 1.0f;
    sun.ambient_level = 0.3f;
    renderer.set_atmosphere(sun);
    QualityProfile profile;
    profile.shadows = true;
    profile.shadow_map_size = 1024;
    renderer.set_quality_profile(profile);
    ASSERT_TRUE(
        renderer.upload_chunk(floor_mesh(150, 150, 360, 360, 100, {200, 200, 200}, {0, 0})));
    ASSERT_TRUE(renderer.upload_chunk(floor_mesh(150, 150, 256, 360, 60, {200, 200, 200}, {1, 0})));
    const auto c = draw(down_from(70));
    // Both the floor and the roof must reach the shadow pass, although the roof is outside the
    // camera's view. Their different chunk keys keep the second upload from replacing the first.
    EXPECT_EQ(renderer.last_frame_stats().shadow_chunks_drawn, 2u);
    EXPECT_LT(brightness(at(c, 80, 20)) + 40, brightness(at(c, 80, 100)));
}

}  // namespace
}  // namespace quarrion::render
