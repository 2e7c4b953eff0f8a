/*
 * Keeps the quick play screen's state: the selection, the life of one server search at a time, and
 * the pointer's hover and press. A search starts in begin_search, which empties the rows and hands
 * out a numbered intent; finish_search and fail_search act only if given that same intent while it
 * is still running. Pointer and key input end in the same activate_primary and begin_search, which
 * check their own conditions again, so a returned intent was valid at the moment it was made.
 */
#include "frontend/screens/menus/quick_play_menu_model.h"

namespace quarrion::frontend {

namespace {

bool strictly_between(std::int32_t low, std::int32_t value, std::int32_t high) {
    return low < value && value < high;
}

}  // namespace

// Each row points into the definition table, which must hold at least eleven entries and outlive
// the model. Clearing the rows later leaves these pointers alone.
QuickPlayMenuModel::QuickPlayMenuModel(std::uint32_t seed) : generator(seed) {
    const std::span<const QuickPlayPlaylistDefinition> definitions =
        quick_play_playlist_definitions();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].definition = &definitions[i];
}

// An index past the last playlist is refused and the old selection stays.
bool QuickPlayMenuModel::select_row(std::size_t index) {
    if (index >= quick_play_playlist_count) return false;
    selected_index = index;
    return true;
}

void QuickPlayMenuModel::set_network_available(bool available) {
    // Repeating the current value must do nothing, or it would drop a running search and its
    // results.
    if (available == online) return;
    online = available;
    // Dropping the intent makes a search begun before the change stale, even if the network
    // returns before its answer does.
    current.reset();
    clear_discovery();
    state = available ? QuickPlaySearchState::idle : QuickPlaySearchState::unavailable;
}

std::optional<QuickPlaySearchIntent> QuickPlayMenuModel::begin_search() {
    if (!online || state == QuickPlaySearchState::searching) return std::nullopt;
    clear_discovery();
    state = QuickPlaySearchState::searching;
    // Generations only count up: the first search is 1, the next 2. If search 1 is cut off by a
    // network loss and 2 is begun, a late finish for 1 no longer matches.
    current = QuickPlaySearchIntent{next_generation++, 0};
    return current;
}

bool QuickPlayMenuModel::request_is_current(const QuickPlaySearchIntent& intent) const {
    return online && state == QuickPlaySearchState::searching && current == intent;
}

bool QuickPlayMenuModel::finish_search(const QuickPlaySearchIntent& intent) {
    if (!request_is_current(intent)) return false;
    // The rows keep their answers here, so a chosen server can still be started; a failed search
    // empties them instead.
    current.reset();
    state = QuickPlaySearchState::finished;
    return true;
}

bool QuickPlayMenuModel::fail_search(const QuickPlaySearchIntent& intent) {
    if (!request_is_current(intent)) return false;
    current.reset();
    state = QuickPlaySearchState::failed;
    clear_discovery();
    return true;
}

void QuickPlayMenuModel::clear_discovery() {
    for (QuickPlayPlaylistRow& row : rows_) {
        // 1000 seconds stands for no answer yet, so it has to come back together with the emptied
        // list.
        row.best_latency = 1000.0;
        row.responses.clear();
        row.chosen.reset();
        row.chosen_latency_ms.reset();
        row.occupancy.clear();
    }
}

bool QuickPlayMenuModel::primary_enabled() const {
    // The search state is not asked: a start is possible during a search as soon as the selected
    // row has a chosen server.
    return !rows_.empty() && online && selected().chosen_server() != nullptr;
}

bool QuickPlayMenuModel::control_enabled(QuickPlayFixedControl control) const {
    switch (control) {
        case QuickPlayFixedControl::refresh:
            return refresh_enabled();
        case QuickPlayFixedControl::primary:
            return primary_enabled();
        default:
            return true;
    }
}

bool QuickPlayMenuModel::control_visible(QuickPlayFixedControl control) const {
    return control != QuickPlayFixedControl::primary || !rows_.empty();
}

WidgetVisualState QuickPlayMenuModel::visual_state(QuickPlayFixedControl control) const {
    // Disabled outranks hover and press, and the pressed look needs the control to be both armed
    // and still under the pointer.
    if (!control_enabled(control)) return WidgetVisualState::disabled;
    if (hovered_control_ != control) return WidgetVisualState::normal;
    if (!pressed) return WidgetVisualState::hovered;
    const bool armed = control == QuickPlayFixedControl::refresh   ? refresh_armed
                       : control == QuickPlayFixedControl::primary ? primary_armed
                                                                   : back_armed;
    return armed ? WidgetVisualState::pressed : WidgetVisualState::hovered;
}

std::optional<std::size_t> QuickPlayMenuModel::row_hit_test(ui::Point point) {
    if (!strictly_between(528, point.x, 3088)) return std::nullopt;
    for (std::size_t i = 0; i < quick_play_playlist_count; ++i) {
        // Eight subpixels make one canvas pixel, so row 0 begins at 175 pixels and each row is 24
        // high. Both edges are excluded: y 1591 is row 0, 1593 is row 1, and 1592 is neither.
        const std::int32_t top = 1400 + 192 * static_cast<std::int32_t>(i);
        if (strictly_between(top, point.y, top + 192)) return i;
    }
    return std::nullopt;
}

std::optional<QuickPlayFixedControl> QuickPlayMenuModel::control_hit_test(ui::Point point) {
    if (strictly_between(3648, point.y, 4048)) {
        if (strictly_between(480, point.x, 3136)) return QuickPlayFixedControl::refresh;
        if (strictly_between(3240, point.x, 5896)) return QuickPlayFixedControl::primary;
    }
    if (strictly_between(432, point.x, 1056) && strictly_between(4328, point.y, 4584))
        return QuickPlayFixedControl::back;
    return std::nullopt;
}

void QuickPlayMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_control_ = point ? control_hit_test(*point) : std::nullopt;
    // A control that is not shown is not under the pointer.
    if (hovered_control_ && !control_visible(*hovered_control_)) hovered_control_.reset();
    hovered_row_ = point ? row_hit_test(*point) : std::nullopt;
}

void QuickPlayMenuModel::pointer_press(std::optional<ui::Point> point) {
    // The hover must be brought up to date first, since arming the back control reads it.
    pointer_move(point);
    pressed = true;
    // These two arm whenever they are enabled, wherever the press lands; back arms only when
    // pressed itself.
    refresh_armed = refresh_enabled();
    primary_armed = primary_enabled();
    back_armed = hovered_control_ == QuickPlayFixedControl::back;
}

std::optional<QuickPlayIntent> QuickPlayMenuModel::pointer_release(std::optional<ui::Point> point) {
    // The release position decides what fires, not the last move.
    pointer_move(point);
    std::optional<QuickPlayIntent> intent;
    if (pressed && hovered_control_) {
        switch (*hovered_control_) {
            case QuickPlayFixedControl::back:
                if (back_armed) intent = QuickPlayBackIntent{};
                break;
            case QuickPlayFixedControl::refresh:
                if (refresh_armed)
                    if (std::optional<QuickPlaySearchIntent> search = begin_search())
                        intent = *search;
                break;
            case QuickPlayFixedControl::primary:
                if (primary_armed) intent = activate_primary();
                break;
        }
    } else if (pressed && hovered_row_) {
        // Rows need no arming: releasing a press over one selects it.
        selected_index = *hovered_row_;
    }
    pressed = refresh_armed = primary_armed = back_armed = false;
    return intent;
}

std::optional<QuickPlayIntent> QuickPlayMenuModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    switch (event.kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Previous:
            // Adding the count before subtracting keeps the unsigned index from wrapping below
            // zero: from row 0, (0 + 11 - 1) % 11 gives 10.
            selected_index =
                (selected_index + quick_play_playlist_count - 1) % quick_play_playlist_count;
            return std::nullopt;
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Next:
            selected_index = (selected_index + 1) % quick_play_playlist_count;
            return std::nullopt;
        case ui::InputEventKind::Activate:
            return activate_primary();
        case ui::InputEventKind::Back:
            return QuickPlayBackIntent{};
        default:
            return std::nullopt;
    }
}

std::optional<QuickPlayIntent> QuickPlayMenuModel::activate_primary() const {
    if (!primary_enabled()) return std::nullopt;
    // The check above is what makes this dereference valid. The intent holds its own strings, so
    // it survives a later clearing of the rows.
    const QuickPlayServerResponse& chosen = *selected().chosen_server();
    return QuickPlayDirectStartIntent{chosen.identifier(),     chosen.map,     chosen.mode,
                                      chosen.texture_skin,     chosen.classic, chosen.server_id,
                                      chosen.identity_required};
}

}  // namespace quarrion::frontend
