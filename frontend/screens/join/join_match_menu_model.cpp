/*
 * Holds the join menu's four controls and turns pointer and keyboard input into the route to open.
 * Pointer calls refresh hovered_ first and then judge the press, while key events go through the
 * navigator's focus; both ways end in a route or nothing. visual_state reads the same hover, press
 * and focus state, so drawing follows input. The navigator works from widgets handed over by
 * rebuild_focus, so a change to a control's state has to be followed by that call.
 */
#include "frontend/screens/join/join_match_menu_model.h"

namespace quarrion::frontend {

namespace {

ui::Rect eighths(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return {x * 8, y * 8, w * 8, h * 8};
}

}  // namespace

JoinMatchMenuModel::JoinMatchMenuModel()
    : controls_{{
          {{1, eighths(269, 166, 262, 58), {}},
           JoinMatchRoute::server_browser,
           0,
           "SERVER_BROWSER",
           ""},
          {{2, eighths(269, 229, 262, 58), {}},
           JoinMatchRoute::direct_connect,
           0,
           "BUTTON_CONNECT_IP",
           ""},
          {{3, eighths(269, 292, 262, 58), {}},
           JoinMatchRoute::public_match,
           0,
           "PUBLIC_MATCH",
           ""},
          {{4, eighths(248, 542, 78, 26), {}},
           JoinMatchRoute::back,
           1,
           "BACK",
           "png/ui/common_elements/nav_bar/back_icon.png"},
      }} {
    rebuild_focus();
}

void JoinMatchMenuModel::rebuild_focus() {
    std::array<ui::Widget, 4> widgets;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        widgets[i] = controls_[i].widget;
    navigator.set_widgets(widgets);
}

std::optional<ui::WidgetId> JoinMatchMenuModel::hit_test(ui::Point point) const {
    // Walks backwards so a later control wins where rectangles overlap. Disabled controls are
    // still hit, since only visibility is tested here; pointer_release and visual_state check the
    // enabled flag themselves.
    for (std::size_t i = controls_.size(); i-- > 0;) {
        const ui::Widget& w = controls_[i].widget;
        if (w.state.visible && strictly_inside(w.bounds, point)) return w.id;
    }
    return std::nullopt;
}

std::optional<std::size_t> JoinMatchMenuModel::index_of(ui::WidgetId id) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].widget.id == id) return i;
    return std::nullopt;
}

std::optional<JoinMatchRoute> JoinMatchMenuModel::focused_route() const {
    const std::optional<ui::WidgetId> id = navigator.focused();
    if (!id) return std::nullopt;
    // The unchecked lookup relies on the navigator holding only ids taken from controls_.
    const JoinMatchControl& c = controls_[*index_of(*id)];
    if (!c.widget.state.enabled || !c.widget.state.visible) return std::nullopt;
    return c.route;
}

WidgetVisualState JoinMatchMenuModel::visual_state(ui::WidgetId id) const {
    const std::optional<std::size_t> index = index_of(id);
    if (!index || !controls_[*index].widget.state.enabled ||
        !controls_[*index].widget.state.visible)
        return WidgetVisualState::disabled;
    if (hovered_ == id) {
        if (!pressed) return WidgetVisualState::hovered;
        // A route button looks pressed even when the press began elsewhere, the back item only
        // when it began there, matching what pointer_release will fire.
        return controls_[*index].style != 1 || press_on_back ? WidgetVisualState::pressed
                                                             : WidgetVisualState::hovered;
    }
    return navigator.focused() == id ? WidgetVisualState::focused : WidgetVisualState::normal;
}

void JoinMatchMenuModel::pointer_move(std::optional<ui::Point> point) {
    hovered_ = point ? hit_test(*point) : std::nullopt;
}

void JoinMatchMenuModel::pointer_press(std::optional<ui::Point> point) {
    pointer_move(point);
    pressed = true;
    // Needs hovered_ already refreshed for this point, which the pointer_move call above does.
    press_on_back = hovered_ && controls_[*index_of(*hovered_)].style == 1;
}

std::optional<JoinMatchRoute> JoinMatchMenuModel::pointer_release(std::optional<ui::Point> point) {
    pointer_move(point);
    const bool was_pressed = pressed;
    const bool began_on_back = press_on_back;
    // The press flags are copied and cleared before the early returns, so a release over empty
    // canvas still ends the press.
    pressed = press_on_back = false;
    if (!was_pressed || !hovered_) return std::nullopt;
    const JoinMatchControl& c = controls_[*index_of(*hovered_)];
    if (!c.widget.state.enabled || !c.widget.state.visible) return std::nullopt;
    if (c.style == 1 && !began_on_back) return std::nullopt;
    navigator.set_focused(c.widget.id);
    return c.route;
}

std::optional<JoinMatchRoute> JoinMatchMenuModel::handle(ui::InputEvent event) {
    if (event.phase == ui::InputPhase::Release || move_menu_focus(navigator, event.kind))
        return std::nullopt;
    if (event.kind == ui::InputEventKind::Activate) return focused_route();
    // Back leaves the menu whatever control has the focus.
    if (event.kind == ui::InputEventKind::Back) return JoinMatchRoute::back;
    return std::nullopt;
}

void JoinMatchMenuModel::set_online_routes_enabled(bool enabled) {
    for (JoinMatchControl& c : controls_)
        if (c.style == 0) c.widget.state.enabled = enabled;
    rebuild_focus();
}

}  // namespace quarrion::frontend
