// A text line and the name plate drawn by the OpenGL backend under a real
// window, read back through the renderer's capture.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/frontend/ui_text/windowed_ui_text_fixture.h"

namespace quarrion::frontend {
namespace {

class TextPixels : public testing::WindowedUiTextFixture {
protected:
    TextPixels() : WindowedUiTextFixture("Quarrion text pixel test", {320, 240}, 0x000000ff) {}

    template <typename Prepare, typename Draw>
    render::BackbufferCapture capture(Prepare prepare, Draw draw) {
        ++frame;
        EXPECT_TRUE(prepare()) << error;
        EXPECT_TRUE(renderer.begin_frame()) << renderer.last_error();
        EXPECT_TRUE(draw()) << error;
        EXPECT_TRUE(renderer.request_backbuffer_capture()) << renderer.last_error();
        EXPECT_TRUE(renderer.end_frame()) << renderer.last_error();
        auto taken = renderer.take_backbuffer_capture();
        EXPECT_TRUE(taken);
        return taken ? *taken : render::BackbufferCapture{};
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
