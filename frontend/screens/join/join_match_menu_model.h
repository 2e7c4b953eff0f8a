#pragma once
// The join menu: three route buttons (server browser, connect by address,
// public match) and a back item, with hover, press and keyboard focus. It
// answers with the route to open; the frontend opens it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class JoinMatchRoute : std::uint8_t {
    server_browser = 0,
    direct_connect = 1,
    friends_lobby = 2,  // no control of the join menu carries it
    public_match = 3,
    back = 4,
};

struct JoinMatchControl {
    ui::Widget widget;  // rectangle in canvas subpixels
    JoinMatchRoute route = JoinMatchRoute::back;
    std::uint8_t style = 0;  // 0 route button, 1 back item
    std::string_view label;
    std::string_view icon;
};

// A point hits a control only strictly inside it; a back item fires only
// after a press that began on it.
class JoinMatchMenuModel {
public:
    JoinMatchMenuModel();

    std::span<const JoinMatchControl> controls() const { return controls_; }
    std::optional<ui::WidgetId> hovered() const { return hovered_; }
    std::optional<ui::WidgetId> focused() const { return navigator.focused(); }
    std::optional<ui::WidgetId> hit_test(ui::Point point) const;
    std::optional<std::size_t> index_of(ui::WidgetId id) const;
    std::optional<JoinMatchRoute> focused_route() const;
    WidgetVisualState visual_state(ui::WidgetId id) const;

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<JoinMatchRoute> pointer_release(std::optional<ui::Point> point);
    std::optional<JoinMatchRoute> handle(ui::InputEvent event);
    void set_online_routes_enabled(bool enabled);

private:
    void rebuild_focus();

    std::array<JoinMatchControl, 4> controls_;
    ui::FocusNavigator navigator;
    std::optional<ui::WidgetId> hovered_;
    bool pressed = false;
    bool press_on_back = false;
};

}  // namespace quarrion::frontend
