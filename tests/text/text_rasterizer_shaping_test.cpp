/*
 * Checks what a drawn line looks like and whether its metrics agree with the pixels, from scaling
 * and placement to strokes, missing glyphs, size limits and the glyph cache. No stored images are
 * involved: expectations come from the font's own tables, from a second draw of the same text, or
 * from where the ink sits. The fixture's draw goes through one rasterizer with the limits of
 * font_config, and tests that need other settings build their own from a changed config. Vertical
 * offsets grow downwards, so bitmap_top is negative for ink above the baseline, while ascender and
 * descender are positive distances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/text/font_fixture.h"
#include "text/text_rasterizer.h"

namespace quarrion::text {
namespace {

using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using testing::font_config;
using testing::install_font;
using testing::request;

// The few header values of a TrueType file the metrics come from, read
// straight from its tables.
struct FontHeader {
    // All values are in font units; multiplying by pixel height / units_per_em gives pixels. The
    // hhea descender is negative when it lies below the baseline.
    int units_per_em = 0;
    int y_min = 0, y_max = 0;                       // head: bounding box
    int ascender = 0, descender = 0, line_gap = 0;  // hhea
};

// Reads a signed big-endian value, so the bytes FF 38 give -200. Each byte goes through an
// unsigned type first, since a plain char may be signed and would smear its sign over the upper
// bits. The caller must keep both bytes inside the string, as operator[] does not check.
int be16(const std::string& b, std::size_t at) {
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(b[at]) << 8) |
                                     static_cast<std::uint8_t>(b[at + 1]));
}
// The unsigned four-byte counterpart, used for table offsets: 00 01 00 00 gives 65536.
std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Walks the table directory at the start of the file, so it needs a single font and not a
// collection, which begins with a header of its own. A table that is not found leaves its fields
// at zero; the caller checks units_per_em before dividing by it.
FontHeader read_header(const std::string& font) {
    FontHeader h;
    const int tables = be16(font, 4);
    for (int i = 0; i < tables; ++i) {
        // The directory starts after a 12-byte header and has 16 bytes per table: tag, checksum,
        // offset and length. Record 2 is thus at byte 44, and its offset, counted from the start
        // of the file, at byte 52.
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        const std::string tag = font.substr(record, 4);
        const std::size_t offset = be32(font, record + 8);
        if (tag == "head") {
            // This field is unsigned in the format, so the cast undoes the sign that be16 may have
            // given it.
            h.units_per_em = static_cast<std::uint16_t>(be16(font, offset + 18));
            h.y_min = be16(font, offset + 38);
            h.y_max = be16(font, offset + 42);
        } else if (tag == "hhea") {
            h.ascender = be16(font, offset + 4);
            h.descender = be16(font, offset + 6);
            h.line_gap = be16(font, offset + 8);
        }
    }
    return h;
}

// Checks the white, straight-alpha pixel rule and counts the partly covered
// pixels (anti-aliasing).
int check_pixels(const RasterizedTextBitmap& bitmap) {
    // Rows carry no padding, which is what lets the loop below step through the buffer four bytes
    // at a time without looking at rows.
    EXPECT_EQ(bitmap.stride, bitmap.width * 4);
    EXPECT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(bitmap.stride) * bitmap.height);
    int partial = 0;
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        const std::uint8_t* p = &bitmap.pixels[i];
        // A fully transparent pixel is zero in all four bytes, not white with zero alpha; any
        // covered pixel is pure white and keeps its coverage in alpha alone.
        if (p[3] == 0) {
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << "pixel " << i / 4;
        } else {
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "pixel " << i / 4;
            if (p[3] < 255) ++partial;
        }
    }
    return partial;
}

// Alpha coverage per column, for finding where ink sits.
std::vector<int> column_ink(const RasterizedTextBitmap& bitmap) {
    // A sum of zero means a column without ink. A bitmap of width zero gives an empty vector, so
    // callers must not ask for its first or last element.
    std::vector<int> ink(static_cast<std::size_t>(bitmap.width), 0);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            ink[x] += bitmap.pixels[static_cast<std::size_t>(y * bitmap.stride + x * 4 + 3)];
    return ink;
}

class TextShaping : public ::testing::Test {
protected:
    // The order of these three members matters: the folder must exist before the font is copied
    // into it, and the font must be there before the rasterizer is built on it.
    TempDir root;
    std::filesystem::path font = install_font(root, "fonts/ui.ttf");
    TextRasterizer rasterizer{font_config(root.path(), "fonts/ui.ttf")};

    // Reports an error with EXPECT because ASSERT cannot be used in a function that returns a
    // value. After a failure the returned pointer can be null, which is why tests check it before
    // going on.
    std::shared_ptr<const RasterizedText> draw(const std::string& text, std::uint32_t height,
                                               bool stroke = false) {
        const TextRasterResult result = rasterizer.rasterize(request(text, height, stroke));
        EXPECT_EQ(result.error, TextErrorCode::none) << result.error_message;
        return result.raster;
    }
};

TEST_F(TextShaping, FaceMetricsFollowTheFontHeader) {
    const FontHeader h = read_header(read_file(font));
    ASSERT_GT(h.units_per_em, 0);
    for (const std::uint32_t px : {11u, 16u, 24u, 36u, 48u, 100u}) {
        // The empty text is enough, since these metrics belong to the face and not to the glyphs
        // drawn.
        const auto raster = draw("", px);
        ASSERT_NE(raster, nullptr);
        const RasterizedTextMetrics& m = raster->metrics;
        // The pixel height sets the size of the em, not of the glyph box. With 1000 units per em
        // and height 100 the scale is 0.1, so an ascender of 800 becomes 80 pixels.
        const double scale = static_cast<double>(px) / h.units_per_em;
        // These three metrics are whole pixels, hence the tolerance of one.
        EXPECT_NEAR(m.ascender, h.ascender * scale, 1.0) << px;
        EXPECT_NEAR(m.descender, -h.descender * scale, 1.0) << px;
        EXPECT_NEAR(m.line_height, (h.ascender - h.descender + h.line_gap) * scale, 1.0) << px;
        // font_height keeps its fraction and comes from the bounding box in the head table rather
        // than from ascender and descender, so it is compared without a rounding allowance.
        EXPECT_DOUBLE_EQ(m.font_height, scale * (h.y_max - h.y_min)) << px;
        EXPECT_EQ(raster->pixel_height, px);
    }
}

TEST_F(TextShaping, EmptyAndBlankTextsHaveNoBitmap) {
    const auto empty = draw("", 24);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->bitmap.width, 0);
    EXPECT_EQ(empty->bitmap.height, 0);
    EXPECT_TRUE(empty->bitmap.pixels.empty());
    EXPECT_EQ(empty->metrics.glyph_count, 0u);
    EXPECT_EQ(empty->metrics.advance_width, 0);
    EXPECT_EQ(empty->metrics.ink_width, 0);
    // A line without glyphs still reports the face's heights, so an empty line can be given its
    // normal space.
    EXPECT_GT(empty->metrics.ascender, 0);
    EXPECT_GT(empty->metrics.line_height, 0);

    // A stroke has no outline to follow on spaces, so both settings must yield a line that
    // advances the pen and has no bitmap.
    for (const bool stroke : {false, true}) {
        const auto blank = draw("   ", 24, stroke);
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->metrics.glyph_count, 3u);
        EXPECT_GT(blank->metrics.advance_width, 0);
        EXPECT_EQ(blank->bitmap.width, 0);
        EXPECT_EQ(blank->bitmap.height, 0);
        EXPECT_EQ(blank->metrics.origin_x, 0);
        EXPECT_EQ(blank->metrics.baseline_y, 0);
        EXPECT_EQ(blank->metrics.ink_width, 0);
        EXPECT_EQ(blank->metrics.ink_left, 0);
    }
}

TEST_F(TextShaping, BitmapPlacementAndInkAgree) {
    struct Case {
        std::string text;
        std::uint32_t px;
    };
    const Case cases[] = {{"Hxg", 24}, {"Quarrion", 16}, {"jump", 48}, {"W", 11}, {"0123", 36}};
    for (const Case& c : cases) {
        const auto raster = draw(c.text, c.px);
        ASSERT_NE(raster, nullptr);
        const RasterizedTextMetrics& m = raster->metrics;
        // Bytes and glyphs match because the texts are plain ASCII and no ligature joins two
        // letters.
        EXPECT_EQ(m.glyph_count, c.text.size()) << c.text;
        EXPECT_EQ(m.bitmap_width, raster->bitmap.width);
        EXPECT_EQ(m.bitmap_height, raster->bitmap.height);
        // The origin is the pen position seen from the bitmap's corner, so a bitmap_left of -1
        // gives an origin_x of 1.
        EXPECT_EQ(m.origin_x, -m.bitmap_left);
        EXPECT_EQ(m.baseline_y, -m.bitmap_top);
        EXPECT_GT(m.baseline_y, 0) << "the baseline lies below the bitmap's top";
        EXPECT_LE(m.baseline_y, raster->bitmap.height);
        EXPECT_LE(m.baseline_y, m.ascender + 1);
        // The unhinted ink box and the hinted bitmap cover the same ink.
        EXPECT_GT(m.ink_width, 0);
        EXPECT_NEAR(m.ink_width, raster->bitmap.width, 2.0) << c.text;
        EXPECT_NEAR(m.ink_left, m.bitmap_left, 1.0) << c.text;
        // What remains between the right end of the ink and the advance is the last glyph's side
        // bearing. The allowance grows with the size: 4 pixels at height 16, 12 at height 48.
        EXPECT_NEAR(m.advance_width, m.ink_left + m.ink_width, 0.25 * c.px) << c.text;
        EXPECT_GT(check_pixels(raster->bitmap), 0) << "grey glyphs are anti-aliased";
        // The bitmap is the union of the glyph boxes: ink reaches its first
        // and last columns.
        const std::vector<int> ink = column_ink(raster->bitmap);
        EXPECT_GT(ink.front(), 0) << c.text;
        EXPECT_GT(ink.back(), 0) << c.text;
    }
    // A descender reaches below the baseline, a cap does not.
    const auto g = draw("g", 30);
    const auto h = draw("H", 30);
    EXPECT_GT(g->bitmap.height - g->metrics.baseline_y, 3);
    // One row is allowed for an edge that rounds to below the baseline.
    EXPECT_LE(h->bitmap.height - h->metrics.baseline_y, 1);
}

TEST_F(TextShaping, KerningAndLigaturesAreOff) {
    // DejaVu Sans kerns A-V and has an f-i ligature; neither may apply.
    for (const std::uint32_t px : {24u, 48u, 96u}) {
        // Kerning would pull the V to the left, so a lower bound on the pair is enough to detect
        // it. Widths are rounded up one by one: two advances of 16.4 count as 17 + 17 = 34 apart
        // but 33 together, hence the 1 taken off.
        const auto av = draw("AV", px);
        const auto a = draw("A", px);
        const auto v = draw("V", px);
        // The sum of the unkerned advances, within the rounding up of each.
        EXPECT_GE(av->metrics.advance_width,
                  a->metrics.advance_width + v->metrics.advance_width - 1)
            << px;
        const auto fi = draw("fi", px);
        EXPECT_EQ(fi->metrics.glyph_count, 2u) << px;
        // A ligature would join letters and bring the count below six.
        const auto ffi = draw("office", px);
        EXPECT_EQ(ffi->metrics.glyph_count, 6u) << px;
    }
}

TEST_F(TextShaping, OutsideStrokeWidensTheBitmapOnEverySide) {
    for (const std::string text : {"Ready", "x", "Quarrion 42"}) {
        for (const std::uint32_t px : {16u, 24u, 40u}) {
            const auto plain = draw(text, px);
            const auto stroked = draw(text, px, true);
            ASSERT_TRUE(plain && stroked);
            const RasterizedTextMetrics& p = plain->metrics;
            const RasterizedTextMetrics& s = stroked->metrics;
            // The border extends the glyphs by the 2.1875 px radius, rounded
            // to whole pixels by the renderer.
            const int left = p.bitmap_left - s.bitmap_left;
            const int top = p.bitmap_top - s.bitmap_top;
            const int right = (s.bitmap_left + s.bitmap_width) - (p.bitmap_left + p.bitmap_width);
            const int bottom = (s.bitmap_top + s.bitmap_height) - (p.bitmap_top + p.bitmap_height);
            for (const int grow : {left, top, right, bottom}) {
                // The lower bound is the radius rounded down; the upper one leaves room for edges
                // that round outwards.
                EXPECT_GE(grow, 2) << text << " at " << px;
                EXPECT_LE(grow, 4) << text << " at " << px;
            }
            // The ink box and advance are measured unstroked.
            EXPECT_EQ(s.advance_width, p.advance_width);
            // With the same figures for both styles, a layout built on them does not shift when
            // the stroke is switched on.
            EXPECT_EQ(s.ink_width, p.ink_width);
            EXPECT_EQ(s.ink_left, p.ink_left);
            // Called for the checks inside it; the count of partly covered pixels is not needed
            // here.
            check_pixels(stroked->bitmap);
        }
    }
}

TEST_F(TextShaping, MissingGlyphsAreBoxesOrRefused) {
    const std::string han = "\xE6\xBC\xA2";  // DejaVu Sans has no Han glyphs
    const auto boxed = draw(han, 24);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->metrics.glyph_count, 1u);
    EXPECT_GT(boxed->bitmap.width, 0);
    EXPECT_GT(boxed->bitmap.height, 0);

    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    config.missing_glyphs_as_notdef = false;
    TextRasterizer strict(config);
    // One character without a glyph refuses the whole line, although the rest of it could be
    // drawn.
    const TextRasterResult refused = strict.rasterize(request("ok " + han, 24));
    EXPECT_EQ(refused.error, TextErrorCode::font_failure);
    EXPECT_EQ(refused.error_message, "font shaping produced missing glyph zero");
    EXPECT_EQ(refused.raster, nullptr);
    // The failure belongs to that request; the same rasterizer goes on to draw other texts.
    EXPECT_NE(strict.rasterize(request("ok", 24)).raster, nullptr);
}

TEST_F(TextShaping, BitmapLimitsAreExactBoundaries) {
    const auto reference = draw("Limit", 20);
    ASSERT_NE(reference, nullptr);
    const std::uint64_t bytes = reference->bitmap.pixels.size();
    const auto width = static_cast<std::uint32_t>(reference->bitmap.width);
    const auto height = static_cast<std::uint32_t>(reference->bitmap.height);
    struct Case {
        std::uint64_t max_bytes;
        std::uint32_t max_dimension;
        std::string message;
    };
    // The first case gives exactly the bytes and the larger side that the reference needs. The
    // others take one away from a single limit and leave the other large enough, so the message
    // shows which check refused the line.
    const Case cases[] = {
        {bytes, std::max(width, height), ""},
        {bytes - 1, 4096, "rasterized bitmap exceeds configured byte limit"},
        {bytes, width - 1, "rasterized ink bounds exceed configured dimensions"},
        {1ull << 40, std::max(width, height) - 1,
         "rasterized ink bounds exceed configured dimensions"},
    };
    for (const Case& c : cases) {
        TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
        config.max_bitmap_bytes = c.max_bytes;
        config.max_bitmap_dimension = c.max_dimension;
        TextRasterizer limited(config);
        const TextRasterResult result = limited.rasterize(request("Limit", 20));
        EXPECT_EQ(result.error_message, c.message) << c.max_bytes << " " << c.max_dimension;
        EXPECT_EQ(result.error,
                  c.message.empty() ? TextErrorCode::none : TextErrorCode::limit_exceeded);
        if (c.message.empty()) {
            ASSERT_NE(result.raster, nullptr);
            EXPECT_EQ(result.raster->bitmap.pixels, reference->bitmap.pixels);
        }
    }
    // A dot of one pixel fits the smallest budget, two pixels do not.
    TextRasterizerConfig tiny = font_config(root.path(), "fonts/ui.ttf");
    // Four bytes are exactly one pixel.
    tiny.max_bitmap_bytes = 4;
    TextRasterizer dot(tiny);
    bool found_single = false;
    // Searches the small heights instead of assuming which one gives a single pixel. Heights whose
    // dot is larger come back without a raster and are passed over.
    for (std::uint32_t px = 1; px <= 12 && !found_single; ++px) {
        const TextRasterResult result = dot.rasterize(request(".", px));
        if (result.raster && result.raster->bitmap.width == 1 && result.raster->bitmap.height == 1)
            found_single = true;
    }
    EXPECT_TRUE(found_single) << "no pixel height drew the full stop as one pixel";
    const TextRasterResult two = dot.rasterize(request("..", 3));
    EXPECT_EQ(two.error_message, "rasterized bitmap exceeds configured byte limit");
}

TEST_F(TextShaping, GlyphCountIsCappedBeforeDrawing) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    config.max_glyphs = 2048;
    TextRasterizer limited(config);
    // Spaces count as glyphs but need no bitmap, so the line reaches the glyph limit without
    // meeting the bitmap limits.
    const TextRasterResult fits = limited.rasterize(request(std::string(2048, ' '), 16));
    ASSERT_NE(fits.raster, nullptr) << fits.error_message;
    EXPECT_EQ(fits.raster->metrics.glyph_count, 2048u);
    // One glyph too many, this time with ink that would make a very wide bitmap. The glyph
    // message, and not one about the bitmap, shows that the count is checked first.
    const TextRasterResult over = limited.rasterize(request(std::string(2049, 'W'), 16));
    EXPECT_EQ(over.error, TextErrorCode::limit_exceeded);
    EXPECT_EQ(over.error_message, "shaped glyph count exceeds configured limits");
}

TEST_F(TextShaping, LargeLinesComeOutTheSameGlyphByGlyph) {
    // Eight large glyphs hold more bitmap bytes than the second pass keeps
    // from the first, so the last ones are rendered again; the last glyph
    // must still match the glyph drawn alone, where nothing overlaps it.
    const std::uint32_t px = 256;
    const auto single = draw("W", px);
    const auto line = draw("WWWWWWWW", px);
    ASSERT_TRUE(single && line);
    const RasterizedTextMetrics& s = single->metrics;
    const RasterizedTextMetrics& m = line->metrics;
    // Makes sure the line is large enough to exercise the second pass, counting one byte per
    // pixel. A glyph of 240 by 180, for example, gives 345,600 for eight, above the 262,144
    // required.
    ASSERT_GT(static_cast<std::uint64_t>(s.bitmap_width) * s.bitmap_height * 8, 256u * 1024);
    const int advance = s.advance_width;
    EXPECT_EQ(m.advance_width, 8 * advance);  // hinted advances are whole pixels
    EXPECT_EQ(m.bitmap_height, s.bitmap_height);
    // The column where the last W's own bitmap begins within the line's bitmap. Its pen stands
    // seven advances after the origin; adding the glyph's offset and taking off the line's turns
    // that into a bitmap column. With an advance of 250 and both offsets 2 it is 1750.
    const int last_left = 7 * advance + s.bitmap_left - m.bitmap_left;
    // A bitmap wider than its advance reaches into the next glyph, so those first columns hold ink
    // from two letters. Width 256 and advance 253 would leave out three columns.
    const int first_free = std::max(0, s.bitmap_width - advance);  // left of this, W overlaps W
    ASSERT_LT(first_free, s.bitmap_width);
    int compared = 0;
    for (int y = 0; y < s.bitmap_height; ++y) {
        // Rows are matched by their baselines, so the comparison does not rest on both bitmaps
        // having the same top.
        const int line_y = y + (m.baseline_y - s.baseline_y);
        for (int x = first_free; x < s.bitmap_width; ++x) {
            const auto at = [](const RasterizedTextBitmap& b, int col, int row) {
                return b.pixels[static_cast<std::size_t>(row * b.stride + col * 4 + 3)];
            };
            ASSERT_EQ(at(line->bitmap, last_left + x, line_y), at(single->bitmap, x, y))
                << x << "," << y;
            ++compared;
        }
    }
    // Guards against an overlap so wide that the loops compare next to nothing and pass anyway.
    EXPECT_GT(compared, 1000);
}

TEST(TextShapingGlyphCache, KeptGlyphsDrawWhatFreshOnesDraw) {
    // The same requests through a rasterizer that renders every glyph afresh,
    // one that keeps them, and one whose cache is too small for a line (its
    // glyphs are drawn without being kept and the cache starts again).
    TempDir root;
    install_font(root, "fonts/ui.ttf");
    install_font(root, "fonts/cjk.ttc", testing::cjk_font_source);
    for (const char* font : {"fonts/ui.ttf", "fonts/cjk.ttc"}) {
        TextRasterizerConfig config = font_config(root.path(), font);
        // With the raster cache off, a repeated text cannot be answered with a finished raster, so
        // kept glyphs are the one thing that may differ between the three.
        config.max_cache_entries = 0;  // every request is drawn
        config.max_glyph_cache_bytes = 0;
        TextRasterizer fresh(config);
        config.max_glyph_cache_bytes = 1024 * 1024;
        TextRasterizer kept(config);
        config.max_glyph_cache_bytes = 6000;
        TextRasterizer small(config);
        ASSERT_TRUE(fresh.ready() && kept.ready() && small.ready());
        // Combining marks that compose, and one that has no precomposed form.
        const std::string texts[] = {"Wrap the longer words", "AVA  ffi fl 0123",
                                     "\u65e5\u672c\u8a9e\u306e\u6587\u5b57 mixed",
                                     "\u00e9t\u00e9 \u00a0 x",
                                     "Cafe\u0301 A\u030a q\u0303 \u05e9\u05dc\u05d5\u05dd"};
        int drawn = 0;
        for (int round = 0; round < 2; ++round) {
            // Height 16 comes back after other sizes, so glyphs kept from its first use must not
            // be mixed up with those drawn in between. Plain and stroked glyphs alternate for the
            // same reason.
            for (const std::uint32_t px : {9u, 16u, 31u, 64u, 16u, 150u}) {
                for (const bool stroke : {false, true}) {
                    for (const std::string& text : texts) {
                        const TextRasterRequest r = request(text, px, stroke);
                        const TextRasterResult a = fresh.rasterize(r);
                        const TextRasterResult b = kept.rasterize(r);
                        const TextRasterResult c = small.rasterize(r);
                        ASSERT_TRUE(a.raster && b.raster && c.raster) << text << " " << px;
                        for (const TextRasterResult* other : {&b, &c}) {
                            const RasterizedText& x = *a.raster;
                            const RasterizedText& y = *other->raster;
                            EXPECT_EQ(x.bitmap.pixels, y.bitmap.pixels) << text << " " << px;
                            // Gathers the whole-number metrics in one vector, so a single check
                            // covers them and a failure prints both sets.
                            const auto fields = [](const RasterizedTextMetrics& m) {
                                return std::vector<std::int64_t>{
                                    m.advance_width,
                                    m.ink_left,
                                    m.ink_width,
                                    m.ascender,
                                    m.descender,
                                    m.line_height,
                                    m.bitmap_left,
                                    m.bitmap_top,
                                    m.bitmap_width,
                                    m.bitmap_height,
                                    m.origin_x,
                                    m.baseline_y,
                                    static_cast<std::int64_t>(m.glyph_count)};
                            };
                            EXPECT_EQ(fields(x.metrics), fields(y.metrics)) << text << " " << px;
                        }
                        ++drawn;
                    }
                }
            }
            // The second round starts after a clear, so it also covers drawing once the caches
            // have been emptied.
            kept.clear_cache();
        }
        // Two rounds, six heights, two stroke settings and five texts make 120, which proves that
        // no combination was skipped.
        EXPECT_EQ(drawn, 120);
    }
}

TEST(TextShapingInk, TheRetailHudFontTruncatesItsInkWidth) {
    TempDir root;
    install_font(root, "fonts/Harrow.ttf");
    install_font(root, "fonts/harrow.ttf");  // same bytes, any other name rounds
    // Both files have the same contents, so the name alone selects how the ink width becomes a
    // whole number.
    TextRasterizer truncating(font_config(root.path(), "fonts/Harrow.ttf"));
    TextRasterizer rounding(font_config(root.path(), "fonts/harrow.ttf"));
    ASSERT_TRUE(truncating.ready() && rounding.ready());
    int differ = 0;
    for (std::uint32_t px = 10; px <= 60; ++px) {
        for (const char* text : {"I", "l", "i", "Harrow"}) {
            const auto t = truncating.rasterize(request(text, px)).raster;
            const auto r = rounding.rasterize(request(text, px)).raster;
            ASSERT_TRUE(t && r);
            // An ink width of 7.6 is cut to 7 by one and rounded to 8 by the other, a difference
            // of 1; a width of 7.3 gives 7 in both. The cut value can therefore not be the larger.
            const int delta = r->metrics.ink_width - t->metrics.ink_width;
            EXPECT_TRUE(delta == 0 || delta == 1) << text << " at " << px;
            differ += delta;
            // The rule affects the reported width and not the drawing.
            EXPECT_EQ(t->bitmap.pixels, r->bitmap.pixels);
        }
    }
    // Without this the test would also pass if both names used the same rule.
    EXPECT_GT(differ, 0) << "some ink width should have a fraction of half a pixel or more";
}

}  // namespace
}  // namespace quarrion::text
