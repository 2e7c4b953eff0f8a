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
    // Says `text` under `screen` until the player leaves it: the publish
    // screen's and the match's notice lines (the editor lobby has its own).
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

class ProjectsRoom : public ScreenRoom {
public:
    using UgcSocialLobbySource = std::function<std::optional<UgcSocialLobbyView>()>;
    using UgcSocialQueue = std::function<bool(const UgcSocialRequest&)>;
    ProjectsRoom(const ProjectsRoom&) = delete;
    ProjectsRoom& operator=(const ProjectsRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (projects_room_impl.h, which only its sources include).
    static std::unique_ptr<ProjectsRoom> make(ProjectsServices services, UgcPublisher publisher,
                                              UgcSocialLobbySource lobby_source,
                                              UgcSocialQueue queue);
    virtual ~ProjectsRoom() = default;

    virtual ProjectsRoomView view() const = 0;

    // "hosted_ugc/maps" beside the settings file.
    virtual std::filesystem::path ugc_maps_root() const = 0;
    // The running session's project stem (empty without one).
    virtual const std::string& ugc_project_stem() const = 0;
    // The project an editor session on this client's own server edits: its
    // title and stem, kept from the session's start until it is over.
    virtual void adopt_session_project(std::string title, std::string stem) = 0;
    // The session this client hosted is over: its project's title and stem
    // go with it, so a session joined later never writes into that project.
    virtual void forget_session_project() = 0;

    // The user-made maps menu: its layer, its input and where each entry
    // leads.
    virtual ui::DrawList ugc_select_draw_list(ui::PixelExtent extent) const = 0;
    // Opens the user-made maps menu; its entries stay off, with the reason
    // on the screen, while the projects folder cannot be used.
    virtual void open_ugc_select() = 0;
    virtual void handle_ugc_select_input(ui::InputEvent event) = 0;
    // The Workshop entry's page is the one of the Steam app running.
    virtual void set_steam_app_id(std::uint32_t app_id) = 0;
    virtual void ugc_select_pointer_press(std::optional<ui::Point> point) = 0;
    virtual void ugc_select_pointer_move(std::optional<ui::Point> point) = 0;
    virtual void ugc_select_pointer_release(std::optional<ui::Point> point) = 0;

    // The publish screen: its layer, its input, the publication's task and
    // the chosen map's preview texture.
    static UgcPublisher default_ugc_publisher();
    virtual ui::DrawList ugc_publish_draw_list(ui::PixelExtent extent) const = 0;
    virtual void handle_ugc_publish_input(const ui::InputEvent& event) = 0;
    virtual void handle_ugc_publish_click(ui::Point point) = 0;  // canvas units
    virtual void scroll_ugc_publish_rows(std::int32_t delta) = 0;
    virtual void pump_ugc_publish() = 0;
    // Logs once a visit to the editor lobby that its START GAME is
    // pressable (its host may start and no lobby creation is under way), for
    // a log that asks why a start was not taken.
    virtual void note_start_ready() = 0;
    // Asks a running publication to give up (the client stops).
    virtual void stop_ugc_publish() = 0;
    virtual void sync_ugc_publish_preview() = 0;
    // The preview texture is gone with the sprites: the next sync makes it
    // anew.
    virtual void forget_ugc_publish_preview() = 0;

    // The editor lobby browser and the editor lobby: their layers, input and
    // intents.
    virtual ui::DrawList ugc_editor_browser_draw_list(ui::PixelExtent extent) const = 0;
    virtual ui::DrawList ugc_editor_lobby_draw_list(ui::PixelExtent extent) const = 0;
    virtual void open_ugc_editor_browser() = 0;
    virtual void refresh_ugc_editor_saved_projects() = 0;
    // The start-up screen "ugc_lobby": the lobby's design preview members.
    virtual void load_ugc_lobby_fixture() = 0;
    virtual void handle_ugc_editor_browser_input(ui::InputEvent event) = 0;
    virtual void ugc_editor_browser_pointer_press(std::optional<ui::Point> point) = 0;
    virtual void ugc_editor_browser_pointer_move(std::optional<ui::Point> point) = 0;
    virtual void ugc_editor_browser_pointer_release(std::optional<ui::Point> point) = 0;
    virtual void scroll_ugc_editor_browser_rows(int delta) = 0;
    virtual void handle_ugc_editor_lobby_input(ui::InputEvent event) = 0;
    virtual void ugc_editor_lobby_pointer_press(std::optional<ui::Point> point) = 0;
    virtual void ugc_editor_lobby_pointer_move(std::optional<ui::Point> point) = 0;
    virtual void ugc_editor_lobby_pointer_release(std::optional<ui::Point> point) = 0;
    // The lobby's title field: whether it takes typing, and the typing.
    virtual bool editing_ugc_lobby_title() const = 0;
    // One character at a time, as typed.
    virtual void type_ugc_lobby_title(std::string_view text) = 0;
    virtual void erase_ugc_lobby_title_character() = 0;

    // The social editor lobby behind them.
    virtual std::optional<UgcSocialLobbyView> active_ugc_social_lobby() const = 0;
    virtual bool queue_ugc_social_request(const UgcSocialRequest& request) = 0;
    // Installs the social client's lobby source and request queue where
    // none was handed in at the room's making.
    virtual void attach_ugc_social_service(
        std::function<std::optional<UgcSocialLobbyView>()> lobby_source,
        std::function<bool(const UgcSocialRequest&)> queue) = 0;
    virtual void pump_ugc_social_settings(std::chrono::steady_clock::time_point now) = 0;
    virtual void sync_ugc_social_lobby(const UgcSocialLobbyView& lobby) = 0;
    // Whether a lobby was synchronised and is still held as the player's.
    virtual bool ugc_social_lobby_synced() const = 0;
    // The synchronised lobby is gone: its owner, settings request and start
    // go with it, and the lobby model loses the host authority.
    virtual void forget_ugc_social_lobby() = 0;
    // The player left the lobby: its start, id and settings request go.
    virtual void forget_left_ugc_lobby() = 0;
    // The owner is made known anew by the next sync, which resends the
    // settings.
    virtual void forget_ugc_lobby_owner() = 0;
    // The answer to the outstanding settings update: true when `id` is its
    // request, which is then done, the next update paced two seconds on.
    virtual bool take_ugc_settings_answer(std::uint64_t id,
                                          std::chrono::steady_clock::time_point now) = 0;
    // The answer to the outstanding lobby list: true when `id` is its
    // request, which is then done; the browser then takes the rows.
    virtual bool take_ugc_lobby_list_answer(std::uint64_t id) = 0;
    virtual void complete_ugc_lobby_list(std::vector<UgcEditorLobbyRecord> records, bool ok) = 0;
    // Which lobbies the browser lists.
    virtual UgcEditorLobbySource ugc_lobby_list_source() const = 0;
    // An editor lobby's creation waiting for the service, and its deadline.
    virtual bool ugc_lobby_create_waiting() const = 0;
    virtual bool ugc_lobby_create_expired(std::chrono::steady_clock::time_point now) const = 0;
    virtual void forget_ugc_lobby_create() = 0;
    // The creation gave up: said on the screen, the lobby loses the host
    // authority, and should it still appear it is left at once.
    virtual void abandon_ugc_lobby_create() = 0;
    // A lobby to leave once it shows up; forgotten once its leave is queued.
    virtual bool ugc_lobby_to_leave() const = 0;
    virtual void forget_abandoned_ugc_lobby() = 0;

    // The start the social session launch carries out: staged from the
    // lobby model, read for the start request, dropped with a refused or
    // failed start.
    virtual const std::optional<UgcEditorConfiguration>& pending_editor_start() const = 0;
    virtual void stage_ugc_start_from_lobby() = 0;
    virtual void drop_pending_ugc_start() = 0;
    // Begins the staged start's editor session; false without one.
    virtual bool launch_pending_ugc_start() = 0;
    // An editor session from the lobby's settings on the client's own server
    // in map-creator mode.
    virtual void begin_ugc_editor_loading(const UgcEditorConfiguration& configuration) = 0;

    // The settings panel on the live editor session.
    virtual std::vector<std::string> available_ugc_skydomes() const = 0;
    virtual void open_ugc_ingame_settings() = 0;
    virtual void apply_ugc_ingame_settings() = 0;
    // The panel as drawn, and whether it is open.
    virtual const UgcIngameSettingsModel& ingame_settings_model() const = 0;
    virtual bool ugc_settings_panel_open() const = 0;
    // The panel's keys, typed text and pointer presses (canvas eighths);
    // true when the panel took them.
    virtual bool route_ugc_settings_key(const platform::WindowEvent& event) = 0;
    virtual bool route_ugc_settings_text(std::string_view text) = 0;
    virtual bool route_ugc_settings_press(std::optional<ui::Point> eighths) = 0;
    // The screenshot view that takes the preview: the panel closes with its
    // draft kept, and opens again with it when the view closes.
    virtual void set_aside_ugc_settings() = 0;
    virtual void restore_ugc_settings() = 0;

protected:
    ProjectsRoom() = default;
};

}  // namespace quarrion::frontend
