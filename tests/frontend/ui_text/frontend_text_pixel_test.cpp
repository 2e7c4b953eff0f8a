// A text line and the name plate drawn by the OpenGL backend under a real
// window, read back through the renderer's capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/frontend/ui_text/window_text_fixture.h"

namespace quarrion::frontend {
namespace {

class TextPixels : public testing::WindowTextFixture {
protected:
    TextPixels() : WindowTextFixture(320, 240, "Quarrion text pixel test") {}

    // The welcome font's measures of a text at a size.
    text::RasterizedTextMetrics metrics(const std::string& words, std::uint32_t pixels) {
        return fonts[1]
            ->rasterize({words, text::TextCase::preserve, pixels, false})
            .raster->metrics;
    }
};

TEST_F(TextPixels, ATextLineLandsInItsBox) {
    auto cmd = command("LITERAL|HHHH", {20, 20, 200, 40}, 32);
    cmd.color = {255, 0, 0, 255};
    cmd.vertical = ui::VerticalTextAlignment::Top;
    const auto c =
        capture([&] { return text.prepare_text(cmd); }, [&] { return text.draw_text(cmd); });
    ASSERT_EQ(c.width, 320U);
    const auto red = [](int r, int g, int b) { return r > 200 && g < 40 && b < 40; };
    EXPECT_GT(count(c, 20, 20, 220, 60, red), 200);  // four solid capitals
    EXPECT_EQ(count(c, 0, 70, 320, 240, red), 0);
    EXPECT_EQ(count(c, 240, 0, 320, 70, red), 0);
}

// The runs of blank columns between the inked ones of a captured box: the
// gaps between the glyphs of one word drawn there.
std::vector<int> glyph_gaps(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
    std::vector<int> gaps;
    int run = -1;  // -1 before the first inked column
    for (int x = x0; x < x1; ++x) {
        bool inked = false;
        for (int y = y0; y < y1 && !inked; ++y)
            inked = c.rgba[(std::size_t(y) * c.width + x) * 4] > 128;
        if (inked) {
            if (run > 0) gaps.push_back(run);
            run = 0;
        } else if (run >= 0) {
            ++run;
        }
    }
    return gaps;
}

TEST_F(TextPixels, AWordFittedToANarrowBoxKeepsEvenGapsBetweenItsLetters) {
    // Letters with upright stems, whose gaps the eye compares at once.
    for (const std::string word : {"eliminate", "minimum", "illuminati"}) {
        for (const double size : {20.0, 22.0, 26.0}) {
            SCOPED_TRACE(word + " at " + std::to_string(size));
            auto cmd = command("LITERAL|" + word, {10, 10, 0, 60}, size);
            cmd.fit = ui::TextFit::ScaleToWidth;
            cmd.vertical = ui::VerticalTextAlignment::Top;
            // Half the width it takes, for its glyphs drawn at half its size.
            cmd.rect.width = metrics(word, static_cast<std::uint32_t>(size)).ink_width / 2.0;
            const auto half = static_cast<std::uint32_t>(size / 2);
            const int space =
                metrics("n n", half).advance_width - metrics("nn", half).advance_width;
            const auto c = capture([&] { return text.prepare_text(cmd); },
                                   [&] { return text.draw_text(cmd); });
            ASSERT_EQ(c.width, 320U);
            const std::vector<int> gaps = glyph_gaps(c, 0, 0, 320, 80);
            ASSERT_FALSE(gaps.empty());
            const auto [narrowest, widest] = std::minmax_element(gaps.begin(), gaps.end());
            std::string all;
            for (const int gap : gaps)
                all += " " + std::to_string(gap);
            EXPECT_LE(*widest - *narrowest, 1) << "gaps" << all;
            EXPECT_LT(*widest, space) << "gaps" << all << ", a space " << space;
            // No two letters run together into one.
            EXPECT_GE(gaps.size() + 1, word.size() - 2) << "gaps" << all;
        }
    }
}

TEST_F(TextPixels, TheNamePlateShowsPlateLabelAndName) {
    render::testing::write_png(dir.path(), "png/ui/main_menu/frame_player_name.png", 4, 4, 40, 40,
                               160);
    ui::PlayerNamePlateDrawRequest plate;
    plate.background = "png/ui/main_menu/frame_player_name.png";
    plate.label_key = "WELCOME";
    plate.player_name = "NAME";
    plate.font = std::string(font_assets::welcome);
    plate.window = extent;
    const auto c = capture([&] { return text.prepare_name_plate(plate); },
                           [&] { return text.draw_name_plate(plate); });
    ASSERT_EQ(c.width, 320U);
    const auto blue = [](int r, int g, int b) { return b > 140 && r < 60 && g < 60; };
    const auto green = [](int r, int g, int b) { return g > 150 && r < 60 && b < 100; };
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    // The plate hugs the top-right corner; below it the clear colour stays.
    EXPECT_GT(count(c, 160, 0, 320, 40, blue), 100);
    EXPECT_GT(count(c, 160, 0, 320, 40, green), 10);
    EXPECT_GT(count(c, 100, 0, 320, 40, white), 10);
    EXPECT_EQ(count(c, 0, 60, 320, 240, blue), 0);
}

}  // namespace
}  // namespace quarrion::frontend
