// Opens a window, draws a fixed scene through the UI renderer (sprites on the
// letterboxed design canvas and in pixel space, a rotated and an additive
// sprite, three-slice bars, markup geometry, nearest and linear filtering and
// the model preview of a small voxel figure), captures the backbuffer and
// writes it as a PNG for a person to look at.
// Usage: render_scene_demo [output.png]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/diagnostic.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/image_decode.h"
#include "render/ui_renderer.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "world/map/voxel_types.h"

namespace {

using namespace quarrion;

// Colours each pixel by the parity of its summed cell indices; cell must not be zero. With cell 2,
// pixel (1, 0) sums to 0 and is yellow, while (2, 0) sums to 1 and is blue.
std::vector<std::uint8_t> checker(std::uint32_t side, std::uint32_t cell) {
    std::vector<std::uint8_t> px(std::size_t{side} * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const bool on = ((x / cell) + (y / cell)) % 2 == 0;
            std::uint8_t* p = &px[(std::size_t{y} * side + x) * 4];
            p[0] = on ? 240 : 30;
            p[1] = on ? 200 : 60;
            p[2] = on ? 40 : 160;
            p[3] = 255;
        }
    return px;
}

// A stepped voxel figure: columns of unit cubes, coloured by height.
world::ChunkMesh voxel_figure() {
    world::ChunkMesh mesh;
    // Indexed [x][z]. The tallest column is 4, which both bounds_max and the colour formula below
    // rely on.
    const int heights[4][4] = {{1, 2, 2, 1}, {2, 4, 3, 2}, {2, 3, 4, 2}, {1, 2, 2, 1}};
    auto face = [&](std::array<std::array<float, 3>, 4> corners, std::uint8_t number,
                    std::array<std::uint8_t, 4> colour) {
        // Taken before the four corners are pushed, so the indices point at this face. Corners 0
        // and 2 form the diagonal shared by its two triangles.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const auto& c : corners) {
            world::ChunkVertex v;
            v.position = c;
            v.color0 = colour;
            // The first byte carries the face number: 0 and 1 for the sides at lower and higher x,
            // 2 and 3 for lower and higher z, 4 for the top.
            v.color1 = {number, 0, 0, 0};
            mesh.vertices.push_back(v);
        }
        for (std::uint32_t i : {0U, 1U, 2U, 0U, 2U, 3U})
            mesh.indices.push_back(base + i);
    };
    auto height = [&](int gx, int gz) {
        // Cells off the grid count as height 0, so the outer sides reach down to the ground.
        return gx < 0 || gz < 0 || gx > 3 || gz > 3 ? 0.0F : static_cast<float>(heights[gx][gz]);
    };
    // Only faces open to the air: a side face spans from the neighbour's top
    // to this column's top.
    for (int gx = 0; gx < 4; ++gx)
        for (int gz = 0; gz < 4; ++gz) {
            const float x0 = static_cast<float>(gx), x1 = x0 + 1;
            const float z0 = static_cast<float>(gz), z1 = z0 + 1;
            const float top = height(gx, gz);
            // Height 1 gives (105, 120, 180) and height 4 gives (240, 120, 60); a height of 5
            // would push red to 285, past a byte.
            const std::array<std::uint8_t, 4> colour{
                static_cast<std::uint8_t>(60 + 45 * heights[gx][gz]), 120,
                static_cast<std::uint8_t>(220 - 40 * heights[gx][gz]), 0};
            face({{{x0, top, z0}, {x1, top, z0}, {x1, top, z1}, {x0, top, z1}}}, 4, colour);
            // Only the taller of two neighbours makes the wall, and equal heights make none:
            // column (1, 1) of height 4 beside (1, 0) of height 2 gets a face from 2 to 4.
            if (const float n = height(gx, gz - 1); n < top)
                face({{{x0, n, z0}, {x1, n, z0}, {x1, top, z0}, {x0, top, z0}}}, 2, colour);
            if (const float n = height(gx, gz + 1); n < top)
                face({{{x0, n, z1}, {x1, n, z1}, {x1, top, z1}, {x0, top, z1}}}, 3, colour);
            if (const float n = height(gx - 1, gz); n < top)
                face({{{x0, n, z0}, {x0, n, z1}, {x0, top, z1}, {x0, top, z0}}}, 0, colour);
            if (const float n = height(gx + 1, gz); n < top)
                face({{{x1, n, z0}, {x1, n, z1}, {x1, top, z1}, {x1, top, z0}}}, 1, colour);
        }
    mesh.bounds_min = {0, 0, 0};
    mesh.bounds_max = {4, 4, 4};
    return mesh;
}

int fail(const char* what, std::string_view why) {
    // A string_view need not end in a null, so its length is passed as the precision.
    std::fprintf(stderr, "render_scene_demo: %s: %.*s\n", what, static_cast<int>(why.size()),
                 why.data());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "render_scene_demo.png";
    platform::SdlWindowConfig wc;
    wc.title = "Quarrion render scene";
    wc.width = 960;
    wc.height = 540;  // 16:9 letterboxes the 4:3 design canvas
    wc.minimum_width = 1;
    wc.minimum_height = 1;
    wc.max_events_per_tick = 64;
    wc.opengl = true;
    // Declared before the renderer and so destroyed after it, since the renderer draws into this
    // window.
    platform::SdlWindowModule window(wc);
    if (!window.start()) return fail("window", window.last_error());

    quarrion::testing::TempDir assets;
    render::UiRenderer renderer;
    render::UiRendererConfig config;
    const platform::NativeWindowHandle handle = window.native_handle();
    config.native_window = handle.platform_window;
    config.platform_window = handle.platform_window;
    config.drawable_extent = {window.drawable_extent().width, window.drawable_extent().height};
    config.asset_root = assets.path();
    config.shader_root = quarrion::testing::test_shader_root();
    config.clear_rgba = 0x202830ff;
    config.vsync = false;
    config.multisample_samples = 4;
    if (!renderer.initialize(config)) return fail("renderer", renderer.last_error());

    using render::UiColor;
    using render::UiSprite;
    // A single white texel, so the tint alone decides the colour of whatever is drawn with it.
    const std::uint8_t white_px[4] = {255, 255, 255, 255};
    const auto white =
        renderer.create_texture_rgba8(white_px, {1, 1}, render::TextureFilter::nearest)->texture;
    // Both textures get the same 8 x 8 pixels, so the filter is the only difference between the
    // two enlarged boards.
    const auto board = checker(8, 2);
    const auto nearest =
        renderer.create_texture_rgba8(board, {8, 8}, render::TextureFilter::nearest)->texture;
    const auto linear =
        renderer.create_texture_rgba8(board, {8, 8}, render::TextureFilter::linear)->texture;
    const auto preview = renderer.set_model_preview(voxel_figure());
    if (!preview) return fail("model preview", renderer.last_error());

    auto sprite = [](render::UiTexture t, float x, float y, float w, float h, bool classic,
                     UiColor c) {
        UiSprite s;
        s.texture = t;
        s.destination = {x, y, w, h};
        s.classic = classic;
        s.color = c;
        return s;
    };
    if (!renderer.begin_frame()) return fail("frame", renderer.last_error());
    // Renders the figure into the preview's texture, which a sprite further down shows in this
    // same frame.
    renderer.render_model_preview(0.45F, 0.6F, 1.3F);
    // Pixel space, under the canvas: a band across the whole window.
    renderer.draw(sprite(white, 0, 500, 960, 40, false, {60, 60, 70, 255}));
    // The design canvas, 800 x 600 units.
    renderer.draw(sprite(white, 0, 0, 800, 600, true, {36, 44, 58, 255}));
    renderer.draw(sprite(nearest, 20, 20, 160, 160, true, {255, 255, 255, 255}));
    renderer.draw(sprite(linear, 200, 20, 160, 160, true, {255, 255, 255, 255}));
    UiSprite turned = sprite(white, 420, 50, 100, 100, true, {230, 80, 60, 255});
    // In degrees about the sprite's centre, here (470, 100).
    turned.rotation = 30.0F;
    renderer.draw(turned);
    UiSprite glow = sprite(white, 560, 40, 90, 90, true, {40, 90, 200, 255});
    glow.additive = true;
    renderer.draw(glow);
    // Now overlaps the first square from (610, 80) to (650, 130), where the two additive colours
    // sum.
    glow.destination.x = 610;
    glow.destination.y = 80;
    renderer.draw(glow);
    UiSprite clipped = sprite(linear, 680, 20, 100, 160, true, {255, 255, 255, 255});
    // Given in the same canvas units as the sprite, it leaves x 690 to 770 and y 40 to 100
    // visible; the last member switches the clip on.
    clipped.clip = {690, 40, 80, 60, true};
    renderer.draw(clipped);
    for (int i = 0; i < 3; ++i) {
        render::UiThreeSlice bar;
        bar.left = white;
        bar.middle = nearest;
        bar.right = white;
        bar.x = 20;
        bar.y = 210 + 40.0F * static_cast<float>(i);
        // Widths of 160, 260 and 360 with caps of 24 and 48 leave 88, 188 and 288 for the middle,
        // the only part that stretches.
        bar.width = 160 + 100.0F * static_cast<float>(i);
        bar.height = 24;
        bar.left_width = 24;
        bar.right_width = 48;
        bar.color = {static_cast<std::uint8_t>(120 + 60 * i), 220, 140, 255};
        bar.classic = true;
        renderer.draw(bar);
    }
    // Markup geometry: a premultiplied, half-transparent disc.
    auto disc = std::make_shared<render::UiGeometryData>();
    // No colour channel exceeds its alpha, as premultiplied colours require.
    const UiColor centre{120, 60, 0, 160}, rim{20, 80, 60, 120};
    disc->vertices.push_back({0, 0, 0, 0.5F, 0.5F, centre});
    // Runs to 48 inclusive: the last rim vertex repeats the first position under its own index, so
    // the final triangle (0, 48, 49) closes the disc without wrapping.
    for (int i = 0; i <= 48; ++i) {
        const float a = 6.2831853F * static_cast<float>(i) / 48.0F;
        disc->vertices.push_back({70 * std::cos(a), 70 * std::sin(a), 0, 0.5F, 0.5F, rim});
    }
    for (std::uint32_t i = 1; i <= 48; ++i)
        disc->indices.insert(disc->indices.end(), {0, i, i + 1});
    render::UiGeometry g;
    g.data = disc;
    g.texture = white;
    g.translation = {480, 280};
    renderer.draw(g);
    // The model preview's target, drawn like any texture.
    renderer.draw(sprite(preview->texture, 380, 380, 400, 200, true, {255, 255, 255, 255}));
    // Pixel space again, over the canvas: a marker in the top-right margin.
    renderer.draw(sprite(white, 900, 10, 50, 50, false, {250, 210, 60, 255}));
    // Must come before end_frame, which completes the frame to be captured; the image is collected
    // afterwards.
    renderer.request_backbuffer_capture();
    if (!renderer.end_frame()) return fail("frame", renderer.last_error());
    const auto capture = renderer.take_backbuffer_capture();
    if (!capture) return fail("capture", "no image was delivered");
    const auto png = gpu::encode_png_rgba8(capture->rgba, capture->width, capture->height);
    quarrion::testing::write_file(output, std::string(png.begin(), png.end()));
    std::printf("render_scene_demo: wrote %ux%u image to %s\n", capture->width, capture->height,
                output);
    // The renderer goes first because it was set up on the window's native handle.
    renderer.shutdown();
    window.stop();
    return 0;
}
