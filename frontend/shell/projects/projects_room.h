#pragma once
// The user-made maps' room: the maps menu, the publish screen, the map
// editor's lobby browser and lobby (with the social editor lobby behind them),
// the start of an editor session on the client's own server, and the settings
// panel on a live editor session. It keeps those screens' models, the running
// publication, the session's map title and project stem, and the social
// editor lobby's ids, requests and deadlines.
//
// The room's state is its own: the shell's routing, the other rooms and the
// screens' drawing change it through the named functions below and read it
// through view(). What its screens say of the player's last action there is
// said on that screen (the maps menu's folder and Workshop page, the publish
// screen's page) or on the status line the lobby and the publish dialogs
// draw.
//
// It runs on the frontend thread. The one other thread it starts is the
// publication: the publisher (the identity service's upload of the project)
// runs on a std::async task, which pump_ugc_publish() collects once it is
// done and stop_ugc_publish() asks to give up.
//
// Handed in at its making: the publisher (a program's stand-in, or the
// identity service's upload) and, while the social client carries no editor
// lobbies of its own, the editor lobby's source and request queue.
//
// It is made with the services it uses (ProjectsServices): the screens'
// stack, the frontend's clock, the configuration (the player's name, the
// settings file's folder, the asset root, the local host port), the
// localisation, the window (external pages, text input), the sprites and the
// UI renderer (the publish preview's texture), the world renderer (its last
// error), the match state, the shared status line the lobby and the publish
// dialogs draw, the notice under a screen, and the rooms it calls:
// - editor: is_ugc_host, discard_pending_ugc_preview,
//   commit_pending_ugc_preview, capture_ugc_overhead_preview;
// - input: play_menu_sound, cancel_pointer_capture, binding_matches;
// - live: its connection, local_player_id, live_match_running,
//   apply_ground_color_table, apply_live_map_environment,
//   queue_all_live_chunks;
// - identity: its identity service (the online session, the publisher);
// - hosting: hostable_local_server_bundle, begin_owned_local_server;
// - social: its social client, request counter, friends-and-lobby menu and
//   lobby-request flags; start_active_social_lobby,
//   leave_active_social_lobby, submit_social_intent, open_social_match_lobby.
//   The social room calls this one and is made after it, so the room is
//   handed the social room's slot, read only when it calls.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/ugc/ugc_editor_browser.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/screens/ugc/ugc_ingame_settings.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"
#include "frontend/screens/ugc/ugc_select_menu.h"
#include "frontend/shell/screen_notice.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/ugc/ugc_editor_social.h"
#include "network/online/emberline_workshop_result.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::render {
class UiRenderer;
class WorldRenderer;
}  // namespace quarrion::render

namespace quarrion::frontend {

class EditorRoom;
class FrontendNavigationModel;
class HostingRoom;
class InputRoom;
class LiveMatchRoom;
class LocalizationCatalog;
class SocialRoom;
class SpriteTextureCache;
class IdentityRoom;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct ProjectsServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const NativeFrontendConfig& config;
    const LocalizationCatalog& localization;
    platform::WindowPort& window;
    SpriteTextureCache& sprites;
    render::UiRenderer& ui_renderer;
    const render::WorldRenderer& world_renderer;
    // The running match's map settings, which the settings panel changes.
    LiveMatchState& live_match;
    // The shared status line the publish dialogs and the map settings say
    // their outcome on (logged; the editor lobby has a line of its own).
    std::string& status_message;
    // Says `text` under `screen` until the player leaves it.
    std::function<void(FrontendScreen screen, std::string text)> show_screen_notice;
    EditorRoom& editor;
    InputRoom& input;
    LiveMatchRoom& live;
    IdentityRoom& identity;
    HostingRoom& hosting;
    const std::unique_ptr<SocialRoom>& social;
};

// What the user-made maps' screens draw from and the other rooms and the
// tests read: the room's state, read-only, valid while the room is.
struct ProjectsRoomView {
    const UgcSelectMenuModel& select_menu;
    const UgcPublishMenuModel& publish_menu;
    // The running publication (not valid without one).
    const std::future<network::EmberlineWorkshopResult>& publication;
    const UgcEditorBrowserModel& editor_browser;
    const UgcEditorLobbyModel& editor_lobby;
    const UgcIngameSettingsModel& ingame_settings;
    // The running session's map title and project stem (empty without one).
    const std::string& map_title;
    const std::string& project_stem;
    // The social editor lobby last synchronised and the lobby list asked
    // for.
    const std::string& lobby_id;
    const std::optional<std::uint64_t>& lobby_list_request;
    // The editor lobby's notice line: why its start or its lobby failed.
    const std::string& lobby_notice;
};

class ProjectsRoom final : public ScreenRoom {
public:
    using UgcSocialLobbySource = std::function<std::optional<UgcSocialLobbyView>()>;
    using UgcSocialQueue = std::function<bool(const UgcSocialRequest&)>;
    // An empty `publisher` is the identity service's upload; an empty lobby
    // source or queue is installed by the social client's start.
    ProjectsRoom(ProjectsServices services, UgcPublisher publisher,
                 UgcSocialLobbySource lobby_source, UgcSocialQueue queue);
    ProjectsRoom(const ProjectsRoom&) = delete;
    ProjectsRoom& operator=(const ProjectsRoom&) = delete;
    ~ProjectsRoom();

    ProjectsRoomView view() const;

    // The maps menu, the publish screen, the editor lobby browser and the
    // editor lobby; each screen's model takes its own Back.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    // The editor lobby draws a notice line; the other screens have none.
    bool say_on_screen(FrontendScreen screen, std::string_view text) override;

    // "hosted_ugc/maps" beside the settings file.
    std::filesystem::path ugc_maps_root() const;
    // The running session's project stem (empty without one).
    const std::string& ugc_project_stem() const;
    // The project an editor session on this client's own server edits: its
    // title and stem, kept from the session's start until it is over.
    void adopt_session_project(std::string title, std::string stem);
    // The session this client hosted is over: its project's title and stem
    // go with it, so a session joined later never writes into that project.
    void forget_session_project();

    // The user-made maps menu: its layer, its input and where each entry
    // leads.
    ui::DrawList ugc_select_draw_list(ui::PixelExtent extent);
    // Opens the user-made maps menu; its entries stay off, with the reason
    // on the screen, while the projects folder cannot be used.
    void open_ugc_select();
    void handle_ugc_select_input(ui::InputEvent event);
    // The Workshop entry's page is the one of the Steam app running.
    void set_steam_app_id(std::uint32_t app_id);
    void ugc_select_pointer_press(std::optional<ui::Point> point);
    void ugc_select_pointer_move(std::optional<ui::Point> point);
    void ugc_select_pointer_release(std::optional<ui::Point> point);

    // The publish screen: its layer, its input, the publication's task and
    // the chosen map's preview texture.
    static UgcPublisher default_ugc_publisher();
    ui::DrawList ugc_publish_draw_list(ui::PixelExtent extent);
    void handle_ugc_publish_input(const ui::InputEvent& event);
    void handle_ugc_publish_click(ui::Point point);  // canvas units
    void scroll_ugc_publish_rows(std::int32_t delta);
    void pump_ugc_publish();
    // Asks a running publication to give up (the client stops).
    void stop_ugc_publish();
    void sync_ugc_publish_preview();
    // The preview texture is gone with the sprites: the next sync makes it
    // anew.
    void forget_ugc_publish_preview();

    // The editor lobby browser and the editor lobby: their layers, input and
    // intents.
    ui::DrawList ugc_editor_browser_draw_list(ui::PixelExtent extent);
    ui::DrawList ugc_editor_lobby_draw_list(ui::PixelExtent extent);
    void open_ugc_editor_browser();
    void refresh_ugc_editor_saved_projects();
    // The start-up screen "ugc_lobby": the lobby's design preview members.
    void load_ugc_lobby_fixture();
    void handle_ugc_editor_browser_input(ui::InputEvent event);
    void ugc_editor_browser_pointer_press(std::optional<ui::Point> point);
    void ugc_editor_browser_pointer_move(std::optional<ui::Point> point);
    void ugc_editor_browser_pointer_release(std::optional<ui::Point> point);
    void scroll_ugc_editor_browser_rows(int delta);
    void handle_ugc_editor_lobby_input(ui::InputEvent event);
    void ugc_editor_lobby_pointer_press(std::optional<ui::Point> point);
    void ugc_editor_lobby_pointer_move(std::optional<ui::Point> point);
    void ugc_editor_lobby_pointer_release(std::optional<ui::Point> point);
    // The lobby's title field: whether it takes typing, and the typing.
    bool editing_ugc_lobby_title() const;
    // One character at a time, as typed.
    void type_ugc_lobby_title(std::string_view text);
    void erase_ugc_lobby_title_character();

    // The social editor lobby behind them.
    std::optional<UgcSocialLobbyView> active_ugc_social_lobby() const;
    bool queue_ugc_social_request(const UgcSocialRequest& request);
    // Installs the social client's lobby source and request queue where
    // none was handed in at the room's making.
    void attach_ugc_social_service(std::function<std::optional<UgcSocialLobbyView>()> lobby_source,
                                   std::function<bool(const UgcSocialRequest&)> queue);
    void pump_ugc_social_settings(std::chrono::steady_clock::time_point now);
    void sync_ugc_social_lobby(const UgcSocialLobbyView& lobby);
    // Whether a lobby was synchronised and is still held as the player's.
    bool ugc_social_lobby_synced() const;
    // The synchronised lobby is gone: its owner, settings request and start
    // go with it, and the lobby model loses the host authority.
    void forget_ugc_social_lobby();
    // The player left the lobby: its start, id and settings request go.
    void forget_left_ugc_lobby();
    // The owner is made known anew by the next sync, which resends the
    // settings.
    void forget_ugc_lobby_owner();
    // The answer to the outstanding settings update: true when `id` is its
    // request, which is then done, the next update paced two seconds on.
    bool take_ugc_settings_answer(std::uint64_t id, std::chrono::steady_clock::time_point now);
    // The answer to the outstanding lobby list: true when `id` is its
    // request, which is then done; the browser then takes the rows.
    bool take_ugc_lobby_list_answer(std::uint64_t id);
    void complete_ugc_lobby_list(std::vector<UgcEditorLobbyRecord> records, bool ok);
    // Which lobbies the browser lists.
    UgcEditorLobbySource ugc_lobby_list_source() const;
    // An editor lobby's creation waiting for the service, and its deadline.
    bool ugc_lobby_create_waiting() const;
    bool ugc_lobby_create_expired(std::chrono::steady_clock::time_point now) const;
    void forget_ugc_lobby_create();
    // The creation gave up: said on the screen, the lobby loses the host
    // authority, and should it still appear it is left at once.
    void abandon_ugc_lobby_create();
    // A lobby to leave once it shows up; forgotten once its leave is queued.
    bool ugc_lobby_to_leave() const;
    void forget_abandoned_ugc_lobby();

    // The start the social session launch carries out: staged from the
    // lobby model, read for the start request, dropped with a refused or
    // failed start.
    const std::optional<UgcEditorConfiguration>& pending_editor_start() const;
    void stage_ugc_start_from_lobby();
    void drop_pending_ugc_start();
    // Begins the staged start's editor session; false without one.
    bool launch_pending_ugc_start();
    // An editor session from the lobby's settings on the client's own server
    // in map-creator mode.
    void begin_ugc_editor_loading(const UgcEditorConfiguration& configuration);

    // The settings panel on the live editor session.
    std::vector<std::string> available_ugc_skydomes() const;
    void open_ugc_ingame_settings();
    void apply_ugc_ingame_settings();
    // The panel as drawn, and whether it is open.
    const UgcIngameSettingsModel& ingame_settings_model() const;
    bool ugc_settings_panel_open() const;
    // The panel's keys, typed text and pointer presses (canvas eighths);
    // true when the panel took them.
    bool route_ugc_settings_key(const platform::WindowEvent& event);
    bool route_ugc_settings_text(std::string_view text);
    bool route_ugc_settings_press(std::optional<ui::Point> eighths);
    // The screenshot view that takes the preview: the panel closes with its
    // draft kept, and opens again with it when the view closes.
    void set_aside_ugc_settings();
    void restore_ugc_settings();

private:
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
    std::optional<UgcEditorConfiguration> pending_ugc_start;
    // Until the social client carries lobbies, the editor reaches the
    // service through these: the active lobby as the service reports it and
    // the queue that takes a request (false: refused). Unset, the player has
    // no social lobby and edits locally.
    UgcSocialLobbySource ugc_social_lobby_source;
    UgcSocialQueue ugc_social_queue;
};

}  // namespace quarrion::frontend
