/*
 * Runs a small menu of three large buttons and a Back item, and turns its state into a draw list.
 * The constructor fills a fixed control array and hands the widgets to the focus navigator.
 * Pointer events go through hit_test into hovered_id, and the pressed and armed flags then decide
 * whether a release yields an activation. Key events go through handle, which moves the focus or
 * activates. Both routes build their result in activation_for and leave acting on it to the
 * caller. UgcSelectPresentation only reads the model, asking visual_state how each control should
 * look.
 */
#include "frontend/screens/ugc/ugc_select_menu.h"

#include <stdexcept>
#include <vector>

#include "assets/retail_game.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/native_frontend_config.h"

namespace quarrion::frontend {
namespace {

constexpr std::string_view select_confirm_sound = "sounds/menu_confirmA.ogg";
constexpr std::string_view select_back_sound = "sounds/menu_backA.ogg";
constexpr std::string_view select_back_icon = "png/ui/common_elements/nav_bar/back_icon.png";
// The kind decides how a control treats the pointer: an entry acts on release wherever the press
// began, a navigation item only when the press began on a navigation item. It also decides what
// invalid data disables, which is the entries alone.
constexpr std::uint8_t ugc_select_entry_kind = 0, ugc_select_navigation_kind = 1;

// build_layer composes the nine button names from "button_large_", a state part ("", "hover_" or
// "press_") and a slice name, so a renamed slice must change in both places.
constexpr std::array<MainMenuAsset, 18> select_assets{{
    {"png/ui/ugc_splash.png", 0, 1},
    {"png/ui/splash.png", 0, 1},
    {"png/ui/main_menu/frame_3button_menu.png", 0, 1},
    {"png/ui/main_menu/frame_nav_bar_small.png", 0, 1},
    {"png/ui/common_elements/buttons/button_large_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_hover_right.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_left.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_mid.png", 0, 2},
    {"png/ui/common_elements/buttons/button_large_press_right.png", 0, 2},
    {select_back_icon, 0, 1},
    {"fonts/Harrow.ttf", 1, 1},
    {"music/mainmenu.ogg", 2, 1},
    {select_confirm_sound, 3, 1},
    {select_back_sound, 3, 1},
}};

UgcSelectControl ugc_select_select_control(ui::WidgetId id, std::string_view label,
                                           UgcSelectAction action, std::uint8_t kind,
                                           ui::Rect bounds, std::string_view icon = {}) {
    // The empty braces leave the widget state at its defaults. Label and icon are views, so the
    // text passed in must outlive the control, as string literals do.
    return {{id, bounds, {}}, action, kind, label, icon};
}

// Strictly inside: a point on any edge misses.
bool ugc_select_strictly_inside(const ui::Rect& rect, ui::Point point) {
    // Widening to 64 bits before adding keeps x + width from overflowing for a rectangle near the
    // end of the integer range. For x 2152 and width 2096 the hits run from 2153 to 4247.
    return point.x > rect.x && point.y > rect.y &&
           std::int64_t{point.x} < std::int64_t{rect.x} + rect.width &&
           std::int64_t{point.y} < std::int64_t{rect.y} + rect.height;
}

}  // namespace

// The span views a constant with static lifetime, so callers may keep it.
std::span<const MainMenuAsset> ugc_select_assets::required() {
    return select_assets;
}

// The order is fixed: build_layer draws indices 0 to 2 as large buttons and index 3 as Back.
// Bounds are in eighths, so the first button's 2152, 1328, 2096, 464 means 269, 166, 262, 58 in
// canvas units, and each further button sits 504 / 8 = 63 units lower.
UgcSelectMenuModel::UgcSelectMenuModel()
    : control_set{ugc_select_select_control(1, "UGC_MENU_MAP_EDITOR", UgcSelectAction::map_editor,
                                            ugc_select_entry_kind, {2152, 1328, 2096, 464}),
                  ugc_select_select_control(2, "UGC_MENU_PUBLISH_MAP", UgcSelectAction::publish_map,
                                            ugc_select_entry_kind, {2152, 1832, 2096, 464}),
                  ugc_select_select_control(3, "UGC_MENU_SUBSCRIBE", UgcSelectAction::subscribe,
                                            ugc_select_entry_kind, {2152, 2336, 2096, 464}),
                  ugc_select_select_control(4, "BACK", UgcSelectAction::back,
                                            ugc_select_navigation_kind, {1984, 4336, 624, 208},
                                            select_back_icon)},
      app_id(assets::retail_game::steam_app_id) {
    rebuild_focus();
}

// Passes the widgets, with their present states, to the navigator. Code that changes a widget
// state must call this afterwards, or the navigator goes on working from the old states.
void UgcSelectMenuModel::rebuild_focus() {
    std::vector<ui::Widget> widgets;
    for (const UgcSelectControl& control : control_set)
        widgets.push_back(control.widget);
    focus.set_widgets(widgets);
}

void UgcSelectMenuModel::set_invalid_data_error(bool flag) {
    invalid_data = flag;
    // Back keeps its state, so the player can still leave the menu while the entries are disabled.
    for (UgcSelectControl& control : control_set)
        if (control.kind == ugc_select_entry_kind) control.widget.state.enabled = !flag;
    rebuild_focus();
}

bool UgcSelectMenuModel::set_steam_app_id(std::uint32_t id) {
    // Zero is refused and the id already held stays in force.
    if (id == 0) return false;
    app_id = id;
    return true;
}

std::string UgcSelectMenuModel::workshop_url() {
    return web_page_address("/workshop");
}

// Disabled controls are still hit, so the pointer can hover over one; visual_state and
// pointer_release check the enabled flag themselves.
std::optional<ui::WidgetId> UgcSelectMenuModel::hit_test(ui::Point point) const {
    // Walks from the last control to the first, so a later one would win where bounds overlap. The
    // test comes before the decrement, which lets the unsigned index end after 0 without being
    // used wrapped.
    for (std::size_t i = control_set.size(); i-- > 0;) {
        const UgcSelectControl& control = control_set[i];
        if (control.widget.state.visible &&
            ugc_select_strictly_inside(control.widget.bounds, point))
            return control.widget.id;
    }
    return std::nullopt;
}

std::optional<std::size_t> UgcSelectMenuModel::index_of(ui::WidgetId id) const {
    for (std::size_t i = 0; i < control_set.size(); ++i)
        if (control_set[i].widget.id == id) return i;
    return std::nullopt;
}

// Disabled outranks hover and press, which outrank focus. An unknown id reads as disabled.
WidgetVisualState UgcSelectMenuModel::visual_state(ui::WidgetId id) const {
    const auto index = index_of(id);
    if (!index) return WidgetVisualState::disabled;
    const UgcSelectControl& control = control_set[*index];
    if (!control.widget.state.visible || !control.widget.state.enabled)
        return WidgetVisualState::disabled;
    if (hovered_id == id) {
        if (!pressed) return WidgetVisualState::hovered;
        // With the button held, an entry looks pressed as soon as the pointer slides onto it,
        // while Back does so only if the press began there. This matches what pointer_release
        // would activate.
        if (control.kind == ugc_select_entry_kind || armed) return WidgetVisualState::pressed;
        return WidgetVisualState::hovered;
    }
    return focus.focused() == id ? WidgetVisualState::focused : WidgetVisualState::normal;
}

UgcSelectActivation UgcSelectMenuModel::activation_for(UgcSelectAction action) const {
    UgcSelectActivation activation;
    activation.action = action;
    activation.sound = action == UgcSelectAction::back ? select_back_sound : select_confirm_sound;
    // The other actions leave url empty, so its presence tells the caller there is a page to open.
    if (action == UgcSelectAction::subscribe) activation.url = workshop_url();
    return activation;
}

std::optional<UgcSelectActivation> UgcSelectMenuModel::focused_activation() const {
    const auto id = focus.focused();
    if (!id) return std::nullopt;
    const auto index = index_of(*id);
    if (!index) return std::nullopt;
    const UgcSelectControl& control = control_set[*index];
    // Checked here as well, so a focused control that has since been disabled gives no activation.
    if (!control.widget.state.visible || !control.widget.state.enabled) return std::nullopt;
    return activation_for(control.action);
}

void UgcSelectMenuModel::pointer_move(std::optional<ui::Point> point) {
    // No point means the pointer is nowhere on the canvas, which clears the hover.
    hovered_id = point ? hit_test(*point) : std::nullopt;
}

void UgcSelectMenuModel::pointer_press(std::optional<ui::Point> point) {
    // Refreshes the hover first, so that armed is judged by where the press landed and not by the
    // last move.
    pointer_move(point);
    pressed = true;
    armed = false;
    if (hovered_id)
        if (const auto index = index_of(*hovered_id))
            armed = control_set[*index].kind == ugc_select_navigation_kind;
}

// Needs an earlier press and a usable control under the release point. Pressing on Publish and
// releasing on Map Editor activates Map Editor; pressing on Map Editor and releasing on Back gives
// nothing, because armed is false.
std::optional<UgcSelectActivation> UgcSelectMenuModel::pointer_release(
    std::optional<ui::Point> point) {
    pointer_move(point);
    std::optional<UgcSelectActivation> activation;
    if (pressed && hovered_id) {
        if (const auto index = index_of(*hovered_id)) {
            const UgcSelectControl& control = control_set[*index];
            if (control.widget.state.visible && control.widget.state.enabled &&
                (control.kind == ugc_select_entry_kind || armed)) {
                activation = activation_for(control.action);
                // Focus follows the click, so keyboard navigation goes on from the control just
                // used.
                focus.set_focused(control.widget.id);
            }
        }
    }
    // Cleared whatever the outcome, so one press can serve at most one release.
    pressed = false;
    armed = false;
    return activation;
}

std::optional<UgcSelectActivation> UgcSelectMenuModel::handle(ui::InputEvent event) {
    // Dropping releases keeps a single key tap from acting twice.
    if (event.phase == ui::InputPhase::Release) return std::nullopt;
    switch (event.kind) {
        case ui::InputEventKind::Up:
            focus.move(ui::FocusDirection::Up);
            return std::nullopt;
        case ui::InputEventKind::Down:
            focus.move(ui::FocusDirection::Down);
            return std::nullopt;
        case ui::InputEventKind::Left:
            focus.move(ui::FocusDirection::Left);
            return std::nullopt;
        case ui::InputEventKind::Right:
            focus.move(ui::FocusDirection::Right);
            return std::nullopt;
        case ui::InputEventKind::Next:
            focus.advance(false);
            return std::nullopt;
        case ui::InputEventKind::Previous:
            focus.advance(true);
            return std::nullopt;
        case ui::InputEventKind::Activate:
            return focused_activation();
        case ui::InputEventKind::Back:
            // Works from any focus position, without consulting the Back control.
            return activation_for(UgcSelectAction::back);
    }
    return std::nullopt;
}

ui::DrawList UgcSelectPresentation::build_layer(const UgcSelectMenuModel& model) {
    ui::DrawList list;
    // Two frames, three buttons of three slices and a label each, then the Back text, its icon and
    // the splash: 2 + 3 * 4 + 3 = 17.
    list.reserve(17);
    list.push(menu_draw::sprite("png/ui/main_menu/frame_3button_menu.png", {231, 129.5, 339, 253}));
    list.push(menu_draw::sprite("png/ui/main_menu/frame_nav_bar_small.png", {230, 520, 340, 68}));
    const auto controls = model.controls();
    for (std::size_t i = 0; i < 3; ++i) {
        const UgcSelectControl& control = controls[i];
        const ui::DrawRect rect = menu_draw::canvas_rect(control.widget.bounds);
        const WidgetVisualState state = model.visual_state(control.widget.id);
        // Normal, focused and disabled buttons share the plain slices; the lower brightness below
        // marks the disabled one.
        const std::string base = std::string("png/ui/common_elements/buttons/button_large_") +
                                 (state == WidgetVisualState::hovered   ? "hover_"
                                  : state == WidgetVisualState::pressed ? "press_"
                                                                        : "");
        // Neighbouring slices overlap by one unit, which leaves no seam. At width 262 they cover 0
        // to 37, 36 to 227 and 226 to 263, measured from the button's left edge.
        const std::pair<const char*, ui::DrawRect> slices[3] = {
            {"left.png", {rect.x, rect.y, 37, rect.height}},
            {"mid.png", {rect.x + 36, rect.y, rect.width - 71, rect.height}},
            {"right.png", {rect.x + rect.width - 36, rect.y, 37, rect.height}},
        };
        for (const auto& [name, slice] : slices) {
            ui::SpriteDrawCommand piece = menu_draw::filtered_sprite(base + name, slice, true);
            piece.brightness_permille = state == WidgetVisualState::disabled ? 700 : 1000;
            list.push(std::move(piece));
        }
        // The label sinks two units with the pressed artwork.
        const double drop = state == WidgetVisualState::pressed ? 2.0 : 0.0;
        ui::TextDrawCommand label =
            menu_draw::text(std::string(control.label), menu_draw::harrow_font, 36,
                            {rect.x + 14, rect.y + 4 + drop, rect.width - 28, rect.height - 8},
                            menu_draw::button_label_color);
        label.horizontal = ui::HorizontalTextAlignment::Center;
        label.vertical = ui::VerticalTextAlignment::Middle;
        label.transform = ui::TextTransform::Uppercase;
        list.push(std::move(label));
    }
    const WidgetVisualState back_state = model.visual_state(controls[3].widget.id);
    // Text and icon share one brightness, so the Back item lights up as a whole.
    const std::uint16_t back_brightness =
        back_state == WidgetVisualState::hovered || back_state == WidgetVisualState::pressed ? 1000
                                                                                             : 700;
    ui::TextDrawCommand back = menu_draw::text("BACK", menu_draw::harrow_font, 24,
                                               {278, 542, 78, 26}, {232, 207, 78, 255});
    back.vertical = ui::VerticalTextAlignment::Middle;
    back.transform = ui::TextTransform::Uppercase;
    back.brightness_permille = back_brightness;
    list.push(std::move(back));
    ui::SpriteDrawCommand icon = menu_draw::sprite(select_back_icon, {251, 542, 25, 25});
    icon.brightness_permille = back_brightness;
    list.push(std::move(icon));
    // The box ends at y 186.75, below the first button's top edge at 166, so its place at the end
    // of the list matters.
    list.push(menu_draw::sprite("png/ui/splash.png", {265.75, -6.75, 293.25, 193.5}));
    return list;
}

ui::DrawList UgcSelectPresentation::build(const UgcSelectMenuModel& model,
                                          const UgcSelectPresentationContext& context) {
    if (context.width < 1 || context.height < 1)
        throw std::invalid_argument("UGC Select presentation requires a valid window extent");
    // Opacity is per mille and unsigned: 1000 is accepted, 1001 throws, and no lower check is
    // needed.
    if (context.opacity > 1000)
        throw std::invalid_argument("UGC Select background opacity exceeds one");
    return with_cover_background("png/ui/ugc_splash.png", context.width, context.height,
                                 context.opacity, build_layer(model));
}

}  // namespace quarrion::frontend
