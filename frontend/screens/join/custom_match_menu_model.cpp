/*
 * Turns network changes, search results and player input into a consistent lobby list and the
 * intents that follow from it. set_source and request_refresh enter the searching state and hand
 * out a refresh intent; complete_refresh is accepted only in that state, filters the records and
 * restores the selection by id. Keys and pointer end in the same selection and request methods.
 * The enabled flags are stored, not computed on demand, so a change of list, selection or state
 * must be followed by update_control_states; clear_discovery and repair_selection leave that to
 * their caller.
 */
#include "frontend/screens/join/custom_match_menu_model.h"

#include <algorithm>
#include <unordered_set>

namespace quarrion::frontend {

namespace {

using namespace custom_match_limits;

// In eighths of a unit: the top, 1240, is 155 units, the offset hit_visible_row subtracts, and the
// height, 2600, is 13 rows of 25 units. These numbers, the row height and visible_rows have to
// change together.
constexpr ui::Rect custom_match_list_area{528, 1240, 2560, 2600};
constexpr std::int32_t custom_match_row_height = 25;

// The limit counts bytes, not characters, so text with multi-byte characters reaches it sooner.
bool custom_match_text_fits(const std::string& text) {
    return !text.empty() && text.size() <= max_text_bytes;
}

// A list without lines passes, but an empty line within a list does not.
bool custom_match_lines_fit(const std::vector<std::string>& lines) {
    return lines.size() <= max_detail_lines &&
           std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
               return !line.empty() && line.size() <= max_detail_line_bytes;
           });
}

// Decides whether a reported record may enter the list. A lobby with 8 of 8 players is accepted
// and shown, though can_join refuses it; 9 of 8 or a capacity of zero drops the record.
bool valid_lobby(const CustomMatchLobbyRecord& record) {
    return custom_match_text_fits(record.id) && custom_match_text_fits(record.title) &&
           record.capacity > 0 && record.players <= record.capacity &&
           custom_match_lines_fit(record.game_info) && custom_match_lines_fit(record.game_rules);
}

}  // namespace

std::string_view localization_key(CustomMatchSource source) {
    return source == CustomMatchSource::friends ? "FRIENDS" : "OPEN";
}

// The entries must stand in the order of CustomMatchControlKind, because control() uses the kind
// as an index. The label "OPEN" matches the initial value of source_.
CustomMatchMenuModel::CustomMatchMenuModel()
    : controls_{{
          {{1, {432, 4328, 624, 256}, {true, true, true}}, CustomMatchControlKind::back, "BACK"},
          {{2, {1936, 912, 1040, 192}, {true, false, true}},
           CustomMatchControlKind::source,
           "OPEN"},
          {{3, {3240, 3648, 2656, 400}, {true, false, true}},
           CustomMatchControlKind::join,
           "JOIN_SQUAD"},
      }} {}

CustomMatchControl& CustomMatchMenuModel::control(CustomMatchControlKind kind) {
    return controls_[static_cast<std::size_t>(kind)];
}

CustomMatchSource CustomMatchMenuModel::other_source() const {
    return source_ == CustomMatchSource::open ? CustomMatchSource::friends
                                              : CustomMatchSource::open;
}

// The pointer refers into lobbies_, so it must not be kept across a refresh or clear_discovery.
const CustomMatchLobbyRecord* CustomMatchMenuModel::selected_lobby() const {
    const std::optional<std::size_t> index = selected_index();
    return index ? &lobbies_[*index] : nullptr;
}

// The index is looked up from the stored id each time, so it stays right when a refresh changes
// the order of the list. No selection, or an id no longer listed, gives nullopt.
std::optional<std::size_t> CustomMatchMenuModel::selected_index() const {
    if (!selected_lobby_id) return std::nullopt;
    for (std::size_t i = 0; i < lobbies_.size(); ++i)
        if (lobbies_[i].id == *selected_lobby_id) return i;
    return std::nullopt;
}

// An empty key means there is no message to show, as the list itself has rows.
std::string_view CustomMatchMenuModel::status_localization_key() const {
    switch (state) {
        case CustomMatchDiscoveryState::offline:
            return "MATCHMAKING_OFFLINE";
        case CustomMatchDiscoveryState::ready_to_refresh:
            return "MATCHMAKING_READY_TO_REFRESH";
        case CustomMatchDiscoveryState::searching:
            return "SEARCHING_FOR_MATCH_LOBBIES";
        case CustomMatchDiscoveryState::listed:
            return lobbies_.empty() ? "NO_MATCH_LOBBIES_FOUND" : "";
        default:
            return "MATCHMAKING_UNAVAILABLE";
    }
}

std::optional<std::size_t> CustomMatchMenuModel::control_index(ui::WidgetId id) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].widget.id == id) return i;
    return std::nullopt;
}

// Unknown, hidden and disabled controls all count as disabled. While the pointer is down, a
// control it is not over looks normal.
WidgetVisualState CustomMatchMenuModel::visual_state(ui::WidgetId id) const {
    const std::optional<std::size_t> index = control_index(id);
    if (!index || !controls_[*index].widget.state.enabled ||
        !controls_[*index].widget.state.visible)
        return WidgetVisualState::disabled;
    if (!pointer_down)
        return hovered_control == id ? WidgetVisualState::hovered : WidgetVisualState::normal;
    if (hovered_control != id) return WidgetVisualState::normal;
    // Join looks pressed wherever the press began, because pointer_release fires it without an
    // armed press. Back and source need press_armed and otherwise look merely hovered.
    if (controls_[*index].kind == CustomMatchControlKind::join || press_armed)
        return WidgetVisualState::pressed;
    return WidgetVisualState::hovered;
}

// The listed state is required because request_refresh keeps the old rows while searching, and
// those must not be joined.
bool CustomMatchMenuModel::can_join() const {
    const CustomMatchLobbyRecord* lobby = selected_lobby();
    return lobby && state == CustomMatchDiscoveryState::listed && lobby->joinable &&
           !lobby->full() && lobby->details_ready();
}

// Source stays enabled during a search, so the player can switch lists without waiting for the
// result.
void CustomMatchMenuModel::update_control_states() {
    control(CustomMatchControlKind::back).widget.state.enabled = true;
    control(CustomMatchControlKind::source).widget.state.enabled =
        state != CustomMatchDiscoveryState::offline;
    control(CustomMatchControlKind::join).widget.state.enabled = can_join();
}

// Losing the network drops the list and the selection. Its return matters only in the offline
// state; in other states a repeated true leaves a running search or a shown list alone.
void CustomMatchMenuModel::set_network_available(bool available) {
    if (!available) {
        clear_discovery();
        state = CustomMatchDiscoveryState::offline;
    } else if (state == CustomMatchDiscoveryState::offline) {
        state = CustomMatchDiscoveryState::ready_to_refresh;
    }
    control(CustomMatchControlKind::back).widget.state.enabled = true;
    control(CustomMatchControlKind::source).widget.state.enabled = available;
    control(CustomMatchControlKind::join).widget.state.enabled = can_join();
}

// Returns false and changes nothing unless a search is running, so a result that arrives after
// going offline is ignored. A failed search empties the list; a successful one replaces it whole.
bool CustomMatchMenuModel::complete_refresh(std::vector<CustomMatchLobbyRecord> records,
                                            bool success) {
    if (state != CustomMatchDiscoveryState::searching) return false;
    if (!success) {
        clear_discovery();
        state = CustomMatchDiscoveryState::unavailable;
        update_control_states();
        return true;
    }
    const std::optional<std::string> preferred = selected_lobby_id;
    std::vector<CustomMatchLobbyRecord> listed;
    std::unordered_set<std::string> taken;
    for (CustomMatchLobbyRecord& record : records) {
        // The limit counts accepted records, so skipped ones do not use up room.
        if (listed.size() >= max_lobbies) break;
        // Validity is tested before the id is claimed, so a bad record does not block a later good
        // one with the same id. Among valid duplicates the first wins.
        if (!valid_lobby(record) || !taken.insert(record.id).second) continue;
        listed.push_back(std::move(record));
    }
    lobbies_ = std::move(listed);
    // The window starts from the top and repair_selection then moves it just far enough: a kept
    // selection at index 20 gives first_row 8.
    first_row = 0;
    repair_selection(preferred ? std::optional<std::string_view>(*preferred) : std::nullopt);
    // The state has to be set before the controls are updated, since can_join reads it.
    state = CustomMatchDiscoveryState::listed;
    update_control_states();
    return true;
}

// Keeps the preferred lobby if it is still listed, otherwise takes the first one; an empty list
// leaves no selection.
void CustomMatchMenuModel::repair_selection(std::optional<std::string_view> preferred_id) {
    if (lobbies_.empty()) {
        selected_lobby_id.reset();
    } else {
        const auto match = std::find_if(lobbies_.begin(), lobbies_.end(), [&](const auto& lobby) {
            return preferred_id && lobby.id == *preferred_id;
        });
        selected_lobby_id = match != lobbies_.end() ? match->id : lobbies_.front().id;
    }
    reveal_selection();
}

// Moves the window by the least amount that shows the selection. With first_row 0 and index 13 the
// last branch gives 13 - 12 = 1, putting the selection in the bottom row.
void CustomMatchMenuModel::reveal_selection() {
    const std::optional<std::size_t> index = selected_index();
    if (!index) {
        first_row = 0;
    } else if (*index < first_row) {
        first_row = *index;
    } else if (*index >= first_row + visible_rows) {
        first_row = *index - (visible_rows - 1);
    }
}

void CustomMatchMenuModel::clear_discovery() {
    lobbies_.clear();
    selected_lobby_id.reset();
    first_row = 0;
}

// Moves the window but not the selection, which may scroll out of sight. With 20 lobbies the last
// allowed first row is 7, so the window stays full.
void CustomMatchMenuModel::scroll_rows(int delta) {
    const std::size_t max_first =
        lobbies_.size() > visible_rows ? lobbies_.size() - visible_rows : 0;
    if (delta < 0) {
        // Widened before negating, because the negative of the smallest int does not fit in an
        // int.
        const auto up = static_cast<std::size_t>(-static_cast<long long>(delta));
        first_row = first_row < up ? 0 : first_row - up;
    } else if (delta > 0) {
        first_row = std::min(max_first, first_row + static_cast<std::size_t>(delta));
    }
}

// An index past the end changes nothing; handle relies on this when Down is pressed on the last
// lobby.
bool CustomMatchMenuModel::select_lobby(std::size_t index) {
    if (index >= lobbies_.size()) return false;
    selected_lobby_id = lobbies_[index].id;
    reveal_selection();
    update_control_states();
    return true;
}

bool CustomMatchMenuModel::select_visible_row(std::size_t row) {
    if (row >= visible_rows || first_row + row >= lobbies_.size()) return false;
    return select_lobby(first_row + row);
}

// Goes from last to first, so a later control wins where two overlap. Disabled controls are found
// too, which is why pointer_release checks the enabled flag itself.
std::optional<ui::WidgetId> CustomMatchMenuModel::hit_control(ui::Point point) const {
    for (std::size_t i = controls_.size(); i-- > 0;) {
        const ui::Widget& widget = controls_[i].widget;
        if (widget.state.visible && strictly_inside(widget.bounds, point)) return widget.id;
    }
    return std::nullopt;
}

std::optional<std::size_t> CustomMatchMenuModel::hit_visible_row(ui::Point point) const {
    if (!strictly_inside(custom_match_list_area, point)) return std::nullopt;
    // For y = 1450 this is 181 - 155 = 26, and 26 / 25 gives row 1. The test above keeps y over
    // 1240, so the difference cannot be negative before the cast.
    const auto row = static_cast<std::size_t>((point.y / 8 - 155) / custom_match_row_height);
    if (first_row + row >= lobbies_.size()) return std::nullopt;
    return row;
}

void CustomMatchMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_control = point ? hit_control(*point) : std::nullopt;
}

// Join is left unarmed, while a press over back or source arms the release. The index lookup
// cannot fail, as hovered_control holds an id taken from controls_.
void CustomMatchMenuModel::pointer_press(std::optional<ui::Point> point) {
    pointer_move(point);
    pointer_down = true;
    press_armed = false;
    if (hovered_control)
        press_armed =
            controls_[*control_index(*hovered_control)].kind != CustomMatchControlKind::join;
}

// Acts on where the pointer is let go. A lobby row comes before the controls and needs only that
// the pointer was down, not that the press began on that row.
std::optional<CustomMatchIntent> CustomMatchMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    const std::optional<std::size_t> row = point ? hit_visible_row(*point) : std::nullopt;
    pointer_move(point);
    const bool was_down = pointer_down;
    const bool armed = press_armed;
    // Cleared before the early returns below, so no path leaves a press behind.
    pointer_down = press_armed = false;
    if (!was_down) return std::nullopt;
    if (row) {
        select_lobby(first_row + *row);
        return std::nullopt;
    }
    if (!hovered_control) return std::nullopt;
    const CustomMatchControl& hit = controls_[*control_index(*hovered_control)];
    if (!hit.widget.state.enabled) return std::nullopt;
    switch (hit.kind) {
        case CustomMatchControlKind::join:
            return request_join();
        case CustomMatchControlKind::back:
            if (armed) return request_back();
            return std::nullopt;
        case CustomMatchControlKind::source:
            if (armed) return set_source(other_source());
            return std::nullopt;
    }
    return std::nullopt;
}

// Releases are ignored, so one key press does not act twice. Up and Down without a selection pick
// the first lobby.
std::optional<CustomMatchIntent> CustomMatchMenuModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    const std::optional<std::size_t> index = selected_index();
    switch (event.kind) {
        case ui::InputEventKind::Up:
            if (index && *index > 0)
                select_lobby(*index - 1);
            else if (!index && !lobbies_.empty())
                select_lobby(0);
            return std::nullopt;
        case ui::InputEventKind::Down:
            if (index)
                select_lobby(*index + 1);
            else if (!lobbies_.empty())
                select_lobby(0);
            return std::nullopt;
        // With two sources, both directions lead to the other one.
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right:
            return set_source(other_source());
        case ui::InputEventKind::Activate:
            return request_join();
        case ui::InputEventKind::Back:
            return request_back();
        default:
            return std::nullopt;
    }
}

// Choosing the current source again is a plain refresh. A new source empties the list, whose rows
// belonged to the old one, and unlike request_refresh gives an intent even while a search is
// running.
std::optional<CustomMatchIntent> CustomMatchMenuModel::set_source(CustomMatchSource new_source) {
    if (new_source == source_) {
        update_control_states();
        return request_refresh();
    }
    source_ = new_source;
    control(CustomMatchControlKind::source).label_key = localization_key(new_source);
    clear_discovery();
    // Offline, the choice and its label are kept, but no search starts.
    if (state == CustomMatchDiscoveryState::offline) {
        control(CustomMatchControlKind::back).widget.state.enabled = true;
        control(CustomMatchControlKind::source).widget.state.enabled = false;
        control(CustomMatchControlKind::join).widget.state.enabled = can_join();
        return std::nullopt;
    }
    state = CustomMatchDiscoveryState::searching;
    update_control_states();
    return CustomMatchIntent{CustomMatchIntentKind::refresh, source_, {}};
}

std::optional<CustomMatchIntent> CustomMatchMenuModel::cycle_source(int) {
    return set_source(other_source());
}

// Refused while offline or already searching, so one search is not asked for twice. The old rows
// stay visible meanwhile.
std::optional<CustomMatchIntent> CustomMatchMenuModel::request_refresh() {
    if (state == CustomMatchDiscoveryState::offline ||
        state == CustomMatchDiscoveryState::searching)
        return std::nullopt;
    state = CustomMatchDiscoveryState::searching;
    update_control_states();
    return CustomMatchIntent{CustomMatchIntentKind::refresh, source_, {}};
}

std::optional<CustomMatchIntent> CustomMatchMenuModel::request_join() const {
    if (!can_join()) return std::nullopt;
    // can_join has already checked that a lobby is selected, so the pointer is not null here.
    return CustomMatchIntent{CustomMatchIntentKind::join, source_, selected_lobby()->id};
}

// Creating needs no list or selection, so it also works while searching or after a failed search.
std::optional<CustomMatchIntent> CustomMatchMenuModel::request_create() const {
    if (state == CustomMatchDiscoveryState::offline) return std::nullopt;
    return CustomMatchIntent{CustomMatchIntentKind::create, source_, {}};
}

CustomMatchIntent CustomMatchMenuModel::request_back() const {
    return {CustomMatchIntentKind::back, source_, {}};
}

}  // namespace quarrion::frontend
