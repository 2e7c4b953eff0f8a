/*
 * Runs the main menu: a fixed table of controls, the pointer's hover and press state, and keyboard
 * focus held by a navigator. Pointer events pass through hit_test to set the hovered control, and
 * a release may yield that control's action; key events move the focus or activate the focused
 * control. The controls and the navigator each hold the visible, enabled and focusable flags, so a
 * change to one has to reach the other.
 */
#include "frontend/screens/menus/main_menu_model.h"

namespace quarrion::frontend {

namespace {

using Style = MainMenuControlStyle;

// Ids and actions have to stay unique, because both index_of lookups return the first match. Later
// entries win in hit_test where bounds overlap.
constexpr std::array<MainMenuControl, main_menu_control_count> initial_controls = {{
    {1,
     {2136, 3560, 510, 510},
     true,
     true,
     true,
     MainMenuAction::tutorial,
     Style::tile,
     "TUTORIAL",
     "png/ui/icons/icon_tutorial.png"},
    {2,
     {2678, 3560, 510, 510},
     true,
     true,
     true,
     MainMenuAction::friends,
     Style::tile,
     "FRIENDS",
     "png/ui/icons/icon_friends.png"},
    {3,
     {3220, 3560, 510, 510},
     true,
     true,
     true,
     MainMenuAction::leaderboard,
     Style::tile,
     "LEADERBOARD",
     "png/ui/icons/icon_leaderboards.png"},
    {4,
     {3762, 3560, 510, 510},
     true,
     true,
     true,
     MainMenuAction::settings,
     Style::tile,
     "SETTINGS",
     "png/ui/icons/icon_options.png"},
    {5,
     {2152, 2944, 2096, 464},
     true,
     true,
     true,
     MainMenuAction::ugc,
     Style::wide,
     "UGC_MAIN_MENU_UGC_BUTTON",
     ""},
    {6,
     {2152, 2440, 2096, 464},
     true,
     true,
     true,
     MainMenuAction::player_profile,
     Style::wide,
     "PLAYER_PROFILE",
     ""},
    {7,
     {2152, 1936, 2096, 464},
     true,
     true,
     true,
     MainMenuAction::create_match,
     Style::wide,
     "CREATE_MATCH",
     ""},
    {8,
     {2152, 1432, 2096, 464},
     true,
     true,
     true,
     MainMenuAction::join_match,
     Style::wide,
     "JOIN_MATCH",
     ""},
    {9,
     {2908, 4336, 584, 208},
     true,
     true,
     true,
     MainMenuAction::quit,
     Style::nav_bar,
     "QUIT",
     "png/ui/common_elements/nav_bar/quit_icon.png"},
    {10,
     {5200, 4336, 880, 208},
     true,
     true,
     true,
     MainMenuAction::logout,
     Style::nav_bar,
     "LOGOUT",
     "png/ui/common_elements/nav_bar/back_icon.png"},
}};

}  // namespace

// The edges do not count as inside: a control at x 2136 with width 510 takes 2137 to 2645. The
// sums are 64-bit so that a large position plus size cannot overflow.
bool strictly_inside(const ui::Rect& r, ui::Point p) {
    const std::int64_t right = std::int64_t{r.x} + r.width;
    const std::int64_t bottom = std::int64_t{r.y} + r.height;
    return r.x < p.x && p.x < right && r.y < p.y && p.y < bottom;
}

MainMenuModel::MainMenuModel() : controls_(initial_controls) {
    rebuild_focus();
}

// Widgets carry the controls' own ids, which lets a focused id from the navigator be looked up
// again with index_of.
void MainMenuModel::rebuild_focus() {
    std::array<ui::Widget, main_menu_control_count> widgets;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const MainMenuControl& c = controls_[i];
        widgets[i] = {c.id, c.bounds, {c.visible, c.enabled, c.focusable}};
    }
    navigator.set_widgets(widgets);
}

std::optional<ui::WidgetId> MainMenuModel::hit_test(ui::Point point) const {
    // Runs from the last control to the first, testing before the decrement so the unsigned index
    // never goes below 0. Disabled controls are still hit: they can be hovered, and they cover
    // what lies beneath them.
    for (std::size_t i = controls_.size(); i-- > 0;) {
        const MainMenuControl& c = controls_[i];
        if (c.visible && strictly_inside(c.bounds, point)) return c.id;
    }
    return std::nullopt;
}

std::optional<std::size_t> MainMenuModel::index_of(ui::WidgetId id) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].id == id) return i;
    return std::nullopt;
}

std::optional<std::size_t> MainMenuModel::index_of(MainMenuAction action) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].action == action) return i;
    return std::nullopt;
}

void MainMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_ = point ? hit_test(*point) : std::nullopt;
}

void MainMenuModel::pointer_press(std::optional<ui::Point> point) {
    pointer_move(point);
    pointer_pressed = true;
    press_started_on_nav_bar = false;
    // The dereferenced lookup is sure to succeed, since hovered_ only ever holds an id that
    // hit_test took from this table.
    if (hovered_)
        press_started_on_nav_bar = controls_[*index_of(*hovered_)].style == Style::nav_bar;
}

std::optional<MainMenuAction> MainMenuModel::pointer_release(std::optional<ui::Point> point) {
    // Both flags are saved before being cleared, so each press serves one release at most, even
    // one that yields no action.
    const bool was_pressed = pointer_pressed;
    const bool armed_nav_bar = press_started_on_nav_bar;
    pointer_move(point);
    pointer_pressed = false;
    press_started_on_nav_bar = false;
    if (!was_pressed || !hovered_) return std::nullopt;
    const MainMenuControl& c = controls_[*index_of(*hovered_)];
    if (!c.enabled || !c.visible) return std::nullopt;
    // A nav bar control needs the press to have begun on the nav bar as well. The other styles
    // fire wherever the press began: pressing on control 1 and releasing on control 4 gives the
    // settings action.
    if (c.style == Style::nav_bar && !armed_nav_bar) return std::nullopt;
    // Focus follows the pointer only for an accepted release, so keyboard input carries on from
    // the control just used.
    navigator.set_focused(c.id);
    return c.action;
}

bool MainMenuModel::set_enabled(MainMenuAction action, bool enabled) {
    const std::optional<std::size_t> index = index_of(action);
    if (!index) return false;
    MainMenuControl& c = controls_[*index];
    c.enabled = enabled;
    // Passes the new state on to the navigator, whose copy would otherwise still have the old
    // flag. The result is the navigator's answer, or false above when no control has the action.
    return navigator.set_widget_state(c.id, {c.visible, c.enabled, c.focusable});
}

// Disabled outranks the pointer states, and those outrank focus. An id that is not in the table
// counts as disabled.
WidgetVisualState MainMenuModel::visual_state(ui::WidgetId id) const {
    const std::optional<std::size_t> index = index_of(id);
    if (!index || !controls_[*index].enabled || !controls_[*index].visible)
        return WidgetVisualState::disabled;
    if (hovered_ == id) {
        if (!pointer_pressed) return WidgetVisualState::hovered;
        // Mirrors the rule in pointer_release: a nav bar control looks pressed only if letting go
        // there would count, and otherwise stays hovered.
        if (controls_[*index].style != Style::nav_bar || press_started_on_nav_bar)
            return WidgetVisualState::pressed;
        return WidgetVisualState::hovered;
    }
    return navigator.focused() == id ? WidgetVisualState::focused : WidgetVisualState::normal;
}

std::optional<MainMenuAction> MainMenuModel::focused_action() const {
    const std::optional<ui::WidgetId> id = navigator.focused();
    if (!id) return std::nullopt;
    const MainMenuControl& c = controls_[*index_of(*id)];
    // The flags are checked here again, so a disabled control yields no action even if the
    // navigator still has it focused.
    if (!c.visible || !c.enabled) return std::nullopt;
    return c.action;
}

// True means the event was a navigation key, not that the focus moved; the caller then treats it
// as used up.
bool move_menu_focus(ui::FocusNavigator& navigator, ui::InputEventKind kind) {
    switch (kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Down:
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right:
            // The four arrow kinds share their values with the directions.
            navigator.move(static_cast<ui::FocusDirection>(kind));
            return true;
        case ui::InputEventKind::Next:
        case ui::InputEventKind::Previous:
            navigator.advance(kind == ui::InputEventKind::Previous);
            return true;
        default:
            return false;
    }
}

std::optional<MainMenuAction> MainMenuModel::handle(ui::InputEvent event) {
    // The phase is tested first, so a release never reaches move_menu_focus and one key stroke
    // does not move the focus a second time on the way up.
    if (event.phase == ui::InputPhase::Release || move_menu_focus(navigator, event.kind))
        return std::nullopt;
    // Back is the frontend's.
    return event.kind == ui::InputEventKind::Activate ? focused_action() : std::nullopt;
}

}  // namespace quarrion::frontend
