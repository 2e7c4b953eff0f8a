/*
 * Runs the state of a debug menu that lists the catalog's entries by kind and shows details of the
 * selected one. The filtered list holds catalog indices, and the selection is a position in that
 * list, so rebuild_filter has to find the selection again whenever the filter changes. Keys come
 * in through handle and the pointer through press and release; both lead to the same selection and
 * filter steps. They return an intent only when the caller has something to do: close, open an
 * entry or react to the hitbox switch.
 */
#include "frontend/screens/parity/parity_debug_menu_model.h"

#include <algorithm>

namespace quarrion::frontend {

namespace {

namespace parity_layout = parity_debug_layout;

bool keeps(ParityDebugFilter filter, ParityCatalogKind kind) {
    switch (filter) {
        case ParityDebugFilter::screens:
            return kind == ParityCatalogKind::screen;
        case ParityDebugFilter::components:
            return kind == ParityCatalogKind::component;
        case ParityDebugFilter::widgets:
            return kind == ParityCatalogKind::widget;
        case ParityDebugFilter::services:
            return kind == ParityCatalogKind::service_data;
        default:
            return true;
    }
}

// Adding 5 keeps the sum from going negative for a step of -1: from 0 it gives 4, the last filter.
// The callers pass only 1 or -1.
ParityDebugFilter stepped(ParityDebugFilter filter, int step) {
    return static_cast<ParityDebugFilter>((static_cast<int>(filter) + 5 + step) % 5);
}

}  // namespace

// Fills the list at once, so a catalog that is not empty starts with its first matching row
// selected.
ParityDebugMenuModel::ParityDebugMenuModel() {
    rebuild_filter();
}

std::string_view ParityDebugMenuModel::filter_label() const {
    switch (filter_) {
        case ParityDebugFilter::screens:
            return "SCREENS";
        case ParityDebugFilter::components:
            return "COMPONENTS";
        case ParityDebugFilter::widgets:
            return "WIDGETS";
        case ParityDebugFilter::services:
            return "SERVICES";
        default:
            return "ALL";
    }
}

// Null when nothing is selected. Both steps of the lookup are checked, the position in the
// filtered list and then the catalog index found there.
const ParityCatalogEntry* ParityDebugMenuModel::selected_entry() const {
    if (!selected || *selected >= filtered.size()) return nullptr;
    const std::span<const ParityCatalogEntry> catalog = retail_frontend_catalog();
    const std::uint64_t index = filtered[*selected];
    return index < catalog.size() ? &catalog[index] : nullptr;
}

void ParityDebugMenuModel::set_openable(std::function<bool(std::string_view id)> can_open) {
    openable = std::move(can_open);
}

// The entry must have a native fixture. The installed callback can only narrow this further;
// without one the fixture alone decides.
bool ParityDebugMenuModel::selected_openable() const {
    const ParityCatalogEntry* entry = selected_entry();
    return entry != nullptr && entry->native_fixture && (!openable || openable(entry->id));
}

std::uint64_t ParityDebugMenuModel::detail_line_count() const {
    const ParityCatalogEntry* entry = selected_entry();
    if (entry == nullptr) return 0;
    // Seven lines are counted for any entry, then one for each control, state and asset: 2
    // controls, 3 states and 1 asset make 13. scroll_details takes its limit from this sum.
    return 7 + entry->controls.size() + entry->states.size() + entry->assets.size();
}

std::optional<std::uint64_t> ParityDebugMenuModel::hit_visible_row(ui::Point point) const {
    if (!parity_layout::row_area.contains(point)) return std::nullopt;
    // Rows are 25 units high, so a point 60 units below the top of the area is in row 2. The area
    // test above rules out a negative offset, which could not be cast to an unsigned row. The
    // result counts from first_visible, not from the start of the list.
    const auto row = static_cast<std::uint64_t>((point.y - parity_layout::row_area.y) / 25);
    if (first_visible + row >= filtered.size()) return std::nullopt;
    return row;
}

void ParityDebugMenuModel::rebuild_filter() {
    // The selected entry has to be read before the list is cleared, because selected is a position
    // in the old list. Its id is what can be found again in the new one.
    const ParityCatalogEntry* before = selected_entry();
    const std::string remembered = before != nullptr ? before->id : std::string();
    const bool had = before != nullptr;
    filtered.clear();
    const std::span<const ParityCatalogEntry> catalog = retail_frontend_catalog();
    for (std::uint64_t i = 0; i < catalog.size(); ++i)
        if (keeps(filter_, catalog[i].kind)) filtered.push_back(i);
    selected.reset();
    first_visible = detail_first = 0;
    // With no matching entry the selection stays empty. Wherever selected is set the list has at
    // least one row, and handle relies on that.
    if (filtered.empty()) return;
    const std::uint64_t n = filtered.size();
    for (std::uint64_t q = 0; had && q < n; ++q) {
        if (catalog[filtered[q]].id != remembered) continue;
        selected = q;
        // An entry beyond the first page is put on the last visible line. If 10 rows were visible,
        // position 14 would start the window at 5.
        if (n > parity_layout::visible_rows)
            first_visible = q < parity_layout::visible_rows ? 0
                                                     : std::min(q - (parity_layout::visible_rows - 1),
                                                                n - parity_layout::visible_rows);
        return;
    }
    // Nothing was selected before, or the new filter hides that entry, so the first row is taken
    // with the scroll already at 0.
    selected = 0;
}

// Only the sign of the step counts: 3 moves one filter on, just as 1 does.
void ParityDebugMenuModel::cycle_filter(std::int32_t step) {
    if (step == 0) return;
    filter_ = stepped(filter_, step > 0 ? 1 : -1);
    rebuild_filter();
}

// Scrolls no further than needed to bring the selection into the window: up until it is the first
// line, or down until it is the last. If it is already visible the window stays put.
void ParityDebugMenuModel::reveal_selection() {
    const std::uint64_t n = filtered.size();
    if (!selected || n <= parity_layout::visible_rows) {
        first_visible = 0;
        return;
    }
    const std::uint64_t s = *selected;
    std::uint64_t v = first_visible;
    if (s < v)
        v = s;
    else if (s >= v + parity_layout::visible_rows)
        v = s - (parity_layout::visible_rows - 1);
    first_visible = std::min(v, n - parity_layout::visible_rows);
}

bool ParityDebugMenuModel::select_filtered_row(std::uint64_t position) {
    if (position >= filtered.size()) return false;
    selected = position;
    // The details belong to the selected entry, so their scroll position returns to the top with
    // each selection.
    detail_first = 0;
    reveal_selection();
    return true;
}

bool ParityDebugMenuModel::select_visible_row(std::uint64_t row) {
    // Checked here because a row below the window could still be a valid position once
    // first_visible is added.
    if (row >= parity_layout::visible_rows) return false;
    return select_filtered_row(first_visible + row);
}

void ParityDebugMenuModel::scroll_rows(std::int32_t delta) {
    const std::uint64_t n = filtered.size();
    if (delta == 0 || n <= parity_layout::visible_rows) return;
    // The sum is signed because a negative delta could take an unsigned position below zero and
    // wrap it. The selection does not move, so it may leave the window until the next selection
    // brings it back into view.
    const std::int64_t moved = static_cast<std::int64_t>(first_visible) + delta;
    first_visible = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(moved, 0, static_cast<std::int64_t>(n - parity_layout::visible_rows)));
}

void ParityDebugMenuModel::scroll_details(std::int32_t delta) {
    const std::uint64_t count = detail_line_count();
    if (selected_entry() == nullptr || delta == 0 || count <= parity_layout::detail_lines) return;
    const std::int64_t moved = static_cast<std::int64_t>(detail_first) + delta;
    detail_first = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        moved, 0, static_cast<std::int64_t>(count - parity_layout::detail_lines)));
}

std::optional<ParityDebugIntent> ParityDebugMenuModel::handle(ui::InputEvent event) {
    // Keys act on every phase except release, so one press and its release do not count twice.
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    const std::uint64_t n = filtered.size();
    switch (event.kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Previous:
            // Wraps from the first row to the last. A selection implies that the list is not
            // empty, so n - 1 here and the remainder by n below are well defined.
            if (selected) select_filtered_row(*selected == 0 ? n - 1 : *selected - 1);
            return std::nullopt;
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Next:
            if (selected) select_filtered_row((*selected + 1) % n);
            return std::nullopt;
        case ui::InputEventKind::Left:
            filter_ = stepped(filter_, -1);
            rebuild_filter();
            return std::nullopt;
        case ui::InputEventKind::Right:
            filter_ = stepped(filter_, 1);
            rebuild_filter();
            return std::nullopt;
        case ui::InputEventKind::Activate:
            // An openable selection has an entry, so the pointer read on the next line is not
            // null.
            if (!selected_openable()) return std::nullopt;
            return ParityDebugIntent{ParityDebugIntentKind::open_native, selected_entry()->id};
        case ui::InputEventKind::Back:
            return ParityDebugIntent{ParityDebugIntentKind::close, {}};
        default:
            return std::nullopt;
    }
}

// Works out all hover marks anew, so no point clears them all. The open button counts as hovered
// only while the selected entry can be opened.
void ParityDebugMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_row.reset();
    filter_hovered_ = open_hovered_ = hitbox_hovered_ = false;
    if (!point) return;
    hovered_row = hit_visible_row(*point);
    filter_hovered_ = parity_layout::filter_button.contains(*point);
    open_hovered_ = parity_layout::open_button.contains(*point) && selected_openable();
    hitbox_hovered_ = parity_layout::hitbox_button.contains(*point);
}

void ParityDebugMenuModel::pointer_press(std::optional<ui::Point> point) {
    // A press without a point does not arm the release that follows.
    pointer_pressed = point.has_value();
    pointer_move(point);
}

std::optional<ParityDebugIntent> ParityDebugMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    const bool was_pressed = pointer_pressed;
    pointer_pressed = false;
    std::optional<ParityDebugIntent> result;
    // The place of the press is not kept, so the point of release decides what is activated. Hover
    // is worked out afterwards because the activation may have changed the filter, the rows or the
    // selection under the pointer.
    if (was_pressed && point) result = activate_at(*point);
    pointer_move(point);
    return result;
}

std::optional<ParityDebugIntent> ParityDebugMenuModel::activate_at(ui::Point point) {
    if (parity_layout::back_button.contains(point))
        return ParityDebugIntent{ParityDebugIntentKind::close, {}};
    if (parity_layout::filter_button.contains(point)) {
        cycle_filter(1);
        return std::nullopt;
    }
    // A click on a row only selects it; opening takes the open button or the activate key.
    if (const std::optional<std::uint64_t> row = hit_visible_row(point)) {
        select_filtered_row(first_visible + *row);
        return std::nullopt;
    }
    if (parity_layout::hitbox_button.contains(point)) {
        // The flag flips before the intent is returned, so the caller already finds the new state
        // when it handles the intent.
        show_hitboxes_ = !show_hitboxes_;
        return ParityDebugIntent{ParityDebugIntentKind::hitboxes_toggled, {}};
    }
    if (parity_layout::open_button.contains(point) && selected_openable())
        return ParityDebugIntent{ParityDebugIntentKind::open_native, selected_entry()->id};
    return std::nullopt;
}

}  // namespace quarrion::frontend
