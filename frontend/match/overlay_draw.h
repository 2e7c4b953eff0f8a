/*
 * Turns a shared style plus a text or asset name into a single draw command and pushes it onto the
 * caller's list. The style structs carry the defaults, so a screen sets just the fields that
 * differ. Nothing is kept between calls, and the order of calls is the order in the list.
 */
#pragma once
// The sprite and text commands of the loading screens and the results
// overlay, with the defaults those screens share.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/draw_list.h"

namespace quarrion::frontend {

inline constexpr ui::ColorRgba8 overlay_cream{244, 236, 187, 255};
inline constexpr ui::ColorRgba8 overlay_white{255, 255, 255, 255};
inline constexpr std::string_view overlay_sans_font = "fonts/D750-Sans-Medium.ttf";

struct OverlayTextStyle {
    // A view, so the name must stay alive until push_overlay_text() has copied it into the
    // command.
    std::string_view font = "fonts/Harrow.ttf";
    double size = 16.0;
    ui::ColorRgba8 color = overlay_cream;
    ui::HorizontalTextAlignment horizontal = ui::HorizontalTextAlignment::Left;
    ui::VerticalTextAlignment vertical = ui::VerticalTextAlignment::Middle;
    bool uppercase = false;
    ui::TextFit fit = ui::TextFit::Shrink;  // with scale 1.0: shrunk only to fit
    bool outline = false;
    bool wrap = false;  // wrapped to the width without a line limit
    double line_spacing = 1.0;
    // In thousandths: 1000 is the full value and 250 a quarter of it.
    std::uint16_t opacity = 1000;
    double scale = 1.0;
};

inline void push_overlay_text(ui::DrawList& list, std::string value, ui::DrawRect rect,
                              const OverlayTextStyle& style) {
    ui::TextDrawCommand command;
    command.text = std::move(value);
    command.font = std::string(style.font);
    command.rect = rect;
    command.size = style.size;
    command.color = style.color;
    command.horizontal = style.horizontal;
    command.vertical = style.vertical;
    command.transform = style.uppercase ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.fit = style.fit;
    command.outline = style.outline;
    command.line_spacing = style.line_spacing;
    command.opacity_permille = style.opacity;
    command.scale = style.scale;
    // Without wrap, the command keeps its own defaults for wrapping and line count. With it, a
    // max_lines of 0 lifts the limit.
    if (style.wrap) {
        command.wrap = ui::TextWrap::Wrap;
        command.max_lines = 0;
    }
    list.push(std::move(command));
}

struct OverlaySpriteStyle {
    ui::CoordinateSpace space = ui::CoordinateSpace::Canvas;
    ui::ColorRgba8 color = overlay_white;
    std::uint16_t brightness = 1000;
    std::uint16_t opacity = 1000;
};

// With no style given, the sprite is placed in canvas space with a white color and full brightness
// and opacity.
inline void push_overlay_sprite(ui::DrawList& list, std::string asset, ui::DrawRect rect,
                                const OverlaySpriteStyle& style = {}) {
    ui::SpriteDrawCommand command;
    command.asset = std::move(asset);
    command.rect = rect;
    command.space = style.space;
    command.color = style.color;
    command.brightness_permille = style.brightness;
    command.opacity_permille = style.opacity;
    list.push(std::move(command));
}

}  // namespace quarrion::frontend
