#pragma once
// The settings room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through settings_room.h, whose notes tell what each function does.
#include "frontend/shell/settings/settings_room.h"

namespace quarrion::frontend {

class SettingsRoomImpl final : public SettingsRoom {
public:
    SettingsRoomImpl(SettingsServices services, settings::TomlSettingsStore store);
    SettingsRoomImpl(const SettingsRoomImpl&) = delete;
    SettingsRoomImpl& operator=(const SettingsRoomImpl&) = delete;
    ~SettingsRoomImpl() override;

    SettingsRoomView view() const override;
    // The settings screen and the new resolution's confirmation.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    bool screen_key_down_late(FrontendScreen screen, const platform::WindowEvent& event) override;
    bool screen_pointer_button(FrontendScreen screen, const platform::WindowEvent& event,
                               std::optional<ui::Point> pixels) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    void screen_pointer_drag(FrontendScreen screen, ui::Point pixels) override;
    void load_settings() override;
    void apply_player_language() override;
    void refresh_settings_languages() override;
    void open_settings_from_main_menu() override;
    bool open_settings_from_pause() override;
    bool settings_menu_ready() const override;
    void drop_settings_menu() override;
    void select_shown_settings_tab(settings::SettingsTab tab) override;
    void cancel_skipped_close() override;
    ui::DrawList settings_draw_list(platform::WindowExtent extent) const override;
    void handle_settings_input(ui::InputEvent event) override;
    bool settings_capturing_binding() const override;  // while settings_menu_ready()
    std::optional<SettingsMenuTarget> settings_target_at(ui::Point pixels) const override;
    void capture_settings_mouse_button(unsigned button) override;
    void capture_settings_scancode(unsigned scancode) override;
    void cancel_settings_binding_capture() override;
    bool settings_text_editing() const override;
    void erase_settings_text(bool forward) override;
    void press_settings_pointer(std::optional<ui::Point> pixels) override;
    void drag_settings_pointer(ui::Point pixels) override;
    void release_settings_pointer(std::optional<ui::Point> pixels) override;
    void cancel_pointers() override;
    void tick_resolution_confirmation() override;
    void press_resolution_pointer(std::optional<ui::Point> point) override;
    void release_resolution_pointer(std::optional<ui::Point> point) override;
    bool apply_runtime_settings(const settings::ClientSettings& values, bool with_display) override;
    void apply_live_preview(SettingsRowId row, const settings::ClientSettings& draft) override;
    void commit_settings(const SettingsCommitCommand& command) override;
    void restore_settings() override;
    void show_restart_notice() override;

private:
    // The screens' own steps, which the screen routes above take.
    void type_settings_text(std::string_view text);
    void move_settings_pointer(std::optional<ui::Point> pixels);
    void settings_wheel(ui::Point pixels, std::int32_t steps);
    void move_resolution_pointer(std::optional<ui::Point> point);
    ui::DrawList resolution_confirmation_draw_list(platform::WindowExtent extent) const;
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
