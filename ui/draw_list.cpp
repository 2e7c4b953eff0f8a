/*
 * Keeps a frame's draw commands in a vector whose slots are reused, next to a count of the live
 * ones. Clearing lowers only the count; later pushes overwrite the slots left behind and grow the
 * vector once those run out. Slots past the count hold stale commands, so whoever takes one must
 * overwrite or reset it. The point test and the colour scaling are independent of the list.
 */
#include "ui/draw_list.h"

#include <array>
#include <utility>

namespace quarrion::ui {

bool Rect::contains(Point point) const {
    // A zero width or height passes here but still contains nothing, because the half-open range
    // is empty.
    if (width < 0 || height < 0) return false;
    const std::int64_t right = std::int64_t{x} + width;
    const std::int64_t bottom = std::int64_t{y} + height;
    return x <= point.x && point.x < right && y <= point.y && point.y < bottom;
}

std::uint8_t apply_permille(std::uint8_t channel, std::uint16_t permille) {
    // Adding half the divisor rounds to nearest: 255 at 500 gives 128000 / 1000 = 128. Even the
    // largest 16-bit multiplier fits 32 bits here, and results above 255 saturate below.
    const std::uint32_t scaled = (std::uint32_t{channel} * permille + 500U) / 1000U;
    return static_cast<std::uint8_t>(scaled > 255U ? 255U : scaled);
}

ColorRgba8 apply_color_multipliers(ColorRgba8 color, std::uint16_t brightness_permille,
                                   std::uint16_t opacity_permille) {
    return {
        apply_permille(color.r, brightness_permille), apply_permille(color.g, brightness_permille),
        apply_permille(color.b, brightness_permille), apply_permille(color.a, opacity_permille)};
}

// Copies the live commands only, so the new list starts without the other's kept slots.
DrawList::DrawList(const DrawList& other)
    : items(other.commands().begin(), other.commands().end()), used(other.used) {}

DrawList::DrawList(DrawList&& other) noexcept
    : items(std::move(other.items)), used(std::exchange(other.used, 0)) {}

DrawList& DrawList::operator=(const DrawList& other) {
    // Without this test, clear() would zero the very count that other.commands() reads, and
    // assigning a list to itself would empty it.
    if (this == &other) return *this;
    clear();
    for (const DrawCommand& command : other.commands())
        push(command);
    return *this;
}

DrawList& DrawList::operator=(DrawList&& other) noexcept {
    items = std::move(other.items);
    used = std::exchange(other.used, 0);
    other.items.clear();
    return *this;
}

void DrawList::reserve(std::uint64_t count) {
    items.reserve(static_cast<std::size_t>(count));
}

// Hands out the next kept slot, or appends one when none is left. A reused slot still holds its
// old command, and the reference dies when the vector next reallocates.
DrawCommand& DrawList::next_slot() {
    if (used == items.size()) {
        if (items.size() == items.capacity()) items.reserve(items.empty() ? 1 : items.size() * 2);
        items.emplace_back();
    }
    return items[used++];
}

void DrawList::push(const DrawCommand& command) {
    if (used < items.size()) {
        // Assigned into the kept command, so that its strings keep their storage.
        items[used++] = command;
        return;
    }
    // Copied before the storage grows: the command may be one of this list's.
    DrawCommand copy = command;
    if (items.size() == items.capacity()) items.reserve(items.empty() ? 1 : items.size() * 2);
    items.push_back(std::move(copy));
    ++used;
}

void DrawList::push(DrawCommand&& command) {
    if (used < items.size()) {
        items[used++] = std::move(command);
        return;
    }
    if (items.size() == items.capacity()) items.reserve(items.empty() ? 1 : items.size() * 2);
    items.push_back(std::move(command));
    ++used;
}

namespace {

// The kept command in the slot as T at its defaults, its strings emptied but
// holding their storage.
template <typename T, typename... Strings>
T& reset_keeping_strings(DrawCommand& slot, Strings T::*... strings) {
    T* command = std::get_if<T>(&slot);
    // A slot that held another kind of command has no matching strings to save and is rebuilt.
    // Reuse therefore pays off only where successive frames put the same kind at the same
    // position.
    if (!command) return slot.emplace<T>();
    // The strings are moved out first because assigning T{} would replace them along with the
    // other fields. The fold below runs left to right, so each one returns to the member it came
    // from.
    std::array<std::string, sizeof...(Strings)> kept{std::move(command->*strings)...};
    *command = T{};
    std::size_t at = 0;
    ((command->*strings = std::move(kept[at++]), (command->*strings).clear()), ...);
    return *command;
}

}  // namespace

// Every string member of the command has to be listed here; one left out is still reset, but its
// storage is not deliberately kept.
TextDrawCommand& DrawList::push_text() {
    return reset_keeping_strings<TextDrawCommand>(next_slot(), &TextDrawCommand::text,
                                                  &TextDrawCommand::font);
}

SpriteDrawCommand& DrawList::push_sprite() {
    return reset_keeping_strings<SpriteDrawCommand>(next_slot(), &SpriteDrawCommand::asset);
}

}  // namespace quarrion::ui
