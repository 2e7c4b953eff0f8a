// Pointer motion, buttons and the wheel: world controls while the mouse is
// captured in a match, otherwise canvas points for the active screen's model;
// the end of every pointer capture; the relative mouse mode.
#include <cmath>
#include <limits>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

using platform::MouseButton;
using platform::WindowEventType;

// Canvas subpixels to whole canvas pixels, truncated toward zero.
std::optional<ui::Point> to_pixels(std::optional<ui::Point> point) {
    // An empty point stays empty, so callers can convert without checking first. Subpixel (1207,
    // 644) becomes pixel (150, 80), and x values from -7 to 7 all land on pixel 0.
    if (!point) return std::nullopt;
    return ui::Point{point->x / 8, point->y / 8};
}

// The score list of the loading screen, in canvas pixels, both ends inclusive.
bool in_score_list(ui::Point p) {
    // With both ends counted, the area is 634 pixels wide and 260 high.
    return p.x >= 83 && p.x <= 716 && p.y >= 157 && p.y <= 416;
}

// The track runs from y 179 to 395. The press compares the thumb's height with the track's, and
// the drag turns a position on it into a scroll fraction, so both must use these same values.
constexpr double score_track_top = 179.0;
constexpr double score_track_height = 216.0;

}  // namespace

// The result is in subpixels, which is why callers that need whole pixels pass it through
// to_pixels. An empty result means there is no usable canvas position.
std::optional<ui::Point> NativeFrontendModule::Impl::canvas_point(float x, float y) const {
    const platform::WindowExtent extent = window.logical_extent();
    constexpr auto limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    // The extent is unsigned but the canvas takes signed sizes, so a side above the signed 32-bit
    // maximum is turned away before the casts could change its value.
    if (extent.width > limit || extent.height > limit) return std::nullopt;
    return canvas.to_canvas(
        {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height)}, x, y);
}

// Within each event type the checks run from the most specific owner to the general menu path, and
// the first that claims the event returns. Moving a check changes who receives the input: a button
// waited for by a key binding, for example, must not also press a menu control.
void NativeFrontendModule::Impl::route_pointer_event(const platform::WindowEvent& event) {
    const std::optional<FrontendScreen> active = navigation.active();
    const bool on_hud = active == FrontendScreen::GameHud;
    // relative_mouse changes only when update_relative_mouse_mode runs, so it can trail a screen
    // change; the HUD test covers that gap. The world test lets the captured branches use the
    // pointer without checking again.
    const bool captured = relative_mouse && world && on_hud;
    const bool left = event.button == MouseButton::left;
    // The binding is looked up in the committed controls at each use, so a newly committed choice
    // applies from the next button event.
    const auto aim_button = [&] {
        return retail_aim_mouse_button(settings.committed().controls,
                                       static_cast<std::uint32_t>(event.button));
    };
    // Motion still passes on this screen. Every other pointer event is used up by the message and
    // the access check, and reaches no model.
    if (event.type != WindowEventType::mouse_motion && active == FrontendScreen::GameplayDebug) {
        show_developer_tools_message();
        enforce_developer_access();
        return;
    }
    switch (event.type) {
        case WindowEventType::mouse_motion:
            if (captured) {
                // While the death camera is active it takes the motion alone: the world's view
                // does not turn and the look totals do not grow.
                if (death_camera.active()) {
                    death_camera.on_mouse_move(event.delta_x, event.delta_y, 0.1);
                } else {
                    world->apply_look_delta(event.delta_x, event.delta_y);
                    look_delta_x += event.delta_x;
                    look_delta_y += event.delta_y;
                }
                return;
            }
            // Motion without a canvas point is dropped instead of being sent on as empty, so
            // models keep their last hover until a later move or a capture reset.
            if (const std::optional<ui::Point> point = canvas_point(event.x, event.y)) {
                pointer_move(point);
                // The settings model gets a drag after the ordinary hover update, and its effects
                // are consumed for each motion event, so a dragged control acts during the drag
                // and not only at the release.
                if (settings_accepting_pointer()) {
                    settings_menu->pointer_drag(*to_pixels(point));
                    consume_settings_effects();
                }
            }
            return;
        case WindowEventType::mouse_button_down:
            if (settings_accepting_pointer() && settings_menu->presentation().capture) {
                // A key-binding capture takes the button itself, except a
                // left press on a tab or on DEFAULTS, CANCEL or DONE: that
                // ends the wait unbound and is the click the player meant.
                const std::optional<ui::Point> pixel = to_pixels(canvas_point(event.x, event.y));
                // Only a left press on the canvas is hit-tested. Any other button leaves the
                // target empty, which the next check treats as input for the capture.
                const std::optional<SettingsMenuTarget> target =
                    left && pixel ? settings_menu->hit_test(*pixel) : std::nullopt;
                // An empty target or a row sends the button to the capture. A button with no
                // binding number is still swallowed, and the wait for a key goes on.
                if (!target || target->kind == SettingsMenuTargetKind::row) {
                    if (const std::optional<unsigned> binding =
                            binding_mouse_button(event.button)) {
                        settings_menu->capture_mouse_button(*binding);
                        consume_settings_effects();
                    }
                    return;
                }
                // There is no return here: the same press carries on to pointer_press below and
                // activates the tab or button under it. The HUD checks in between do not match,
                // because the active screen is Settings.
                settings_menu->cancel_binding_capture();
            }
            // The screenshot HUD gets true for left and false for right. Other buttons are
            // swallowed too, so none of them reaches the world behind it.
            if (on_hud && ugc_screenshot_hud_open && world) {
                if (left || event.button == MouseButton::right) ugc_screenshot_mouse_press(left);
                return;
            }
            if (on_hud && ugc_ingame_settings.visible()) {
                if (left) route_ugc_settings_press(canvas_point(event.x, event.y));
                return;
            }
            if (captured) {
                if (death_camera.active()) {
                    // The death view's press hands over to the chase camera;
                    // past it the buttons step through the players followed.
                    if (death_camera.mode() == DeathCameraController::death_view)
                        death_camera.on_mouse_press();
                    else if (left)
                        cycle_death_camera_target(1);
                    else if (event.button == MouseButton::right)
                        cycle_death_camera_target(-1);
                } else if (!kick_vote_menu.visible) {
                    // Left is tested first, so it is the primary action even if the aim binding
                    // also names it. While the vote menu is visible neither branch runs, which
                    // covers the time before the mouse is let out of relative mode.
                    if (left)
                        world->set_primary_held(true);
                    else if (aim_button())
                        press_aim();
                }
                return;
            }
            if (left) pointer_press(canvas_point(event.x, event.y));
            return;
        case WindowEventType::mouse_button_up:
            // The vote takes the release only once the mouse is free. If relative mode is still
            // on, the release goes on to the world below, so a button held since before the vote
            // opened is let go.
            if (on_hud && kick_vote_menu.visible && !relative_mouse) {
                if (left) release_kick_vote(to_pixels(canvas_point(event.x, event.y)));
                return;
            }
            // This does not ask whether the mouse is captured. A button pressed in the world and
            // released over a menu would otherwise stay held. The two tests are independent, so
            // one button can clear both states.
            if (world) {
                if (left) world->set_primary_held(false);
                if (aim_button()) world->set_secondary_held(false);
            }
            if (left) pointer_release(canvas_point(event.x, event.y), event.clicks);
            return;
        case WindowEventType::mouse_wheel: {
            const float amount = event.delta_y;
            if (captured) {
                // Wheel up is the previous tool, or the previous player
                // followed by the death camera.
                if (amount == 0.0F) return;
                if (death_camera.active())
                    cycle_death_camera_target(amount > 0 ? -1 : 1);
                else
                    world->cycle_tool(amount > 0 ? -1 : 1);
                return;
            }
            // The size of the movement is dropped and only its direction kept: 2.5 gives 1, -0.3
            // gives -1, and 0 gives 0, which mouse_wheel ignores.
            const std::int32_t steps = amount > 0 ? 1 : amount < 0 ? -1 : 0;
            // The fallback compares enum positions, so it covers whatever is declared from
            // CreateMatch to CreateMatchLobby; reordering the enum changes its reach. An empty
            // optional orders below every value, so having no active screen fails the lower bound.
            if (const std::optional<ui::Point> point = to_pixels(canvas_point(event.x, event.y)))
                mouse_wheel(*point, steps);
            else if (const std::optional<FrontendScreen> active = navigation.active();
                     active >= FrontendScreen::CreateMatch &&
                     active <= FrontendScreen::CreateMatchLobby)
                mouse_wheel(ui::Point{0, 0}, steps);  // the page scrolls wherever the pointer is
            return;
        }
        default:
            return;
    }
}

// A true result also promises that settings_menu exists, and the callers dereference it on that
// basis. The shell must accept input as well as show the Settings screen.
bool NativeFrontendModule::Impl::settings_accepting_pointer() const {
    return settings_menu && navigation.active() == FrontendScreen::Settings &&
           navigation.shell().accepts_input();
}

// Models test hits against their settled layout, while the player clicks what is drawn, perhaps
// partway through a slide. Taking the horizontal slide off the point brings the two together; y is
// unchanged, and an empty point stays empty.
std::optional<ui::Point> NativeFrontendModule::Impl::on_drawn_screen(
    std::optional<ui::Point> point) const {
    if (!point) return std::nullopt;
    if (frame_counter == 0) return point;  // nothing presented yet: the settled layout
    // A screen not presented yet is hit where its next frame puts it.
    const double slide =
        drawn_screen == navigation.active()
            ? drawn_slide
            : navigation.shell().active_offset() * transition_design_width(frame_extent);
    // The slide is in canvas pixels and the point in subpixels. At 8 subpixels a pixel, a slide of
    // 100.3 gives 802.4, rounded to 802, so a click at x 2000 is tested at 1198.
    const double shift = std::round(slide * canvas.subpixels_per_pixel());
    return ui::Point{static_cast<std::int32_t>(point->x - shift), point->y};
}

// A press mostly arms a control, and the action follows from pointer_release. An empty point is
// still passed to most models, so that a press off the canvas replaces an earlier one instead of
// leaving it armed.
void NativeFrontendModule::Impl::pointer_press(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    // The models do not share a unit: some take point, in subpixels, and others pixels, an eighth
    // of that. A new case must pass the one its model tests against, or hits land eight times too
    // far out or too near.
    const std::optional<ui::Point> pixels = to_pixels(point);
    // The inventory view is asked before any screen and ends the routing when it claims the event.
    // The second argument tells the phases apart: true for a press, false for a release, empty for
    // motion.
    if (inventory_view_pointer(pixels, true)) return;
    // With no active screen the press goes to the main menu; motion and release use the same
    // fallback, so the three phases of a click agree on the model.
    switch (navigation.active().value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::Settings:
            if (!settings_menu) return;
            if (pixels) {
                // The press can start or end text editing, so the state is read before and after,
                // and text input is switched only when the two differ.
                const bool typing = settings_menu->text_editing();
                settings_menu->pointer_press(*pixels);
                if (settings_menu->text_editing() != typing)
                    set_settings_text_input(settings_menu->text_editing());
            } else {
                settings_menu->cancel_pointer_capture();
            }
            return;
        case FrontendScreen::MainMenu:
            main_menu.pointer_press(point);
            return;
        case FrontendScreen::UgcSelect:
            ugc_select_menu.pointer_press(point);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser.pointer_press(point);
            return;
        case FrontendScreen::UgcEditorLobby:
            ugc_editor_lobby.pointer_press(point);
            return;
        case FrontendScreen::ResolutionConfirmation:
            resolution_confirmation.pointer_press(point);
            return;
        case FrontendScreen::JoinMatch:
            join_match_menu.pointer_press(point);
            return;
        case FrontendScreen::ServerBrowser:
            // This screen keeps its pointer and press state in the module instead of in a menu
            // model. A press without a point records no position and does not count as pressed.
            server_browser_pointer = pixels;
            server_browser_pressed = point.has_value();
            return;
        case FrontendScreen::DirectConnect:
            direct_connect_menu.pointer_press(point);
            return;
        case FrontendScreen::CustomMatch:
            custom_match_menu.pointer_press(point);
            return;
        case FrontendScreen::PublicMatch:
            quick_play_menu.pointer_press(point);
            return;
        case FrontendScreen::PlayerProfile:
            // The held flag is set before the control states are refreshed and remembered until
            // the release, which counts as a click only if the press began on the canvas.
            profile_pointer_held = point.has_value();
            update_profile_control_states(pixels);
            return;
        case FrontendScreen::GameLoading: {
            // Each press starts with no drag, so one whose release never arrived cannot carry on
            // into the next press.
            score_drag = false;
            if (!pixels) return;
            const MatchLoadingSnapshot snapshot = match_loading.snapshot();
            const ui::DrawRect thumb = loading_layout::score_thumb(snapshot);
            // The selected tab is checked against the tab count before it is used as an index, so
            // an empty tab list simply means no scores.
            const bool scores = snapshot.selected_tab < snapshot.tabs.size() &&
                                snapshot.tabs[snapshot.selected_tab] == MatchLoadingTab::scores;
            const double x = pixels->x, y = pixels->y;
            // A thumb as tall as the track has nowhere to go and cannot be grabbed. The far edges
            // are exclusive: a thumb at y 200 with height 56 takes y 200 to 255.
            if (scores && thumb.height < score_track_height && x >= thumb.x &&
                x < thumb.x + thumb.width && y >= thumb.y && y < thumb.y + thumb.height) {
                score_drag = true;
                // The distance from the thumb's top to the grab point is kept so that the thumb
                // does not jump under the pointer. Grabbing a thumb at y 200 from y 210 stores 10.
                score_drag_offset = y - thumb.y;
            }
            return;
        }
        case FrontendScreen::ClassSelection:
            // The loadout only updates its hover on a press; its action comes from
            // ugc_loadout_pointer_release.
            if (class_selection_ugc_loadout) {
                ugc_loadout_menu.pointer_move(pixels);
                return;
            }
            // The hover is moved to the press position first, so the press does not act on a hover
            // left over from an earlier motion event.
            class_selection_menu.pointer_move(pixels, std::chrono::steady_clock::now());
            class_selection_menu.pointer_press(pixels);
            return;
        case FrontendScreen::GameHud:
            if (kick_vote_menu.visible) {
                // The roster is refreshed before the menu sees the pointer, so the press is tested
                // against current entries. The hover path keeps the same order.
                refresh_kick_vote_roster();
                kick_vote_menu.pointer_press(pixels);
            }
            return;
        case FrontendScreen::PauseMenu:
            pause_menu.pointer_press(pixels);
            return;
        case FrontendScreen::ParityDebug:
            parity_debug_menu.pointer_press(pixels);
            return;
        case FrontendScreen::ChangeTeam:
            change_team_menu.pointer_press(pixels);
            return;
        case FrontendScreen::FriendsLobby:
            friends_lobby_menu.pointer_press(point, frontend_clock());
            return;
        case FrontendScreen::Identity:
            identity_menu.pointer_press(point);
            return;
        case FrontendScreen::CreateMatch:
        case FrontendScreen::CreateMatchRules:
        case FrontendScreen::CreateMatchMaps:
        case FrontendScreen::CreateMatchLobby:
            create_match_menu.pointer_press(pixels);
            return;
        default:
            return;
    }
}

// Motion updates hover and drags but dispatches no menu action. It applies the same blocking,
// slide correction and inventory priority as a press, so a control highlights exactly where it can
// be clicked.
void NativeFrontendModule::Impl::pointer_move(std::optional<ui::Point> drawn_point) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (inventory_view_pointer(pixels, std::nullopt)) return;
    switch (navigation.active().value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::MainMenu:
            main_menu.pointer_move(point);
            return;
        case FrontendScreen::UgcSelect:
            ugc_select_menu.pointer_move(point);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser.pointer_move(point);
            return;
        case FrontendScreen::UgcEditorLobby:
            ugc_editor_lobby.pointer_move(point);
            return;
        case FrontendScreen::Settings:
            if (settings_menu) settings_menu->pointer_move(pixels);
            return;
        case FrontendScreen::ResolutionConfirmation:
            resolution_confirmation.pointer_move(point);
            return;
        case FrontendScreen::JoinMatch:
            join_match_menu.pointer_move(point);
            return;
        case FrontendScreen::ServerBrowser:
            server_browser_pointer = pixels;
            return;
        case FrontendScreen::DirectConnect:
            direct_connect_menu.pointer_move(point);
            return;
        case FrontendScreen::CustomMatch:
            custom_match_menu.pointer_move(point);
            return;
        case FrontendScreen::PublicMatch:
            quick_play_menu.pointer_move(point);
            return;
        case FrontendScreen::PlayerProfile:
            update_profile_control_states(pixels);
            return;
        case FrontendScreen::Leaderboard:
            update_leaderboard_hover(point);
            return;
        case FrontendScreen::GameLoading: {
            // The thumb's travel is the track less the thumb's own height, so the scroll fraction
            // reaches 1 when its bottom edge meets the end of the track.
            const double track =
                score_track_height - loading_layout::score_thumb(match_loading.snapshot()).height;
            // With a thumb 56 high the travel is 160. Grabbed at offset 10 and dragged to y 269,
            // it gives (269 - 10 - 179) / 160 = 0.5. The test for positive travel prevents a
            // division by zero, and positions beyond the track are passed on as fractions below 0
            // or above 1.
            if (score_drag && pixels && track > 0)
                match_loading.set_score_scroll((pixels->y - score_drag_offset - score_track_top) /
                                               track);
            return;
        }
        case FrontendScreen::ClassSelection:
            if (class_selection_ugc_loadout)
                ugc_loadout_menu.pointer_move(pixels);
            else
                class_selection_menu.pointer_move(pixels, std::chrono::steady_clock::now());
            return;
        case FrontendScreen::GameHud:
            if (kick_vote_menu.visible) {
                refresh_kick_vote_roster();
                kick_vote_menu.pointer_move(pixels);
            }
            return;
        case FrontendScreen::PauseMenu:
            pause_menu.pointer_move(pixels);
            return;
        case FrontendScreen::ParityDebug:
            parity_debug_menu.pointer_move(pixels);
            return;
        case FrontendScreen::ChangeTeam:
            change_team_menu.pointer_move(pixels);
            return;
        case FrontendScreen::FriendsLobby:
            friends_lobby_menu.pointer_move(point);
            return;
        case FrontendScreen::Identity:
            identity_menu.pointer_move(point);
            return;
        case FrontendScreen::CreateMatch:
        case FrontendScreen::CreateMatchRules:
        case FrontendScreen::CreateMatchMaps:
        case FrontendScreen::CreateMatchLobby:
            create_match_menu.pointer_move(pixels);
            return;
        default:
            return;
    }
}

// The models decide whether a release completes a click and return the resulting action or intent;
// this method hands it to the code that carries it out. Some of those handlers change the active
// screen, so nothing after them may assume the same screen is still showing.
void NativeFrontendModule::Impl::pointer_release(std::optional<ui::Point> drawn_point,
                                                 std::uint8_t clicks) {
    if (menu_input_blocked()) return;
    const std::optional<ui::Point> point = on_drawn_screen(drawn_point);
    const std::optional<ui::Point> pixels = to_pixels(point);
    if (inventory_view_pointer(pixels, false)) return;
    switch (navigation.active().value_or(FrontendScreen::MainMenu)) {
        case FrontendScreen::MainMenu:
            if (const std::optional<MainMenuAction> action = main_menu.pointer_release(point))
                activate(*action);
            return;
        case FrontendScreen::UgcSelect:
            if (const std::optional<UgcSelectActivation> activation =
                    ugc_select_menu.pointer_release(point))
                open_ugc_route(*activation);
            return;
        case FrontendScreen::UgcPublish:
            if (pixels) handle_ugc_publish_click(*pixels);
            return;
        case FrontendScreen::UgcEditorBrowser:
            consume_ugc_editor_browser_intent(ugc_editor_browser.pointer_release(point));
            return;
        case FrontendScreen::UgcEditorLobby:
            consume_ugc_editor_lobby_intent(ugc_editor_lobby.pointer_release(point));
            // Consuming the intent may have left the lobby. Text input follows the title field
            // only if the lobby is still active, so the setting of a newly opened screen is not
            // overwritten.
            if (navigation.active() == FrontendScreen::UgcEditorLobby)
                set_text_input(ugc_editor_lobby.title_editing());
            return;
        case FrontendScreen::Settings:
            if (!settings_menu) return;
            // A release off the canvas drops the capture instead of clicking. Effects are consumed
            // on both paths, since the drag or press before it may have left some.
            if (pixels)
                settings_menu->pointer_release(*pixels);
            else
                settings_menu->cancel_pointer_capture();
            consume_settings_effects();
            return;
        case FrontendScreen::ResolutionConfirmation:
            if (const auto action = resolution_confirmation.pointer_release(point))
                handle_resolution_confirmation(*action);
            return;
        case FrontendScreen::JoinMatch:
            if (const std::optional<JoinMatchRoute> route = join_match_menu.pointer_release(point))
                open_join_route(*route);
            return;
        case FrontendScreen::ServerBrowser:
            // The pressed flag is cleared after the click handler, so it is still set while the
            // handler runs. It is also cleared when the release has no canvas point.
            if (pixels) handle_server_browser_click(*pixels, clicks);
            server_browser_pressed = false;
            return;
        case FrontendScreen::DirectConnect:
            consume_direct_connect(direct_connect_menu.pointer_release(point));
            return;
        case FrontendScreen::CustomMatch:
            consume_custom_match_intent(custom_match_menu.pointer_release(point));
            return;
        case FrontendScreen::PublicMatch: {
            // Whether the click hit a disabled start button is decided before the release is
            // dispatched, because the dispatch can change the button's kind or enabled state. The
            // explanation then follows the normal handling.
            const bool start_refused =
                quick_play_menu.primary_kind() == QuickPlayPrimaryKind::start &&
                !quick_play_menu.primary_enabled() && point &&
                QuickPlayMenuModel::control_hit_test(*point) == QuickPlayFixedControl::primary;
            dispatch_quick_play_intent(quick_play_menu.pointer_release(point));
            if (start_refused) explain_quick_play_start();
            return;
        }
        case FrontendScreen::PlayerProfile: {
            // The flag is copied and cleared before the click is handled, so the handler and the
            // refresh after it both run with the pointer no longer held.
            const bool clicked = profile_pointer_held && pixels;
            profile_pointer_held = false;
            if (clicked) handle_profile_click(*pixels);
            update_profile_control_states(pixels);
            return;
        }
        case FrontendScreen::Leaderboard:
            if (pixels) handle_leaderboard_click(*pixels);
            return;
        case FrontendScreen::GameLoading:
            // The release that ends a thumb drag is not also a click.
            if (score_drag) {
                score_drag = false;
                return;
            }
            if (pixels) handle_loading_click(*pixels);
            return;
        case FrontendScreen::ClassSelection: {
            if (class_selection_ugc_loadout) {
                ugc_loadout_pointer_release(pixels);
                return;
            }
            if (!pixels) {
                // The empty release is still delivered, so the model can end its press, but no
                // action is taken from it.
                class_selection_menu.pointer_release(std::nullopt);
                return;
            }
            const std::optional<ClassSelectionAction> action =
                class_selection_menu.pointer_release(pixels);
            // When the release yields an action, the model's pending cue is taken and thrown away,
            // so it does not sound on top of the action. Without an action the cue is played as
            // usual.
            if (action)
                class_selection_menu.take_audio_cue();
            else
                consume_class_selection_audio();
            handle_class_selection_action(action);
            return;
        }
        case FrontendScreen::PauseMenu:
            consume_pause_action(pause_menu.pointer_release(pixels));
            return;
        case FrontendScreen::ParityDebug:
            dispatch_parity_intent(parity_debug_menu.pointer_release(pixels));
            return;
        case FrontendScreen::ChangeTeam:
            consume_change_team_action(change_team_menu.pointer_release(pixels));
            return;
        case FrontendScreen::FriendsLobby:
            if (const auto intent = friends_lobby_menu.pointer_release(point, frontend_clock()))
                submit_social_intent(*intent);
            return;
        case FrontendScreen::Identity:
            if (const std::optional<IdentityAction> action = identity_menu.pointer_release(point))
                submit_identity(*action);
            return;
        case FrontendScreen::CreateMatch:
        case FrontendScreen::CreateMatchRules:
        case FrontendScreen::CreateMatchMaps:
        case FrontendScreen::CreateMatchLobby: {
            // This model's release needs a real pixel, so an empty press is sent instead to drop
            // the one that was armed.
            if (!pixels) {
                create_match_menu.pointer_press(std::nullopt);
                return;
            }
            // The presentation is copied before the release changes the model. The effects step
            // needs that earlier state to tell what the click altered, so taking the copy later
            // would hide the change.
            CreateMatchMenuPresentation before = create_match_menu.presentation();
            create_match_menu.pointer_release(*pixels);
            // A click can move focus into or out of the chat field, so text input is set from the
            // focus as it stands after the release.
            set_text_input(create_match_menu.chat_focused());
            consume_create_match_effects(std::move(before));
            return;
        }
        default:
            return;
    }
}

// Positive steps mean the wheel turned away from the player, while the row models count downward,
// hence the -steps in most cases. Unlike the button paths, no active screen means no scrolling
// rather than the main menu.
void NativeFrontendModule::Impl::mouse_wheel(ui::Point pixels, std::int32_t steps) {
    if (menu_input_blocked() || steps == 0 || !navigation.active()) return;
    if (inventory_view_wheel(steps)) return;
    switch (*navigation.active()) {
        case FrontendScreen::Settings:
            if (!settings_menu) return;
            settings_menu->mouse_wheel(pixels, steps);
            consume_settings_effects();
            return;
        case FrontendScreen::GameLoading:
            // The pointer is tested first, so a wheel turn outside the list does not scroll it.
            // The cue plays only when the model reports that the scroll took effect.
            if (in_score_list(pixels) && match_loading.scroll_scores(-steps)) play_menu_sound(2);
            return;
        case FrontendScreen::PlayerProfile:
            // The inventory gets the wheel first, and the profile rows scroll only if it declines.
            if (inventory_wheel(steps)) return;
            if (profile_menu.scroll_rows(-steps)) play_menu_sound(2);
            return;
        case FrontendScreen::ServerBrowser:
            server_browser.scroll_rows(-steps);
            play_menu_sound(2);
            return;
        case FrontendScreen::CustomMatch:
            custom_match_menu.scroll_rows(-steps);
            play_menu_sound(2);
            return;
        case FrontendScreen::Leaderboard:
            leaderboard_wheel(steps);
            return;
        case FrontendScreen::ParityDebug: {
            // One notch a step, over the detail panel or the list.
            const std::int32_t step = steps > 0 ? -1 : 1;
            // The detail panel covers x 401 to 740 and y 95 to 448, both ends included. Everywhere
            // else the wheel moves the list.
            if (pixels.x >= 401 && pixels.x <= 740 && pixels.y >= 95 && pixels.y <= 448)
                parity_debug_menu.scroll_details(step);
            else
                parity_debug_menu.scroll_rows(step);
            return;
        }
        case FrontendScreen::ClassSelection:
            if (class_selection_ugc_loadout) {
                ugc_loadout_wheel(steps);
                return;
            }
            class_selection_menu.scroll_classes(-steps);
            consume_class_selection_audio();
            return;
        case FrontendScreen::UgcPublish:
            // Away from the player (positive steps) scrolls toward the first row.
            ugc_publish_menu.scroll_rows(-steps);
            return;
        case FrontendScreen::UgcEditorBrowser:
            ugc_editor_browser.scroll_rows(-steps);
            return;
        case FrontendScreen::FriendsLobby:
            // This model works in subpixels, so the pixel is scaled back up. The earlier
            // truncation is not undone: x 1207 became pixel 150 and returns as 1200, the left edge
            // of that pixel.
            if (friends_lobby_menu.scroll_rows_at(-steps, ui::Point{pixels.x * 8, pixels.y * 8}))
                play_menu_sound(2);
            return;
        case FrontendScreen::CreateMatch:
        case FrontendScreen::CreateMatchRules:
        case FrontendScreen::CreateMatchMaps:
        case FrontendScreen::CreateMatchLobby: {
            // As with a click, the earlier presentation must be copied before the wheel reaches
            // the model, so that the effects step can compare.
            CreateMatchMenuPresentation before = create_match_menu.presentation();
            create_match_menu.mouse_wheel(steps);
            consume_create_match_effects(std::move(before));
            return;
        }
        default:
            return;
    }
}

// Pointer state is dropped in models whether or not their screen is active, so a press begun on
// one screen cannot finish after a switch. The results of the empty releases are ignored, so no
// menu action is dispatched from here.
void NativeFrontendModule::Impl::cancel_pointer_capture() {
    if (inventory_view) inventory_view->cancel_pointer_capture();
    // One time is read for all the timed calls, so the models see the reset as a single instant.
    const auto now = std::chrono::steady_clock::now();
    main_menu.pointer_move(std::nullopt);
    main_menu.pointer_press(std::nullopt);
    main_menu.pointer_release(std::nullopt);
    identity_menu.pointer_move(std::nullopt);
    identity_menu.pointer_press(std::nullopt);
    identity_menu.pointer_release(std::nullopt);
    leaderboard_menu.hover_row(std::nullopt);
    friends_lobby_menu.pointer_move(std::nullopt);
    friends_lobby_menu.pointer_press(std::nullopt, now);
    friends_lobby_menu.pointer_release(std::nullopt, now);
    join_match_menu.pointer_move(std::nullopt);
    join_match_menu.pointer_press(std::nullopt);
    join_match_menu.pointer_release(std::nullopt);
    direct_connect_menu.pointer_move(std::nullopt);
    direct_connect_menu.pointer_press(std::nullopt);
    direct_connect_menu.pointer_release(std::nullopt);
    class_selection_menu.pointer_move(std::nullopt, now);
    class_selection_menu.cancel_pointer();
    ugc_loadout_menu.pointer_move(std::nullopt);
    change_team_menu.pointer_move(std::nullopt);
    change_team_menu.pointer_press(std::nullopt);
    change_team_menu.pointer_release(std::nullopt);
    quick_play_menu.pointer_move(std::nullopt);
    quick_play_menu.pointer_press(std::nullopt);
    quick_play_menu.pointer_release(std::nullopt);
    custom_match_menu.pointer_move(std::nullopt);
    custom_match_menu.pointer_press(std::nullopt);
    custom_match_menu.pointer_release(std::nullopt);
    profile_pointer_held = false;
    // The settings model may not exist yet. When it does, its capture ends before its hover is
    // cleared.
    if (settings_menu) {
        settings_menu->cancel_pointer_capture();
        settings_menu->pointer_move(std::nullopt);
    }
    resolution_confirmation.cancel_pointer_capture();
    resolution_confirmation.pointer_move(std::nullopt);
    create_match_menu.pointer_move(std::nullopt);
    // No release follows, because this model's release takes a real pixel; the empty press alone
    // disarms it, as in pointer_release.
    create_match_menu.pointer_press(std::nullopt);
}

// A selected prefab claims the first aim press to start its control. If the control does not
// become active, or was active already, the press goes on to the world as ordinary aiming.
void NativeFrontendModule::Impl::press_aim() {
    if (!world) return;
    if (ugc_prefab_selected() && !ugc_prefab_control.active()) {
        activate_ugc_prefab_control();
        if (ugc_prefab_control.active()) return;
    }
    // The zoom state is sampled before the button is applied, because not every aim press changes
    // it. The sound plays only on a real change and is given the new state; with audio absent or
    // not ready, the aim itself still works.
    const bool was_zoomed = world->zoomed();
    world->set_secondary_held(true);
    if (world->zoomed() != was_zoomed && audio_ready && audio)
        audio->play_zoom_toggle(world->zoomed());
}

// Capture is wanted only in a live match view with nothing over it that needs the pointer or the
// keyboard: a focused, visible window, with no chat, results or vote menu. A new overlay that
// needs a free pointer has to be added to this condition.
void NativeFrontendModule::Impl::update_relative_mouse_mode() {
    const bool wanted = world && navigation.active() == FrontendScreen::GameHud && window_focused &&
                        !window_minimized && !chat.active && !match_results.visible &&
                        !kick_vote_menu.visible;
    // The window is asked only when the wanted mode differs from the recorded one, so ticks
    // without a change stop here.
    if (wanted == relative_mouse) return;
    // A refusal keeps the recorded state, so the next tick asks again.
    if (window.set_relative_mouse_mode(wanted)) relative_mouse = wanted;
    // Leaving capture clears the world's input, since releases that happen elsewhere may not reach
    // it and held controls would keep acting. If the window refuses to let go, the recorded mode
    // stays on and the clearing waits for a later success.
    if (!relative_mouse && world) world->clear_input();
}

}  // namespace quarrion::frontend
