#pragma once
// Screens drawn by the OpenGL backend in a real window over placeholder
// pictures the test writes itself: each path gets a flat colour of its own,
// so that every element of a screen is told apart. Each frame is also written
// as a PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "render/gpu/image_decode.h"
#include "tests/frontend/ui_text/window_text_fixture.h"

namespace quarrion::frontend::testing {

inline ui::ColorRgba8 placeholder_color(std::string_view asset) {
    const std::size_t h = std::hash<std::string_view>{}(asset);
    return {static_cast<std::uint8_t>(60 + h % 160), static_cast<std::uint8_t>(60 + (h >> 8) % 160),
            static_cast<std::uint8_t>(60 + (h >> 16) % 160), 255};
}

class ScreenCaptureFixture : public WindowTextFixture {
protected:
    ScreenCaptureFixture(std::int32_t width, std::int32_t height, const char* title)
        : WindowTextFixture(width, height, title) {}

    void SetUp() override {
        WindowTextFixture::SetUp();
        if (const char* out = std::getenv("QUARRION_SCREENSHOT_DIR"))
            output = out;
        else
            output = dir.path() / "screens";
        std::filesystem::create_directories(output);
    }

    // A flat picture per path, its colour taken from the path, so that every
    // element of a screen is told apart; the white texture stays white.
    void placeholders(const ui::DrawList& list) {
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            if (!sprite || sprite->asset.empty() || !written.insert(sprite->asset).second) continue;
            if (sprite->asset.ends_with("/white.png")) {
                for (const char* quality : {"low", "med", "high"})
                    render::testing::write_png(dir.path(),
                                               std::string("png/") + quality + "/white.png", 8, 8,
                                               255, 255, 255);
                continue;
            }
            const ui::ColorRgba8 color = placeholder_color(sprite->asset);
            render::testing::write_png(dir.path(), sprite->asset, 8, 8, color.r, color.g, color.b);
        }
    }

    render::BackbufferCapture shoot(const ui::DrawList& list, const std::string& name) {
        placeholders(list);
        const render::BackbufferCapture taken = capture(
            [&] {
                bool ok = true;
                for (const ui::DrawCommand& command : list.commands()) {
                    if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command))
                        ok = sprites.prepare_sprite(*s) && ok;
                    else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
                        ok = text.prepare_text(*t) && ok;
                }
                text.trim_text_textures();
                return ok;
            },
            [&] {
                bool ok = true;
                for (const ui::DrawCommand& command : list.commands()) {
                    if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&command))
                        ok = sprites.draw_sprite(*s) && ok;
                    else if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
                        ok = text.draw_text(*t) && ok;
                }
                return ok;
            });
        const auto png = gpu::encode_png_rgba8(taken.rgba, taken.width, taken.height);
        quarrion::testing::write_file(output / (name + ".png"),
                                      std::string(png.begin(), png.end()));
        return taken;
    }

    // Pixels in the box close to the colour.
    static int count(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1,
                     ui::ColorRgba8 color, int tolerance = 40) {
        return WindowTextFixture::count(c, x0, y0, x1, y1, [&](int r, int g, int b) {
            return std::abs(r - color.r) <= tolerance && std::abs(g - color.g) <= tolerance &&
                   std::abs(b - color.b) <= tolerance;
        });
    }

    std::filesystem::path output;
    std::set<std::string> written;
};

}  // namespace quarrion::frontend::testing
