/*
 * Picks the run of toolbar slots to show and the key label for each.
 */
#include "frontend/presentation/view_model/hud_toolbar_window.h"

#include <algorithm>

namespace quarrion::frontend {

HudToolbarWindow hud_toolbar_window(std::size_t slot_count, std::optional<std::size_t> selected) {
    constexpr std::size_t width = hud_toolbar_window_slots;
    constexpr std::size_t lead = 5;  // slots shown before the selected one
    HudToolbarWindow window;
    window.count = std::min(slot_count, width);
    // Five slots stay ahead of the selected one until the bar's end stops the window: of 14 slots,
    // selecting 7 gives first 2, while selecting 12 gives min(4, 7) = 4.
    if (slot_count > width && selected && *selected > lead)
        window.first = std::min(slot_count - width, *selected - lead);
    // A selection beyond the last slot stays unset.
    if (selected && *selected >= window.first && *selected < window.first + window.count)
        window.selected = *selected - window.first;
    return window;
}

std::string hud_toolbar_label(std::size_t absolute_index) {
    if (absolute_index < 9) return std::to_string(absolute_index + 1);
    if (absolute_index == 9) return "0";
    return {};
}

}  // namespace quarrion::frontend
