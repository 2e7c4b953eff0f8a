/*
 * Holds the lobby browser's state and draws it. A search runs as a small state machine:
 * request_refresh() enters Searching and returns an intent, the caller carries it out and hands
 * the answer to complete_refresh(), which ends in Listed or Unavailable. A click on a control and
 * the Activate key both go through activate(), which returns what the caller is to do. A change of
 * state, list or selection has to be followed by update_control_states(), since the button flags
 * and the focus set are derived from them. The presentation only reads the model.
 */
#include "frontend/screens/ugc/ugc_editor_browser.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"

namespace quarrion::frontend {
namespace {

// The list area in eighths: 13 rows of 25 canvas units from (66, 155).
constexpr ui::Rect list_area{528, 1240, 2560, 2600};

// Bounds are in eighths of a canvas unit, like the pointer's points: the back button's 432, 4328
// is 54, 541 on the canvas.
UgcEditorBrowserControl browser_control(ui::WidgetId id, UgcEditorBrowserControlKind kind,
                                        std::string_view label, ui::Rect bounds, bool enabled) {
    UgcEditorBrowserControl control;
    control.widget.id = id;
    control.widget.bounds = bounds;
    control.widget.state.enabled = enabled;
    control.kind = kind;
    control.label = label;
    return control;
}

std::string head_count(const UgcEditorLobbyRecord& lobby) {
    return std::to_string(lobby.players) + "/" + std::to_string(lobby.max_players);
}

}  // namespace

std::string_view localization_key(UgcEditorLobbySource source) {
    return source == UgcEditorLobbySource::Friends ? "FRIENDS" : "OPEN";
}

// The order of the controls matters twice: control() turns a kind into an index, and build_layer()
// takes controls 0 to 3 by position. Source and Join start disabled until update_control_states()
// finds them usable.
UgcEditorBrowserModel::UgcEditorBrowserModel() {
    using Kind = UgcEditorBrowserControlKind;
    control_set = {
        browser_control(1, Kind::Back, "BACK", {432, 4328, 960, 256}, true),
        browser_control(2, Kind::Source, "OPEN", {1936, 912, 1040, 192}, false),
        browser_control(3, Kind::Join, "UGC_SQUADS_MENU_JOIN", {3240, 3648, 1296, 400}, false),
        browser_control(4, Kind::NewLobby, "UGC_SQUADS_MENU_NEW_LOBBY", {4600, 3648, 1296, 400},
                        true)};
    rebuild_focus();
}

UgcEditorBrowserControl& UgcEditorBrowserModel::control(UgcEditorBrowserControlKind kind) {
    return control_set[static_cast<std::size_t>(kind)];
}

std::optional<std::size_t> UgcEditorBrowserModel::selected_index() const {
    if (!selected_lobby_id) return std::nullopt;
    for (std::size_t i = 0; i < lobby_list.size(); ++i)
        if (lobby_list[i].lobby_id == *selected_lobby_id) return i;
    return std::nullopt;
}

// The pointer leads into lobby_list, so it is good only until the list is next cleared or filled.
const UgcEditorLobbyRecord* UgcEditorBrowserModel::selected_lobby() const {
    const std::optional<std::size_t> index = selected_index();
    return index ? &lobby_list[*index] : nullptr;
}

std::string_view UgcEditorBrowserModel::status_localization_key() const {
    switch (state) {
        case UgcEditorDiscoveryState::Offline:
            return "MATCHMAKING_OFFLINE";
        case UgcEditorDiscoveryState::ReadyToRefresh:
            return "MATCHMAKING_READY_TO_REFRESH";
        case UgcEditorDiscoveryState::Searching:
            return "SEARCHING_FOR_UGC_LOBBIES";
        case UgcEditorDiscoveryState::Listed:
            return lobby_list.empty() ? "NO_UGC_LOBBIES_FOUND" : "";
        case UgcEditorDiscoveryState::Unavailable:
            return "MATCHMAKING_UNAVAILABLE";
    }
    return {};
}

std::optional<std::size_t> UgcEditorBrowserModel::control_index(ui::WidgetId id) const {
    for (std::size_t i = 0; i < control_set.size(); ++i)
        if (control_set[i].widget.id == id) return i;
    return std::nullopt;
}

// Only visibility is tested, so a disabled control is found too; pointer_release() checks the
// enabled flag before it acts.
std::optional<ui::WidgetId> UgcEditorBrowserModel::hit_control(ui::Point point) const {
    for (const UgcEditorBrowserControl& c : control_set)
        if (c.widget.state.visible && c.widget.bounds.contains(point)) return c.widget.id;
    return std::nullopt;
}

// Gives a line on screen, counted from first_row, not an index into the list. The point is in
// eighths: a y of 1640 is 205 on the canvas, and (205 - 155) / 25 is row 2. The area test comes
// first, so the difference cannot be negative when it is cast to unsigned.
std::optional<std::size_t> UgcEditorBrowserModel::hit_lobby_row(ui::Point point) const {
    if (!list_area.contains(point)) return std::nullopt;
    const std::size_t row = static_cast<std::size_t>((point.y / 8 - 155) / 25);
    if (row >= visible_rows || first_row + row >= lobby_list.size()) return std::nullopt;
    return row;
}

// A full lobby such as 8 of 8 passes; 5 of 4, a limit of zero, or an empty id or name does not.
bool UgcEditorBrowserModel::valid_lobby(const UgcEditorLobbyRecord& record) {
    return !record.lobby_id.empty() && !record.name.empty() && record.max_players != 0 &&
           record.max_players >= record.players;
}

WidgetVisualState UgcEditorBrowserModel::visual_state(ui::WidgetId id) const {
    const std::optional<std::size_t> index = control_index(id);
    return ugc_editor_visual_state(id, index && control_set[*index].widget.state.enabled,
                                   {hovered_control, pressed_control, pointer_down},
                                   focus.focused());
}

// Source can be changed unless offline or in mid-search, so it stays usable after a failed search.
// Join needs a finished list and a selected lobby with a free place. The focus set is rebuilt each
// time because it is fed the widgets along with their enabled flags.
void UgcEditorBrowserModel::update_control_states() {
    control(UgcEditorBrowserControlKind::Source).widget.state.enabled =
        state != UgcEditorDiscoveryState::Offline && state != UgcEditorDiscoveryState::Searching;
    const UgcEditorLobbyRecord* lobby = selected_lobby();
    control(UgcEditorBrowserControlKind::Join).widget.state.enabled =
        state == UgcEditorDiscoveryState::Listed && lobby != nullptr && lobby->has_free_place();
    rebuild_focus();
}

// The array size has to follow the number of controls; a fifth would not fit in it.
void UgcEditorBrowserModel::rebuild_focus() {
    std::array<ui::Widget, 4> widgets;
    for (std::size_t i = 0; i < control_set.size(); ++i)
        widgets[i] = control_set[i].widget;
    focus.set_widgets(widgets);
}

void UgcEditorBrowserModel::repair_selection() {
    if (lobby_list.empty())
        selected_lobby_id.reset();
    else
        selected_lobby_id = lobby_list.front().lobby_id;
}

// The scroll position goes with the list; an old one could lie past the end of the next.
void UgcEditorBrowserModel::clear_list() {
    lobby_list.clear();
    selected_lobby_id.reset();
    first_row = 0;
}

UgcEditorBrowserIntent UgcEditorBrowserModel::intent(UgcEditorBrowserIntentKind kind) const {
    return {kind, current_source, {}};
}

// Going offline also ends a running search, and an answer that comes in while offline is refused
// by complete_refresh(). Coming online starts no search by itself and leaves a state other than
// Offline alone.
void UgcEditorBrowserModel::set_network_available(bool available) {
    if (!available) {
        clear_list();
        state = UgcEditorDiscoveryState::Offline;
    } else if (state == UgcEditorDiscoveryState::Offline) {
        state = UgcEditorDiscoveryState::ReadyToRefresh;
    }
    update_control_states();
}

// One search at a time, and none while offline. The old rows are kept and drawn until the answer
// arrives, but Join is off meanwhile, since the state is no longer Listed.
std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::request_refresh() {
    if (state == UgcEditorDiscoveryState::Offline || state == UgcEditorDiscoveryState::Searching)
        return std::nullopt;
    state = UgcEditorDiscoveryState::Searching;
    update_control_states();
    return intent(UgcEditorBrowserIntentKind::Refresh);
}

// The list is dropped even when the same source is set again. Offline, the source and its label
// still change but no intent is returned.
std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::set_source(
    UgcEditorLobbySource source) {
    current_source = source;
    control(UgcEditorBrowserControlKind::Source).label = localization_key(source);
    clear_list();
    // Leaving Searching here is what lets request_refresh() start anew; otherwise a change made
    // during a search would return no intent.
    if (state != UgcEditorDiscoveryState::Offline) state = UgcEditorDiscoveryState::ReadyToRefresh;
    update_control_states();
    return request_refresh();
}

std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::cycle_source() {
    return set_source(current_source == UgcEditorLobbySource::Open ? UgcEditorLobbySource::Friends
                                                                   : UgcEditorLobbySource::Open);
}

// False means that no search was running and the records were ignored. A failed search counts as
// an answer: it empties the list and gives true.
bool UgcEditorBrowserModel::complete_refresh(std::vector<UgcEditorLobbyRecord> records, bool ok) {
    if (state != UgcEditorDiscoveryState::Searching) return false;
    clear_list();
    if (!ok) {
        state = UgcEditorDiscoveryState::Unavailable;
        update_control_states();
        return true;
    }
    lobby_list.reserve(std::min(records.size(), max_lobbies));
    std::unordered_set<std::string> seen;
    for (UgcEditorLobbyRecord& record : records) {
        if (lobby_list.size() >= max_lobbies) break;
        // The first valid record of an id wins. An invalid one is skipped before its id is noted,
        // so a later valid record with the same id still gets in.
        if (!valid_lobby(record) || !seen.insert(record.lobby_id).second) continue;
        lobby_list.push_back(std::move(record));
    }
    state = UgcEditorDiscoveryState::Listed;
    // The selection comes first, as Join's flag is worked out from it.
    repair_selection();
    update_control_states();
    return true;
}

// Scrolls only as far as needed to show the row: with 13 visible rows and first_row 0, index 15
// sets first_row to 15 - 12 = 3 and the lobby lands on the last line.
bool UgcEditorBrowserModel::select_lobby(std::size_t index) {
    if (index >= lobby_list.size()) return false;
    selected_lobby_id = lobby_list[index].lobby_id;
    if (index < first_row)
        first_row = index;
    else if (index >= first_row + visible_rows)
        first_row = index - (visible_rows - 1);
    update_control_states();
    return true;
}

bool UgcEditorBrowserModel::select_visible_row(std::size_t row) {
    if (row >= visible_rows || first_row + row >= lobby_list.size()) return false;
    return select_lobby(first_row + row);
}

// The last full page is the limit downwards: 20 lobbies and 13 visible rows stop at 7. Scrolling
// down a list that fits gives 0. The selection is not moved, so it can scroll out of view.
void UgcEditorBrowserModel::scroll_rows(int delta) {
    const std::size_t n = lobby_list.size();
    if (delta > 0) {
        first_row = n > visible_rows
                        ? std::min(first_row + static_cast<std::size_t>(delta), n - visible_rows)
                        : 0;
    } else if (delta < 0) {
        // Widened before negating, as the lowest int has no positive counterpart.
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(delta));
        first_row = back > first_row ? 0 : first_row - back;
    }
}

void UgcEditorBrowserModel::pointer_move(std::optional<ui::Point> point) {
    hovered_control = point ? hit_control(*point) : std::nullopt;
}

void UgcEditorBrowserModel::pointer_press(std::optional<ui::Point> point) {
    pointer_down = point.has_value();
    pressed_lobby_id.reset();
    if (!point) {
        hovered_control.reset();
        pressed_control.reset();
        return;
    }
    hovered_control = pressed_control = hit_control(*point);
    // The lobby's id is kept, not its row, so a scroll or a new list before the release cannot
    // select a different lobby.
    if (const std::optional<std::size_t> row = hit_lobby_row(*point))
        pressed_lobby_id = lobby_list[first_row + *row].lobby_id;
}

// A click counts only when press and release meet the same target. The press is taken into locals
// and cleared first, so every early return leaves nothing pressed.
std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::pointer_release(
    std::optional<ui::Point> point) {
    const bool was_down = pointer_down;
    const std::optional<ui::WidgetId> pressed = pressed_control;
    const std::optional<std::string> pressed_lobby = std::move(pressed_lobby_id);
    pointer_down = false;
    pressed_control.reset();
    pressed_lobby_id.reset();
    if (!point) {
        hovered_control.reset();
        return std::nullopt;
    }
    hovered_control = hit_control(*point);
    if (!was_down) return std::nullopt;
    // Rows are looked at before controls; a release on one selects at most and yields no intent.
    if (const std::optional<std::size_t> row = hit_lobby_row(*point)) {
        const std::size_t index = first_row + *row;
        if (pressed_lobby && *pressed_lobby == lobby_list[index].lobby_id) select_lobby(index);
        return std::nullopt;
    }
    if (!hovered_control || hovered_control != pressed) return std::nullopt;
    const UgcEditorBrowserControl& c = control_set[*control_index(*hovered_control)];
    if (!c.widget.state.enabled) return std::nullopt;
    focus.set_focused(c.widget.id);
    return activate(c.kind);
}

std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::handle(ui::InputEvent event) {
    // Only the release is dropped, so one key stroke does not act a second time when the key comes
    // up.
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    switch (event.kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right:
            // The cast relies on the four direction events having the same numeric values as the
            // focus directions.
            focus.move(static_cast<ui::FocusDirection>(event.kind));
            return std::nullopt;
        case ui::InputEventKind::Next:
            focus.advance(false);
            return std::nullopt;
        case ui::InputEventKind::Previous:
            focus.advance(true);
            return std::nullopt;
        case ui::InputEventKind::Activate:
            if (const std::optional<ui::WidgetId> id = focus.focused())
                return activate(control_set[*control_index(*id)].kind);
            return std::nullopt;
        case ui::InputEventKind::Back:
            return intent(UgcEditorBrowserIntentKind::Back);
    }
    return std::nullopt;
}

std::optional<UgcEditorBrowserIntent> UgcEditorBrowserModel::activate(
    UgcEditorBrowserControlKind kind) {
    switch (kind) {
        case UgcEditorBrowserControlKind::Back:
            return intent(UgcEditorBrowserIntentKind::Back);
        case UgcEditorBrowserControlKind::Source:
            return cycle_source();
        case UgcEditorBrowserControlKind::Join: {
            const UgcEditorLobbyRecord* lobby = selected_lobby();
            // Checked again here, so no Join leaves without a lobby that has a place, whatever the
            // button's flag says.
            if (lobby == nullptr || !lobby->has_free_place()) return std::nullopt;
            UgcEditorBrowserIntent join = intent(UgcEditorBrowserIntentKind::Join);
            join.lobby_id = lobby->lobby_id;
            return join;
        }
        case UgcEditorBrowserControlKind::NewLobby:
            return intent(UgcEditorBrowserIntentKind::Create);
    }
    return std::nullopt;
}

const UgcEditorBrowserClassicLayout& ugc_editor_browser_classic_layout() {
    static const UgcEditorBrowserClassicLayout layout;
    return layout;
}

ui::DrawList UgcEditorBrowserPresentation::build_layer(const UgcEditorBrowserModel& model) {
    using namespace ugc_editor_kit;
    using Align = ui::HorizontalTextAlignment;
    using Transform = ui::TextTransform;
    const UgcEditorBrowserClassicLayout& layout = ugc_editor_browser_classic_layout();
    const auto controls = model.controls();
    ui::DrawList list;
    list.reserve(128);
    list.push(frame_sprite(large_frame, layout.frame));
    list.push(text("UGC_SQUADS_MENU_TITLE", layout.heading, 44, Align::Center, Transform::Uppercase,
                   ugc_editor_assets::title_font));
    append_back(list, layout.back, "BACK", model.visual_state(controls[0].widget.id));
    append_panel(list, layout.lobby_panel, layout.lobby_header, "UGC_OPEN_LOBBIES", false, 152);
    solid(list, layout.source_toggle, black);
    const bool toggle_disabled =
        model.visual_state(controls[1].widget.id) == WidgetVisualState::disabled;
    list.push(text(localization_key(model.source()), {252, 114, 110, 24}, 12, Align::Center,
                   Transform::Uppercase, ugc_editor_assets::row_font,
                   toggle_disabled ? 700 : 1000));

    const auto lobbies = model.lobbies();
    const std::optional<std::size_t> selected = model.selected_index();
    const std::size_t first = model.first_visible_row();
    // Rows come before any status, so an earlier list stays in view during a search. The test also
    // keeps lobbies.size() - first from wrapping.
    if (first < lobbies.size()) {
        const std::size_t rows =
            std::min(UgcEditorBrowserModel::visible_rows, lobbies.size() - first);
        for (std::size_t i = 0; i < rows; ++i) {
            // The start and height of a row repeat the 155 and 25 of hit_lobby_row(); they have to
            // change together with list_area, or clicks miss their rows.
            const double y = 155 + 25 * static_cast<double>(i);
            const UgcEditorLobbyRecord& lobby = lobbies[first + i];
            // Stripes belong to the screen line, not the lobby, and stay put when the list
            // scrolls.
            solid(list, {66, y, 320, 25}, i % 2 == 0 ? row_grey : row_dark);
            if (selected == first + i) {
                list.push(button_sprite(highlight_line, {66, y, 320, 25}));
                // The glow reaches 8 units past each side and 3.75 above and below; a next row,
                // drawn later, covers its lower edge.
                list.push(button_sprite(highlight_glow, {58, y - 3.75, 336, 32.5}));
            }
            list.push(text(literal_text(lobby.name), {80, y, 210, 25}, 11, Align::Left,
                           Transform::None, ugc_editor_assets::row_font));
            if (lobby.detail_count != 0)
                list.push(text(literal_text(std::to_string(lobby.detail_count)), {294, y, 40, 25},
                               10, Align::Right, Transform::None, ugc_editor_assets::row_font));
            list.push(text(literal_text(head_count(lobby)), {340, y, 35, 25}, 10, Align::Right,
                           Transform::None, ugc_editor_assets::row_font));
        }
    } else if (model.discovery_state() == UgcEditorDiscoveryState::Offline &&
               model.account_required()) {
        // The reason is a sentence, wider than the list holds on one line
        // at a readable size: it takes the lines the status box has.
        ui::TextDrawCommand reason = text(
            literal_text("OFFLINE: MAP CREATOR LOBBIES NEED AN ONLINE ACCOUNT"), {76, 195, 300, 70},
            15, Align::Center, Transform::None, ugc_editor_assets::row_font, 1000, unavailable);
        reason.wrap = ui::TextWrap::WrapToFit;
        reason.max_lines = 3;
        list.push(std::move(reason));
    } else {
        list.push(text(model.status_localization_key(), {76, 195, 300, 70}, 15, Align::Center,
                       Transform::None, ugc_editor_assets::row_font, 1000, unavailable));
    }

    // A selected lobby gives the panel its heading and a player count, in the unavailable colour
    // once it is full. Without one, a prompt to select is drawn instead.
    const UgcEditorLobbyRecord* lobby = model.selected_lobby();
    append_panel(list, layout.info_panel, layout.info_header,
                 lobby != nullptr ? literal_text(lobby->name) : "MAP_CREATOR_LOBBY_INFO", false);
    if (lobby != nullptr) {
        list.push(text("PLAYERS", {421, 165, 120, 25}, 13, Align::Left, Transform::None,
                       ugc_editor_assets::header_font));
        list.push(text(literal_text(head_count(*lobby)), {551, 165, 160, 25}, 13, Align::Right,
                       Transform::None, ugc_editor_assets::row_font, 1000,
                       lobby->full() ? unavailable : selected_green));
    } else {
        list.push(text("SELECT_UGC_LOBBY", {421, 175, 300, 70}, 15, Align::Center, Transform::None,
                       ugc_editor_assets::row_font, 1000, unavailable));
    }
    // The strip goes in before the two buttons, which would otherwise lie under it.
    list.push(frame_sprite(panel_frame, layout.button_strip));
    append_button(list, layout.join, "UGC_SQUADS_MENU_JOIN",
                  model.visual_state(controls[2].widget.id), 15);
    append_button(list, layout.new_lobby, "UGC_SQUADS_MENU_NEW_LOBBY",
                  model.visual_state(controls[3].widget.id), 15);
    return list;
}

ui::DrawList UgcEditorBrowserPresentation::build(const UgcEditorBrowserModel& model,
                                                 const UgcEditorPresentationContext& context) {
    ugc_editor_kit::check_context(context);
    ui::DrawList out;
    ugc_editor_kit::prepend_background(out, build_layer(model), context);
    return out;
}

}  // namespace quarrion::frontend
