#pragma once
// The entry to user-made maps: the map editor, publishing a local map, the
// Workshop page, and Back. The model keeps hover, press and focus and turns
// input into one-shot activations; the presentation draws it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "ui/draw_list.h"
#include "ui/focus_navigator.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

enum class UgcSelectAction : std::uint8_t {
    map_editor = 0,
    publish_map = 1,
    subscribe = 2,
    back = 3
};

struct UgcSelectControl {
    ui::Widget widget;  // bounds in eighths of a canvas unit
    UgcSelectAction action = UgcSelectAction::back;
    std::uint8_t kind = 0;  // 0 entry (large button), 1 navigation-bar item
    std::string_view label;
    std::string_view icon;
};

struct UgcSelectActivation {
    UgcSelectAction action = UgcSelectAction::back;
    std::string_view sound;
    std::optional<std::string> url;  // subscribe only
};

namespace ugc_select_assets {
// The 18 assets the screen draws and plays.
std::span<const MainMenuAsset> required();
}  // namespace ugc_select_assets

class UgcSelectMenuModel {
public:
    UgcSelectMenuModel();

    std::span<const UgcSelectControl> controls() const { return control_set; }
    std::optional<ui::WidgetId> hovered() const { return hovered_id; }
    std::optional<ui::WidgetId> focused() const { return focus.focused(); }
    bool invalid_data_error() const { return invalid_data; }
    void set_invalid_data_error(bool flag);
    std::uint32_t steam_app_id() const { return app_id; }
    bool set_steam_app_id(std::uint32_t id);
    static std::string workshop_url();

    std::optional<ui::WidgetId> hit_test(ui::Point point) const;
    std::optional<std::size_t> index_of(ui::WidgetId id) const;
    WidgetVisualState visual_state(ui::WidgetId id) const;
    UgcSelectActivation activation_for(UgcSelectAction action) const;
    std::optional<UgcSelectActivation> focused_activation() const;

    void pointer_move(std::optional<ui::Point> point);
    void pointer_press(std::optional<ui::Point> point);
    std::optional<UgcSelectActivation> pointer_release(std::optional<ui::Point> point);
    std::optional<UgcSelectActivation> handle(ui::InputEvent event);

private:
    void rebuild_focus();

    std::array<UgcSelectControl, 4> control_set;
    ui::FocusNavigator focus;
    std::optional<ui::WidgetId> hovered_id;
    std::uint32_t app_id;
    bool invalid_data = false;
    bool pressed = false;
    bool armed = false;
};

struct UgcSelectPresentationContext {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t opacity = 1000;  // of the background, per mille
};

class UgcSelectPresentation {
public:
    static ui::DrawList build_layer(const UgcSelectMenuModel& model);
    // Throws std::invalid_argument for an empty window or an opacity above 1000.
    static ui::DrawList build(const UgcSelectMenuModel& model,
                              const UgcSelectPresentationContext& context);
};

}  // namespace quarrion::frontend
