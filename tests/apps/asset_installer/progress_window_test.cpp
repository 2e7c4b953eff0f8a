/*
 * Checks the text, geometry and threading of the installer's progress display without opening a
 * window. Line fitting, frame layout and the font are called directly with literal values, so the
 * cases can pin exact strings, boxes and dots. Elapsed ticks are passed in as a number, which lets
 * the sweeping block be checked at chosen moments without waiting. The last test hands over a null
 * window and checks on which thread the task runs.
 */
#include "apps/asset_installer/progress_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "apps/asset_installer/bitmap_font.h"

namespace quarrion::installer {
namespace {

TEST(ProgressWindow, LinesAreFittedToTheWindow) {
    struct Case {
        std::string text;
        int logical_width;
        std::string shown;
    };
    // One byte over the budget at width 360: 0.125 * (360 - 20) = 42.5, rounded down to 42. The
    // three dots count towards the budget, so 39 bytes of text remain.
    const std::string long_text(43, 'x');
    const Case cases[] = {
        {std::string(42, 'a'), 360, std::string(42, 'a')},  // the budget of the 720 window
        {long_text, 360, std::string(39, 'x') + "..."},
        {"", 360, ""},
        {"short", 20, "short"},  // the budget never drops below 8
        {"123456789", 20, "12345..."},
        {"123456789", 100, "123456789"},  // a budget of 0.125 * 80 = 10 bytes
    };
    for (const Case& c : cases) {
        // At width 20 the formula gives 0, so the floor of 8 applies: "short" fits whole, while
        // nine bytes are cut to five plus the dots.
        const std::string fitted = fit_progress_line(c.text, c.logical_width);
        EXPECT_EQ(fitted, c.shown) << c.text << ' ' << c.logical_width;
    }
}

TEST(ProgressWindow, FramesShowShareTitleAndHint) {
    struct Case {
        double fraction;
        bool cancellable;
        bool cancel_requested;
        std::uint32_t ticks;
        std::string window_title;
        std::string detail;
        bool hint;
        ProgressBox fill;
    };
    // The track is 340 wide, 360 less 10 on each side. Fill and percentage round down: 0.999 gives
    // 339 (from 339.66) and 99%. At 1.5 the fill stops at 340 although the title says 150%. A
    // negative fraction means the share is unknown: the title carries no percentage and the block
    // travels 340 - 40 = 300, so at tick 800 of 1600 it stands at 10 + 150 = 160.
    const Case cases[] = {
        {1.0, true, false, 0, "Downloading 100%", "12.5 MB", true, {10, 46, 340, 14}},
        {0.5, true, true, 0, "Downloading 50%", "Stopping...", false, {10, 46, 170, 14}},
        {0.999, false, false, 0, "Downloading 99%", "12.5 MB", false, {10, 46, 339, 14}},
        {1.5, false, false, 0, "Downloading 150%", "12.5 MB", false, {10, 46, 340, 14}},
        {0.0, false, false, 0, "Downloading 0%", "12.5 MB", false, {10, 46, 0, 14}},
        // Unknown share: a 40-wide block sweeping across the track in 1.6 s.
        {-1.0, false, false, 0, "Downloading", "12.5 MB", false, {10, 46, 40, 14}},
        {-1.0, false, false, 800, "Downloading", "12.5 MB", false, {160, 46, 40, 14}},
        {-1.0, false, false, 1600, "Downloading", "12.5 MB", false, {10, 46, 40, 14}},
    };
    for (const Case& c : cases) {
        const ProgressFrame frame = layout_progress_frame(
            "Downloading", "12.5 MB", c.fraction, c.cancellable, c.cancel_requested, 360, c.ticks);
        EXPECT_EQ(frame.window_title, c.window_title) << c.fraction;
        EXPECT_EQ(frame.title_line, "Downloading");
        EXPECT_EQ(frame.detail_line, c.detail) << c.fraction;
        // The hint needs a cancellable task and no stop request yet; after a request the detail
        // line changes to "Stopping..." as well.
        EXPECT_EQ(frame.show_hint, c.hint) << c.fraction;
        EXPECT_EQ(frame.track.x, 10);
        EXPECT_EQ(frame.track.y, 46);
        EXPECT_EQ(frame.track.width, 340);
        EXPECT_EQ(frame.track.height, 14);
        EXPECT_EQ(frame.fill.x, c.fill.x) << c.fraction << ' ' << c.ticks;
        EXPECT_EQ(frame.fill.y, c.fill.y);
        EXPECT_EQ(frame.fill.width, c.fill.width) << c.fraction;
        EXPECT_EQ(frame.fill.height, c.fill.height);
    }
}

TEST(ProgressWindow, TheFontCoversPrintableAscii) {
    // Starts after the space (32), which has no dots, and ends before 127, the DEL control code.
    for (int c = 33; c < 127; ++c) {
        bool any = false;
        for (int row = 0; row < bitmap_font::glyph_height; ++row)
            for (int column = 0; column < bitmap_font::glyph_width; ++column)
                any = any || bitmap_font::dot(static_cast<unsigned char>(c), column, row);
        EXPECT_TRUE(any) << static_cast<char>(c);
    }
    const unsigned char outside[] = {' ', 0, 31, 127, 200};
    for (const unsigned char c : outside)
        for (int row = 0; row < bitmap_font::glyph_height; ++row)
            for (int column = 0; column < bitmap_font::glyph_width; ++column)
                EXPECT_FALSE(bitmap_font::dot(c, column, row)) << int(c);
    // Positions beyond the glyph, including a negative column, must read as unset dots.
    EXPECT_FALSE(bitmap_font::dot('A', 5, 0));
    EXPECT_FALSE(bitmap_font::dot('A', 0, 7));
    EXPECT_FALSE(bitmap_font::dot('A', -1, 0));
}

TEST(ProgressWindow, WithoutAWindowTheTaskRunsHere) {
    ProgressState state;
    state.cancel_requested = true;
    state.finished = true;
    const std::thread::id caller = std::this_thread::get_id();
    // A default id stands for no thread, so the comparison below also fails if the task is never
    // called.
    std::thread::id ran_on;
    run_with_progress(nullptr, state, [&] {
        ran_on = std::this_thread::get_id();
        EXPECT_FALSE(state.cancel_requested.load());  // both flags are reset first
    });
    EXPECT_TRUE(ran_on == caller);
}

}  // namespace
}  // namespace quarrion::installer
