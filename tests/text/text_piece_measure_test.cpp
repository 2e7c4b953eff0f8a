#include "text/text_piece_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/text/font_fixture.h"
#include "text/text_rasterizer.h"

namespace quarrion::text {
namespace {

using quarrion::testing::TempDir;
using testing::font_config;
using testing::install_font;

// Byte offsets where the words of a text separated by ' ' start and end.
std::vector<std::pair<std::size_t, std::size_t>> words_of(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        words.emplace_back(start, end);
        if (space == std::string::npos) return words;
        start = space + 1;
    }
}

class TextPieceMeasureTest : public ::testing::Test {
protected:
    TempDir root;
    std::filesystem::path latin = install_font(root, "fonts/ui.ttf");
    std::filesystem::path cjk = install_font(root, "fonts/cjk.ttc", testing::cjk_font_source);

    // Every run of whole words of the text, measured and rasterised alone:
    // where the measure answers, it says what the raster says. Returns how
    // many pieces it answered.
    int check_every_run(TextRasterizer& rasterizer, const std::string& text, TextCase text_case,
                        std::uint32_t px, bool stroke = false) {
        TextPieceMeasure measure(rasterizer, text, text_case, stroke);
        const auto words = words_of(text);
        int answered = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (std::size_t j = i; j < words.size(); ++j) {
                const std::size_t begin = words[i].first, end = words[j].second;
                const std::optional<TextPieceMetrics> m = measure.measure(begin, end, px);
                if (!m) continue;
                ++answered;
                const TextRasterResult r =
                    rasterizer.rasterize({text.substr(begin, end - begin), text_case, px, stroke});
                const std::string what =
                    text.substr(begin, end - begin) + " at " + std::to_string(px);
                EXPECT_EQ(m->error, r.error) << what << ": " << r.error_message;
                if (!r.raster) continue;
                EXPECT_EQ(m->ink_width, r.raster->metrics.ink_width) << what;
                EXPECT_TRUE(m->within_bitmap_limits) << what;
            }
        }
        return answered;
    }
};

TEST_F(TextPieceMeasureTest, EveryRunOfWordsMeasuresAsItsOwnRaster) {
    struct Case {
        const char* font;
        std::string text;
        TextCase text_case;
        int answered_at_least;  // of the runs of whole words
    };
    const Case cases[] = {
        {"fonts/ui.ttf", "Wrap the longer words of a paragraph", TextCase::preserve, 28},
        {"fonts/ui.ttf", "AVATAR  office  flat   0123 ,;.", TextCase::preserve, 45},
        {"fonts/ui.ttf", "\u00e9t\u00e9 \u00a0 no-break\u00a0space \u0131stanbul \u00ff",
         TextCase::unicode_upper, 15},
        {"fonts/ui.ttf", " leading and trailing ", TextCase::ascii_upper, 15},
        {"fonts/cjk.ttc", "\u65e5\u672c\u8a9e \u306e\u6587\u5b57 \u30ab\u30bf\u30ab\u30ca",
         TextCase::preserve, 6},
        // A run that starts with digits is shaped without a script; one that
        // starts in Latin with it, and the Han words after them with Han's.
        {"fonts/cjk.ttc", "123 Latin \u65e5\u672c 456 \u8a9e", TextCase::preserve, 15},
        {"fonts/ui.ttf", "a_long_word_without_spaces_at_all", TextCase::preserve, 1},
    };
    for (const Case& c : cases) {
        TextRasterizer rasterizer(font_config(root.path(), c.font));
        ASSERT_TRUE(rasterizer.ready());
        for (const std::uint32_t px : {9u, 17u, 32u}) {
            for (const bool stroke : {false, true}) {
                const int answered = check_every_run(rasterizer, c.text, c.text_case, px, stroke);
                EXPECT_GE(answered, c.answered_at_least) << c.text << " at " << px;
            }
        }
    }
}

TEST_F(TextPieceMeasureTest, RefusesWhatItCannotAnswerAndKnowsTheLimits) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    config.max_utf8_bytes = 20;
    config.max_glyphs = 12;
    TextRasterizer rasterizer(config);
    const std::string text = "abc \u00e9t\u00e9 ghijklmnop qrstuvwxyz";
    TextPieceMeasure measure(rasterizer, text, TextCase::preserve, false);
    EXPECT_FALSE(measure.measure(0, 5, 16));   // inside the two bytes of the e
    EXPECT_FALSE(measure.measure(2, 1, 16));   // backwards
    EXPECT_FALSE(measure.measure(0, 99, 16));  // past the end
    ASSERT_TRUE(measure.measure(0, 3, 16));
    EXPECT_EQ(
        measure.measure(0, 3, 16)->ink_width,
        rasterizer.rasterize({"abc", TextCase::preserve, 16, false}).raster->metrics.ink_width);
    EXPECT_EQ(measure.measure(2, 2, 16)->ink_width, 0);
    struct Case {
        std::size_t begin, end;
        std::uint32_t px;
    };
    const Case limited[] = {
        {0, 21, 16},   // 21 bytes
        {10, 31, 16},  // 21 bytes
        {0, 17, 16},   // 15 glyphs
        {0, 3, 0},     // no height
        {0, 3, 257},   // past the tallest
    };
    for (const Case& c : limited) {
        const auto m = measure.measure(c.begin, c.end, c.px);
        ASSERT_TRUE(m) << c.begin << "-" << c.end;
        EXPECT_EQ(m->error, TextErrorCode::limit_exceeded) << c.begin << "-" << c.end;
        EXPECT_EQ(
            rasterizer
                .rasterize({text.substr(c.begin, c.end - c.begin), TextCase::preserve, c.px, false})
                .error,
            TextErrorCode::limit_exceeded)
            << c.begin << "-" << c.end;
    }

    // Texts it does not shape whole: every piece is left to rasterize.
    for (const std::string& bad : {std::string("line\rbreak"), std::string("bad \xff byte")}) {
        TextPieceMeasure refused(rasterizer, bad, TextCase::preserve, false);
        EXPECT_FALSE(refused.measure(0, 4, 16)) << bad;
    }
    TextRasterizer moved = std::move(rasterizer);
    EXPECT_FALSE(measure.measure(0, 3, 16));
}

TEST_F(TextPieceMeasureTest, PiecesTakeTheScriptOfTheirOwnFirstLetter) {
    // Each piece is shaped with the script HarfBuzz would guess for it alone:
    // a Hebrew word is right to left and left to rasterize, even a word of
    // one letter after Latin ones; a Latin word after it is measured.
    TextRasterizer rasterizer(font_config(root.path(), "fonts/ui.ttf"));
    const std::string text = "abc \u05e9 \u05e9\u05dc\u05d5\u05dd def 12 x";
    TextPieceMeasure measure(rasterizer, text, TextCase::preserve, false);
    const auto words = words_of(text);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_TRUE(measure.measure(words[0].first, words[0].second, 16));
    EXPECT_FALSE(measure.measure(words[1].first, words[1].second, 16));
    EXPECT_FALSE(measure.measure(words[2].first, words[2].second, 16));
    EXPECT_FALSE(measure.measure(words[1].first, words[3].second, 16));
    EXPECT_TRUE(measure.measure(words[0].first, words[3].second, 16));  // Latin first
    for (const std::size_t i : {3u, 4u, 5u}) {
        const auto m = measure.measure(words[i].first, words[i].second, 16);
        ASSERT_TRUE(m) << i;
        const std::string piece = text.substr(words[i].first, words[i].second - words[i].first);
        EXPECT_EQ(
            m->ink_width,
            rasterizer.rasterize({piece, TextCase::preserve, 16, false}).raster->metrics.ink_width)
            << piece;
    }
}

TEST_F(TextPieceMeasureTest, APieceNearTheBitmapLimitIsNotCalledSafe) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/ui.ttf");
    config.max_bitmap_dimension = 200;
    TextRasterizer rasterizer(config);
    const std::string text = "short and a much longer piece of text";
    TextPieceMeasure measure(rasterizer, text, TextCase::preserve, false);
    const auto short_piece = measure.measure(0, 5, 16);
    ASSERT_TRUE(short_piece);
    EXPECT_TRUE(short_piece->within_bitmap_limits);
    const auto whole = measure.measure(0, text.size(), 16);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->within_bitmap_limits);
    EXPECT_EQ(rasterizer.rasterize({text, TextCase::preserve, 16, false}).error,
              TextErrorCode::limit_exceeded);
}

}  // namespace
}  // namespace quarrion::text
