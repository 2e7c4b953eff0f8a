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

class SettingsRoom : public ScreenRoom {
public:
    SettingsRoom(const SettingsRoom&) = delete;
    SettingsRoom& operator=(const SettingsRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (settings_room_impl.h, which only its sources include).
    static std::unique_ptr<SettingsRoom> make(SettingsServices services,
                                              settings::TomlSettingsStore store);
    virtual ~SettingsRoom() = default;

    virtual SettingsRoomView view() const = 0;

    // Loads the settings and the files beside them at start, applies them
    // and makes the menu; what fell short is the load notice, said on the
    // main menu when the player comes to it.
    virtual void load_settings() = 0;
    // The applied language again, after the catalogue was reloaded.
    virtual void apply_player_language() = 0;
    virtual void refresh_settings_languages() = 0;

    // Opens the settings screen once the menu exists: on the committed
    // settings, a fresh menu on its first tab with nothing captured and no
    // notice. From the pause menu, true when the screen was pushed.
    virtual void open_settings_from_main_menu() = 0;
    virtual bool open_settings_from_pause() = 0;
    // The menu exists from the settings' load until stop().
    virtual bool settings_menu_ready() const = 0;
    virtual void drop_settings_menu() = 0;
    // Selects the tab when the settings screen is the active one.
    virtual void select_shown_settings_tab(settings::SettingsTab tab) = 0;
    // A new run skips no close the previous one asked to skip.
    virtual void cancel_skipped_close() = 0;
    virtual ui::DrawList settings_draw_list(platform::WindowExtent extent) const = 0;

    // The settings screen's input; the menu's effects are carried out after
    // each. The binding capture takes a key or a mouse button.
    virtual void handle_settings_input(ui::InputEvent event) = 0;
    virtual bool settings_capturing_binding() const = 0;  // while settings_menu_ready()
    virtual std::optional<SettingsMenuTarget> settings_target_at(ui::Point pixels) const = 0;
    virtual void capture_settings_mouse_button(unsigned button) = 0;
    virtual void capture_settings_scancode(unsigned scancode) = 0;
    virtual void cancel_settings_binding_capture() = 0;
    // A text row being edited, and its typing.
    virtual bool settings_text_editing() const = 0;
    virtual void erase_settings_text(bool forward) = 0;
    // The pointer in canvas pixels; a press without a point lets go.
    virtual void press_settings_pointer(std::optional<ui::Point> pixels) = 0;
    virtual void drag_settings_pointer(ui::Point pixels) = 0;
    virtual void release_settings_pointer(std::optional<ui::Point> pixels) = 0;
    // Lets go of the settings and resolution confirmation screens' pointer.
    virtual void cancel_pointers() = 0;

    // The resolution confirmation screen: keep saves the new display mode;
    // revert, expiry or a failed save go back to the settings before it.
    virtual void tick_resolution_confirmation() = 0;
    virtual void press_resolution_pointer(std::optional<ui::Point> point) = 0;
    virtual void release_resolution_pointer(std::optional<ui::Point> point) = 0;

    // The settings' commands, as the menu's effects and the resolution
    // confirmation carry them out.
    // Applies language, volumes, presentation options and (when asked) the
    // display mode; only a complete success updates the applied settings.
    virtual bool apply_runtime_settings(const settings::ClientSettings& values,
                                        bool with_display) = 0;
    // Applies the one field a live-previewed settings row edits; the other
    // rows wait for a commit.
    virtual void apply_live_preview(SettingsRowId row, const settings::ClientSettings& draft) = 0;
    // The menu's commit: applies and saves the settings, or waits for the
    // player to keep a changed resolution; a failure goes back to the
    // settings screen on the previous settings.
    virtual void commit_settings(const SettingsCommitCommand& command) = 0;
    // Leaving the menu without committing undoes every live preview.
    virtual void restore_settings() = 0;
    // On the HUD the notice is its big message, elsewhere the notice of the
    // screen the player is on.
    virtual void show_restart_notice() = 0;

protected:
    SettingsRoom() = default;
};

}  // namespace quarrion::frontend
