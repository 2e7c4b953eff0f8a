#pragma once
// The main menu's state: ten fixed controls, the hovered one, a pointer press
// under way and the keyboard focus. It answers keys and clicks with the action
// to carry out and draws nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/draw_list.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class MainMenuAction : std::uint8_t {
    tutorial = 0,
    friends = 1,
    leaderboard = 2,
    settings = 3,
    ugc = 4,
    player_profile = 5,
    create_match = 6,
    join_match = 7,
    quit = 8,
    logout = 9,
};

enum class MainMenuControlStyle : std::uint8_t { tile = 0, wide = 1, nav_bar = 2 };

enum class WidgetVisualState : std::uint8_t {
    normal = 0,
    hovered = 1,
    pressed = 2,
    focused = 3,
    disabled = 4
};

struct MainMenuControl {
    ui::WidgetId id = 0;
    ui::Rect bounds;  // canvas subpixels
    bool visible = true;
    bool enabled = true;
    bool focusable = true;
    MainMenuAction action = MainMenuAction::tutorial;
    MainMenuControlStyle style = MainMenuControlStyle::tile;
    std::string_view label;  // localisation key
    std::string_view icon;   // texture path; empty for wide buttons
};

inline constexpr std::size_t main_menu_control_count = 10;

// The menus' hit test: strictly inside, so a point on any edge misses.
bool strictly_inside(const ui::Rect& rect, ui::Point point);

// The menus' focus keys: arrows move the focus spatially, Next and Previous
// in order with wrap-around. False for every other kind.
bool move_menu_focus(ui::FocusNavigator& navigator, ui::InputEventKind kind);

// Geometry in canvas subpixels (8 per design pixel). A control is hit only
// strictly inside its rectangle; the last drawn control wins an overlap.
class MainMenuModel {
public:
    MainMenuModel();

    const std::array<MainMenuControl, main_menu_control_count>& controls() const {
        return controls_;
    }
    std::optional<ui::WidgetId> hovered() const { return hovered_; }
    std::optional<ui::WidgetId> focused() const { return navigator.focused(); }

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    // A control fires when the release lands on it; a navigation item only
    // after a press that began on a navigation item.
    std::optional<MainMenuAction> pointer_release(std::optional<ui::Point> point);
    bool set_enabled(MainMenuAction action, bool enabled);

    WidgetVisualState visual_state(ui::WidgetId id) const;
    std::optional<std::size_t> index_of(ui::WidgetId id) const;
    std::optional<std::size_t> index_of(MainMenuAction action) const;
    std::optional<ui::WidgetId> hit_test(ui::Point point) const;
    std::optional<MainMenuAction> focused_action() const;
    // Arrows move the focus spatially, Tab and Shift+Tab in table order,
    // Activate answers the focused control's action; Back is the frontend's.
    std::optional<MainMenuAction> handle(ui::InputEvent event);
    void rebuild_focus();

private:
    std::array<MainMenuControl, main_menu_control_count> controls_;
    ui::FocusNavigator navigator;
    std::optional<ui::WidgetId> hovered_;
    bool pointer_pressed = false;
    bool press_started_on_nav_bar = false;
};

}  // namespace quarrion::frontend
