#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::ui {

// Chosen by the menu model, unique within one navigator; 0 is never accepted.
using WidgetId = std::uint32_t;

struct WidgetState {
    bool visible = true;
    bool enabled = true;
    bool focusable = true;
};

struct Widget {
    WidgetId id = 0;
    Rect bounds;  // in the menu model's coordinates (canvas subpixels for menus)
    WidgetState state;
};

// The y axis grows downwards.
enum class FocusDirection : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

// The focusable controls of one screen in Tab order and which one has the
// focus. The focus is always none or a focusable widget of the set: every
// change of the set or of a state repairs it to the first focusable widget.
// Refusals are silent. Main thread only, owned by one menu model.
class FocusNavigator {
public:
    std::span<const Widget> widgets() const { return set; }
    std::optional<WidgetId> focused() const { return focus; }

    // Refused (false, nothing changed) at a zero id, a negative size or a
    // repeated id.
    bool set_widgets(std::span<const Widget> widgets);
    void set_focused(WidgetId id);
    bool set_widget_state(WidgetId id, WidgetState state);
    // Tab order with wrap-around.
    std::optional<WidgetId> advance(bool reverse);
    // The nearest focusable widget in that direction, preferring ones inside
    // the 45-degree cone; no wrap-around.
    std::optional<WidgetId> move(FocusDirection direction);

    std::optional<std::size_t> index_of(WidgetId id) const;
    std::optional<std::size_t> first_focusable() const;
    void repair_focus();

private:
    bool is_focusable(std::size_t index) const;

    std::vector<Widget> set;
    std::optional<WidgetId> focus;
};

}  // namespace quarrion::ui
