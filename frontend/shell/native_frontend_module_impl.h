#pragma once
// The frontend's implementation object, declared once for every source of the
// module. Its members are defined one file per concern:
// native_frontend_module.cpp (construction and the module's forwarding),
// _start, _stop, _tick, _frame (the frame and the screens' draw lists),
// _screens (the draw list of each screen), _preload (texture manifest and
// pump), _trace (navigation and status trace), and the area files of the
// subsystems that hang on the shell (_identity, _settings, _match, _world,
// _input), which grow with them.
//
// Declaration order is construction order, and its reverse the destruction
// order: the text services and textures before the UI renderer that owns the
// device, the world renderer after it (destroyed first), the clean-up queues
// before the objects they retire.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/game_hud.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/layout/ui_layout_store.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/create_match_menu_model.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/presentation/death_camera.h"
#include "frontend/presentation/motion_interpolation.h"
#include "frontend/screens/change_team_menu_model.h"
#include "frontend/screens/class_selection_menu_model.h"
#include "frontend/screens/favorite_server_store.h"
#include "frontend/screens/friends_lobby_menu_model.h"
#include "frontend/screens/identity_presentation.h"
#include "frontend/screens/inventory_menu_model.h"
#include "frontend/screens/inventory_preview.h"
#include "frontend/screens/inventory_session.h"
#include "frontend/screens/join_match_route.h"
#include "frontend/screens/kick_vote_menu.h"
#include "frontend/screens/main_menu_presentation.h"
#include "frontend/screens/player_profile_menu_model.h"
#include "frontend/screens/prefab_block_counts.h"
#include "frontend/screens/server_browser_model.h"
#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_menu_types.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_texture_preloader.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/server_endpoint.h"
#include "platform/native_steam_client.h"
#include "platform/steam_networking_runtime.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "render/world/world_renderer.h"
#include "settings/client_settings.h"
#include "settings/settings_session.h"
#include "settings/settings_store.h"
#include "text/text_rasterizer.h"
#include "ui/design_canvas.h"
#include "ui/draw_list.h"
#include "world/effects/particle_system.h"
#include "world/effects/terrain_effects.h"
#include "world/lighting/emissive_volume.h"
#include "world/lighting/skylight_map.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}

namespace quarrion::network {
class EmberlineIdentityService;
class EmberlineSocialClient;
class LiveProtocol168Connection;
}  // namespace quarrion::network

namespace quarrion::world {
class TutorialWorldBootstrap;
class TutorialWorldSession;
class VxlMap;
}  // namespace quarrion::world

namespace quarrion::frontend {

// The shell's limits and fixed values.
namespace shell_limits {
inline constexpr std::uint64_t navigation_depth = 16;
inline constexpr std::uint64_t cleanup_queue_capacity = 2;
inline constexpr std::uint64_t boot_preload_min_frames = 30;
inline constexpr std::uint64_t preload_uploads_per_frame = 2;
inline constexpr std::uint64_t preload_workers = 2;
inline constexpr std::uint16_t default_server_port = 27015;
inline constexpr std::chrono::seconds reload_interval{1};
}  // namespace shell_limits

// The copy of the tick context the frontend keeps between ticks.
struct FrontendTickRecord {
    std::uint64_t tick_index = 0;
    bool paced = false;
    std::chrono::steady_clock::time_point scheduled_start{};
    std::int64_t period = 0;  // nanoseconds
};

struct NativeFrontendModule::Impl {
    Impl(platform::WindowPort& window, NativeFrontendConfig config);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // native_frontend_module_start.cpp / _stop.cpp
    bool start();
    bool start_steps();
    bool start_launch_joins();
    bool fail_start(std::string message, bool stop_first);
    void stop();
    void create_fonts();

    // native_frontend_module_tick.cpp
    std::int32_t tick(const core::TickContext& context);
    void hot_reload();
    void tick_audio(const core::TickContext& context);
    void pump_identity_gate();
    std::int64_t intermediate_frame_period() const;
    std::int32_t present_intermediate(double alpha);
    void idle(std::chrono::steady_clock::time_point deadline);

    // native_frontend_module_frame.cpp
    bool render_frame();
    bool prepare_command(const ui::DrawCommand& command);
    bool draw_command(const ui::DrawCommand& command);
    ui::DrawList build_active_draw_list(ui::PixelExtent extent);
    // The preload's snapshot as the boot screen shows it: the textures count
    // for 80 %, the warm-up of the kept lists for the rest.
    assets::PreloadSnapshot boot_progress() const;
    double transition_design_width(ui::PixelExtent extent) const;

    // native_frontend_module_screens.cpp
    ui::DrawList build_screen_draw_list_base(FrontendScreen screen, ui::PixelExtent extent);
    ui::DrawList build_screen_draw_list(FrontendScreen screen, ui::PixelExtent extent);
    ui::DrawList main_menu_draw_list(ui::PixelExtent extent);
    ui::DrawList identity_draw_list(ui::PixelExtent extent);

    // native_frontend_module_preload.cpp
    std::vector<TexturePreloadRequest> frontend_texture_manifest(platform::WindowExtent extent);
    bool pump_frontend_preload();

    // native_frontend_module_trace.cpp
    void trace_frontend_state();

    // native_frontend_module_identity.cpp
    void initialize_social_client();
    void create_identity_service();
    void begin_identity_bootstrap();
    void pump_identity_operation();
    bool ensure_steam_runtime(std::chrono::duration<double> budget);
    void queue_steam_join(std::uint64_t steam_id, bool lobby, std::string password,
                          std::string_view source);

    // native_frontend_module_settings.cpp
    void load_settings();
    void apply_player_language();
    // Brings the window to the settings' display mode; false with the status
    // message set when the window refuses.
    bool apply_display(const settings::ClientSettings& values);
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
    void revert_commit(const settings::ClientSettings& previous);
    // Leaving the menu without committing undoes every live preview.
    void restore_settings();
    // Keep saves the new display mode; revert, expiry or a failed save go
    // back to the settings before it.
    void handle_resolution_confirmation(ResolutionConfirmationAction action);
    void show_restart_notice();
    void return_to_settings();
    void close_settings(bool instant);
    // Saves through the store, first setting aside a file that failed to load.
    settings::SettingsSaveResult save_settings(const settings::ClientSettings& values);

    // native_frontend_module_world.cpp
    bool load_grave_effect_model();
    bool has_world_session() const;

    // native_frontend_module_input.cpp
    void route_window_event(const platform::WindowEvent& event);

    // native_frontend_module_browser.cpp
    // What a server-list refresh runs on: copies only, as it runs on its own
    // thread.
    struct BrowserRefreshJob {
        ServerBrowserRefreshRequest request;
        std::string server_list_url;
        std::vector<std::uint16_t> lan_ports;
        std::vector<std::string> friend_servers;  // identifiers, sorted, no repeats
    };
    struct BrowserRefreshOutcome {
        ServerBrowserRefreshRequest request;
        std::vector<network::DiscoveredServer> servers;
        std::string error;  // empty on success
    };
    // Starts a refresh and gives its future; tests script the outcomes.
    using BrowserRefreshStarter =
        std::function<std::future<BrowserRefreshOutcome>(BrowserRefreshJob)>;
    static std::future<BrowserRefreshOutcome> start_browser_refresh_thread(BrowserRefreshJob job);
    static BrowserRefreshOutcome run_browser_refresh(const BrowserRefreshJob& job);
    void begin_server_browser_refresh();
    void launch_browser_refresh(ServerBrowserRefreshRequest request);
    void pump_server_browser_refresh();
    void accept_browser_outcome(const BrowserRefreshOutcome& outcome);
    void open_join_route(JoinMatchRoute route);
    // A release on the server browser screen, at a point in whole design
    // units; clicks is 1 or 2.
    void handle_server_browser_click(ui::Point point, std::uint32_t clicks);
    void toggle_browser_favourite();
    // The favourites store beside the settings, created and loaded on first
    // use.
    FavoriteServerStore& ensure_favorite_servers();
    void save_server_region();

    // native_frontend_module_create_match.cpp
    // Cue 0 confirm, 1 back, 2 scroll; only while audio runs.
    void play_menu_cue(std::uint8_t cue);
    void consume_create_match_effects(std::optional<CreateMatchMenuPresentation> before);
    void handle_create_match_route(const CreateMatchRouteEffect& route);
    void invite_friends();
    // native_frontend_module_social_standin.cpp: the social lobby glue.
    void queue_social_settings(const CreateMatchConfiguration& configuration);
    void submit_social_intent(FriendsLobbyIntent intent);
    bool start_active_social_lobby(const CreateMatchConfiguration& configuration, bool quick);
    bool leave_active_social_lobby();
    bool send_active_lobby_chat(std::string_view text);
    bool send_lobby_member_action(const CreateMatchMemberEffect& effect);
    void begin_local_match(const CreateMatchConfiguration& configuration, bool quick);

    // native_frontend_module_inventory.cpp
    struct InventoryPreviewOutcome {
        std::string key;
        std::vector<std::uint8_t> pixels;  // RGBA8, 540 x 264; empty on failure
        std::string error;
    };
    using InventoryPreviewBuilder = std::function<std::vector<std::uint8_t>(
        const InventoryCosmetic&, const std::filesystem::path&, bool, double, double)>;
    void pump_inventory();
    void take_cosmetic_preload();
    void start_cosmetic_preload();
    // Applies a finished preview; false while one still renders.
    bool take_inventory_preview(const std::string& key);
    void start_inventory_preview(const InventoryCosmetic& item, const std::string& key);
    void upload_inventory_preview(const std::vector<std::uint8_t>& pixels);
    std::optional<std::uint64_t> prefab_block_count(std::string_view name);
    // native_frontend_module_inventory_standin.cpp: the inventory service
    // and the model caches of the in-match presentation.
    void dispatch_inventory_action(InventoryAction action);
    void consume_inventory_view();
    void drop_cosmetic_models();

    std::string localized_text(std::string_view key) const;
    void release_text_textures();
    render::TextureQualityTier texture_quality_tier() const;

    // 1-2: header.
    platform::WindowPort& window;
    NativeFrontendConfig config;

    // 3-29: navigation and the screen models.
    FrontendNavigationModel navigation{shell_limits::navigation_depth};
    MainMenuModel main_menu;
    IdentityMenuModel identity_menu;
    FriendsLobbyMenuModel friends_lobby_menu;
    ServerBrowserModel server_browser;
    CreateMatchMenuModel create_match_menu;
    FrontendShellModel create_match_pages;
    std::optional<CreateMatchMenuPresentation> create_match_presentation;
    PlayerProfileMenuModel profile_menu;
    InventoryMenuModel inventory_menu;
    std::unique_ptr<InventoryView> inventory_view;
    std::unique_ptr<InventorySession> inventory_session;
    MatchLoadingModel match_loading;

    // 30-43: localisation, settings, layout and the canvas.
    NativeTexturePreloader texture_preloader;
    LocalizationCatalog localization;
    UiLayoutStore layout_store;
    UiLayoutEditor layout_editor{layout_store};
    std::uint64_t catalogue_generation_seen = 0;
    std::chrono::steady_clock::time_point next_catalogue_check{};
    settings::SettingsSession settings{settings::retail_default_settings()};
    std::unique_ptr<settings::TomlSettingsStore> settings_store;
    settings::ClientSettings committed_snapshot = settings::retail_default_settings();
    settings::ClientSettings applied_settings = settings::retail_default_settings();
    bool settings_file_set_aside_pending = false;  // a refused file waits to be kept
    ResolutionConfirmationModel resolution_confirmation;
    std::optional<settings::ClientSettings> pending_revert_settings;
    bool restart_notice_pending = false;
    bool settings_from_pause = false;  // the settings screen was opened from the pause menu
    std::uint8_t model_reduction_factor = 1;
    ui::DesignCanvas canvas{800, 600, 8};

    // 44-51: rendering, text, audio and the frontend's caches.
    render::UiRenderer ui_renderer;
    std::array<std::unique_ptr<text::TextRasterizer>, font_slot_count> fonts;
    std::unique_ptr<audio::OpenAlFrontendAudio> audio;
    SpriteTextureCache sprites{ui_renderer, config.retail_asset_root};
    std::string match_ui_skin = "default";
    std::string ui_skin = "default";
    std::uint64_t frame_counter = 0;
    ui::PixelExtent frame_extent;  // the renderer's pixel size, read by the text services
    FrontendText text;
    std::vector<ui::DrawList> screen_draw_lists;
    std::vector<std::string> preload_paths;  // the manifest's paths in request order
    std::uint64_t preload_cursor = 0;
    platform::WindowExtent window_extent;

    // 52-56: results and messages.
    std::optional<MainMenuAction> last_action;
    std::string last_error;
    std::string status_message;
    std::string browser_status;

    // 57-76: online services, Steam and hosting.
    std::future<BrowserRefreshOutcome> browser_refresh;
    std::uint64_t player_id = 0;
    std::shared_ptr<network::EmberlineIdentityService> identity_service;
    std::unique_ptr<platform::NativeSteamClient> steam_client;
    std::unique_ptr<network::EmberlineSocialClient> social_client;
    bool identity_ready = false;
    bool identity_operation_in_flight = false;
    bool return_to_main_menu_pending = false;
    std::optional<ServerConnectRequest> pending_connect_request;
    core::DeferredCleanupQueue local_host_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<FavoriteServerStore> favorite_servers;
    FavoriteServerSet favorite_server_ids;

    // 77-84: the live match and the module's flags.
    core::DeferredCleanupQueue connection_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<network::LiveProtocol168Connection> connection;
    core::DeferredCleanupQueue::Reservation connection_reservation;
    bool started = false;
    bool audio_ready = false;
    bool quit_requested = false;
    bool window_minimized = false;
    bool boot_preload_active = true;
    std::uint64_t boot_preload_frames = shell_limits::boot_preload_min_frames;
    MotionInterpolation motion_interpolation;

    // 85-107: the world, the HUD and the in-match menus.
    render::WorldRenderer world_renderer;
    GameHudModel hud;
    DeathCameraController death_camera;
    GameChatModel chat;
    GenericVotingModel votes;
    MatchResultsModel match_results;
    ChangeTeamMenuModel change_team_menu;
    ClassSelectionMenuModel class_selection_menu;
    core::DeferredCleanupQueue bootstrap_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<world::TutorialWorldBootstrap> world_bootstrap;
    core::DeferredCleanupQueue::Reservation bootstrap_reservation;
    std::shared_ptr<world::VxlMap> map;
    std::unique_ptr<world::TutorialWorldSession> world;
    world::TerrainEffectSimulation terrain_effects;
    world::ParticleSystem particles;
    world::SkylightMap skylight;
    world::EmissiveVolume emissive;
    std::string map_name = "Training";
    KickVoteMenuModel kick_vote_menu;

    // 108-116: Steam runtime.
    platform::SteamNetworkingRuntime steam;
    bool steam_runtime_start_attempted = false;
    struct PendingSteamJoin {
        std::uint64_t steam_id = 0;
        bool lobby = false;
        std::string password;
    };
    std::optional<PendingSteamJoin> pending_steam_join;

    // Smaller state described by role.
    FrontendTickRecord tick_record;
    bool window_focused = true;
    bool settings_skip_next_close = false;
    bool relative_mouse = false;
    std::optional<FrontendScreen> traced_screen;
    std::string traced_status;

    // The server browser, the create-match effects and the inventory pump.
    BrowserRefreshStarter start_browser_refresh = start_browser_refresh_thread;
    ServerBrowserRefreshRequest browser_refresh_request;                // the running refresh's
    std::optional<ServerBrowserRefreshRequest> queued_browser_refresh;  // the newest asked for
    std::set<std::string, std::less<>> joined_servers;                  // filled as matches start
    // The social lobby's and local hosting's progress, until their glue holds it.
    bool lobby_request_in_flight = false;
    bool leave_after_lobby_request = false;
    bool lobby_match_starting = false;
    bool local_match_starting = false;
    bool local_server_cleanup_pending = false;  // the previous server's clean-up holds its slot
    bool local_server_launching = false;
    bool inventory_load_pending = false;  // an identity was applied: load the inventory
    bool inventory_fixture = false;       // the fixture screen filled the inventory
    std::vector<InventoryCosmetic> cosmetic_preload;
    std::future<void> cosmetic_preload_task;
    std::future<InventoryPreviewOutcome> inventory_preview_task;
    std::string inventory_preview_key;
    InventoryPreviewBuilder inventory_preview_builder = build_inventory_preview;
    // The equipped cosmetics' revision: every change drops the models built
    // for the previous one.
    std::uint64_t cosmetic_models_revision = 0;
    PrefabBlockCounts prefab_block_counts{[this](std::string_view name) {
        return resolve_prefab_model(config.retail_asset_root, name);
    }};
};

}  // namespace quarrion::frontend
