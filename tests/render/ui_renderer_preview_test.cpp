/*
 * Draws the model preview on a device that records frames, then reads back the recorded view,
 * projection and vertex bytes. A test sets a mesh outside a frame, opens a frame, renders the
 * preview and closes the frame; the record of that frame can then be examined. The last two tests
 * need no preview: one feeds raw BGRA rows to the screenshot callback and takes the converted
 * image, the other asks the recording device for a backbuffer capture and expects a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/gpu/device.h"
#include "render/screenshot_callback.h"
#include "render/ui_renderer.h"
#include "render_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/map/voxel_types.h"

namespace quarrion::render {
namespace {

using testing::recording_config;

// The bounds come from the caller and are not derived from the vertices, so a test can pair the
// same triangle with zero-sized or inverted bounds.
world::ChunkMesh triangle(std::array<float, 3> lo, std::array<float, 3> hi) {
    world::ChunkMesh mesh;
    world::ChunkVertex v;
    v.color0 = {255, 128, 0, 99};
    v.color1 = {4, 0, 0, 0};  // face 4: shade 0.8 + 0.1 * (4 mod 3) = 0.9
    mesh.vertices = {v, v, v};
    mesh.vertices[1].position = {1, 0, 0};
    mesh.vertices[2].position = {0, 1, 0};
    mesh.indices = {0, 1, 2};
    mesh.bounds_min = lo;
    mesh.bounds_max = hi;
    return mesh;
}

class ModelPreview : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(renderer.initialize(recording_config(dir.path()))); }
    // Returns nullptr when the recorded frame has no draw in view 24, which is how a test can tell
    // that the preview was skipped.
    const gpu::DrawRecord* preview_draw() {
        for (const auto& d : testing::recorded(renderer).draws)
            if (d.view == 24) return &d;
        return nullptr;
    }
    // Declared before the renderer, so it is destroyed after it and the directory outlives the
    // object that was initialised on it.
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
};

TEST_F(ModelPreview, ZeroSizedBoundsScaleBy165AndGammaShadesColours) {
    const auto info = renderer.set_model_preview(triangle({0, 0, 0}, {0, 0, 0}));
    ASSERT_TRUE(info) << renderer.last_error();
    EXPECT_EQ(info->extent, (UiExtent{640, 320}));
    ASSERT_TRUE(renderer.begin_frame());
    renderer.render_model_preview(0.3F, 0.2F, 1.0F);
    ASSERT_TRUE(renderer.end_frame());
    const gpu::DrawRecord* draw = preview_draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->state, 0x000000400000001FU);
    const auto bytes = renderer.device()->recorded_vertex_buffer(draw->vertices.handle);
    ASSERT_EQ(bytes.size(), 3 * sizeof(UiVertex));
    UiVertex v[3];
    std::memcpy(v, bytes.data(), sizeof(v));
    EXPECT_FLOAT_EQ(v[1].x, 165.0F);
    EXPECT_FLOAT_EQ(v[2].y, 165.0F);
    EXPECT_FLOAT_EQ(v[0].u, 0.5F);
    // Shades first, then applies the gamma exponent, and the cast truncates: 255 gives 0.9 ^
    // 0.4545 * 255 = 243.07, stored as 243, and 128 gives 177.7, stored as 177.
    const auto shaded = [](float c) {
        return static_cast<std::uint8_t>(std::pow(c / 255.0F * 0.9F, 0.45454544F) * 255.0F);
    };
    // The mesh's own alpha of 99 is not carried over; the preview vertex is opaque.
    EXPECT_EQ(v[0].color, (UiColor{shaded(255), shaded(128), 0, 255}));
    const gpu::ViewSettings& view = testing::recorded(renderer).views[24];
    EXPECT_EQ(view.rect, (gpu::Rect16{0, 0, 640, 320}));
    EXPECT_EQ(view.clear_flags, gpu::clear::color | gpu::clear::depth);
    EXPECT_EQ(view.clear_rgba, 0U);
}

TEST_F(ModelPreview, RejectsBadMeshesAndKeepsTheTexturesOwned) {
    world::ChunkMesh four = triangle({0, 0, 0}, {1, 1, 0});
    // Four indices do not divide into whole triangles.
    four.indices.push_back(0);
    world::ChunkMesh out_of_range = triangle({0, 0, 0}, {1, 1, 0});
    // With three vertices the highest usable index is 2.
    out_of_range.indices[2] = 3;
    world::ChunkMesh nan_vertex = triangle({0, 0, 0}, {1, 1, 0});
    nan_vertex.vertices[0].position[1] = NAN;
    struct Case {
        const char* what;
        world::ChunkMesh mesh;
        std::string message;
    };
    const Case cases[] = {
        {"four indices", four,
         "model preview requires a valid bounded triangle mesh outside an open frame"},
        {"index", out_of_range,
         "model preview requires a valid bounded triangle mesh outside an open frame"},
        {"nan", nan_vertex,
         "model preview requires a valid bounded triangle mesh outside an open frame"},
        {"empty", world::ChunkMesh{},
         "model preview requires a valid bounded triangle mesh outside an open frame"},
        {"unordered", triangle({1, 0, 0}, {0, 1, 1}),
         "model preview bounds must be finite and ordered"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(renderer.set_model_preview(c.mesh)) << c.what;
        EXPECT_EQ(renderer.last_error(), c.message) << c.what;
    }
    const auto info = renderer.set_model_preview(triangle({0, 0, 0}, {1, 1, 1})).value();
    EXPECT_FALSE(renderer.release_texture(info.texture));
    EXPECT_EQ(renderer.last_error(), "model preview textures are owned by the renderer");
    // The buffer has exactly the 640 * 320 * 4 bytes the preview texture holds, so the refusal is
    // about who owns the texture and not about its size.
    EXPECT_FALSE(
        renderer.update_texture_rgba8(info.texture, std::vector<std::uint8_t>(640 * 320 * 4)));
    EXPECT_EQ(renderer.last_error(), "only runtime RGBA8 textures can be updated");
    ASSERT_TRUE(renderer.begin_frame());
    // The same mesh was accepted above, so the open frame is what gets it refused.
    EXPECT_FALSE(renderer.set_model_preview(triangle({0, 0, 0}, {1, 1, 1})));
}

TEST_F(ModelPreview, ZoomIsClampedAndTheImageIsTurnedUpright) {
    ASSERT_TRUE(renderer.set_model_preview(triangle({0, 0, 0}, {1, 1, 1})));
    // Returns the projection by value, so results from two frames can be compared. It uses EXPECT
    // because a fatal ASSERT needs a function that returns void.
    auto projection_for = [&](float zoom) {
        EXPECT_TRUE(renderer.begin_frame());
        renderer.render_model_preview(0, 0, zoom);
        EXPECT_TRUE(renderer.end_frame());
        return testing::recorded(renderer).views[24].proj;
    };
    EXPECT_EQ(projection_for(0.1F), projection_for(0.65F));
    EXPECT_EQ(projection_for(10.0F), projection_for(1.6F));
    const auto p = projection_for(1.05F);  // half height 1
    // The 640 x 320 target is twice as wide as high, so a half height of 1 goes with a half width
    // of 2, and the x scale is 1 / 2.
    EXPECT_FLOAT_EQ(p[0], 0.5F);
    EXPECT_FLOAT_EQ(p[5], -1.0F);  // the recorder reports a bottom-left origin
    EXPECT_TRUE(renderer.begin_frame());
    renderer.render_model_preview(NAN, 0, 1);  // ignored
    EXPECT_TRUE(renderer.end_frame());
    EXPECT_EQ(preview_draw(), nullptr);
}

TEST(ScreenshotDelivery, ConvertsRowsAndDropsMalformedImages) {
    ScreenshotCallback callback;
    // Two rows of BGRA: row 0 blue-ish, row 1 red-ish.
    const std::uint8_t rows[] = {200, 0, 0, 7, 0, 0, 0, 0, 0, 0, 100, 9, 0, 0, 0, 0};
    // Each 8-byte row holds one 4-byte pixel and 4 bytes of padding. The padding is dropped, blue
    // and red swap places, and the source alpha (7 and 9) becomes 255.
    callback.screen_shot("x", 1, 2, 8, rows, sizeof(rows), false);
    auto capture = callback.take();
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rgba, (std::vector<std::uint8_t>{0, 0, 200, 255, 100, 0, 0, 255}));
    EXPECT_FALSE(callback.take());  // taken once

    callback.screen_shot("x", 1, 2, 8, rows, sizeof(rows), true);  // bottom row first
    EXPECT_EQ(callback.take()->rgba, (std::vector<std::uint8_t>{100, 0, 0, 255, 0, 0, 200, 255}));

    callback.screen_shot("x", 2, 2, 7, rows, sizeof(rows), false);  // pitch below width * 4
    // Two rows at a pitch of 8 need 16 bytes, so 15 is one too few.
    callback.screen_shot("x", 1, 2, 8, rows, 15, false);            // short data
    callback.screen_shot("x", 1, 2, 8, nullptr, 16, false);
    callback.screen_shot("x", 0, 2, 8, rows, 16, false);
    EXPECT_FALSE(callback.take());

    const std::uint8_t one[] = {1, 2, 3, 4};
    callback.screen_shot("x", 1, 2, 8, rows, sizeof(rows), false);
    callback.screen_shot("x", 1, 1, 4, one, sizeof(one), false);  // replaces the untaken one
    capture = callback.take();
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->height, 1U);
}

TEST(BackbufferCapture, TheRecorderCannotCapture) {
    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    EXPECT_FALSE(renderer.request_backbuffer_capture());
    EXPECT_EQ(renderer.last_error(), "graphics device UI renderer is not initialized");
    ASSERT_TRUE(renderer.initialize(recording_config(dir.path())));
    EXPECT_FALSE(renderer.request_backbuffer_capture());
    EXPECT_EQ(renderer.last_error(),
              "the active graphics device backend cannot capture the backbuffer");
    // A refused request leaves nothing to take.
    EXPECT_FALSE(renderer.take_backbuffer_capture());
}

}  // namespace
}  // namespace quarrion::render
