/*
 * Declares the state and messages through which the custom-match screen and the frontend work
 * together. The frontend passes in network changes, input and search results, and acts on the
 * intents that come back; a refresh intent is answered with complete_refresh. Lobby records are
 * held by value and the selection by id, while spans and pointers handed out refer to the model's
 * own storage and last until the list changes.
 */
#pragma once
// The custom-match screen: a list of match lobbies from one of two sources,
// the discovery state, the selection, a window of 13 rows and three controls
// (back, source, join). It hands out one-shot intents; the frontend looks for
// lobbies and reports back through complete_refresh.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class CustomMatchSource : std::uint8_t { friends = 0, open = 1 };

// "FRIENDS" or "OPEN".
std::string_view localization_key(CustomMatchSource source);

// offline is left through set_network_available, while listed and unavailable are the two outcomes
// of searching. A new search can start from any state but offline.
enum class CustomMatchDiscoveryState : std::uint8_t {
    offline = 0,
    ready_to_refresh = 1,
    searching = 2,
    listed = 3,
    unavailable = 4,
};

namespace custom_match_limits {
// This must agree with the height of the list area in the source file, which is 13 rows of 25
// units.
inline constexpr std::size_t visible_rows = 13;
inline constexpr std::size_t max_lobbies = 4096;
inline constexpr std::size_t max_text_bytes = 256;  // id and title
// Applies to game_info and game_rules separately, so one lobby may carry up to 256 lines in all.
inline constexpr std::size_t max_detail_lines = 128;
inline constexpr std::size_t max_detail_line_bytes = 1024;
}  // namespace custom_match_limits

// One lobby as discovery reports it; its texts come from outside.
struct CustomMatchLobbyRecord {
    std::string id;
    std::string title;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    std::uint16_t friends = 0;
    std::uint16_t secondary_count = 0;
    std::vector<std::string> game_info;
    std::vector<std::string> game_rules;
    bool joinable = false;

    // A capacity of zero counts as full, so a default record cannot be joined.
    bool full() const { return capacity == 0 || players >= capacity; }
    // One filled list is enough; can_join refuses a lobby for which both are empty.
    bool details_ready() const { return !game_info.empty() || !game_rules.empty(); }
};

// The values double as indexes into the model's controls_ array, so its entries must keep this
// order.
enum class CustomMatchControlKind : std::uint8_t { back = 0, source = 1, join = 2 };

struct CustomMatchControl {
    ui::Widget widget;  // rectangle in eighths of a canvas unit
    CustomMatchControlKind kind = CustomMatchControlKind::back;
    // A view without ownership: the text must outlive the control, as the string literals assigned
    // to it do.
    std::string_view label_key;
};

enum class CustomMatchIntentKind : std::uint8_t { refresh = 0, join = 1, create = 2, back = 3 };

// Carries the source that was current when it was made, so a later switch does not alter an intent
// already handed out.
struct CustomMatchIntent {
    CustomMatchIntentKind kind = CustomMatchIntentKind::refresh;
    CustomMatchSource source = CustomMatchSource::open;
    std::string lobby_id;  // the join's lobby only
    friend bool operator==(const CustomMatchIntent&, const CustomMatchIntent&) = default;
};

// The lobby screen's titles; nothing else reads it.
struct CustomMatchLobbyRootState {
    bool back_to_list = false;
    bool back_route() const { return back_to_list; }
    static std::string_view title_localization_key() { return "MATCH_LOBBY"; }
    static std::string_view settings_title_localization_key() { return "MATCH_SETTINGS"; }
};

// Main thread only. Points hit a rectangle strictly inside it.
class CustomMatchMenuModel {
public:
    CustomMatchMenuModel();

    std::span<const CustomMatchControl> controls() const { return controls_; }
    std::span<const CustomMatchLobbyRecord> lobbies() const { return lobbies_; }
    const CustomMatchLobbyRecord* selected_lobby() const;
    std::optional<std::size_t> selected_index() const;
    std::size_t first_visible_row() const { return first_row; }
    CustomMatchSource source() const { return source_; }
    CustomMatchDiscoveryState discovery_state() const { return state; }
    std::string_view status_localization_key() const;
    std::optional<std::size_t> control_index(ui::WidgetId id) const;
    WidgetVisualState visual_state(ui::WidgetId id) const;
    bool can_join() const;

    void set_network_available(bool available);
    bool complete_refresh(std::vector<CustomMatchLobbyRecord> records, bool success);
    // Also scrolls the window to the resulting selection, but leaves the join control's enabled
    // flag as it was.
    void repair_selection(std::optional<std::string_view> preferred_id);
    void clear_discovery();

    std::optional<CustomMatchIntent> handle(ui::InputEvent event);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<CustomMatchIntent> pointer_release(std::optional<ui::Point> point);
    void scroll_rows(int delta);
    std::optional<ui::WidgetId> hit_control(ui::Point point) const;
    // The row counts from the top of the window, not of the list; add first_visible_row() for the
    // lobby index.
    std::optional<std::size_t> hit_visible_row(ui::Point point) const;
    bool select_lobby(std::size_t index);
    bool select_visible_row(std::size_t row);
    void reveal_selection();
    void update_control_states();

    std::optional<CustomMatchIntent> set_source(CustomMatchSource source);
    // The direction is ignored, as there are just two sources to switch between.
    std::optional<CustomMatchIntent> cycle_source(int direction);
    std::optional<CustomMatchIntent> request_refresh();
    std::optional<CustomMatchIntent> request_join() const;
    std::optional<CustomMatchIntent> request_create() const;
    CustomMatchIntent request_back() const;

private:
    CustomMatchControl& control(CustomMatchControlKind kind);
    CustomMatchSource other_source() const;

    std::array<CustomMatchControl, 3> controls_;
    std::vector<CustomMatchLobbyRecord> lobbies_;
    // Holds an id rather than an index, so a refresh that reorders the list keeps the same lobby
    // selected.
    std::optional<std::string> selected_lobby_id;
    // The index in lobbies_ of the row at the top of the window; it goes back to 0 when the list
    // is cleared or replaced.
    std::size_t first_row = 0;
    CustomMatchSource source_ = CustomMatchSource::open;
    CustomMatchDiscoveryState state = CustomMatchDiscoveryState::offline;
    // Updated by pointer moves, presses and releases alike; empty when the pointer is over no
    // visible control.
    std::optional<ui::WidgetId> hovered_control;
    bool pointer_down = false;
    // Set when a press lands on back or source and cleared on release; those two act on release
    // only if it is set.
    bool press_armed = false;
};

}  // namespace quarrion::frontend
