// What a frame asks again of the text services allocates nothing: a line
// drawn as the frame before drew it, a wrapped paragraph drawn again (slid
// sideways, as a screen sliding in moves it), a run measured again and an
// image looked up again. This suite replaces the global operator new to count
// allocations, so it is its own executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/frontend/ui_text/ui_text_fixture.h"
#include "tests/support/counted_allocations.h"

namespace quarrion::frontend {
namespace {

using quarrion::testing::allocations_of;

using FrontendTextAllocation = testing::UiTextFixture;

TEST_F(FrontendTextAllocation, WhatTheFrameBeforeAskedAllocatesNothingAgain) {
    // Longer than a string keeps without the heap, as chat lines and image
    // paths are.
    const ui::TextDrawCommand line =
        command("LITERAL|A chat line longer than any short string", {10, 10, 900, 40});
    ui::TextDrawCommand paragraph = command(
        "LITERAL|A help paragraph that breaks into lines in its narrow box", {10, 60, 160, 200});
    paragraph.wrap = ui::TextWrap::Wrap;
    const std::string run = "A run of a chat line, measured";
    const std::string missing = "png/ui/an_image_no_one_installed.png";

    struct Asked {
        bool prepared = false;
        bool drawn = false;
        double advance = 0.0;
        double width = 0.0;
        bool image = true;
    };
    // One frame asks everything once; the allocations of the asking alone,
    // not of the renderer's frame around it, are counted.
    const auto ask = [&](std::uint64_t& counted) {
        Asked asked;
        ++frame;
        counted = allocations_of(
            [&] { asked.prepared = text.prepare_text(line) && text.prepare_text(paragraph); });
        text.trim_text_textures();
        EXPECT_TRUE(renderer.begin_frame());
        counted += allocations_of([&] {
            asked.drawn = text.draw_text(line) && text.draw_text(paragraph);
            asked.advance = text.advance(run, 12.0, font_assets::welcome);
            asked.width = text.measure(run, 12.0, font_assets::welcome);
            asked.image = sprites.image_texture(missing, render::TextureFilter::linear).has_value();
        });
        EXPECT_TRUE(renderer.end_frame());
        return asked;
    };
    std::uint64_t first_count = 0;
    const Asked first = ask(first_count);
    ASSERT_TRUE(first.prepared && first.drawn) << error;
    ASSERT_GT(first.advance, 0.0);
    ASSERT_GT(first.width, 0.0);
    EXPECT_FALSE(first.image);
    EXPECT_GT(first_count, 0U);
    ASSERT_GT(text.fitted_retail_wrapped_text(paragraph).lines.size(), 1U);

    paragraph.rect.x += 37.5;

    std::uint64_t again_count = 0;
    const Asked again = ask(again_count);
    EXPECT_TRUE(again.prepared && again.drawn) << error;
    EXPECT_EQ(again.advance, first.advance);
    EXPECT_EQ(again.width, first.width);
    EXPECT_FALSE(again.image);
    EXPECT_EQ(again_count, 0U);
}

}  // namespace
}  // namespace quarrion::frontend
