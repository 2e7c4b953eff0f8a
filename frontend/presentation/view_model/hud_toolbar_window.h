#pragma once
// The part of a long toolbar that the HUD shows: at most ten slots around the
// selected one, labelled by their absolute position ("1".."9", "0" for the
// tenth, nothing beyond).
#include <cstddef>
#include <optional>
#include <string>

namespace quarrion::frontend {

struct HudToolbarWindow {
    std::size_t first = 0;  // absolute index of the first shown slot
    std::size_t count = 0;
    std::optional<std::size_t> selected;  // relative to the window, when inside it
};

inline constexpr std::size_t hud_toolbar_window_slots = 10;

HudToolbarWindow hud_toolbar_window(std::size_t slot_count, std::optional<std::size_t> selected);
std::string hud_toolbar_label(std::size_t absolute_index);

}  // namespace quarrion::frontend
