/*
 * Runs the shared fixture against a live window instead of a recording, and gives tests the pixels
 * of a finished frame. The window is started first because the renderer's configuration reads its
 * native handle and size, and it is stopped last. Tests pass prepare and draw steps to the capture
 * helper, then count matching pixels in the result.
 */
#pragma once
// The text services over the OpenGL backend in a real window, with frames
// read back through the renderer's capture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sdl_window_module.h"
#include "tests/frontend/ui_text/ui_text_fixture.h"
#include "tests/render/leak_check_pause.h"
#include "tests/support/opengl_window.h"

namespace quarrion::frontend::testing {

class WindowTextFixture : public UiTextFixture {
protected:
    WindowTextFixture(std::uint32_t width, std::uint32_t height, std::string title,
                      std::uint32_t clear_rgba = 0x000000ff)
        : UiTextFixture({width, height}), title(std::move(title)), clear_rgba(clear_rgba) {}

    void SetUp() override {
        render::testing::pause_leak_checks();
        window = std::make_unique<platform::SdlWindowModule>(
            quarrion::testing::opengl_window_config(title, drawable.width, drawable.height));
        ASSERT_TRUE(window->start()) << window->last_error();
        UiTextFixture::SetUp();
        // The window may be given another size than was asked for, so the extent the text services
        // point to is set from the real one.
        const auto drawn = window->drawable_extent();
        extent = {static_cast<std::int32_t>(drawn.width), static_cast<std::int32_t>(drawn.height)};
    }
    void TearDown() override {
        // Textures go while the renderer is still running, and the renderer goes before the window
        // it draws to. The window is tested for null because this also runs after a failed set-up.
        text.release_text_textures();
        sprites.clear();
        renderer.shutdown();
        if (window) window->stop();
        render::testing::resume_leak_checks();
    }
    render::UiRendererConfig render_config() override {
        render::UiRendererConfig config = render::testing::recording_config(dir.path());
        // The base configuration only records; turning that off makes the renderer draw to the
        // window.
        config.record_only = false;
        config.platform_window = window->native_handle().platform_window;
        config.drawable_extent = {window->drawable_extent().width,
                                  window->drawable_extent().height};
        config.clear_rgba = clear_rgba;
        config.vsync = false;
        return config;
    }

    // The capture has to be requested before the frame ends and is collected afterwards. Failed
    // steps are reported without stopping, and a missing capture comes back empty. Unlike the
    // plain frame helper this does not trim text textures, so a prepare step that wants it must do
    // so.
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
        // The right and bottom edges are excluded, and the box must lie within the capture. Pixels
        // take four bytes: in an 800-wide capture, x 3 and y 2 start at (2 * 800 + 3) * 4 = 6412.
        // Alpha is not passed to the test.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = c.rgba.data() + (std::size_t(y) * c.width + x) * 4;
                if (test(p[0], p[1], p[2])) ++n;
            }
        return n;
    }

    std::string title;
    std::uint32_t clear_rgba;
    std::unique_ptr<platform::SdlWindowModule> window;
};

}  // namespace quarrion::frontend::testing
