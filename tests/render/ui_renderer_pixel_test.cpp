// The OpenGL backend under a real window: what reaches the backbuffer is read
// back through the renderer's own capture and compared pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "leak_check_pause.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/ui_renderer.h"
#include "render_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/map/voxel_types.h"

namespace quarrion::render {
namespace {

using Pixel = std::array<int, 4>;

// Shared setup for the pixel tests. A test calls open, creates its textures, begins a frame,
// draws, and calls finish to get the pixels to inspect with at. Open is called by the test and not
// by SetUp because window size and shader directory differ between tests.
class Pixels : public ::testing::Test {
protected:
    void open(std::uint32_t width, std::uint32_t height,
              std::filesystem::path shaders = testing::shader_root()) {
        // Paused before the window and its graphics context exist, and remembered in paused so
        // that TearDown resumes only what was paused here.
        testing::pause_leak_checks();
        paused = true;
        platform::SdlWindowConfig wc;
        wc.title = "Quarrion pixel test";
        wc.width = width;
        wc.height = height;
        wc.opengl = true;
        wc.max_events_per_tick = 64;
        // A minimum of one pixel keeps the window settings from enlarging the small windows, which
        // go down to 64 x 64.
        wc.minimum_width = 1;
        wc.minimum_height = 1;
        window = std::make_unique<platform::SdlWindowModule>(wc);
        ASSERT_TRUE(window->start()) << window->last_error();
        const platform::NativeWindowHandle handle = window->native_handle();
        UiRendererConfig config = testing::recording_config(dir.path());
        // The shared test configuration records by default; turning that off is what makes the
        // frames reach a real backbuffer.
        config.record_only = false;
        config.platform_window = handle.platform_window;
        // Taken from the window and not from the requested size, because a drawable can differ
        // from the window size on scaled displays.
        config.drawable_extent = {window->drawable_extent().width,
                                  window->drawable_extent().height};
        // Opaque black, so an untouched pixel compares equal to the black constant.
        config.clear_rgba = 0x000000ff;
        config.vsync = false;
        config.shader_root = shaders;
        // With a shader directory of its own, a test expects to judge initialization itself: the
        // result goes to init_ok, and white stays unset.
        if (shaders != testing::shader_root()) {
            init_ok = renderer.initialize(config);
            return;
        }
        ASSERT_TRUE(renderer.initialize(config)) << renderer.last_error();
        ASSERT_EQ(renderer.active_backend(), GraphicsBackend::opengl);
        // One white texel lets the sprite colour alone decide the resulting pixel. It needs an
        // initialized renderer, so it cannot be made earlier.
        white = solid(255, 255, 255, 255);
    }
    // The renderer goes first, since it releases its graphics resources while the window that
    // carries the context still exists. The window is null if open was not reached.
    void TearDown() override {
        renderer.shutdown();
        if (window) window->stop();
        if (paused) testing::resume_leak_checks();
    }
    UiTexture solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return renderer
            .create_texture_rgba8(testing::solid_rgba(1, 1, r, g, b, a), {1, 1},
                                  TextureFilter::nearest)
            .value()
            .texture;
    }
    // With classic set, the rectangle is in 800 x 600 design units that are scaled and centred;
    // otherwise it is in window pixels. The default colour leaves a texture's own colours
    // unchanged, which the filtering and image tests depend on.
    UiSprite sprite(UiTexture texture, float x, float y, float w, float h, bool classic = false,
                    UiColor color = {}) {
        UiSprite s;
        s.texture = texture;
        s.destination = {x, y, w, h};
        s.classic = classic;
        s.color = color;
        return s;
    }
    // Ends the open frame with a capture of it.
    BackbufferCapture finish() {
        // The capture has to be requested while the frame is open and can be taken once end_frame
        // has finished it.
        EXPECT_TRUE(renderer.request_backbuffer_capture()) << renderer.last_error();
        EXPECT_TRUE(renderer.end_frame()) << renderer.last_error();
        auto capture = renderer.take_backbuffer_capture();
        EXPECT_TRUE(capture);
        // EXPECT does not stop the function, so a missing capture becomes an empty one instead of
        // an empty result being dereferenced.
        return capture ? *capture : BackbufferCapture{};
    }
    static Pixel at(const BackbufferCapture& c, std::uint32_t x, std::uint32_t y) {
        // Rows are tightly packed, top row first, four bytes to a pixel: (1, 2) in a
        // 400-pixel-wide capture starts at byte (2 * 400 + 1) * 4 = 3204. Callers must keep x and
        // y inside the capture.
        const std::uint8_t* p = c.rgba.data() + (std::size_t{y} * c.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    quarrion::testing::TempDir dir;
    std::unique_ptr<platform::SdlWindowModule> window;
    // Declared after window and therefore destroyed before it, the same order TearDown uses.
    UiRenderer renderer;
    UiTexture white;
    bool paused = false;
    // Meaningful only after open was given a shader directory other than the default.
    bool init_ok = false;
};

// Alpha is 255 even for background, because captures come back opaque.
constexpr Pixel black{0, 0, 0, 255};
constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel blue{0, 0, 255, 255};

TEST_F(Pixels, ClassicSpriteEdgesOnALetterboxedCanvas) {
    open(400, 240);  // scale 0.4, 40-pixel margins left and right
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.draw(sprite(white, 100, 50, 200, 100, true, {255, 0, 0, 255})));
    ASSERT_TRUE(renderer.draw(sprite(white, -100, 0, 100, 600, true, {0, 0, 255, 255})));
    const BackbufferCapture c = finish();
    ASSERT_EQ(c.width, 400U);
    ASSERT_EQ(c.height, 240U);
    struct Case {
        std::uint32_t x, y;
        Pixel expected;
    };
    // Probes sit on both sides of the edges. The red sprite starts at 40 + 100 * 0.4 = 80 and
    // spans 200 * 0.4 = 80 pixels, so columns 80..159 and, by the same scale, rows 20..59. The
    // blue one covers design x -100..0, which is the left margin, columns 0..39.
    const Case cases[] = {
        {80, 20, red},    {159, 59, red},   {79, 20, black}, {80, 19, black},
        {160, 59, black}, {159, 60, black}, {0, 0, blue},    {39, 239, blue},  // margin reached
        {40, 0, black},
    };
    for (const Case& k : cases)
        EXPECT_EQ(at(c, k.x, k.y), k.expected) << k.x << ',' << k.y;
}

TEST_F(Pixels, PixelDrawsAfterTheFirstClassicDrawLieAboveIt) {
    // The order rests on views: pixel draws go beneath the canvas until the first classic draw,
    // and above it from then on. A classic draw submitted later, like D, still stays under C's
    // layer.
    open(320, 240);
    ASSERT_TRUE(renderer.begin_frame());
    // Canvas scale 0.4 with no margin: design units are 2.5 pixels.
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 100, 100, false, {255, 0, 0, 255})));   // A
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 100, 100, true, {0, 255, 0, 255})));    // B
    ASSERT_TRUE(renderer.draw(sprite(white, 10, 10, 20, 20, false, {0, 0, 255, 255})));   // C
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 20, 20, true, {255, 255, 255, 255})));  // D
    const BackbufferCapture c = finish();
    // C covers pixels 10..29, so at (15, 15) it hides both B and A.
    EXPECT_EQ(at(c, 15, 15), blue);                       // C over D
    EXPECT_EQ(at(c, 35, 35), green);                      // B (pixels 0..39) over A
    EXPECT_EQ(at(c, 5, 5), (Pixel{255, 255, 255, 255}));  // D (pixels 0..7) over B
    EXPECT_EQ(at(c, 60, 60), red);                        // A alone
    // A ends at pixel 99, which makes this the first pixel outside it.
    EXPECT_EQ(at(c, 100, 100), black);
}

TEST_F(Pixels, AlphaAndAdditiveBlending) {
    open(320, 240);
    ASSERT_TRUE(renderer.begin_frame());
    // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each colour channel.
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 10, 10, false, {255, 255, 255, 128})));
    UiSprite add = sprite(white, 20, 0, 10, 10, false, {100, 0, 0, 255});
    add.additive = true;
    // Drawn twice to tell the modes apart: adding gives 100 + 100 = 200, while ordinary blending
    // at full alpha would stay at 100.
    ASSERT_TRUE(renderer.draw(add));
    ASSERT_TRUE(renderer.draw(add));
    const BackbufferCapture c = finish();
    const Pixel grey = at(c, 5, 5);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(grey[channel], 128, 1);
    EXPECT_EQ(grey[3], 255);  // captures are opaque
    const Pixel sum = at(c, 25, 5);
    EXPECT_NEAR(sum[0], 200, 1);
    EXPECT_EQ(sum[1], 0);
}

TEST_F(Pixels, ThreeSliceDrawsItsCapsAndMiddle) {
    open(320, 240);
    const UiTexture l = solid(255, 0, 0, 255), m = solid(0, 255, 0, 255), r = solid(0, 0, 255, 255);
    ASSERT_TRUE(renderer.begin_frame());
    UiThreeSlice slice;
    slice.left = l;
    slice.middle = m;
    slice.right = r;
    slice.x = 10;
    slice.y = 10;
    slice.width = 100;
    slice.height = 20;
    // The caps keep their widths and the middle takes the rest, 100 - 20 - 30 = 50 pixels. That
    // puts left at 10..29, middle at 30..79 and right at 80..109; the cases probe the first and
    // last column of each part.
    slice.left_width = 20;
    slice.right_width = 30;
    ASSERT_TRUE(renderer.draw(slice));
    const BackbufferCapture c = finish();
    struct Case {
        std::uint32_t x;
        Pixel expected;
    };
    const Case cases[] = {{9, black},  {10, red},  {29, red},   {30, green},
                          {79, green}, {80, blue}, {109, blue}, {110, black}};
    for (const Case& k : cases)
        EXPECT_EQ(at(c, k.x, 20), k.expected) << k.x;
}

TEST_F(Pixels, NearestAndLinearFiltering) {
    open(320, 240);
    // One black and one white texel. Stretched to 100 pixels each fills 50, with texel centres at
    // 25 and 75.
    const std::vector<std::uint8_t> two = {0, 0, 0, 255, 255, 255, 255, 255};
    const UiTexture nearest =
        renderer.create_texture_rgba8(two, {2, 1}, TextureFilter::nearest).value().texture;
    const UiTexture linear =
        renderer.create_texture_rgba8(two, {2, 1}, TextureFilter::linear).value().texture;
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.draw(sprite(nearest, 0, 0, 100, 10)));
    ASSERT_TRUE(renderer.draw(sprite(linear, 0, 20, 100, 10)));
    const BackbufferCapture c = finish();
    EXPECT_EQ(at(c, 49, 5)[0], 0);
    EXPECT_EQ(at(c, 50, 5)[0], 255);
    EXPECT_EQ(at(c, 10, 25)[0], 0);  // clamped left of the first texel centre
    EXPECT_EQ(at(c, 90, 25)[0], 255);
    // The pixel centre is 50.5, so the blend is (50.5 - 25) / 50 = 0.51, and 0.51 * 255 is about
    // 130.
    EXPECT_NEAR(at(c, 50, 25)[0], 130, 6);  // halfway between the texel centres
    // Centre 37.5 lies a quarter of the way between the texels, about 64; the wide bounds leave
    // room for filtering precision while ruling out nearest sampling.
    const int quarter = at(c, 37, 25)[0];
    EXPECT_GT(quarter, 40);
    EXPECT_LT(quarter, 100);
}

// A text's bitmap drawn a texel to a pixel from a half-pixel corner shows
// every row, its first one included, in window and canvas units alike.
TEST_F(Pixels, OneToOneSpriteAtAHalfPixelShowsEveryRow) {
    open(400, 300);  // canvas scale 0.5
    // Three texels stacked red, green, blue, so a lost, doubled or swapped row shows up as a wrong
    // colour.
    const std::vector<std::uint8_t> rows = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    const UiTexture texture =
        renderer.create_texture_rgba8(rows, {1, 3}, TextureFilter::nearest).value().texture;
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.draw(sprite(texture, 10, 10.5F, 1, 3)));
    // At scale 0.5 the 2 x 6 design rectangle is 1 x 3 pixels, the same texel-to-pixel ratio as
    // the first sprite.
    ASSERT_TRUE(renderer.draw(sprite(texture, 80, 81, 2, 6, true)));  // (40, 40.5) in pixels
    const BackbufferCapture c = finish();
    for (const std::uint32_t x : {10U, 40U}) {
        const std::uint32_t top = x == 10 ? 11 : 41;  // the half pixel rounded down the screen
        // The rows just above and below must be black as well, which shows that the sprite is
        // neither stretched nor shifted.
        EXPECT_EQ(at(c, x, top - 1), black) << x;
        EXPECT_EQ(at(c, x, top), red) << x;
        EXPECT_EQ(at(c, x, top + 1), green) << x;
        EXPECT_EQ(at(c, x, top + 2), blue) << x;
        EXPECT_EQ(at(c, x, top + 3), black) << x;
    }
}

TEST_F(Pixels, CaptureHasTheDrawableSizeTopRowFirstAndOpaqueAlpha) {
    // Width and height differ, so exchanging them would not go unnoticed.
    open(256, 128);
    ASSERT_TRUE(renderer.begin_frame());
    // A stripe in rows 0..3 fixes the row order. OpenGL reads from the bottom row up, so without a
    // flip the stripe would appear in rows 124..127.
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 256, 4, false, {255, 0, 0, 255})));
    // Fully transparent and covering the whole window: it must leave both the stripe's colour and
    // the opaque alpha of the capture alone.
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 256, 128, false, {0, 0, 0, 0})));  // alpha 0
    const BackbufferCapture c = finish();
    ASSERT_EQ(c.width, 256U);
    ASSERT_EQ(c.height, 128U);
    ASSERT_EQ(c.rgba.size(), 256U * 128U * 4U);
    EXPECT_EQ(at(c, 0, 0), red);
    EXPECT_EQ(at(c, 255, 3), red);
    EXPECT_EQ(at(c, 0, 4), black);
    EXPECT_EQ(at(c, 0, 127), black);
    // Starts at the first alpha byte and steps one pixel at a time.
    for (std::size_t i = 3; i < c.rgba.size(); i += 4)
        ASSERT_EQ(c.rgba[i], 255) << i;
    // Taking a capture hands it over, so a second call finds nothing until another is requested.
    EXPECT_FALSE(renderer.take_backbuffer_capture());  // taken
}

TEST_F(Pixels, MarkupGeometryWithPremultipliedAlpha) {
    open(320, 240);
    auto data = std::make_shared<UiGeometryData>();
    // A half-transparent premultiplied green square of 40 x 40 design units.
    const UiColor half_green{0, 128, 0, 128};
    data->vertices = {{0, 0, 0, 0, 0, half_green},
                      {40, 0, 0, 1, 0, half_green},
                      {40, 40, 0, 1, 1, half_green},
                      {0, 40, 0, 0, 1, half_green}};
    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    data->indices = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.draw(sprite(white, 0, 0, 320, 240, false, {255, 0, 0, 255})));
    UiGeometry g;
    g.data = data;
    g.texture = white;
    // In design units like the vertices: at scale 0.4 the offset of 10 becomes 4 pixels and the
    // side of 40 becomes 16.
    g.translation = {10, 10};
    ASSERT_TRUE(renderer.draw(g));
    const BackbufferCapture c = finish();
    // Design (10..50) is pixels 4..20: red * (1 - 0.5) + green * 0.5.
    const Pixel mixed = at(c, 10, 10);
    EXPECT_NEAR(mixed[0], 127, 2);
    EXPECT_NEAR(mixed[1], 128, 2);
    // Beyond the square's last pixel, so the red backdrop is untouched there.
    EXPECT_EQ(at(c, 30, 30), red);
}

TEST_F(Pixels, ModelPreviewShowsUprightInTheUi) {
    open(640, 360);
    // Two quads in the x/y plane: red on top (larger y), blue below.
    world::ChunkMesh mesh;
    auto quad = [&](float y0, float y1, std::uint8_t r, std::uint8_t b) {
        // Taken before the vertices are added, so the second quad's indices run from 4 to 7 and do
        // not refer back to the first.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (auto [x, y] : {std::pair{0.0F, y0}, {1.0F, y0}, {1.0F, y1}, {0.0F, y1}}) {
            world::ChunkVertex v;
            v.position = {x, y, 0.0F};
            v.color0 = {r, 0, b, 0};
            v.color1 = {2, 0, 0, 0};  // shade 1.0
            mesh.vertices.push_back(v);
        }
        for (std::uint32_t i : {0U, 1U, 2U, 0U, 2U, 3U})
            mesh.indices.push_back(base + i);
    };
    quad(0.5F, 1.0F, 255, 0);
    quad(0.0F, 0.5F, 0, 255);
    // Set by hand to match the two quads together: a unit square with no depth.
    mesh.bounds_min = {0, 0, 0};
    mesh.bounds_max = {1, 1, 0};
    const auto preview = renderer.set_model_preview(mesh);
    ASSERT_TRUE(preview) << renderer.last_error();
    ASSERT_TRUE(renderer.begin_frame());
    // Called inside the open frame and ahead of the sprite that shows its texture.
    renderer.render_model_preview(0.0F, 0.0F, 1.0F);
    ASSERT_TRUE(renderer.draw(sprite(preview->texture, 0, 0, 640, 320)));
    const BackbufferCapture c = finish();
    // The sprite spans rows 0..319, and the probes lie 50 rows above and below its middle at 160.
    // An image turned upside down, easily produced by OpenGL's bottom-up textures, would exchange
    // red and blue.
    EXPECT_EQ(at(c, 320, 110), red) << "upper half";
    EXPECT_EQ(at(c, 320, 210), blue) << "lower half";
    EXPECT_EQ(at(c, 10, 160), black) << "cleared to transparent";
}

TEST_F(Pixels, MultisamplingChangesWhileRunning) {
    open(320, 240);
    ASSERT_TRUE(renderer.set_presentation_options(false, 4)) << renderer.last_error();
    // On OpenGL the new count is active at once, whereas the recording device keeps the old one
    // and reports a pending restart.
    EXPECT_EQ(renderer.active_multisample_samples(), 4);
    EXPECT_FALSE(renderer.multisample_restart_pending());
    ASSERT_TRUE(renderer.begin_frame());
    UiSprite turned = sprite(white, 100, 60, 100, 100, false, {0, 255, 0, 255});
    turned.rotation = 30.0F;
    ASSERT_TRUE(renderer.draw(turned));
    BackbufferCapture c = finish();
    // The probes avoid the slanted edges, where the colour depends on the sample count: one is
    // well inside the square, the other far from it.
    EXPECT_EQ(at(c, 150, 110), green);
    EXPECT_EQ(at(c, 5, 5), black);
    ASSERT_TRUE(renderer.set_presentation_options(false, 0));
    ASSERT_TRUE(renderer.begin_frame());
    // The sprite still carries the texture made before both changes, so textures must survive a
    // change of sample count.
    ASSERT_TRUE(renderer.draw(turned));
    c = finish();
    EXPECT_EQ(at(c, 150, 110), green);
}

TEST_F(Pixels, ShaderCompileErrorsNameTheFile) {
    quarrion::testing::TempDir shaders;
    // The file can be read but does not compile, which has to be reported differently from a
    // missing one. The fragment shader is valid, leaving the vertex file as the one to name.
    shaders.write("glsl/vs_ui.bin", std::string("#version 330 core\nvoid main() { oops }\n"));
    shaders.write("glsl/fs_ui.bin", std::string("#version 330 core\nvoid main() {}\n"));
    // A directory other than the default makes open store the outcome in init_ok instead of
    // failing the test.
    open(64, 64, shaders.path());
    EXPECT_FALSE(init_ok);
    EXPECT_EQ(renderer.last_error(), "graphics device rejected compiled shader: " +
                                         (shaders / "glsl" / "vs_ui.bin").string());
    EXPECT_FALSE(renderer.is_initialized());
}

TEST_F(Pixels, LoadedPngAssetsDrawTheirPixels) {
    // The image exists under med alone, while load_texture below asks for high; loading succeeds
    // only by falling back to the other folder.
    testing::write_png(dir.path(), "png/med/tile.png", 2, 2, 10, 200, 30);
    open(64, 64);
    const auto tile = renderer.load_texture("png/high/tile.png", TextureFilter::nearest);
    ASSERT_TRUE(tile) << renderer.last_error();
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.draw(sprite(tile->texture, 8, 8, 16, 16)));
    const BackbufferCapture c = finish();
    // The sprite covers pixels 8..23, so (16, 16) is inside it and (30, 30) is background.
    EXPECT_EQ(at(c, 16, 16), (Pixel{10, 200, 30, 255}));
    EXPECT_EQ(at(c, 30, 30), black);
}

}  // namespace
}  // namespace quarrion::render
