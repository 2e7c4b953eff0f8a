/*
 * Tracks which widget of a set holds the focus and moves it in list order or by direction on
 * screen. The focus is stored as an id and looked up again for each move, so it survives a
 * reordered set. Replacing the widgets or changing a state ends in repair_focus(), which keeps a
 * focus that is still usable and otherwise takes the first usable widget, or none.
 */
#include "ui/focus_navigator.h"

#include <cstdlib>

namespace quarrion::ui {

namespace {

bool all_flags(const WidgetState& s) {
    return s.visible && s.enabled && s.focusable;
}

// Centres doubled so that no division happens.
std::int64_t centre_x(const Rect& r) {
    // An x of 10 and a width of 5 give 25, twice the centre at 12.5, so half pixels are not lost.
    return 2 * std::int64_t{r.x} + r.width;
}
std::int64_t centre_y(const Rect& r) {
    return 2 * std::int64_t{r.y} + r.height;
}

// How well a widget suits a directional move, in doubled pixels; the fields are compared in this
// order and lower is better.
struct Candidate {
    bool off_axis = false;
    std::int64_t score = 0;
    std::int64_t lateral = 0;
};

bool better(const Candidate& a, const Candidate& b) {
    if (a.off_axis != b.off_axis) return !a.off_axis;
    if (a.score != b.score) return a.score < b.score;
    // At equal scores the straighter candidate wins: 25 ahead and 5 aside beats 20 ahead and 10
    // aside.
    return a.lateral < b.lateral;
}

}  // namespace

bool FocusNavigator::is_focusable(std::size_t index) const {
    return all_flags(set[index].state);
}

// The whole input is checked before anything is stored, so a refused list leaves the widgets and
// focus as they were. Ids must be unique because index_of() stops at the first match.
bool FocusNavigator::set_widgets(std::span<const Widget> widgets) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const Widget& w = widgets[i];
        if (w.id == 0 || w.bounds.width < 0 || w.bounds.height < 0) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (widgets[j].id == w.id) return false;
    }
    set.assign(widgets.begin(), widgets.end());
    repair_focus();
    return true;
}

// An unknown id or a widget that cannot take the focus leaves the current focus in place, without
// any report.
void FocusNavigator::set_focused(WidgetId id) {
    const auto index = index_of(id);
    if (index && is_focusable(*index)) focus = id;
}

// False means only that the id is unknown. Disabling the focused widget sends the focus to the
// first usable one in the list, not to a neighbour.
bool FocusNavigator::set_widget_state(WidgetId id, WidgetState state) {
    const auto index = index_of(id);
    if (!index) return false;
    set[*index].state = state;
    repair_focus();
    return true;
}

std::optional<WidgetId> FocusNavigator::advance(bool reverse) {
    const std::size_t n = set.size();
    if (n == 0) {
        focus.reset();
        return focus;
    }
    const auto current = focus ? index_of(*focus) : std::nullopt;
    // With a current widget, the last of the n steps lands on that widget again, so a sole usable
    // widget keeps the focus.
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t index = 0;
        if (current) {
            const std::size_t k = step + 1;
            // Adding n first keeps the unsigned subtraction from wrapping below zero: with n = 5,
            // current 1 and k = 3, reverse gives (1 + 5 - 3) % 5 = 3.
            index = reverse ? (*current + n - (k % n)) % n : (*current + k) % n;
        } else {
            index = reverse ? n - 1 - step : step;
        }
        if (is_focusable(index)) {
            focus = set[index].id;
            return focus;
        }
    }
    focus.reset();
    return focus;
}

std::optional<WidgetId> FocusNavigator::move(FocusDirection direction) {
    const auto current = focus ? index_of(*focus) : std::nullopt;
    // With nothing focused there is no origin to measure from, so any direction just picks the
    // first usable widget.
    if (!current) {
        repair_focus();
        return focus;
    }
    const Rect& from = set[*current].bounds;
    const std::int64_t fx = centre_x(from);
    const std::int64_t fy = centre_y(from);
    std::optional<std::size_t> best_index;
    Candidate best;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i == *current || !is_focusable(i)) continue;
        const std::int64_t cx = centre_x(set[i].bounds);
        const std::int64_t cy = centre_y(set[i].bounds);
        std::int64_t primary = 0;
        std::int64_t lateral = 0;
        switch (direction) {
            case FocusDirection::Up:
                // Strict, so a widget whose centre is level with the current one is not a target
                // in this direction.
                if (!(cy < fy)) continue;
                primary = fy - cy;
                lateral = std::llabs(cx - fx);
                break;
            case FocusDirection::Down:
                if (!(cy > fy)) continue;
                primary = cy - fy;
                lateral = std::llabs(cx - fx);
                break;
            case FocusDirection::Left:
                if (!(cx < fx)) continue;
                primary = fx - cx;
                lateral = std::llabs(cy - fy);
                break;
            case FocusDirection::Right:
                if (!(cx > fx)) continue;
                primary = cx - fx;
                lateral = std::llabs(cy - fy);
                break;
            default:
                continue;
        }
        // A widget more sideways than ahead ranks behind every one that is not: 200 ahead and 10
        // aside beats 20 ahead and 30 aside, despite scores of 210 against 50. An exact diagonal
        // still counts as on axis.
        const Candidate c{primary < lateral, primary + lateral, lateral};
        // Only a strictly better candidate replaces the best, so a full tie goes to the earlier
        // widget in the list.
        if (!best_index || better(c, best)) {
            best_index = i;
            best = c;
        }
    }
    // With no candidate the focus stays put; unlike advance(), a directional move does not wrap
    // around.
    if (best_index) focus = set[*best_index].id;
    return focus;
}

std::optional<std::size_t> FocusNavigator::index_of(WidgetId id) const {
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i].id == id) return i;
    return std::nullopt;
}

std::optional<std::size_t> FocusNavigator::first_focusable() const {
    for (std::size_t i = 0; i < set.size(); ++i)
        if (is_focusable(i)) return i;
    return std::nullopt;
}

void FocusNavigator::repair_focus() {
    if (focus) {
        const auto index = index_of(*focus);
        if (index && is_focusable(*index)) return;
    }
    const auto first = first_focusable();
    focus = first ? std::optional<WidgetId>(set[*first].id) : std::nullopt;
}

}  // namespace quarrion::ui
