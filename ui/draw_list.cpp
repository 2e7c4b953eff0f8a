#include "ui/draw_list.h"

namespace quarrion::ui {

bool Rect::contains(Point point) const {
    if (width < 0 || height < 0) return false;
    const std::int64_t right = std::int64_t{x} + width;
    const std::int64_t bottom = std::int64_t{y} + height;
    return x <= point.x && point.x < right && y <= point.y && point.y < bottom;
}

std::uint8_t apply_permille(std::uint8_t channel, std::uint16_t permille) {
    const std::uint32_t scaled = (std::uint32_t{channel} * permille + 500U) / 1000U;
    return static_cast<std::uint8_t>(scaled > 255U ? 255U : scaled);
}

ColorRgba8 apply_color_multipliers(ColorRgba8 color, std::uint16_t brightness_permille,
                                   std::uint16_t opacity_permille) {
    return {
        apply_permille(color.r, brightness_permille), apply_permille(color.g, brightness_permille),
        apply_permille(color.b, brightness_permille), apply_permille(color.a, opacity_permille)};
}

void DrawList::reserve(std::uint64_t count) {
    items.reserve(static_cast<std::size_t>(count));
}

void DrawList::push(DrawCommand command) {
    if (items.size() == items.capacity()) items.reserve(items.empty() ? 1 : items.size() * 2);
    items.push_back(std::move(command));
}

}  // namespace quarrion::ui
