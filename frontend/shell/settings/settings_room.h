#pragma once
// The player's settings on the running client: their load at start (with the
// side files beside settings.toml), the settings screen and the resolution
// confirmation screen, the live previews, commit, revert and save, and the
// restart notice. The key names of the bindings in force are in
// settings_key_names.h.
//
// Runs on the frontend thread only; it starts no task or thread.
//
// The room's state is its own: the other rooms, the input routing and the
// screens' drawing change it through the named functions below and read it
// through view(). What the settings screen says (a refused preview, a save
// that failed, why the settings' load at start fell short) is the room's own
// notice, drawn on its screen; the load's shortfall and the restart notice
// are also said on the screen the player is on when they come.
//
// Services (SettingsServices, handed in at its making, with the settings
// store, settings.toml): the configuration (the side files' folder, whether
// audio is on), the window (display modes and text input), the navigation,
// the settings session and the settings in force, which every room reads,
// the localisation and the catalogue generation the shell has seen (a
// language switch is no reload of the catalogue), the texts (localised
// texts; their textures go on a language switch), the UI renderer
// (presentation options), the audio, the client world (look preferences),
// the tick's record (its period) and the shell's screen notice (the restart
// notice off the HUD).
// Other rooms: the HUD room (show_banner: the restart notice), the
// inventory room (load_skin_variant_preferences,
// skin_variant_revision), the browser room (restore_server_region,
// set_mode_title_lookup, load_favourite_servers and the live favourite:
// live_favourite, is_favorite_server, live_server_name, set_live_favourite),
// the loadout room (open_class_loadouts) and the presentation room
// (mark_first_person_models_stale).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_menu_types.h"
#include "frontend/shell/screen_room.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "settings/client_settings.h"
#include "settings/settings_session.h"
#include "settings/settings_store.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

class BrowserRoom;
class FrontendText;
struct FrontendTickRecord;
class HudRoom;
class InventoryRoom;
class LoadoutRoom;
class LocalizationCatalog;
struct NativeFrontendConfig;
class PresentationRoom;

// What the settings room uses of the frontend, by reference; each outlives
// the room. The audio and the client world come and go with the frontend's
// start and a match.
struct SettingsServices {
    const NativeFrontendConfig& config;
    platform::WindowPort& window;
    FrontendNavigationModel& navigation;
    settings::SettingsSession& session;
    settings::ClientSettings& applied;
    LocalizationCatalog& localization;
    std::uint64_t& catalogue_generation_seen;
    FrontendText& text;
    render::UiRenderer& ui_renderer;
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    const std::unique_ptr<world::TutorialWorldSession>& world;
    const FrontendTickRecord& tick_record;
    std::function<void(FrontendScreen, std::string)> show_screen_notice;
    HudRoom& hud;
    InventoryRoom& inventory;
    LoadoutRoom& loadout;
    BrowserRoom& browser;
    PresentationRoom& presentation;
};

// What the settings screens draw from and the other rooms read: the room's
// state, read-only, valid while the room is.
struct SettingsRoomView {
    // The settings screen's menu, from the settings' load until stop().
    const SettingsMenuModel* menu;
    // The settings in force as last loaded or committed; the screen opens on
    // them.
    const settings::ClientSettings& committed;
    // The settings before a changed resolution, while its confirmation waits.
    const std::optional<settings::ClientSettings>& pending_revert;
    const ResolutionConfirmationModel& resolution_confirmation;
    bool from_pause;       // the settings screen was opened from the pause menu
    bool skip_next_close;  // a revert went back: the menu's next close is not one
    bool text_input;       // the settings menu turned window text input on
    // The settings screen's notice: why its last preview or commit was
    // refused; emptied when the screen opens and by a commit that took.
    const std::string& notice;
    // Why the settings' load at start fell short (a refused settings.toml,
    // the skin choices' file, a graphics API or a saved display mode this
    // machine cannot use); kept until a commit saves the settings.
    const std::string& load_notice;
};

class SettingsRoom final : public ScreenRoom {
public:
    // Display modes and text input go through the services' window; the
    // settings are read from and saved to `store`.
    SettingsRoom(SettingsServices services, settings::TomlSettingsStore store);
    SettingsRoom(const SettingsRoom&) = delete;
    SettingsRoom& operator=(const SettingsRoom&) = delete;
    ~SettingsRoom();

    SettingsRoomView view() const;

    // The settings screen and the new resolution's confirmation.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;

    // Loads the settings and the files beside them at start, applies them
    // and makes the menu; what fell short is the load notice, said on the
    // main menu when the player comes to it.
    void load_settings();
    // The applied language again, after the catalogue was reloaded.
    void apply_player_language();
    void refresh_settings_languages();

    // Opens the settings screen once the menu exists: on the committed
    // settings, a fresh menu on its first tab with nothing captured and no
    // notice. From the pause menu, true when the screen was pushed.
    void open_settings_from_main_menu();
    bool open_settings_from_pause();
    // The menu exists from the settings' load until stop().
    bool settings_menu_ready() const;
    void drop_settings_menu();
    // Selects the tab when the settings screen is the active one.
    void select_shown_settings_tab(settings::SettingsTab tab);
    // A new run skips no close the previous one asked to skip.
    void cancel_skipped_close();
    ui::DrawList settings_draw_list(platform::WindowExtent extent);

    // The settings screen's input; the menu's effects are carried out after
    // each. The binding capture takes a key or a mouse button.
    void handle_settings_input(ui::InputEvent event);
    bool settings_capturing_binding() const;  // while settings_menu_ready()
    std::optional<SettingsMenuTarget> settings_target_at(ui::Point pixels) const;
    void capture_settings_mouse_button(unsigned button);
    void capture_settings_scancode(unsigned scancode);
    void cancel_settings_binding_capture();
    // A text row being edited, and its typing.
    bool settings_text_editing() const;
    void erase_settings_text(bool forward);
    // The pointer in canvas pixels; a press without a point lets go.
    void press_settings_pointer(std::optional<ui::Point> pixels);
    void drag_settings_pointer(ui::Point pixels);
    void release_settings_pointer(std::optional<ui::Point> pixels);
    // Lets go of the settings and resolution confirmation screens' pointer.
    void cancel_pointers();

    // The resolution confirmation screen: keep saves the new display mode;
    // revert, expiry or a failed save go back to the settings before it.
    void tick_resolution_confirmation();
    void press_resolution_pointer(std::optional<ui::Point> point);
    void release_resolution_pointer(std::optional<ui::Point> point);

    // The settings' commands, as the menu's effects and the resolution
    // confirmation carry them out.
    // Applies language, volumes, presentation options and (when asked) the
    // display mode; only a complete success updates the applied settings.
    bool apply_runtime_settings(const settings::ClientSettings& values, bool with_display);
    // Applies the one field a live-previewed settings row edits; the other
    // rows wait for a commit.
    void apply_live_preview(SettingsRowId row, const settings::ClientSettings& draft);
    // The menu's commit: applies and saves the settings, or waits for the
    // player to keep a changed resolution; a failure goes back to the
    // settings screen on the previous settings.
    void commit_settings(const SettingsCommitCommand& command);
    // Leaving the menu without committing undoes every live preview.
    void restore_settings();
    // On the HUD the notice is its big message, elsewhere the notice of the
    // screen the player is on.
    void show_restart_notice();

private:
    // The screens' own steps, which the screen routes above take.
    void type_settings_text(std::string_view text);
    void move_settings_pointer(std::optional<ui::Point> pixels);
    void settings_wheel(ui::Point pixels, std::int32_t steps);
    void move_resolution_pointer(std::optional<ui::Point> point);
    ui::DrawList resolution_confirmation_draw_list(platform::WindowExtent extent);
    void handle_resolution_confirmation(ResolutionConfirmationAction action);
    // Saves through the store, first setting aside a file that failed to
    // load; a save that took ends the load notice.
    settings::SettingsSaveResult save_settings(const settings::ClientSettings& values);
    // Brings the window to the settings' display mode; false with the notice
    // set when the window refuses.
    bool apply_display(const settings::ClientSettings& values);
    void revert_commit(const settings::ClientSettings& previous, bool show_graphics_tab);
    void apply_settings_defaults(const SettingsDefaultsCommand& command);
    // What this client offers the settings menu.
    SettingsMenuEnvironment make_settings_environment(SettingsMenuContext context,
                                                      settings::Resolution resolution) const;
    // A fresh menu over the session; the session itself is kept.
    void rebuild_settings_menu(SettingsMenuContext context);
    void prepare_settings_menu(SettingsMenuContext context);
    void show_settings_graphics_tab();
    std::vector<SettingsLanguageOption> settings_language_options() const;
    void return_to_settings();
    void close_settings(bool instant);
    // Carries out the menu's queued effects in order; then window text input
    // goes off when the menu no longer types.
    void consume_settings_effects();
    // Records whether the settings menu has window text input on, and
    // switches it.
    void set_settings_text_input(bool enabled);

    // The frontend's services, and the other rooms through their functions.
    SettingsServices services_;

    const settings::TomlSettingsStore store;
    std::unique_ptr<SettingsMenuModel> settings_menu;
    settings::ClientSettings committed_snapshot = settings::retail_default_settings();
    bool settings_file_set_aside_pending = false;  // a refused file waits to be kept
    ResolutionConfirmationModel resolution_confirmation;
    std::optional<settings::ClientSettings> pending_revert_settings;
    bool restart_notice_pending = false;
    bool settings_from_pause = false;       // the settings screen was opened from the pause menu
    bool settings_skip_next_close = false;  // a revert went back: the menu's next close is not one
    std::uint64_t skin_variant_revision_seen = 0;  // the skin choices' revision at the load
    bool settings_text_input = false;              // the settings menu turned text input on
    std::string notice;                            // the settings screen's own
    std::string load_notice;                       // why the load at start fell short
};

}  // namespace quarrion::frontend
