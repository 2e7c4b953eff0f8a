/*
 * Splits the lobby browser into a model that owns the list, selection, focus and pointer state,
 * and a presentation of static functions that read a const model and return a draw list. Input
 * reaches the model as pointer calls or input events. Calls that may need outside work return an
 * optional intent by value, so the caller has to look at the return value and act on it. Search
 * results come back through complete_refresh with a success flag. The selection and a pressed row
 * are remembered by lobby id, so they don't depend on row numbers that a new list may shift.
 */
#pragma once
// The map editor's lobby browser: the editor lobbies of friends or of
// everybody, the selected one's name and head count, and back, source,
// join and new-lobby controls. The model holds the list and the discovery
// state and hands out one-shot intents; the frontend searches, joins and
// creates. The presentation draws it with the editor kit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"
#include "ui/draw_list.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

// A default record is closed, holds nobody and has no known limit, so it offers no free place
// until both open and max_players are filled in.
struct UgcEditorLobbyRecord {
    std::string lobby_id;
    std::string name;
    std::uint16_t players = 0;
    std::uint16_t max_players = 0;  // 0: no limit known
    std::uint16_t detail_count = 0;
    bool open = false;

    bool full() const { return max_players == 0 || players >= max_players; }
    // Not the plain opposite of full(): a closed lobby with 2 of 8 players is neither full nor has
    // a free place by this test. An unknown limit counts as no free place.
    bool has_free_place() const { return open && max_players != 0 && players < max_players; }
};

enum class UgcEditorLobbySource : std::uint8_t { Friends = 0, Open = 1 };

std::string_view localization_key(UgcEditorLobbySource source);

enum class UgcEditorDiscoveryState : std::uint8_t {
    Offline = 0,
    ReadyToRefresh = 1,
    Searching = 2,
    Listed = 3,
    Unavailable = 4
};

enum class UgcEditorBrowserControlKind : std::uint8_t {
    Back = 0,
    Source = 1,
    Join = 2,
    NewLobby = 3
};

// The label is a view and owns no text, so whatever it points at has to outlive the control, as
// string literals and static tables do.
struct UgcEditorBrowserControl {
    ui::Widget widget;  // bounds in eighths of a canvas unit
    UgcEditorBrowserControlKind kind = UgcEditorBrowserControlKind::Back;
    std::string_view label;
};

// A change of source has no kind of its own: set_source and cycle_source can answer only with one
// of these, and the intent's source field tells which lobbies are meant.
enum class UgcEditorBrowserIntentKind : std::uint8_t {
    Refresh = 0,
    Join = 1,
    Create = 2,
    Back = 3
};

// Owns its strings, so it stays valid after the model's list has been replaced.
struct UgcEditorBrowserIntent {
    UgcEditorBrowserIntentKind kind = UgcEditorBrowserIntentKind::Refresh;
    UgcEditorLobbySource source = UgcEditorLobbySource::Open;
    std::string lobby_id;  // Join only
};

class UgcEditorBrowserModel {
public:
    static constexpr std::size_t max_lobbies = 4'096;
    // At the 25-unit height of the layout's first_row, 13 rows take 325 units, from 155 to 480,
    // which fits in the lobby panel that ends at 508.
    static constexpr std::size_t visible_rows = 13;

    UgcEditorBrowserModel();

    std::span<const UgcEditorBrowserControl> controls() const { return control_set; }
    // The span looks into the model's own vector, so fetch it again after a call that can replace
    // or shrink the list.
    std::span<const UgcEditorLobbyRecord> lobbies() const { return lobby_list; }
    std::optional<std::size_t> selected_index() const;
    const UgcEditorLobbyRecord* selected_lobby() const;
    std::size_t first_visible_row() const { return first_row; }
    UgcEditorLobbySource source() const { return current_source; }
    UgcEditorDiscoveryState discovery_state() const { return state; }
    std::string_view status_localization_key() const;
    std::optional<std::size_t> control_index(ui::WidgetId id) const;
    std::optional<ui::WidgetId> hit_control(ui::Point point) const;
    std::optional<std::size_t> hit_lobby_row(ui::Point point) const;
    static bool valid_lobby(const UgcEditorLobbyRecord& record);
    WidgetVisualState visual_state(ui::WidgetId id) const;
    std::optional<ui::WidgetId> focused() const { return focus.focused(); }

    void set_network_available(bool available);
    // Offline because the player has no online account, not because the
    // network is down: the status line says that an account is the way on.
    void set_account_required(bool required) { needs_account = required; }
    // The setter just stores this flag; the discovery state, the list and the focus stay as they
    // were.
    bool account_required() const { return needs_account; }
    std::optional<UgcEditorBrowserIntent> request_refresh();
    std::optional<UgcEditorBrowserIntent> set_source(UgcEditorLobbySource source);
    std::optional<UgcEditorBrowserIntent> cycle_source();
    bool complete_refresh(std::vector<UgcEditorLobbyRecord> records, bool ok);
    bool select_lobby(std::size_t index);
    bool select_visible_row(std::size_t row);
    void scroll_rows(int delta);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<UgcEditorBrowserIntent> pointer_release(std::optional<ui::Point> point);
    std::optional<UgcEditorBrowserIntent> handle(ui::InputEvent event);
    std::optional<UgcEditorBrowserIntent> activate(UgcEditorBrowserControlKind kind);
    void update_control_states();
    void rebuild_focus();
    void repair_selection();

private:
    UgcEditorBrowserIntent intent(UgcEditorBrowserIntentKind kind) const;
    void clear_list();
    UgcEditorBrowserControl& control(UgcEditorBrowserControlKind kind);

    std::array<UgcEditorBrowserControl, 4> control_set;
    std::vector<UgcEditorLobbyRecord> lobby_list;
    std::optional<std::string> selected_lobby_id;
    std::size_t first_row = 0;
    UgcEditorLobbySource current_source = UgcEditorLobbySource::Open;
    UgcEditorDiscoveryState state = UgcEditorDiscoveryState::Offline;
    ui::FocusNavigator focus;
    std::optional<ui::WidgetId> hovered_control;
    std::optional<ui::WidgetId> pressed_control;
    std::optional<std::string> pressed_lobby_id;
    bool pointer_down = false;
    bool needs_account = false;
};

// Whole canvas units as x, y, width and height, whereas widget bounds are in eighths: an x of 405
// here corresponds to 3240 in a widget.
struct UgcEditorBrowserClassicLayout {
    ui::DrawRect frame{25, 5, 750, 589};
    ui::DrawRect heading{120, 25, 560, 50};
    ui::DrawRect back{54, 541, 120, 32};
    ui::DrawRect lobby_panel{56, 95, 340, 413};
    ui::DrawRect lobby_header{66, 105, 320, 40};
    ui::DrawRect source_toggle{242, 114, 130, 24};
    ui::DrawRect first_row{66, 155, 320, 25};
    ui::DrawRect info_panel{401, 95, 340, 354};
    ui::DrawRect info_header{411, 105, 320, 40};
    ui::DrawRect button_strip{401, 452, 340, 54};
    // Join covers 405 to 567 and new_lobby 575 to 737 in a strip from 401 to 741, which leaves 4
    // units at each end and 8 between them.
    ui::DrawRect join{405, 456, 162, 50};
    ui::DrawRect new_lobby{575, 456, 162, 50};
};

const UgcEditorBrowserClassicLayout& ugc_editor_browser_classic_layout();

class UgcEditorBrowserPresentation {
public:
    static ui::DrawList build_layer(const UgcEditorBrowserModel& model);
    // Throws std::invalid_argument for an impossible context.
    static ui::DrawList build(const UgcEditorBrowserModel& model,
                              const UgcEditorPresentationContext& context);
};

}  // namespace quarrion::frontend
