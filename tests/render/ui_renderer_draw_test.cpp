/*
 * Sends sprites, three-slice bars, markup geometry and viewmodel sprites through a UiRenderer on
 * the recording device and compares the recorded views, vertices, state words and scissors with
 * fixed values. The fixture leaves a frame open, so a test draws first and then ends the frame, or
 * calls next_frame() to carry on; what it reads back is the frame ended last. Invalid input makes
 * draw() return false with a message in last_error(), while valid input that cannot be seen is
 * accepted and leaves no record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/gpu/device.h"
#include "render/ui_renderer.h"
#include "render_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render {
namespace {

using testing::draws_in;
using testing::recorded;
using testing::recording_config;
using testing::vertices_of;

// Gives each test two white 64 x 32 textures, alike but for their filter, and an open frame. The
// 1600 x 900 drawable scales the 800 x 600 canvas by 900/600 = 1.5 to a width of 1200 pixels,
// which leaves a margin of 200 on each side.
class UiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderer.initialize(recording_config(dir.path(), {1600, 900})));
        const auto pixels = testing::solid_rgba(64, 32, 255, 255, 255);
        texture = renderer.create_texture_rgba8(pixels, {64, 32}, TextureFilter::linear).value();
        other = renderer.create_texture_rgba8(pixels, {64, 32}, TextureFilter::nearest).value();
        ASSERT_TRUE(renderer.begin_frame());
    }
    UiSprite sprite(float x, float y, float w, float h, bool classic = false) {
        UiSprite s;
        s.texture = texture.texture;
        s.destination = {x, y, w, h};
        s.classic = classic;
        return s;
    }
    // Ends the open frame and opens the next one.
    void next_frame() {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(renderer.end_frame());
        ASSERT_TRUE(renderer.begin_frame());
    }

    quarrion::testing::TempDir dir;
    UiRenderer renderer;
    UiTextureInfo texture;
    UiTextureInfo other;
};

TEST_F(UiDraw, SpriteCornersTexcoordsColourAndState) {
    UiSprite s = sprite(10, 20, 30, 40);
    // Divided by the texture size this gives u from 16/64 = 0.25 to 48/64 = 0.75 and v from 8/32 =
    // 0.25 to 24/32 = 0.75.
    s.source = {16, 8, 32, 16, true};
    s.color = {1, 2, 3, 4};
    ASSERT_TRUE(renderer.draw(s));
    // The same object is changed and drawn again; the checks on draws[0] hold only if draw() took
    // the values at the first call.
    s.additive = true;
    s.rotation = 90.0F;
    ASSERT_TRUE(renderer.draw(s));
    ASSERT_TRUE(renderer.end_frame());
    const auto draws = draws_in(recorded(renderer), 25);
    ASSERT_EQ(draws.size(), 2U);
    EXPECT_EQ(draws[0]->state, 0x0100000006565007U);
    EXPECT_EQ(draws[1]->state, 0x0100000002525007U);
    EXPECT_FALSE(draws[0]->has_scissor);
    const auto v = vertices_of(recorded(renderer), *draws[0]);
    ASSERT_EQ(v.size(), 4U);
    const float expected[4][4] = {{10, 20, 0.25F, 0.25F},
                                  {40, 20, 0.75F, 0.25F},
                                  {40, 60, 0.75F, 0.75F},
                                  {10, 60, 0.25F, 0.75F}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].color, (UiColor{1, 2, 3, 4}));
    }
    // A quarter turn about the centre (25, 40) takes the top-left corner to
    // the top-right of the turned quad.
    const auto turned = vertices_of(recorded(renderer), *draws[1]);
    // The corner's offset from the centre, (-15, -20), becomes (20, -15): with y growing downwards
    // the turn is clockwise.
    EXPECT_NEAR(turned[0].x, 45.0F, 1e-4);
    EXPECT_NEAR(turned[0].y, 25.0F, 1e-4);
    const auto indices = recorded(renderer).index_bytes(*draws[0]);
    // Six 16-bit indices; markup geometry, by contrast, is recorded with 32-bit ones.
    ASSERT_EQ(indices.size(), 12U);
    const std::uint16_t* i16 = reinterpret_cast<const std::uint16_t*>(indices.data());
    EXPECT_EQ((std::vector<std::uint16_t>(i16, i16 + 6)),
              (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(UiDraw, SpriteValidation) {
    // Each rejected case breaks one rule of an otherwise valid sprite, so the message tells which
    // check fired.
    struct Case {
        const char* what;
        UiSprite sprite;
        bool accepted;
        std::string message;
    };
    UiSprite exact = sprite(0, 0, 10, 10);
    // The whole texture is the largest valid source; half a texel more is refused.
    exact.source = {0, 0, 64, 32, true};
    UiSprite wider = exact;
    wider.source.width = 64.5F;
    UiSprite negative = exact;
    negative.source.x = -1;
    UiSprite no_area = sprite(0, 0, 0, 10);
    UiSprite nan_dest = sprite(NAN, 0, 10, 10);
    UiSprite bad_clip = sprite(0, 0, 10, 10);
    bad_clip.clip = {0, 0, 0, 5, true};
    UiSprite spin = sprite(0, 0, 10, 10);
    spin.rotation = INFINITY;
    UiSprite stale = sprite(0, 0, 10, 10);
    // A handle is live only with the generation it was created with, even if the rest of it
    // matches.
    stale.texture.generation += 1;
    const Case cases[] = {
        {"exact source", exact, true, ""},
        {"half texel wider", wider, false, "sprite source rectangle lies outside its texture"},
        {"negative source", negative, false, "sprite source rectangle lies outside its texture"},
        {"no area", no_area, false, "sprite destination must be finite and have positive area"},
        {"nan", nan_dest, false, "sprite destination must be finite and have positive area"},
        {"clip", bad_clip, false, "sprite clip rectangle must be finite and have positive area"},
        {"rotation", spin, false, "sprite rotation must be finite"},
        {"stale", stale, false, "sprite references a stale texture handle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderer.draw(c.sprite), c.accepted) << c.what;
        EXPECT_EQ(renderer.last_error(), c.message) << c.what;
    }
}

TEST_F(UiDraw, DrawOrderAcrossViewsFollowsTheFirstClassicDraw) {
    // A pixel, B classic, C pixel, D classic: bottom to top A, B, D, C.
    const UiTextureInfo textures[] = {texture, other, texture, other};
    const bool classic[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        UiSprite s = sprite(static_cast<float>(i), 0, 10, 10, classic[i]);
        s.texture = textures[i].texture;
        ASSERT_TRUE(renderer.draw(s));
    }
    ASSERT_TRUE(renderer.end_frame());
    const gpu::Frame& frame = recorded(renderer);
    ASSERT_EQ(frame.draws.size(), 4U);
    // Pixel sprites go to view 25 until a classic sprite has been drawn and to 27 afterwards, with
    // the classic ones in 26 between them. That is why D, drawn last, ends up beneath C.
    const gpu::ViewId views[] = {25, 26, 26, 27};
    const std::uint32_t submits[] = {0, 1, 3, 2};  // A, B, D, C in processing order
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame.draws[i].view, views[i]) << i;
        EXPECT_EQ(frame.draws[i].submit_order, submits[i]) << i;
    }
}

TEST_F(UiDraw, ClipsBecomeScissorsOrHideTheDraw) {
    struct Case {
        const char* what;
        bool classic;
        UiOptionalRect clip;
        bool drawn;
        gpu::Rect16 scissor;
    };
    // A fractional clip grows outwards to whole pixels: x from 10.5 to 40.5 becomes 10 to 41,
    // width 31, and y from 20.25 to 60.25 becomes 20 to 61, height 41. The clamped one loses its
    // part below zero, so 100 shrinks to 50. The last starts at 900, the first row past the
    // drawable.
    const Case cases[] = {
        {"pixel clip", false, {10.5F, 20.25F, 30, 40, true}, true, {10, 20, 31, 41}},
        // Design units times 1.5 plus the 200-pixel left margin.
        {"classic clip", true, {0, 0, 100, 100, true}, true, {200, 0, 150, 150}},
        {"clamped", false, {-50, -50, 100, 100, true}, true, {0, 0, 50, 50}},
        {"left of drawable", false, {-500, 0, 100, 100, true}, false, {}},
        {"below drawable", false, {0, 900, 10, 10, true}, false, {}},
    };
    for (const Case& c : cases) {
        UiSprite s = sprite(0, 0, 10, 10, c.classic);
        s.clip = c.clip;
        EXPECT_TRUE(renderer.draw(s)) << c.what;
        next_frame();
        // next_frame() has already opened another frame, but the recorded one is still the frame
        // just ended.
        const auto& draws = recorded(renderer).draws;
        ASSERT_EQ(draws.size(), c.drawn ? 1U : 0U) << c.what;
        if (!c.drawn) continue;
        EXPECT_TRUE(draws[0].has_scissor) << c.what;
        EXPECT_EQ(draws[0].scissor, c.scissor) << c.what;
    }
}

TEST_F(UiDraw, ThreeSliceCapsShrinkAndZeroPartsAreSkipped) {
    struct Case {
        float width, left, right;
        std::vector<std::pair<float, float>> pieces;  // x, width of each queued sprite
    };
    // Caps too wide for the bar shrink in proportion: 80 + 40 = 120 against 100 scales both by
    // 5/6, to 66.7 and 33.3, and leaves no middle. Otherwise the middle takes the rest, 100 - 10 -
    // 20 = 70.
    const Case cases[] = {
        {100, 80, 40, {{0, 200.0F / 3.0F}, {200.0F / 3.0F, 100.0F / 3.0F}}},  // no middle
        {100, 0, 0, {{0, 100}}},                                              // middle only
        {100, 10, 20, {{0, 10}, {10, 70}, {80, 20}}},
    };
    for (const Case& c : cases) {
        UiThreeSlice slice;
        slice.left = texture.texture;
        slice.middle = other.texture;
        slice.right = texture.texture;
        slice.x = 0;
        slice.y = 5;
        slice.width = c.width;
        slice.height = 8;
        slice.left_width = c.left;
        slice.right_width = c.right;
        ASSERT_TRUE(renderer.draw(slice));
        next_frame();
        const gpu::Frame& frame = recorded(renderer);
        ASSERT_EQ(frame.draws.size(), c.pieces.size()) << c.left << ',' << c.right;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const auto v = vertices_of(frame, frame.draws[i]);
            EXPECT_NEAR(v[0].x, c.pieces[i].first, 1e-4) << i;
            EXPECT_NEAR(v[1].x - v[0].x, c.pieces[i].second, 1e-4) << i;
            EXPECT_FLOAT_EQ(v[0].y, 5.0F);
            EXPECT_EQ(frame.draws[i].state, 0x0100000006565007U);
        }
    }
    UiThreeSlice bad;
    bad.left = bad.middle = bad.right = texture.texture;
    bad.width = 10;
    bad.height = 10;
    bad.left_width = -1;
    EXPECT_FALSE(renderer.draw(bad));
    EXPECT_EQ(renderer.last_error(), "three-slice geometry must be finite and non-negative");
    // Made valid again, so that the call gets past the geometry check to the handle check.
    bad.left_width = 0;
    bad.middle.generation += 7;
    EXPECT_FALSE(renderer.draw(bad));
    EXPECT_EQ(renderer.last_error(), "three-slice references a stale texture handle");
}

TEST_F(UiDraw, TexturesCannotBeReleasedUnderAQueuedDraw) {
    ASSERT_TRUE(renderer.draw(sprite(0, 0, 10, 10)));
    // The queued sprite still refers to the texture, so release is refused until the frame has
    // ended; the refusal leaves the draw intact.
    EXPECT_FALSE(renderer.release_texture(texture.texture));
    EXPECT_EQ(renderer.last_error(), "cannot release a texture while a UI frame is open");
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(recorded(renderer).draws.size(), 1U);
    EXPECT_TRUE(renderer.release_texture(texture.texture));
    ASSERT_TRUE(renderer.begin_frame());
    EXPECT_FALSE(renderer.draw(sprite(0, 0, 10, 10)));
    EXPECT_EQ(renderer.last_error(), "sprite references a stale texture handle");
}

TEST_F(UiDraw, MarkupGeometryIsTransformedOnTheCpu) {
    auto data = std::make_shared<UiGeometryData>();
    data->vertices = {{0, 0, 9, 0, 0, {255, 0, 0, 255}},
                      {10, 0, 9, 1, 0, {0, 255, 0, 255}},
                      {0, 10, 9, 0, 1, {0, 0, 255, 255}}};
    data->indices = {0, 1, 2};
    UiGeometry g;
    g.data = data;
    g.texture = texture.texture;
    g.translation = {5, 5};
    // Elements 12 and 13 hold the move. The translation applies first, then the transform: vertex
    // (0, 0) goes to (5, 5), doubled to (10, 10), moved to (110, 60), and (10, 0) ends at (130,
    // 60).
    g.transform = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};  // scale 2, then move
    g.clip = {0, 0, 400, 300, true};
    ASSERT_TRUE(renderer.draw(g));
    UiGeometry hidden = g;
    // Unlike a sprite, for which a clip of zero width is an error, markup with an empty clip is
    // simply not drawn.
    hidden.clip.width = 0;
    EXPECT_TRUE(renderer.draw(hidden));  // accepted, never queued
    ASSERT_TRUE(renderer.end_frame());
    const gpu::Frame& frame = recorded(renderer);
    ASSERT_EQ(frame.draws.size(), 1U);
    const gpu::DrawRecord& d = frame.draws[0];
    EXPECT_EQ(d.view, 26);
    EXPECT_EQ(d.state, 0x0100000006262007U);
    EXPECT_TRUE(d.indices.index32);
    // The clip is turned into pixels, 400 x 300 times 1.5 from the left margin at 200, whereas the
    // vertices below stay in canvas units.
    EXPECT_EQ(d.scissor, (gpu::Rect16{200, 0, 600, 450}));
    const auto v = vertices_of(frame, d);
    ASSERT_EQ(v.size(), 3U);
    const float expected[3][2] = {{110, 60}, {130, 60}, {110, 80}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 0.0F);  // input z is ignored
    }
    EXPECT_EQ(v[2].color, (UiColor{0, 0, 255, 255}));
}

TEST_F(UiDraw, MarkupValidationIncludingTransientCapacity) {
    auto make = [&](std::size_t vertices, std::vector<std::uint32_t> indices) {
        auto data = std::make_shared<UiGeometryData>();
        data->vertices.resize(vertices);
        data->indices = std::move(indices);
        UiGeometry g;
        g.data = data;
        g.texture = texture.texture;
        return g;
    };
    UiGeometry bad_index = make(3, {0, 1, 3});
    UiGeometry nan_transform = make(3, {0, 1, 2});
    nan_transform.transform[5] = NAN;
    UiGeometry bad_clip = make(3, {0, 1, 2});
    bad_clip.clip = {INFINITY, 0, 1, 1, true};
    UiGeometry no_data = make(3, {0, 1, 2});
    no_data.data.reset();
    // Fits the million-vertex limit but not a frame's 6 MiB of vertex space.
    UiGeometry over_transient = make(262'145, {0, 1, 2});
    // At 24 bytes a vertex, the mesh above needs 262,145 x 24 = 6,291,480 bytes, one vertex more
    // than 6 MiB holds. This one would exceed that too, but the vertex limit is reported first.
    UiGeometry too_large = make(1'000'001, {0, 1, 2});
    struct Case {
        const char* what;
        const UiGeometry* g;
        std::string message;
    };
    const Case cases[] = {
        {"index", &bad_index, "markup geometry contains invalid coordinates or indices"},
        {"transform", &nan_transform, "markup geometry contains invalid coordinates or indices"},
        {"clip", &bad_clip, "markup clip rectangle must be finite"},
        {"data", &no_data, "invalid markup draw state"},
        {"transient", &over_transient,
         "markup geometry exceeds the per-frame transient buffer capacity"},
        {"large", &too_large, "markup geometry is too large"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(renderer.draw(*c.g)) << c.what;
        EXPECT_EQ(renderer.last_error(), c.message) << c.what;
    }
}

TEST_F(UiDraw, TransientShortageDropsAndCountsDraws) {
    // A mesh that leaves 48 bytes of vertex space: the sprite after it (96
    // bytes) no longer fits and is counted, not failed.
    auto data = std::make_shared<UiGeometryData>();
    // A vertex takes 24 bytes: two left free make the 48, against 4 x 24 = 96 for the sprite.
    data->vertices.resize(gpu::gpu_limits::transient_vertex_bytes / sizeof(UiVertex) - 2);
    data->indices = {0, 1, 2};
    UiGeometry g;
    g.data = data;
    g.texture = texture.texture;
    ASSERT_TRUE(renderer.draw(g));
    // Returns true although the sprite will be dropped; the shortage shows only in the count read
    // after end_frame.
    ASSERT_TRUE(renderer.draw(sprite(0, 0, 10, 10, true)));
    ASSERT_TRUE(renderer.end_frame());
    EXPECT_EQ(renderer.last_frame_dropped_draws(), 1U);
    EXPECT_EQ(recorded(renderer).draws.size(), 1U);
    ASSERT_TRUE(renderer.begin_frame());
    ASSERT_TRUE(renderer.end_frame());
    // The count covers one frame, so an empty frame brings it back to zero.
    EXPECT_EQ(renderer.last_frame_dropped_draws(), 0U);
}

TEST_F(UiDraw, ViewModelSpritesSubmitAtOnceToTheViewModelView) {
    ViewModelSprite s;
    s.texture = texture.texture;
    s.z = 0.0F;
    s.half_size = 1.0F;
    EXPECT_TRUE(renderer.draw(s));  // not in front of the camera: nothing drawn
    // The camera looks along negative z, so -2 lies in front of it.
    s.z = -2.0F;
    s.x = 1.0F;
    s.angle = 0.0F;
    s.additive = true;
    EXPECT_TRUE(renderer.draw(s));
    s.half_size = 0.0F;
    EXPECT_FALSE(renderer.draw(s));
    EXPECT_EQ(renderer.last_error(), "invalid viewmodel sprite geometry");
    ASSERT_TRUE(renderer.end_frame());
    const auto draws = draws_in(recorded(renderer), 6);
    ASSERT_EQ(draws.size(), 1U);
    EXPECT_EQ(draws[0]->state, 0x0100000002525017U);
    const auto v = vertices_of(recorded(renderer), *draws[0]);
    // The quad spans its centre plus and minus half_size, so x runs from 0 to 2. Here y grows
    // upwards, unlike in the UI views: the first corner is at y = 1 and the opposite one at -1.
    EXPECT_FLOAT_EQ(v[0].x, 0.0F);
    EXPECT_FLOAT_EQ(v[0].y, 1.0F);
    EXPECT_FLOAT_EQ(v[2].x, 2.0F);
    EXPECT_FLOAT_EQ(v[2].y, -1.0F);
    EXPECT_FLOAT_EQ(v[0].z, -2.0F);
    // half_size is still 0, so the message also shows that the check for an open frame comes
    // before the geometry check.
    EXPECT_FALSE(renderer.draw(s));
    EXPECT_EQ(renderer.last_error(), "viewmodel sprite requires an open frame");
}

}  // namespace
}  // namespace quarrion::render
