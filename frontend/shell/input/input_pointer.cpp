// Pointer motion, buttons and the wheel: world controls while the mouse is
// captured in a match, otherwise canvas points for the active screen's model;
// the end of every pointer capture; the relative mouse mode.
#include <cmath>
#include <limits>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room_impl.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

using platform::MouseButton;
using platform::WindowEventType;

// Canvas subpixels to whole canvas pixels, truncated toward zero.
std::optional<ui::Point> to_pixels(std::optional<ui::Point> point) {
    if (!point) return std::nullopt;
    return ui::Point{point->x / 8, point->y / 8};
}

}  // namespace

std::optional<ui::Point> InputRoomImpl::canvas_point(float x, float y) const {
    const platform::WindowExtent extent = shell.window.logical_extent();
    constexpr auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (extent.width > limit || extent.height > limit) return std::nullopt;
    return shell.canvas.to_canvas(
        {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height)}, x, y);
}

void InputRoomImpl::route_pointer_event(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = shell.navigation.active();
    const bool on_hud = active == FrontendScreen::GameHud;
    const bool captured = relative_mouse && shell.world && on_hud;
    const bool left = event.button == MouseButton::left;
    const auto aim_button = [&] {
        return retail_aim_mouse_button(shell.settings.committed().controls,
                                       static_cast<std::uint32_t>(event.button));
    };
    if (event.type != WindowEventType::mouse_motion && active == FrontendScreen::GameplayDebug) {
        if (developer_tools_blocked()) {
            show_developer_tools_message();
            enforce_developer_access();
            return;
        }
        if (shell.boot_preload_active) return;
        const bool down = event.type == WindowEventType::mouse_button_down;
        if (down || event.type == WindowEventType::mouse_button_up) {
            if (left || event.button == MouseButton::right)
                shell.debug_lab_room->pointer_button(left, down);
        } else if (event.type == WindowEventType::mouse_wheel && event.delta_y != 0.0F) {
            shell.debug_lab_room->wheel(event.delta_y > 0 ? 1 : -1);
        }
        return;
    }
    switch (event.type) {
        case WindowEventType::mouse_motion:
            if (captured) {
                if (shell.presentation_room->death_camera_active()) {
                    shell.presentation_room->turn_death_camera(event.delta_x, event.delta_y, 0.1);
                } else {
                    shell.world->apply_look_delta(event.delta_x, event.delta_y);
                    look_delta_x += event.delta_x;
                    look_delta_y += event.delta_y;
                }
                return;
            }
            if (const std::optional<ui::Point> point = canvas_point(event.x, event.y)) {
                pointer_move(point);
                if (settings_accepting_pointer()) {
                    shell.settings_room->drag_settings_pointer(*to_pixels(point));
                }
            }
            return;
        case WindowEventType::mouse_button_down:
            if (settings_accepting_pointer() && shell.settings_room->settings_capturing_binding()) {
                // A key-binding capture takes the button itself, except a
                // left press on a tab or on DEFAULTS or DONE: that ends the
                // wait unbound and is the click the player meant. CANCEL
                // gives up the wait alone, as Escape does; the screen's other
                // changes stay until CANCEL is clicked again.
                const std::optional<ui::Point> pixel = to_pixels(canvas_point(event.x, event.y));
                const std::optional<SettingsMenuTarget> target =
                    left && pixel ? shell.settings_room->settings_target_at(*pixel) : std::nullopt;
                if (!target || target->kind == SettingsMenuTargetKind::row) {
                    if (const std::optional<unsigned> binding =
                            binding_mouse_button(event.button)) {
                        shell.settings_room->capture_settings_mouse_button(*binding);
                    }
                    return;
                }
                shell.settings_room->cancel_settings_binding_capture();
                if (target->kind == SettingsMenuTargetKind::cancel) return;
            }
            if (on_hud && shell.editor_room->ugc_screenshot_view_open() && shell.world) {
                if (left || event.button == MouseButton::right)
                    shell.editor_room->ugc_screenshot_mouse_press(left);
                return;
            }
            if (on_hud && shell.projects_room->ugc_settings_panel_open()) {
                if (left)
                    shell.projects_room->route_ugc_settings_press(canvas_point(event.x, event.y));
                return;
            }
            if (captured) {
                if (shell.presentation_room->death_camera_active()) {
                    // The death view's press hands over to the chase camera;
                    // past it the buttons step through the players followed.
                    const int step = left ? 1 : event.button == MouseButton::right ? -1 : 0;
                    shell.presentation_room->press_death_camera(step);
                } else if (!shell.overlays_room->kick_vote_menu_open()) {
                    if (left)
                        shell.world->set_primary_held(true);
                    else if (aim_button())
                        press_aim();
                }
                return;
            }
            if (left) pointer_press(canvas_point(event.x, event.y));
            return;
        case WindowEventType::mouse_button_up:
            if (on_hud && shell.overlays_room->kick_vote_menu_open() && !relative_mouse) {
                if (left)
                    shell.overlays_room->release_kick_vote(
                        to_pixels(canvas_point(event.x, event.y)));
                return;
            }
            if (shell.world) {
                if (left) shell.world->set_primary_held(false);
                if (aim_button()) shell.world->set_secondary_held(false);
            }
            if (left) pointer_release(canvas_point(event.x, event.y), event.clicks);
            return;
        case WindowEventType::mouse_wheel: {
            const float amount = event.delta_y;
            if (captured) {
                // Wheel up is the previous tool, the previous player
                // followed by the death camera, or the steered prefab
                // placement zoomed in.
                if (amount == 0.0F) return;
                if (shell.presentation_room->death_camera_active())
                    shell.presentation_room->cycle_death_camera_target(amount > 0 ? -1 : 1);
                else if (shell.editor_room->ugc_prefab_control_active())
                    shell.editor_room->zoom_ugc_prefab_control(amount);
                else
                    shell.world->cycle_tool(amount > 0 ? -1 : 1);
                return;
            }
            const std::int32_t steps = amount > 0 ? 1 : amount < 0 ? -1 : 0;
            if (const std::optional<ui::Point> point = to_pixels(canvas_point(event.x, event.y)))
                mouse_wheel(*point, steps);
            else if (const std::optional<FrontendScreen> active = shell.navigation.active();
                     active >= FrontendScreen::CreateMatch &&
                     active <= FrontendScreen::CreateMatchLobby)
                mouse_wheel(ui::Point{0, 0}, steps);  // the page scrolls wherever the pointer is
            return;
        }
        default:
            return;
    }
}

bool InputRoomImpl::settings_accepting_pointer() const {
    return shell.settings_room->settings_menu_ready() &&
           shell.navigation.active() == FrontendScreen::Settings &&
           shell.navigation.shell().accepts_input();
}

std::optional<ui::Point> InputRoomImpl::on_drawn_screen(std::optional<ui::Point> point) const {
    if (!point) return std::nullopt;
    if (shell.frame_counter == 0) return point;  // nothing presented yet: the settled layout
    // A screen not presented yet is hit where its next frame puts it.
    const double slide = shell.drawn_screen == shell.navigation.active()
                             ? shell.drawn_slide
                             : shell.navigation.shell().active_offset() *
                                   shell.transition_design_width(shell.frame_extent);
    const double shift = std::round(slide * shell.canvas.subpixels_per_pixel());
    return ui::Point{static_cast<std::int32_t>(point->x - shift), point->y};
}

void InputRoomImpl::pointer_press(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (shell.inventory_room->inventory_view_pointer(pixels, true)) return;
    const FrontendScreen active = shell.navigation.active().value_or(FrontendScreen::MainMenu);
    if (pixels && shell.steam_room->press_pending_join_notice(active, *pixels)) return;
    if (ScreenRoom* owner = shell.screen_owner(active))
        owner->screen_pointer_press(active, {point, pixels});
}

void InputRoomImpl::pointer_move(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (shell.inventory_room->inventory_view_pointer(pixels, std::nullopt)) return;
    const FrontendScreen active = shell.navigation.active().value_or(FrontendScreen::MainMenu);
    if (ScreenRoom* owner = shell.screen_owner(active))
        owner->screen_pointer_move(active, {point, pixels});
}

void InputRoomImpl::pointer_release(std::optional<ui::Point> drawn_point, std::uint8_t clicks) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (shell.inventory_room->inventory_view_pointer(pixels, false)) return;
    const FrontendScreen active = shell.navigation.active().value_or(FrontendScreen::MainMenu);
    if (ScreenRoom* owner = shell.screen_owner(active))
        owner->screen_pointer_release(active, {point, pixels}, clicks);
}

void InputRoomImpl::mouse_wheel(ui::Point pixels, std::int32_t steps) {
    if (menu_input_blocked() || steps == 0 || !shell.navigation.active()) return;
    if (shell.inventory_room->inventory_view_wheel(steps)) return;
    if (ScreenRoom* owner = shell.screen_owner(shell.navigation.active()))
        owner->screen_wheel(*shell.navigation.active(), pixels, steps);
}

void InputRoomImpl::cancel_pointer_capture() {
    shell.inventory_room->cancel_inventory_view_pointer();
    const auto now = std::chrono::steady_clock::now();
    shell.menu_room->cancel_pointers();
    shell.identity_room->cancel_pointers();
    shell.scores_room->cancel_pointers();
    shell.social_room->cancel_friends_pointer(now);
    shell.browser_room->cancel_pointers();
    shell.overlays_room->cancel_class_selection_pointer(now);
    shell.loadout_room->ugc_loadout_pointer_move(std::nullopt);
    shell.overlays_room->cancel_change_team_pointer();
    shell.settings_room->cancel_pointers();
    shell.create_match_room->cancel_create_match_pointer();
}

void InputRoomImpl::press_aim() {
    if (!shell.world) return;
    if (shell.editor_room->ugc_prefab_selected() &&
        !shell.editor_room->ugc_prefab_control_active()) {
        shell.editor_room->activate_ugc_prefab_control();
        if (shell.editor_room->ugc_prefab_control_active()) return;
    }
    const bool was_zoomed = shell.world->zoomed();
    shell.world->set_secondary_held(true);
    if (shell.world->zoomed() != was_zoomed && shell.audio_ready && shell.audio)
        shell.audio->play_zoom_toggle(shell.world->zoomed());
}

void InputRoomImpl::update_relative_mouse_mode() {
    const bool wanted =
        shell.world && shell.navigation.active() == FrontendScreen::GameHud &&
        shell.window_focused && !shell.window_minimized && !shell.overlays_room->chat_open() &&
        !shell.overlays_room->match_results_shown() && !shell.overlays_room->kick_vote_menu_open();
    if (wanted == relative_mouse) return;
    // A refusal keeps the recorded state, so the next tick asks again.
    if (shell.window.set_relative_mouse_mode(wanted)) relative_mouse = wanted;
    if (!relative_mouse && shell.world) shell.world->clear_input();
}

void InputRoomImpl::release_mouse() {
    if (!relative_mouse) return;
    shell.window.set_relative_mouse_mode(false);
    relative_mouse = false;
}

}  // namespace quarrion::frontend
