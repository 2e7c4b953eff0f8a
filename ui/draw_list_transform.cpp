/*
 * Shifts draw commands sideways by copying each one, choosing the offset that matches its units,
 * and appending the copy to a target list.
 */
#include "ui/draw_list_transform.h"

namespace quarrion::ui {

namespace {

double delta_for(CoordinateSpace space, double canvas_dx, double window_dx) {
    return space == CoordinateSpace::Canvas ? canvas_dx : window_dx;
}

}  // namespace

DrawCommand translated(const DrawCommand& command, double canvas_dx, double window_dx) {
    DrawCommand copy = command;
    if (auto* sprite = std::get_if<SpriteDrawCommand>(&copy)) {
        const double dx = delta_for(sprite->space, canvas_dx, window_dx);
        sprite->rect.x += dx;
        if (sprite->clip) sprite->clip->x += dx;
    } else if (auto* text = std::get_if<TextDrawCommand>(&copy)) {
        text->rect.x += delta_for(text->space, canvas_dx, window_dx);
    } else if (auto* plate = std::get_if<PlayerNamePlateDrawRequest>(&copy)) {
        // A name plate has no coordinate space of its own and is laid out in window pixels. The
        // offset accumulates: two moves by 10 give 20.
        plate->x_offset += window_dx;
    }
    return copy;
}

void append_translated(DrawList& target, const DrawList& source, double canvas_dx,
                       double window_dx) {
    // Read once before the pushes: if source is target, its size grows with each push and a live
    // bound would never be reached.
    const std::size_t count = source.size();
    target.reserve(std::uint64_t{target.size()} + count);
    // Index-based: source may be target itself, whose span the pushes move.
    for (std::size_t i = 0; i < count; ++i)
        target.push(translated(source.commands()[i], canvas_dx, window_dx));
}

}  // namespace quarrion::ui
