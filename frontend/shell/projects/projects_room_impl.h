#pragma once
// The projects room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through projects_room.h, whose notes tell what each function does.
#include "frontend/shell/projects/projects_room.h"

namespace quarrion::frontend {

class ProjectsRoomImpl final : public ProjectsRoom {
public:
    ProjectsRoomImpl(ProjectsServices services, UgcPublisher publisher,
                     UgcSocialLobbySource lobby_source, UgcSocialQueue queue);
    ProjectsRoomImpl(const ProjectsRoomImpl&) = delete;
    ProjectsRoomImpl& operator=(const ProjectsRoomImpl&) = delete;
    ~ProjectsRoomImpl() override;

    ProjectsRoomView view() const override;
    // The maps menu, the publish screen, the editor lobby browser and the
    // editor lobby; each screen's model takes its own Back.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    // The editor lobby draws a notice line; the other screens have none.
    bool say_on_screen(FrontendScreen screen, std::string_view text) override;
    std::filesystem::path ugc_maps_root() const override;
    const std::string& ugc_project_stem() const override;
    void adopt_session_project(std::string title, std::string stem) override;
    void forget_session_project() override;
    ui::DrawList ugc_select_draw_list(ui::PixelExtent extent) const override;
    void open_ugc_select() override;
    void handle_ugc_select_input(ui::InputEvent event) override;
    void set_steam_app_id(std::uint32_t app_id) override;
    void ugc_select_pointer_press(std::optional<ui::Point> point) override;
    void ugc_select_pointer_move(std::optional<ui::Point> point) override;
    void ugc_select_pointer_release(std::optional<ui::Point> point) override;
    ui::DrawList ugc_publish_draw_list(ui::PixelExtent extent) const override;
    void handle_ugc_publish_input(const ui::InputEvent& event) override;
    void handle_ugc_publish_click(ui::Point point) override;  // canvas units
    void scroll_ugc_publish_rows(std::int32_t delta) override;
    void pump_ugc_publish() override;
    void note_start_ready() override;
    void stop_ugc_publish() override;
    void sync_ugc_publish_preview() override;
    void forget_ugc_publish_preview() override;
    ui::DrawList ugc_editor_browser_draw_list(ui::PixelExtent extent) const override;
    ui::DrawList ugc_editor_lobby_draw_list(ui::PixelExtent extent) const override;
    void open_ugc_editor_browser() override;
    void refresh_ugc_editor_saved_projects() override;
    void load_ugc_lobby_fixture() override;
    void handle_ugc_editor_browser_input(ui::InputEvent event) override;
    void ugc_editor_browser_pointer_press(std::optional<ui::Point> point) override;
    void ugc_editor_browser_pointer_move(std::optional<ui::Point> point) override;
    void ugc_editor_browser_pointer_release(std::optional<ui::Point> point) override;
    void scroll_ugc_editor_browser_rows(int delta) override;
    void handle_ugc_editor_lobby_input(ui::InputEvent event) override;
    void ugc_editor_lobby_pointer_press(std::optional<ui::Point> point) override;
    void ugc_editor_lobby_pointer_move(std::optional<ui::Point> point) override;
    void ugc_editor_lobby_pointer_release(std::optional<ui::Point> point) override;
    bool editing_ugc_lobby_title() const override;
    void type_ugc_lobby_title(std::string_view text) override;
    void erase_ugc_lobby_title_character() override;
    std::optional<UgcSocialLobbyView> active_ugc_social_lobby() const override;
    bool queue_ugc_social_request(const UgcSocialRequest& request) override;
    void attach_ugc_social_service(std::function<std::optional<UgcSocialLobbyView>()> lobby_source,
                                   std::function<bool(const UgcSocialRequest&)> queue) override;
    void pump_ugc_social_settings(std::chrono::steady_clock::time_point now) override;
    void sync_ugc_social_lobby(const UgcSocialLobbyView& lobby) override;
    bool ugc_social_lobby_synced() const override;
    void forget_ugc_social_lobby() override;
    void forget_left_ugc_lobby() override;
    void forget_ugc_lobby_owner() override;
    bool take_ugc_settings_answer(std::uint64_t id,
                                  std::chrono::steady_clock::time_point now) override;
    bool take_ugc_lobby_list_answer(std::uint64_t id) override;
    void complete_ugc_lobby_list(std::vector<UgcEditorLobbyRecord> records, bool ok) override;
    UgcEditorLobbySource ugc_lobby_list_source() const override;
    bool ugc_lobby_create_waiting() const override;
    bool ugc_lobby_create_expired(std::chrono::steady_clock::time_point now) const override;
    void forget_ugc_lobby_create() override;
    void abandon_ugc_lobby_create() override;
    bool ugc_lobby_to_leave() const override;
    void forget_abandoned_ugc_lobby() override;
    const std::optional<UgcEditorConfiguration>& pending_editor_start() const override;
    void stage_ugc_start_from_lobby() override;
    void drop_pending_ugc_start() override;
    bool launch_pending_ugc_start() override;
    void begin_ugc_editor_loading(const UgcEditorConfiguration& configuration) override;
    std::vector<std::string> available_ugc_skydomes() const override;
    void open_ugc_ingame_settings() override;
    void apply_ugc_ingame_settings() override;
    const UgcIngameSettingsModel& ingame_settings_model() const override;
    bool ugc_settings_panel_open() const override;
    bool route_ugc_settings_key(const platform::WindowEvent& event) override;
    bool route_ugc_settings_text(std::string_view text) override;
    bool route_ugc_settings_press(std::optional<ui::Point> eighths) override;
    void set_aside_ugc_settings() override;
    void restore_ugc_settings() override;

private:
    // Says what the map settings could not do on the match's notice line.
    void say_on_hud(std::string text);
    // The window takes text while the editor lobby's title is edited.
    void follow_lobby_title_editing();
    // Where a menu entry leads; the publish screen opened on a fresh scan;
    // what its model asks for carried out; a published map's page opened.
    void open_ugc_route(const UgcSelectActivation& activation);
    void open_ugc_publish_screen();
    void consume_ugc_publish_effect(std::optional<UgcPublishEffect> effect);
    void open_workshop_page(const std::string& url);
    // The editor lobby's and the lobby browser's intents carried out.
    void consume_ugc_editor_lobby_intent(std::optional<UgcEditorLobbyIntent> intent);
    void consume_ugc_editor_browser_intent(std::optional<UgcEditorBrowserIntent> intent);

    ProjectsServices services_;

    // The user-made maps menu and the publish screen: the models, the
    // running publication with its stop source, the publisher it calls
    // (handed in), and the chosen map's preview texture.
    UgcSelectMenuModel ugc_select_menu;
    UgcPublishMenuModel ugc_publish_menu;
    UgcPublisher ugc_publisher;
    std::stop_source ugc_publish_stop;
    std::future<network::EmberlineWorkshopResult> ugc_publish_task;
    // What the service warned of with a map it published, said with the page.
    std::string ugc_publish_warning;
    std::string ugc_publish_preview_path;  // the preview the texture was made from
    bool ugc_publish_preview_shown = false;
    // The map editor's lobby browser and lobby, and the settings panel. The
    // running session's map title and project stem.
    UgcEditorBrowserModel ugc_editor_browser;
    UgcEditorLobbyModel ugc_editor_lobby;
    ScreenNotice lobby_notice;
    UgcIngameSettingsModel ugc_ingame_settings;
    std::optional<UgcIngameSettingsDraft> kept_ugc_settings_draft;  // while the view runs
    std::string ugc_map_title;
    std::string ugc_map_project_stem;
    // The social editor lobby: the one last synchronised, its owner, the
    // outstanding list and settings requests, the settings pacing and the
    // create deadline, a lobby to leave once it shows up, and the start the
    // social session launch carries out.
    std::string ugc_lobby_id;
    std::string ugc_lobby_owner_id;
    std::optional<std::uint64_t> ugc_lobby_list_request;
    std::optional<std::uint64_t> ugc_settings_request;
    std::chrono::steady_clock::time_point ugc_settings_not_before{};
    std::chrono::steady_clock::time_point ugc_lobby_create_deadline{};
    bool ugc_lobby_abandoned = false;
    // Whether this visit to the editor lobby has said its START GAME is
    // pressable.
    bool start_ready_said = false;
    std::optional<UgcEditorConfiguration> pending_ugc_start;
    // Until the social client carries lobbies, the editor reaches the
    // service through these: the active lobby as the service reports it and
    // the queue that takes a request (false: refused). Unset, the player has
    // no social lobby and edits locally.
    UgcSocialLobbySource ugc_social_lobby_source;
    UgcSocialQueue ugc_social_queue;
};

}  // namespace quarrion::frontend
