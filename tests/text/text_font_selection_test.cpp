/*
 * Checks which texts a font reports as covered, and which font select_text_font then takes from an
 * ordered list. The fixture copies two real fonts into a temporary tree and builds three
 * rasterizers over it, one of them pointed at a file that does not exist. Coverage is tested per
 * font first, including its length limit and its memo, because the expected choices follow from
 * those answers. Nothing is rasterised: the selection tests compare the returned pointer with the
 * address of a fixture member.
 */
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

// The order of the members matters. They are initialised from top to bottom, so the folder exists
// before the fonts are copied and the copies exist before the rasterizers get their paths;
// destruction runs the other way, and the folder goes last.
class TextFontSelection : public ::testing::Test {
protected:
    TempDir root;
    std::filesystem::path latin_file = install_font(root, "fonts/latin.ttf");
    std::filesystem::path cjk_file = install_font(root, "fonts/cjk.ttc", testing::cjk_font_source);
    TextRasterizer latin{font_config(root.path(), "fonts/latin.ttf")};
    TextRasterizer cjk{font_config(root.path(), "fonts/cjk.ttc")};
    TextRasterizer broken{font_config(root.path(), "fonts/missing.ttf")};

    // A fatal failure here keeps the test body from running, so a font that is not installed shows
    // up as its own initialization error and not as wrong coverage. The broken one is checked too,
    // since the cases about skipping failures depend on it.
    void SetUp() override {
        ASSERT_TRUE(latin.ready()) << latin.initialization_error();
        ASSERT_TRUE(cjk.ready()) << cjk.initialization_error();
        ASSERT_FALSE(broken.ready());
    }
};

const std::string han = "\xE6\xBC\xA2\xE5\xAD\x97";        // two Han characters
const std::string nowhere = "\xF4\x8F\xBF\xBD";            // U+10FFFD, private use
const std::string invisible = "\xE2\x80\x8D\xEF\xB8\x8F";  // ZWJ + VS16

TEST_F(TextFontSelection, CoverageSkipsCodePointsThatDrawNothing) {
    struct Case {
        std::string text;
        TextCase text_case;
        bool latin, cjk;
    };
    // One character without a glyph makes the whole text uncovered, as "ok" before the Han
    // characters shows for the Latin font. A text in which nothing needs a glyph is covered, the
    // empty one included. Malformed UTF-8 is covered by no font, even after a valid letter.
    const Case cases[] = {
        {"", TextCase::preserve, true, true},
        {invisible, TextCase::preserve, true, true},
        {"\t\x01\x7F", TextCase::preserve, true, true},  // C0 and DEL need no glyph
        {"\xE2\x80\x8C\xF3\xA0\x84\x80", TextCase::preserve, true, true},  // ZWNJ, U+E0100
        {"Score 10", TextCase::preserve, true, true},
        {han, TextCase::preserve, false, true},
        {"ok" + han, TextCase::ascii_upper, false, true},
        {nowhere, TextCase::preserve, false, false},
        {"\xD1\x8F", TextCase::unicode_upper, true, true},  // я checked as Я
        {"a\x80", TextCase::preserve, false, false},        // invalid UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(latin.supports_text(c.text, c.text_case), c.latin) << c.text;
        EXPECT_EQ(cjk.supports_text(c.text, c.text_case), c.cjk) << c.text;
        // The memoised answer is the same.
        EXPECT_EQ(latin.supports_text(c.text, c.text_case), c.latin) << c.text;
    }
    // A rasterizer that is not ready covers nothing, not even the empty text that both working
    // fonts accept.
    EXPECT_FALSE(broken.supports_text("", TextCase::preserve));
}

TEST_F(TextFontSelection, CoverageRespectsTheLengthLimit) {
    TextRasterizerConfig config = font_config(root.path(), "fonts/latin.ttf");
    config.max_utf8_bytes = 3;
    TextRasterizer short_lines(config);
    // The limit is inclusive and counts bytes: three pass, four do not.
    EXPECT_TRUE(short_lines.supports_text("abc", TextCase::preserve));
    EXPECT_FALSE(short_lines.supports_text("abcd", TextCase::preserve));
    // The first font has the glyphs for "abcd" but not the length, so selection must move on to
    // the second, whose limit is 4096 bytes.
    TextRasterizer* const fonts[] = {&short_lines, &cjk};
    EXPECT_EQ(select_text_font(fonts, "abcd", TextCase::preserve), &cjk);
}

TEST_F(TextFontSelection, MemoStaysCorrectPastItsBound) {
    // Over a thousand distinct texts empty the memo; answers stay right.
    for (int i = 0; i < 1500; ++i) {
        const std::string text = "line " + std::to_string(i);
        ASSERT_TRUE(latin.supports_text(text, TextCase::preserve)) << text;
    }
    // The one negative answer after 1500 positive ones, so an entry mixed up with another text's
    // would show.
    EXPECT_FALSE(latin.supports_text(han, TextCase::preserve));
    // Asked early in the loop: the answer must be the same whether it is still stored or worked
    // out again.
    EXPECT_TRUE(latin.supports_text("line 3", TextCase::preserve));
}

TEST_F(TextFontSelection, PicksTheFirstCoveringFontOrFallsBack) {
    struct Case {
        const char* name;
        std::vector<TextRasterizer*> fonts;
        std::string text;
        TextRasterizer* expected;
    };
    // List order is preference: both fonts cover "Play", so swapping them swaps the result. When
    // no font covers the text, the first ready one is returned even though it lacks glyphs, and
    // null comes back only when the list holds no ready font. The entries are addresses of this
    // fixture's members, so the table cannot outlive the test.
    const Case cases[] = {
        {"only the second covers", {&latin, &cjk}, han, &cjk},
        {"the first covers", {&latin, &cjk}, "Play", &latin},
        {"the first covers, order swapped", {&cjk, &latin}, "Play", &cjk},
        {"a repeated font is tried once", {&latin, &latin, &cjk}, han, &cjk},
        {"none covers: the first ready", {&latin, &cjk}, nowhere, &latin},
        {"nulls and failures are skipped", {nullptr, &broken, &cjk, &latin}, "Play", &cjk},
        {"fallback skips failures", {&broken, nullptr, &latin}, han, &latin},
        {"invalid text falls back", {&latin, &cjk}, "\xFF", &latin},
        {"nothing ready", {nullptr, &broken}, "Play", nullptr},
        {"empty list", {}, "Play", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_text_font(c.fonts, c.text, TextCase::preserve), c.expected) << c.name;
}

}  // namespace
}  // namespace quarrion::text
