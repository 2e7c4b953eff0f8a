// Writes text_preview.png into the test's build folder: a few rasterised
// lines, plain and stroked, tinted onto a dark background, for a person to
// look at. The test checks that the image was written and is not blank.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/text/font_fixture.h"
#include "text/text_rasterizer.h"

namespace quarrion::text {
namespace {

using quarrion::testing::TempDir;
using testing::font_config;
using testing::install_font;
using testing::request;

// Pixels are packed three bytes each, row by row from the top with no padding, so pixel (x, y)
// starts at (y * width + x) * 3. Whoever sets width and height must size rgb to match, because
// blend indexes it from those two values alone.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Blends a white-alpha raster onto the image in `colour`, with the pen origin
// at (x, baseline).
void blend(Image& image, const RasterizedText& raster, int x, int baseline,
           const std::uint8_t (&colour)[3]) {
    const RasterizedTextBitmap& b = raster.bitmap;
    // Both offsets run from the pen origin to the bitmap's top left corner, with y growing
    // downwards. Ink above the baseline therefore has a negative bitmap_top: baseline 40 and top
    // -12 put the first row at 28.
    const int left = x + raster.metrics.bitmap_left;
    const int top = baseline + raster.metrics.bitmap_top;
    for (int row = 0; row < b.height; ++row) {
        for (int col = 0; col < b.width; ++col) {
            const int px = left + col, py = top + row;
            // Clipping is per pixel; without it a column past the right edge would land at the
            // start of the next row.
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            const int alpha = b.pixels[static_cast<std::size_t>(row * b.stride + col * 4 + 3)];
            std::uint8_t* out = &image.rgb[static_cast<std::size_t>((py * image.width + px) * 3)];
            // Integer blend over the existing colour: alpha 0 keeps the pixel and 255 replaces it.
            // For example 245 over 40 at alpha 128 gives (31360 + 5080) / 255 = 142.
            for (int k = 0; k < 3; ++k)
                out[k] =
                    static_cast<std::uint8_t>((colour[k] * alpha + out[k] * (255 - alpha)) / 255);
        }
    }
}

TEST(TextPreview, WritesAPngOfPlainAndStrokedLines) {
    TempDir root;
    install_font(root, "fonts/ui.ttf");
    install_font(root, "fonts/cjk.ttc", testing::cjk_font_source);
    TextRasterizer latin(font_config(root.path(), "fonts/ui.ttf"));
    TextRasterizer cjk(font_config(root.path(), "fonts/cjk.ttc"));
    ASSERT_TRUE(latin.ready() && cjk.ready());
    TextRasterizer* const fonts[] = {&latin, &cjk};

    struct Line {
        std::string text;
        std::uint32_t px;
        TextCase text_case;
    };
    // The text ending in a sharp s and "e" is split before the "e" because a hex escape swallows
    // every hex digit that follows it.
    const Line lines[] = {
        {"Quarrion: join server 42 / Ready!", 16, TextCase::preserve},
        {"The quick brown fox jumps over the lazy dog", 24, TextCase::preserve},
        {"office fi AV To Wa \xE2\x80\x94 kerning and ligatures off", 24, TextCase::preserve},
        {"\xC5\xBC\xC3\xB3\xC5\x82ty \xD1\x91\xD0\xB6 stra\xC3\x9F"
         "e",
         32, TextCase::unicode_upper},
        {"\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE8\xA1\xA8\xE7\xA4\xBA fallback", 28,
         TextCase::preserve},
        {"ROUND 3 \xE2\x80\x94 48 px", 48, TextCase::preserve},
    };
    Image image;
    image.width = 900;
    image.height = 40;
    // Each line reserves 2 * px + 16 rows while the drawing loop moves down by 2 * px + 12, so the
    // last baseline stays inside. The six sizes add up to 172, which makes the image 40 + 344 + 96
    // = 480 rows high.
    for (const Line& line : lines)
        image.height += static_cast<int>(line.px) * 2 + 16;
    image.rgb.assign(static_cast<std::size_t>(image.width * image.height * 3), 0);
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = 40;
        image.rgb[i + 1] = 44;
        image.rgb[i + 2] = 52;
    }

    const std::uint8_t white[3] = {245, 245, 245};
    const std::uint8_t gold[3] = {255, 200, 60};
    const std::uint8_t black[3] = {0, 0, 0};
    int baseline = 20;
    for (const Line& line : lines) {
        TextRasterizer* font = select_text_font(fonts, line.text, line.text_case);
        ASSERT_NE(font, nullptr);
        TextRasterRequest plain = request(line.text, line.px, false, line.text_case);
        TextRasterRequest stroked = plain;
        stroked.outside_stroke = true;
        const TextRasterResult a = font->rasterize(plain);
        const TextRasterResult b = font->rasterize(stroked);
        ASSERT_TRUE(a.raster && b.raster) << a.error_message << b.error_message;
        baseline += static_cast<int>(line.px) + 4;
        blend(image, *a.raster, 12, baseline, white);
        // Every entry is drawn on two baselines, first plain and then outlined, so the pen moves
        // twice.
        baseline += static_cast<int>(line.px) + 8;
        // The outlined style: the stroke in black under the plain glyphs.
        blend(image, *b.raster, 12, baseline, black);
        // The gold pass comes last and uses the same pen origin as the black one. The stroked
        // raster carries its own offsets, so the border lines up without a correction here.
        blend(image, *a.raster, 12, baseline, gold);
    }

    const std::string file =
        (quarrion::testing::build_dir() / "tests" / "text" / "text_preview.png").string();
    // stbi_write_png returns 0 on failure; its last argument is the length of a row in bytes, here
    // three per pixel.
    ASSERT_NE(stbi_write_png(file.c_str(), image.width, image.height, 3, image.rgb.data(),
                             image.width * 3),
              0)
        << file;
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    std::cout << "text preview written to " << file << '\n';
}

}  // namespace
}  // namespace quarrion::text
