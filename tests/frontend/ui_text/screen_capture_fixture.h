#pragma once
// Screens drawn by the OpenGL backend in a real window over placeholder
// pictures the test writes itself: each path gets a flat colour of its own,
// so that every element of a screen is told apart. Each frame is also written
// as a PNG, to QUARRION_SCREENSHOT_DIR when it is set.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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

    // Where the named text (a key, or a literal's words) shows: the pixels it
    // changes inside its rectangle
    // (widened by a margin for the glyphs' soft edges) and outside it, against
    // the same screen drawn again without that one text.
    struct TextInk {
        int inside = 0;
        int outside = 0;
    };
    TextInk text_ink(const render::BackbufferCapture& shown, const ui::DrawList& list,
                     std::string_view text, int margin = 3) {
        ui::DrawList without;
        std::optional<ui::DrawRect> rect;
        for (const ui::DrawCommand& command : list.commands()) {
            const auto* drawn = std::get_if<ui::TextDrawCommand>(&command);
            // Names from outside are drawn as literals.
            const bool named =
                drawn && (drawn->text == text || (drawn->text.starts_with("LITERAL|") &&
                                                  std::string_view(drawn->text).substr(8) == text));
            if (named && !rect) {
                rect = drawn->rect;
                continue;
            }
            without.push(command);
        }
        if (!rect) {
            ADD_FAILURE() << "the screen draws no text \"" << text << "\"";
            return {};
        }
        const render::BackbufferCapture reference = shoot(without, "without_text");
        TextInk ink;
        if (reference.width != shown.width || reference.height != shown.height) return ink;
        for (std::uint32_t y = 0; y < shown.height; ++y)
            for (std::uint32_t x = 0; x < shown.width; ++x) {
                const std::size_t at = (std::size_t(y) * shown.width + x) * 4;
                int difference = 0;
                for (int k = 0; k < 3; ++k)
                    difference += std::abs(shown.rgba[at + k] - reference.rgba[at + k]);
                if (difference < 24) continue;
                const bool inside = x + margin >= rect->x && x < rect->x + rect->width + margin &&
                                    y + margin >= rect->y && y < rect->y + rect->height + margin;
                ++(inside ? ink.inside : ink.outside);
            }
        return ink;
    }
    // The text is drawn, and only inside its rectangle.
    void expect_text_in_place(const render::BackbufferCapture& shown, const ui::DrawList& list,
                              std::string_view text, int least = 20) {
        const TextInk ink = text_ink(shown, list, text);
        EXPECT_GE(ink.inside, least) << "\"" << text << "\" is not drawn in its rectangle";
        EXPECT_EQ(ink.outside, 0) << "\"" << text << "\" is drawn outside its rectangle";
    }

    std::filesystem::path output;
    std::set<std::string> written;
};

}  // namespace quarrion::frontend::testing
