/*
 * Tests the mapping between a design canvas, measured in subpixels, and a window of another size.
 * The canvas is scaled uniformly to fit the window and centred, and to_canvas reverses that
 * viewport to turn a window position into subpixels. Text raster size and transition width depend
 * on the same scale.
 */
#include "ui/design_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrion::ui {
namespace {

// An invalid canvas reports 0 for both sizes but keeps the subpixel factor it was given. 2684354
// is the largest factor that fits a width of 800: the product is 2147483200, and one step more
// passes 2^31-1.
TEST(DesignCanvas, ValidityAndSubpixelSize) {
    struct Case {
        std::int32_t w, h, sub;
        bool valid;
    };
    const Case cases[] = {
        {800, 600, 8, true},       {0, 600, 8, false},         {800, 600, 0, false},
        {800, -1, 8, false},       {800, 600, 3000000, false},  // 2^31-1 / 3e6 = 715 < 800
        {800, 600, 2684354, true},
    };
    for (const Case& c : cases) {
        const DesignCanvas canvas(c.w, c.h, c.sub);
        EXPECT_EQ(canvas.is_valid(), c.valid) << c.w << 'x' << c.h << '/' << c.sub;
        // The product is evaluated only for valid cases, so the test itself doesn't overflow on
        // 800 * 3000000.
        EXPECT_EQ(canvas.width(), c.valid ? c.w * c.sub : 0);
        EXPECT_EQ(canvas.height(), c.valid ? c.h * c.sub : 0);
        EXPECT_EQ(canvas.subpixels_per_pixel(), c.sub);
        if (!c.valid) {
            EXPECT_FALSE(canvas.viewport({1920, 1080}));
            EXPECT_FALSE(canvas.to_canvas({1920, 1080}, 960.0, 540.0));
        }
    }
}

TEST(DesignCanvas, LetterboxViewport) {
    struct Case {
        PixelExtent window;
        CanvasViewport expected;
    };
    // The smaller ratio becomes the scale. For 1920x1080 the ratios are 2.4 and 1.8, so the width
    // is 800 * 1.8 = 1440 and x is (1920 - 1440) / 2 = 240.
    const Case cases[] = {
        {{1920, 1080}, {240, 0, 1440, 1080, 1.8}},
        {{1000, 1000}, {0, 125, 1000, 750, 1.25}},
        {{801, 600}, {0, 0, 800, 600, 1.0}},  // the half-pixel margin truncates
    };
    const DesignCanvas canvas(800, 600, 8);
    for (const Case& c : cases) {
        const auto v = canvas.viewport(c.window);
        ASSERT_TRUE(v) << c.window.width;
        EXPECT_EQ(v->x, c.expected.x);
        EXPECT_EQ(v->y, c.expected.y);
        EXPECT_EQ(v->width, c.expected.width);
        EXPECT_EQ(v->height, c.expected.height);
        EXPECT_DOUBLE_EQ(v->scale, c.expected.scale);
    }
    EXPECT_FALSE(canvas.viewport({0, 600}));
    EXPECT_FALSE(canvas.viewport({-5, 600}));
}

TEST(DesignCanvas, WindowPositionToSubpixels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y;
        std::optional<Point> expected;
    };
    // Subtract the margin, divide by the scale, multiply by 8 and drop the fraction: (960 - 240) /
    // 1.8 * 8 = 3200, and 1679.9 gives about 6399.6, hence 6399.
    const Case cases[] = {
        {240, 0, Point{0, 0}},
        {960, 540, Point{3200, 2400}},
        {1679.9, 1079.9, Point{6399, 4799}},
        {1680, 500, std::nullopt},  // right edge
        {239, 10, std::nullopt},    // left bar
        {nan, 10, std::nullopt},
        {500, inf, std::nullopt},
    };
    const DesignCanvas canvas(800, 600, 8);
    for (const Case& c : cases)
        EXPECT_EQ(canvas.to_canvas({1920, 1080}, c.x, c.y), c.expected) << c.x << ',' << c.y;
    EXPECT_EQ(canvas.to_canvas({1920, 1080}, Point{960, 540}), (Point{3200, 2400}));
}

TEST(DesignCanvas, CanvasTextRasterSize) {
    struct Case {
        double size, scale;
        std::uint32_t pixel;
        double draw_scale;
    };
    // The raster is not made smaller than the design size or larger than the maximum, and
    // draw_scale = size / pixel makes up the difference. 200 * 2 = 400 is capped at 256 and drawn
    // at 200 / 256.
    const Case cases[] = {
        {16, 1.8, 29, 16.0 / 29},
        {16, 0.5, 16, 1.0},
        {200, 2, 256, 0.78125},
        {0.2, 1, 1, 0.2},
    };
    for (const Case& c : cases) {
        const auto r = resolve_canvas_text_rasterization(c.size, {0, 0, 1, 1, c.scale}, 256);
        ASSERT_TRUE(r) << c.size;
        EXPECT_EQ(r->pixel_size, c.pixel);
        EXPECT_DOUBLE_EQ(r->draw_scale, c.draw_scale);
    }
    EXPECT_FALSE(resolve_canvas_text_rasterization(0, {0, 0, 1, 1, 1.0}, 256));
    EXPECT_FALSE(resolve_canvas_text_rasterization(16, {0, 0, 1, 1, 0.0}, 256));
    EXPECT_FALSE(resolve_canvas_text_rasterization(16, {0, 0, 1, 1, 1.0}, 0));
}

TEST(DesignCanvas, TransitionWidth) {
    const DesignCanvas canvas(800, 600, 8);
    // This is the full window width in canvas pixels, side bars included: 1920 / 1.8. Without a
    // usable window the canvas width of 800 is returned.
    EXPECT_NEAR(transition_width(canvas, {1920, 1080}), 1066.67, 0.01);
    EXPECT_EQ(transition_width(canvas, {0, 0}), 800.0);
}

}  // namespace
}  // namespace quarrion::ui
