// The settings menu on the running client: the environment it is built
// with, the effects it queues, its two screens and the key names of the
// bindings in force.
#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "audio/openal_frontend_audio.h"
#include "frontend/input/scancodes.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/settings/settings_apply.h"
#include "frontend/settings/settings_menu_presentation.h"
#include "frontend/settings/settings_screen.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/settings/settings_room_impl.h"
#include "frontend/shell/shell_types.h"
#include "frontend/ui_text/frontend_text.h"

namespace quarrion::frontend {

std::vector<SettingsLanguageOption> SettingsRoomImpl::settings_language_options() const {
    std::vector<SettingsLanguageOption> options;
    for (const LanguageInfo& language : services_.localization.languages())
        options.push_back({language.code, language.native_name});
    return options;
}

// Gathers what the menu is built from: languages, display modes, backends and, only over the pause
// menu, the server. From the main menu the server fields keep their defaults.
SettingsMenuEnvironment SettingsRoomImpl::make_settings_environment(
    SettingsMenuContext context, settings::Resolution resolution) const {
    SettingsMenuSources sources;
    sources.context = context;
    sources.active_backend = services_.ui_renderer.active_backend();
    if (context == SettingsMenuContext::pause_menu) {
        // A server that can be a favourite brings its label and whether it is one already; a
        // server with just a name shows that name and leaves favorite_available alone. The label
        // Alpha becomes the text LITERAL|Alpha.
        if (const std::optional<BrowserRoom::LiveFavourite> favourite =
                services_.browser.live_favourite()) {
            sources.favorite_available = true;
            sources.favorite_initial = services_.browser.is_favorite_server(favourite->identifier);
            sources.server_text = "LITERAL|" + favourite->label;
        } else if (const std::string name = services_.browser.live_server_name(); !name.empty()) {
            sources.server_text = "LITERAL|" + name;
        }
    }
    sources.languages = settings_language_options();
    sources.display_modes = services_.window.display_modes();
    sources.current = resolution;
    sources.backends = render::supported_graphics_backends();
    return settings_menu_environment(std::move(sources));
}

// Makes a new model, so menu pointers handed out by view() before this call are dead afterwards,
// and the key-name lookup has to be set again on the new one.
void SettingsRoomImpl::rebuild_settings_menu(SettingsMenuContext context) {
    settings_menu = std::make_unique<SettingsMenuModel>(
        services_.session,
        make_settings_environment(context, services_.session.draft().graphics.resolution));
    settings_menu->set_key_text_lookup(retail_string_lookup(services_.localization));
}

// Starts a visit from the committed snapshot: the session is replaced before the menu is built
// from it, so a draft left from an earlier visit is gone. notice is cleared, but load_notice stays
// until a save succeeds.
void SettingsRoomImpl::prepare_settings_menu(SettingsMenuContext context) {
    services_.session = settings::SettingsSession(committed_snapshot);
    rebuild_settings_menu(context);
    settings_menu->cancel_pointer_capture();
    settings_menu->cancel_binding_capture();
    settings_menu->set_active_tab(settings::SettingsTab::main);
    notice.clear();
}

// The flag mirrors the window's text input, so consume_settings_effects can tell whether there is
// typing to switch off. Change the two together, through here.
void SettingsRoomImpl::set_settings_text_input(bool enabled) {
    settings_text_input = enabled;
    services_.window.set_text_input_enabled(enabled);
}

void SettingsRoomImpl::apply_settings_defaults(const SettingsDefaultsCommand& command) {
    // Defaults reach the running client as previews of the tab's live rows,
    // each refusal with its own message; the music volume is still tried
    // after a refused master volume.
    constexpr SettingsRowId main_rows[] = {SettingsRowId::show_skins, SettingsRowId::language,
                                           SettingsRowId::master_volume,
                                           SettingsRowId::music_volume, SettingsRowId::fullscreen};
    if (command.tab == settings::SettingsTab::main) {
        // The show_skins row also brings show_other_skins, weapon_motion and ability_hints, which
        // share its branch in apply_live_preview and so need no entry here.
        for (const SettingsRowId row : main_rows)
            apply_live_preview(row, command.settings);
    } else if (command.tab == settings::SettingsTab::graphics) {
        apply_live_preview(SettingsRowId::vsync, command.settings);
    }
}

// Carries out what the menu queued, in order. A method that feeds the menu calls this afterwards,
// or the effects wait for the next call that does. A commit can change the screen, which decides
// what becomes of a later close command.
void SettingsRoomImpl::consume_settings_effects() {
    if (!settings_menu) return;
    // The batch is taken whole: a handler may rebuild or drop the menu.
    for (const SettingsMenuEffect& effect : settings_menu->take_effects()) {
        std::visit(
            [&](const auto& value) {
                using Effect = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Effect, SettingsSoundEffect>) {
                    // This return ends the one effect, not the loop; without audio the rest of the
                    // batch still runs.
                    if (!services_.audio || !services_.audio_ready) return;
                    switch (value.sound) {
                        case SettingsSound::confirm:
                            services_.audio->play_menu_confirm();
                            break;
                        case SettingsSound::back:
                            services_.audio->play_menu_back();
                            break;
                        case SettingsSound::scroll:
                            services_.audio->play_menu_scroll();
                            break;
                    }
                } else if constexpr (std::is_same_v<Effect, SettingsPreviewEffect>) {
                    apply_live_preview(value.row, value.settings);
                } else if constexpr (std::is_same_v<Effect, SettingsDefaultsCommand>) {
                    apply_settings_defaults(value);
                } else if constexpr (std::is_same_v<Effect, SettingsCommitCommand>) {
                    commit_settings(value);
                } else if constexpr (std::is_same_v<Effect, SettingsRestoreCommand>) {
                    restore_settings();
                } else if constexpr (std::is_same_v<Effect, SettingsFavoriteServerCommand>) {
                    services_.browser.set_live_favourite(value.favorite);
                } else if constexpr (std::is_same_v<Effect, SettingsCloseCommand>) {
                    // After a failed commit one close command is swallowed, so the player stays
                    // and can read why. After a new resolution the confirmation is on top, so a
                    // close is ignored and the settings stay beneath it.
                    if (settings_skip_next_close) {
                        settings_skip_next_close = false;
                    } else if (services_.navigation.active() == FrontendScreen::Settings) {
                        close_settings(value.instant);
                    }
                } else {
                    // A refused capture keeps waiting; the screen's message
                    // line explains the refusal from the menu's own record
                    // for as long as the wait lasts, and no longer.
                    static_assert(std::is_same_v<Effect, SettingsBindingRejectedEffect>);
                }
            },
            effect);
    }
    // The handlers above may have ended the field, dropped the menu or left the screen; in each
    // case text input would otherwise stay on with no field to type in.
    if (settings_text_input && (!settings_menu || !settings_menu->text_editing() ||
                                services_.navigation.active() != FrontendScreen::Settings))
        set_settings_text_input(false);
}

// The countdown runs only while its screen is on top. It advances by the recorded tick period, and
// an outcome takes the same path as a pressed button.
void SettingsRoomImpl::tick_resolution_confirmation() {
    if (services_.navigation.active() != FrontendScreen::ResolutionConfirmation) return;
    if (const std::optional<ResolutionConfirmationAction> outcome =
            resolution_confirmation.tick(std::chrono::nanoseconds(services_.tick_record.period)))
        handle_resolution_confirmation(*outcome);
}

ui::DrawList SettingsRoomImpl::settings_draw_list(platform::WindowExtent extent) const {
    if (!settings_menu) return {};
    SettingsPresentationSnapshot snapshot = presentation_snapshot(settings_menu->presentation());
    frontend::apply_binding_conflict_text(
        settings_menu->presentation(), snapshot,
        [this](std::string_view key) { return services_.text.localized(key); },
        retail_string_lookup(services_.localization));
    // The message line has four sources, in this order: the menu's own message, the room's notice,
    // the load_notice from the start, and the last audio error when audio is on. With notice empty
    // and a skin error in load_notice, the skin error shows.
    if (snapshot.message.empty() && !(notice.empty() && load_notice.empty())) {
        snapshot.message = notice.empty() ? load_notice : notice;
        snapshot.message_is_error = true;
    } else if (snapshot.message.empty() && services_.config.audio_enabled && services_.audio &&
               !services_.audio->last_error().empty()) {
        snapshot.message = std::string(services_.audio->last_error());
        snapshot.message_is_error = true;
    }
    return build_settings_screen(snapshot, {extent, 1000});
}

ui::DrawList SettingsRoomImpl::resolution_confirmation_draw_list(
    platform::WindowExtent extent) const {
    return build_settings_screen(confirmation_snapshot(resolution_confirmation), {extent, 1000});
}

// Each call copies the text out of the catalogue, so a returned name stays good after the language
// changes. The lookup itself holds only a reference to the catalogue.
settings::KeyTextLookup retail_string_lookup(const LocalizationCatalog& localization) {
    return [&localization](std::string_view key) -> std::optional<std::string> {
        if (const std::optional<std::string_view> text = localization.lookup(key))
            return std::string(*text);
        return std::nullopt;
    };
}

std::string retail_key_name_for(const LocalizationCatalog& localization,
                                const settings::ControlsSettings& controls,
                                settings::ControlAction action) {
    return settings::retail_binding_name(controls.binding(action),
                                         retail_string_lookup(localization));
}

ControlKeyNames control_key_names(const LocalizationCatalog& localization,
                                  const settings::ControlsSettings& controls) {
    return retail_control_key_names(controls, retail_string_lookup(localization));
}

// The menu goes out as a bare pointer, null while there is none, and is good only until the next
// rebuild_settings_menu or drop_settings_menu.
SettingsRoomView SettingsRoomImpl::view() const {
    return {settings_menu.get(),
            committed_snapshot,
            pending_revert_settings,
            resolution_confirmation,
            settings_from_pause,
            settings_skip_next_close,
            settings_text_input,
            notice,
            load_notice};
}

bool SettingsRoomImpl::settings_menu_ready() const {
    return settings_menu != nullptr;
}

// From here the settings cannot open from either menu until rebuild_settings_menu has run again.
void SettingsRoomImpl::drop_settings_menu() {
    settings_menu.reset();
}

// For when the close command that revert_commit prepared for will not come; a flag left up would
// swallow the next real close.
void SettingsRoomImpl::cancel_skipped_close() {
    settings_skip_next_close = false;
}

// A menu must already exist, though prepare_settings_menu replaces it: with none, the committed
// snapshot may not have been loaded yet.
void SettingsRoomImpl::open_settings_from_main_menu() {
    if (!settings_menu) return;
    prepare_settings_menu(SettingsMenuContext::main_menu);
    services_.navigation.push(FrontendScreen::Settings);
}

// settings_from_pause is raised only when the push went through, since close_settings later
// decides by it between the pause menu and the main menu.
bool SettingsRoomImpl::open_settings_from_pause() {
    if (!settings_menu) return false;
    prepare_settings_menu(SettingsMenuContext::pause_menu);
    settings_from_pause = services_.navigation.push(FrontendScreen::Settings);
    return settings_from_pause;
}

void SettingsRoomImpl::select_shown_settings_tab(settings::SettingsTab tab) {
    if (settings_menu && services_.navigation.active() == FrontendScreen::Settings)
        settings_menu->set_active_tab(tab);
}

void SettingsRoomImpl::refresh_settings_languages() {
    if (settings_menu) settings_menu->set_languages(settings_language_options());
}

// Needs a menu, as do the calls from here down to erase_settings_text, apart from
// settings_text_editing: the caller asks settings_menu_ready() first.
bool SettingsRoomImpl::settings_capturing_binding() const {
    return settings_menu->presentation().capture.has_value();
}

std::optional<SettingsMenuTarget> SettingsRoomImpl::settings_target_at(ui::Point pixels) const {
    return settings_menu->hit_test(pixels);
}

void SettingsRoomImpl::capture_settings_mouse_button(unsigned button) {
    settings_menu->capture_mouse_button(button);
    consume_settings_effects();
}

void SettingsRoomImpl::capture_settings_scancode(unsigned scancode) {
    settings_menu->capture_scancode(scancode);
    consume_settings_effects();
}

void SettingsRoomImpl::cancel_settings_binding_capture() {
    settings_menu->cancel_binding_capture();
}

bool SettingsRoomImpl::settings_text_editing() const {
    return settings_menu && settings_menu->text_editing();
}

void SettingsRoomImpl::type_settings_text(std::string_view text) {
    settings_menu->text_input(text);
}

void SettingsRoomImpl::erase_settings_text(bool forward) {
    settings_menu->text_erase(forward);
}

void SettingsRoomImpl::handle_settings_input(ui::InputEvent event) {
    if (!settings_menu) return;
    settings_menu->handle(event);
    consume_settings_effects();
}

// A press on the canvas may open or end a text field; the state before and after is compared, so
// the window's text input switches only on a change. Effects the press queues wait for the release
// or another call that consumes them. Off the canvas a press lets go of what was held.
void SettingsRoomImpl::press_settings_pointer(std::optional<ui::Point> pixels) {
    if (!settings_menu) return;
    if (pixels) {
        const bool typing = settings_menu->text_editing();
        settings_menu->pointer_press(*pixels);
        if (settings_menu->text_editing() != typing)
            set_settings_text_input(settings_menu->text_editing());
    } else {
        settings_menu->cancel_pointer_capture();
    }
}

// Effects are consumed on every drag, so a preview queued by a held slider takes effect before the
// slider is let go.
void SettingsRoomImpl::drag_settings_pointer(ui::Point pixels) {
    settings_menu->pointer_drag(pixels);
    consume_settings_effects();
}

void SettingsRoomImpl::move_settings_pointer(std::optional<ui::Point> pixels) {
    if (settings_menu) settings_menu->pointer_move(pixels);
}

// A release off the canvas lets go without acting. On the canvas the menu decides, and the effects
// it queues, a commit among them, run before this returns.
void SettingsRoomImpl::release_settings_pointer(std::optional<ui::Point> pixels) {
    if (!settings_menu) return;
    if (pixels)
        settings_menu->pointer_release(*pixels);
    else
        settings_menu->cancel_pointer_capture();
    consume_settings_effects();
}

void SettingsRoomImpl::settings_wheel(ui::Point pixels, std::int32_t steps) {
    if (!settings_menu) return;
    settings_menu->mouse_wheel(pixels, steps);
    consume_settings_effects();
}

void SettingsRoomImpl::press_resolution_pointer(std::optional<ui::Point> point) {
    resolution_confirmation.pointer_press(point);
}

void SettingsRoomImpl::move_resolution_pointer(std::optional<ui::Point> point) {
    resolution_confirmation.pointer_move(point);
}

// An action comes back only when the release decides something. Handling it may pop or reset the
// navigation, so the confirmation may no longer be on top afterwards.
void SettingsRoomImpl::release_resolution_pointer(std::optional<ui::Point> point) {
    if (const auto action = resolution_confirmation.pointer_release(point))
        handle_resolution_confirmation(*action);
}

// Both screens are cleared, whichever is on top: the capture first, then the hover, by a move to
// no point at all.
void SettingsRoomImpl::cancel_pointers() {
    if (settings_menu) {
        settings_menu->cancel_pointer_capture();
        settings_menu->pointer_move(std::nullopt);
    }
    resolution_confirmation.cancel_pointer_capture();
    resolution_confirmation.pointer_move(std::nullopt);
}

namespace {

// At namespace scope because owned_screens hands out a span over it, which has to stay valid after
// the call. A screen added here also needs its own branch in calls such as screen_draw_list, which
// take anything but Settings for the confirmation.
constexpr std::array settings_screens{FrontendScreen::Settings,
                                      FrontendScreen::ResolutionConfirmation};

}  // namespace

std::span<const FrontendScreen> SettingsRoomImpl::owned_screens() const {
    return settings_screens;
}

ui::DrawList SettingsRoomImpl::screen_draw_list(FrontendScreen screen,
                                                ui::PixelExtent extent) const {
    return screen == FrontendScreen::Settings
               ? settings_draw_list(window_extent_of(extent))
               : resolution_confirmation_draw_list(window_extent_of(extent));
}

// The settings take whole canvas pixels and the confirmation takes canvas subpixels, so the two
// halves of the pointer must not be swapped.
void SettingsRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::Settings)
        press_settings_pointer(pointer.pixels);
    else
        press_resolution_pointer(pointer.point);
}

void SettingsRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    if (screen == FrontendScreen::Settings)
        move_settings_pointer(pointer.pixels);
    else
        move_resolution_pointer(pointer.point);
}

void SettingsRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                              std::uint8_t) {
    if (screen == FrontendScreen::Settings)
        release_settings_pointer(pointer.pixels);
    else
        release_resolution_pointer(pointer.point);
}

void SettingsRoomImpl::screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) {
    if (screen == FrontendScreen::Settings) settings_wheel(pixels, steps);
}

bool SettingsRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    // The confirmation waits for its own buttons and its time-out. Back on the
    // settings screen is the menu's own once it is ready, and a step back to
    // the screen below before.
    if (screen == FrontendScreen::ResolutionConfirmation) return true;
    // Without a menu handle_settings_input would drop the press and the player could not leave;
    // false lets the shell step back instead.
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press &&
        !settings_menu_ready())
        return false;
    handle_settings_input(event);
    return true;
}

void SettingsRoomImpl::screen_text(FrontendScreen screen, std::string_view text) {
    if (screen == FrontendScreen::Settings && settings_text_editing()) type_settings_text(text);
}

// The resolution's confirmation takes no key; the settings take the key a
// binding waits for, and Backspace or Delete while a field is typed.
bool SettingsRoomImpl::screen_key_down_late(FrontendScreen screen,
                                            const platform::WindowEvent& event) {
    if (screen == FrontendScreen::ResolutionConfirmation) return true;
    // False passes the key on unused, so nothing is captured while the navigation takes no input.
    if (!settings_menu_ready() || !services_.navigation.shell().accepts_input()) return false;
    const std::uint32_t code = event.scancode;
    // Repeats do not count, or a key still held when the wait begins would be bound at once.
    if (!event.repeat && settings_capturing_binding()) {
        // Escape gives up the wait as Back does on every menu: it opens
        // the pause menu in a match whatever the bindings say, so no
        // action could use it anyway.
        if (code == scancode::escape)
            cancel_settings_binding_capture();
        else
            capture_settings_scancode(code);
        return true;
    }
    if (settings_text_editing() && (code == scancode::backspace || code == scancode::del)) {
        erase_settings_text(code == scancode::del);
        return true;
    }
    return false;
}

// A key-binding capture takes the button itself, except a left press on a
// tab or on DEFAULTS or DONE: that ends the wait unbound and is the click
// the player meant. CANCEL gives up the wait alone, as Escape does; the
// screen's other changes stay until CANCEL is clicked again.
bool SettingsRoomImpl::screen_pointer_button(FrontendScreen screen,
                                             const platform::WindowEvent& event,
                                             std::optional<ui::Point> pixels) {
    // Everything but a button press during a wait goes on to the ordinary press. The order
    // matters: settings_menu_ready() is asked before settings_capturing_binding() uses the menu.
    if (event.type != platform::WindowEventType::mouse_button_down ||
        screen != FrontendScreen::Settings || !settings_menu_ready() ||
        services_.navigation.active() != FrontendScreen::Settings ||
        !services_.navigation.shell().accepts_input() || !settings_capturing_binding())
        return false;
    const bool left = event.button == platform::MouseButton::left;
    // Only a left press on the canvas can mean a click on a control; a right press over DONE gets
    // no target and so is offered as a binding.
    const std::optional<SettingsMenuTarget> target =
        left && pixels ? settings_target_at(*pixels) : std::nullopt;
    if (!target || target->kind == SettingsMenuTargetKind::row) {
        // A button without a binding number is still swallowed, and the wait goes on.
        if (const std::optional<unsigned> binding = binding_mouse_button(event.button))
            capture_settings_mouse_button(*binding);
        return true;
    }
    cancel_settings_binding_capture();
    // True for CANCEL keeps the press from reaching the button, which would give up the other
    // changes too. False for a tab, DEFAULTS or DONE lets the same press go on and click.
    return target->kind == SettingsMenuTargetKind::cancel;
}

void SettingsRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_pointers();
}

// Over the pause menu the settings are those a match may change.
bool SettingsRoomImpl::screen_open(FrontendScreen, FrontendScreen from) {
    if (from == FrontendScreen::PauseMenu) return open_settings_from_pause();
    open_settings_from_main_menu();
    return true;
}

// A slider held follows the pointer while the settings take it.
void SettingsRoomImpl::screen_pointer_drag(FrontendScreen screen, ui::Point pixels) {
    // drag_settings_pointer uses the menu unchecked, so readiness is settled here; another screen
    // on top or a shell that takes no input also stops the drag.
    if (screen == FrontendScreen::Settings && settings_menu_ready() &&
        services_.navigation.active() == FrontendScreen::Settings &&
        services_.navigation.shell().accepts_input())
        drag_settings_pointer(pixels);
}

}  // namespace quarrion::frontend
