// A text line and the name plate drawn by the OpenGL backend under a real
// window, read back through the renderer's capture.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/sdl_window_module.h"
#include "tests/frontend/ui_text/ui_text_fixture.h"
#include "tests/render/leak_check_pause.h"

namespace quarrion::frontend {
namespace {

class TextPixels : public testing::UiTextFixture {
protected:
    TextPixels() : UiTextFixture({320, 240}) {}

    void SetUp() override {
        render::testing::pause_leak_checks();
        platform::SdlWindowConfig wc;
        wc.title = "Quarrion text pixel test";
        wc.width = 320;
        wc.height = 240;
        wc.opengl = true;
        wc.max_events_per_tick = 64;
        wc.minimum_width = 1;
        wc.minimum_height = 1;
        window = std::make_unique<platform::SdlWindowModule>(wc);
        ASSERT_TRUE(window->start()) << window->last_error();
        UiTextFixture::SetUp();
        const auto drawn = window->drawable_extent();
        extent = {static_cast<std::int32_t>(drawn.width), static_cast<std::int32_t>(drawn.height)};
    }
    void TearDown() override {
        text.release_text_textures();
        sprites.clear();
        renderer.shutdown();
        if (window) window->stop();
        render::testing::resume_leak_checks();
    }
    render::UiRendererConfig render_config() override {
        render::UiRendererConfig config = render::testing::recording_config(dir.path());
        config.record_only = false;
        config.platform_window = window->native_handle().platform_window;
        config.drawable_extent = {window->drawable_extent().width,
                                  window->drawable_extent().height};
        config.clear_rgba = 0x000000ff;
        config.vsync = false;
        return config;
    }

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

    // Pixels in the box whose colour passes the test.
    template <typename Test>
    static int count(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1,
                     Test test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = c.rgba.data() + (std::size_t(y) * c.width + x) * 4;
                if (test(p[0], p[1], p[2])) ++n;
            }
        return n;
    }

    std::unique_ptr<platform::SdlWindowModule> window;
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
