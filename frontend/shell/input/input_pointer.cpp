// Pointer motion, buttons and the wheel: world controls while the mouse is
// captured in a match, otherwise canvas points for the active screen's model;
// the end of every pointer capture; the relative mouse mode.
#include <cmath>
#include <limits>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room_impl.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "settings/settings_session.h"
#include "ui/design_canvas.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

using platform::MouseButton;
using platform::WindowEventType;

// Canvas subpixels to whole canvas pixels, truncated toward zero.
std::optional<ui::Point> to_pixels(std::optional<ui::Point> point) {
    // For example (803, -5) becomes (100, 0). An empty point stays empty, so callers can convert
    // first and test later.
    if (!point) return std::nullopt;
    return ui::Point{point->x / 8, point->y / 8};
}

}  // namespace

// Gives the point in canvas subpixels as seen on the display, with no correction for a sliding
// screen; on_drawn_screen makes that one. The window's unsigned size has to fit the signed type
// the canvas takes, so a larger one yields no point.
std::optional<ui::Point> InputRoomImpl::canvas_point(float x, float y) const {
    const platform::WindowExtent extent = services_.window.logical_extent();
    constexpr auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (extent.width > limit || extent.height > limit) return std::nullopt;
    return services_.canvas.to_canvas(
        {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height)}, x, y);
}

void InputRoomImpl::route_pointer_event(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const bool on_hud = active == FrontendScreen::GameHud;
    // The recorded mouse mode can lag behind a screen change until the next update, so the world
    // and the HUD are tested as well.
    const bool captured = relative_mouse && services_.client_world && on_hud;
    const bool left = event.button == MouseButton::left;
    const auto aim_button = [&] {
        return retail_aim_mouse_button(services_.settings_session.committed().controls,
                                       static_cast<std::uint32_t>(event.button));
    };
    // The owner may take buttons and the wheel before anything else here. Motion is left out,
    // since it goes either to the camera or to the hover below.
    if (ScreenRoom* owner = services_.screen_owner(active);
        owner && event.type != WindowEventType::mouse_motion &&
        owner->screen_pointer_button(active.value_or(FrontendScreen::MainMenu), event,
                                     to_pixels(canvas_point(event.x, event.y))))
        return;
    switch (event.type) {
        case WindowEventType::mouse_motion:
            // Captured motion is relative and turns a view, so it does not reach the hover. The
            // look deltas are summed because several motions can arrive between two uses, and the
            // death camera's turns are kept out of them.
            if (captured) {
                if (services_.presentation->death_camera_active()) {
                    services_.presentation->turn_death_camera(event.delta_x, event.delta_y, 0.1);
                } else {
                    services_.client_world->apply_look_delta(event.delta_x, event.delta_y);
                    look_delta_x += event.delta_x;
                    look_delta_y += event.delta_y;
                }
                return;
            }
            if (const std::optional<ui::Point> point = canvas_point(event.x, event.y)) {
                pointer_move(point);
                if (ScreenRoom* owner = services_.screen_owner(active))
                    owner->screen_pointer_drag(active.value_or(FrontendScreen::MainMenu),
                                               *to_pixels(point));
            }
            return;
        case WindowEventType::mouse_button_down:
            // The screenshot view takes each press, but acts on the left and right buttons,
            // telling them apart by the flag.
            if (on_hud && services_.editor->ugc_screenshot_view_open() && services_.client_world) {
                if (left || event.button == MouseButton::right)
                    services_.editor->ugc_screenshot_mouse_press(left);
                return;
            }
            // Also takes the other buttons, so a click over the panel does not fire a weapon.
            if (on_hud && services_.projects->ugc_settings_panel_open()) {
                if (left)
                    services_.projects->route_ugc_settings_press(canvas_point(event.x, event.y));
                return;
            }
            if (captured) {
                if (services_.presentation->death_camera_active()) {
                    // The death view's press hands over to the chase camera;
                    // past it the buttons step through the players followed.
                    const int step = left ? 1 : event.button == MouseButton::right ? -1 : 0;
                    services_.presentation->press_death_camera(step);
                } else if (!services_.overlays->kick_vote_menu_open()) {
                    // The left button is tested first, so it stays the primary action even if the
                    // aim binding would match it as well.
                    if (left)
                        services_.client_world->set_primary_held(true);
                    else if (aim_button())
                        press_aim();
                }
                // Reached with the kick-vote menu open too: the press is swallowed there, as the
                // menu acts on the release.
                return;
            }
            if (left) pointer_press(canvas_point(event.x, event.y));
            return;
        case WindowEventType::mouse_button_up:
            // While the mouse is still captured, a release may end a hold begun in play, so it
            // must go on to the resets below instead of choosing a player.
            if (on_hud && services_.overlays->kick_vote_menu_open() && !relative_mouse) {
                if (left)
                    services_.overlays->release_kick_vote(
                        to_pixels(canvas_point(event.x, event.y)));
                return;
            }
            // Does not ask for capture or the HUD: a button pressed in play and let go over a menu
            // must still stop the shooting or aiming.
            if (services_.client_world) {
                if (left) services_.client_world->set_primary_held(false);
                if (aim_button()) services_.client_world->set_secondary_held(false);
            }
            if (left) pointer_release(canvas_point(event.x, event.y), event.clicks);
            return;
        case WindowEventType::mouse_wheel: {
            const float amount = event.delta_y;
            // A zero amount is dropped first, because the two-way tests that follow would take it
            // for a step down.
            if (captured) {
                // Wheel up is the previous tool, the previous player
                // followed by the death camera, or the steered prefab
                // placement zoomed in.
                if (amount == 0.0F) return;
                if (services_.presentation->death_camera_active())
                    services_.presentation->cycle_death_camera_target(amount > 0 ? -1 : 1);
                else if (services_.editor->ugc_prefab_control_active())
                    services_.editor->zoom_ugc_prefab_control(amount);
                else
                    services_.client_world->cycle_tool(amount > 0 ? -1 : 1);
                return;
            }
            // Only the sign counts, so one event is one step: 3.0 gives 1 and -0.25 gives -1.
            const std::int32_t steps = amount > 0 ? 1 : amount < 0 ? -1 : 0;
            if (const std::optional<ui::Point> point = to_pixels(canvas_point(event.x, event.y)))
                mouse_wheel(*point, steps);
            else if (const std::optional<FrontendScreen> active = services_.navigation.active();
                     active >= FrontendScreen::CreateMatch &&
                     active <= FrontendScreen::CreateMatchLobby)
                mouse_wheel(ui::Point{0, 0}, steps);  // the page scrolls wherever the pointer is
            return;
        }
        default:
            return;
    }
}

// Turns a point on the display into one in the screen's own layout by taking off the sideways
// slide of a running transition. The slide of the last presented frame is used where possible, so
// a click hits what the player saw.
std::optional<ui::Point> InputRoomImpl::on_drawn_screen(std::optional<ui::Point> point) const {
    if (!point) return std::nullopt;
    if (services_.frame_counter == 0) return point;  // nothing presented yet: the settled layout
    // A screen not presented yet is hit where its next frame puts it.
    const double slide =
        services_.drawn_screen == services_.navigation.active()
            ? services_.drawn_slide
            : services_.navigation.shell().active_offset() * services_.slide_width();
    // The slide is in canvas pixels and the point in subpixels. At eight subpixels to a pixel, a
    // slide of 12.5 is a shift of 100, and x = 900 on the display is x = 800 in the layout. The
    // slide is horizontal, so y stays.
    const double shift = std::round(slide * services_.canvas.subpixels_per_pixel());
    return ui::Point{static_cast<std::int32_t>(point->x - shift), point->y};
}

// The inventory view comes first, then a pending join notice, then the owner. The inventory view's
// last argument tells the three pointer steps apart: true for a press, empty for a move, false for
// a release.
void InputRoomImpl::pointer_press(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (services_.inventory->inventory_view_pointer(pixels, true)) return;
    const FrontendScreen active = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    if (pixels && services_.steam->press_pending_join_notice(active, *pixels)) return;
    if (ScreenRoom* owner = services_.screen_owner(active))
        owner->screen_pointer_press(active, {point, pixels});
}

// An empty point is passed on as well, so the receivers learn that the pointer is over nothing and
// can drop their hover.
void InputRoomImpl::pointer_move(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (services_.inventory->inventory_view_pointer(pixels, std::nullopt)) return;
    const FrontendScreen active = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    if (ScreenRoom* owner = services_.screen_owner(active))
        owner->screen_pointer_move(active, {point, pixels});
}

void InputRoomImpl::pointer_release(std::optional<ui::Point> drawn_point, std::uint8_t clicks) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    // A release the inventory view takes does not reach the screen under it.
    if (services_.inventory->inventory_view_pointer(pixels, false)) return;
    const FrontendScreen active = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    if (ScreenRoom* owner = services_.screen_owner(active))
        owner->screen_pointer_release(active, {point, pixels}, clicks);
}

void InputRoomImpl::mouse_wheel(ui::Point pixels, std::int32_t steps) {
    // The active screen must be tested here, since it is dereferenced below.
    if (menu_input_blocked() || steps == 0 || !services_.navigation.active()) return;
    if (services_.inventory->inventory_view_wheel(steps)) return;
    if (ScreenRoom* owner = services_.screen_owner(services_.navigation.active()))
        owner->screen_wheel(*services_.navigation.active(), pixels, steps);
}

// Used on a change of screen and when the window loses the pointer or the focus. Each room is
// told, not just the active one, because the press may belong to the screen just left.
void InputRoomImpl::cancel_pointer_capture() {
    services_.inventory->cancel_inventory_view_pointer();
    services_.loadout.ugc_loadout_pointer_move(std::nullopt);
    // Read once, so all rooms cancel at the same moment.
    const auto now = std::chrono::steady_clock::now();
    for (ScreenRoom* room : services_.screen_rooms)
        room->screen_pointer_cancel(now);
}

// Shared by the aim key and the aim mouse button; their releases call set_secondary_held(false)
// directly.
void InputRoomImpl::press_aim() {
    if (!services_.client_world) return;
    // With a prefab selected, the first press tries to start steering it and is used up if that
    // works. If it does not, or if steering is already on, the press counts as a normal aim.
    if (services_.editor->ugc_prefab_selected() && !services_.editor->ugc_prefab_control_active()) {
        services_.editor->activate_ugc_prefab_control();
        if (services_.editor->ugc_prefab_control_active()) return;
    }
    // The zoom is compared before and after, so a press that does not change it makes no sound.
    // The sound gets the new state.
    const bool was_zoomed = services_.client_world->zoomed();
    services_.client_world->set_secondary_held(true);
    if (services_.client_world->zoomed() != was_zoomed && services_.audio_ready && services_.audio)
        services_.audio->play_zoom_toggle(services_.client_world->zoomed());
}

// Captures the mouse while the player is really playing and frees it for whatever needs a pointer
// or the keyboard. The mode is worked out from the current state each time, so the code that opens
// the chat or a menu need not touch the mouse.
void InputRoomImpl::update_relative_mouse_mode() {
    const bool wanted =
        services_.client_world && services_.navigation.active() == FrontendScreen::GameHud &&
        services_.window_focused && !services_.window_minimized &&
        !services_.overlays->chat_open() && !services_.overlays->match_results_shown() &&
        !services_.overlays->kick_vote_menu_open();
    if (wanted == relative_mouse) return;
    // A refusal keeps the recorded state, so the next tick asks again.
    if (services_.window.set_relative_mouse_mode(wanted)) relative_mouse = wanted;
    // Once the mouse is free, releases may go to a menu or to another window, so held controls are
    // cleared here instead of waiting for them.
    if (!relative_mouse && services_.client_world) services_.client_world->clear_input();
}

// Frees the mouse at once, without asking whether it is still wanted. If play goes on, the next
// update_relative_mouse_mode captures it again.
void InputRoomImpl::release_mouse() {
    if (!relative_mouse) return;
    services_.window.set_relative_mouse_mode(false);
    relative_mouse = false;
}

}  // namespace quarrion::frontend
