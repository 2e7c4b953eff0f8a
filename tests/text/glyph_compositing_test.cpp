/*
 * Draws small hand-written coverage bitmaps with composite_glyph into a zeroed target of four
 * bytes per pixel and compares the alphas with literal lists. The target comes from blank and is
 * read back by alphas, which also checks the colour bytes, so every comparison covers both colour
 * and coverage. Two of the tests draw twice into one target: there the second expectation depends
 * on what the first draw left behind.
 */
#include "text/glyph_compositing.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarrion::text {
namespace {

// Rows are packed, with no padding after width * 4 bytes, and alphas relies on this because it
// steps through the buffer without looking at the stride. The size is multiplied as 32-bit
// integers before the cast, so keep targets small: 9 x 2 gives 72 bytes.
RasterizedTextBitmap blank(std::int32_t width, std::int32_t height) {
    RasterizedTextBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = width * 4;
    bitmap.pixels.assign(static_cast<std::size_t>(width * height * 4), 0);
    return bitmap;
}

// Alpha of every pixel, row by row; also checks that each pixel is either
// untouched (all 0) or white.
std::vector<int> alphas(const RasterizedTextBitmap& bitmap) {
    std::vector<int> out;
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const std::uint8_t* p = &bitmap.pixels[i];
        if (p[3] == 0) {
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << "untouched pixel " << i / 4 << " is not 0";
        } else {
            // Coverage goes into alpha alone and the colour is not premultiplied: coverage 100
            // must give 255, 255, 255, 100.
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "pixel " << i / 4;
        }
        out.push_back(p[3]);
    }
    return out;
}

TEST(GlyphCompositing, ReadsMonoAndGreyBitmapsInEveryLayout) {
    // Mono rows: 0b1010'0000 0b1000'0000 over a 9-pixel row (two bytes each).
    const std::uint8_t mono[] = {0xA0, 0x80, 0x01, 0x00};
    // Grey, 256 levels, 3 x 2 with a one-byte row padding.
    const std::uint8_t grey[] = {0, 128, 255, 9, 64, 0, 1, 9};
    // Grey with 4 levels (0..3), rescaled to 0..255.
    const std::uint8_t grey4[] = {0, 1, 2, 3};
    struct Case {
        const char* name;
        GlyphBitmapView view;
        std::int32_t width, height;
        std::vector<int> expected;
    };
    // Mono pixels are read from the high bit down: 0xA0 lights pixels 0 and 2, and the ninth pixel
    // is the top bit of the second byte, 0x80. In the grey rows the fourth byte, 9, is padding and
    // must not appear. A bottom-up view still points at the start of the buffer; only the row
    // order changes. Four levels scale by 255 / 3, so 1 becomes 85; with one level the divisor,
    // levels - 1, would be zero, so the values pass through.
    const Case cases[] = {
        {"mono top-down",
         {mono, 9, 2, 2, GlyphPixelMode::mono, 2},
         9,
         2,
         {255, 0, 255, 0, 0, 0, 0, 0, 255,  //
          0, 0, 0, 0, 0, 0, 0, 255, 0}},
        {"mono bottom-up",  // a negative pitch stores the last row first
         {mono, 9, 2, -2, GlyphPixelMode::mono, 2},
         9,
         2,
         {0, 0, 0, 0, 0, 0, 0, 255, 0,  //
          255, 0, 255, 0, 0, 0, 0, 0, 255}},
        {"grey padded rows",
         {grey, 3, 2, 4, GlyphPixelMode::grey, 256},
         3,
         2,
         {0, 128, 255, 64, 0, 1}},
        {"grey bottom-up",
         {grey, 3, 2, -4, GlyphPixelMode::grey, 256},
         3,
         2,
         {64, 0, 1, 0, 128, 255}},
        {"grey four levels", {grey4, 4, 1, 4, GlyphPixelMode::grey, 4}, 4, 1, {0, 85, 170, 255}},
        {"grey one level is not rescaled",
         {grey4, 4, 1, 4, GlyphPixelMode::grey, 1},
         4,
         1,
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        RasterizedTextBitmap bitmap = blank(c.width, c.height);
        composite_glyph(c.view, 0, 0, bitmap);
        EXPECT_EQ(alphas(bitmap), c.expected) << c.name;
    }
}

TEST(GlyphCompositing, OverlapKeepsTheStrongerCoverage) {
    const std::uint8_t a[] = {100, 200};
    const std::uint8_t b[] = {150, 50};
    RasterizedTextBitmap bitmap = blank(3, 1);
    composite_glyph({a, 2, 1, 2, GlyphPixelMode::grey, 256}, 0, 0, bitmap);
    // Drawn one column to the right, so 150 meets the 200 already there and 50 falls on an empty
    // pixel. The weaker value comes second, so letting the last draw win would fail here too.
    composite_glyph({b, 2, 1, 2, GlyphPixelMode::grey, 256}, 1, 0, bitmap);
    EXPECT_EQ(alphas(bitmap), (std::vector<int>{100, 200, 50}));  // max(200, 150), never 350
}

TEST(GlyphCompositing, DropsPixelsOutsideTheTarget) {
    const std::uint8_t full[] = {255, 255, 255, 255};
    RasterizedTextBitmap bitmap = blank(2, 2);
    // One column right and one row up leaves just the glyph's lower left pixel inside, at column 1
    // of row 0, which is index 1.
    composite_glyph({full, 2, 2, 2, GlyphPixelMode::grey, 256}, 1, -1, bitmap);
    EXPECT_EQ(alphas(bitmap), (std::vector<int>{0, 255, 0, 0}));
    // Wholly outside on both axes: nothing is written, and the pixel from the first draw stays.
    composite_glyph({full, 2, 2, 2, GlyphPixelMode::grey, 256}, -5, 7, bitmap);
    EXPECT_EQ(alphas(bitmap), (std::vector<int>{0, 255, 0, 0}));
}

}  // namespace
}  // namespace quarrion::text
