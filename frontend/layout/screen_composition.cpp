#include "frontend/layout/screen_composition.h"

#include "ui/draw_list_transform.h"

namespace quarrion::frontend {

namespace {

ui::DrawRect scaled(ui::DrawRect r, double s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

}  // namespace

void append_transition_layer(ui::DrawList& target, const ui::DrawList& layer, double canvas_dx,
                             double window_dx) {
    target.reserve(std::uint64_t{target.size()} + layer.size());
    for (const ui::DrawCommand& command : layer.commands()) {
        const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
        if (sprite && sprite->space == ui::CoordinateSpace::Window &&
            sprite->asset == shared_background_asset)
            continue;
        target.push(ui::translated(command, canvas_dx, window_dx));
    }
}

namespace {

// The window-space commands enlarged by scale about the origin.
void scale_window_commands(std::span<ui::DrawCommand> commands, double scale) {
    if (!(scale > 1.0)) return;  // NaN too
    for (ui::DrawCommand& command : commands) {
        if (auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            sprite && sprite->space == ui::CoordinateSpace::Window) {
            sprite->rect = scaled(sprite->rect, scale);
            if (sprite->clip) sprite->clip = scaled(*sprite->clip, scale);
        } else if (auto* text = std::get_if<ui::TextDrawCommand>(&command);
                   text && text->space == ui::CoordinateSpace::Window) {
            text->rect = scaled(text->rect, scale);
            text->size *= scale;
            text->line_spacing *= scale;
        }
    }
}

}  // namespace

void append_scaled_window_commands(ui::DrawList& target, const ui::DrawList& source, double scale) {
    // Copied into the target's kept commands, whose strings keep their storage.
    const std::size_t first = target.size();
    for (const ui::DrawCommand& command : source.commands())
        target.push(command);
    scale_window_commands(target.mutable_commands().subspan(first), scale);
}

void append_scaled_window_commands(ui::DrawList& target, ui::DrawList&& source, double scale) {
    // No reserve for the exact sum: a frame appends layer after layer, and
    // the list's own doubling keeps that from moving every command each time.
    const std::size_t first = target.size();
    for (ui::DrawCommand& command : source.mutable_commands())
        target.push(std::move(command));
    scale_window_commands(target.mutable_commands().subspan(first), scale);
}

}  // namespace quarrion::frontend
