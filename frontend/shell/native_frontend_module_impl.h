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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/game_hud.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/layout/ui_layout_store.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/presentation/death_camera.h"
#include "frontend/presentation/motion_interpolation.h"
#include "frontend/screens/change_team_menu_model.h"
#include "frontend/screens/class_selection_menu_model.h"
#include "frontend/screens/direct_connect_menu_model.h"
#include "frontend/screens/friends_lobby_menu_model.h"
#include "frontend/screens/identity_presentation.h"
#include "frontend/screens/join_match_menu_model.h"
#include "frontend/screens/kick_vote_menu.h"
#include "frontend/screens/main_menu_presentation.h"
#include "frontend/screens/pause_menu_model.h"
#include "frontend/screens/quick_play_menu_model.h"
#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_menu_types.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_texture_preloader.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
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

    // native_frontend_module_keys.cpp, _pointer.cpp, _actions.cpp and
    // _keys_standin.cpp: input routing and the menu and pause actions.
    // One routing step per window event, in arrival order.
    void route_window_event(const platform::WindowEvent& event);
    void route_window_state(const platform::WindowEvent& event);
    void route_key_down(const platform::WindowEvent& event);
    // The in-match keys of a first press on the HUD; true when the key went
    // no further.
    bool route_match_key(const platform::WindowEvent& event);
    void route_key_up(const platform::WindowEvent& event);
    void route_text(std::string_view text);
    void handle_input(ui::InputEvent event);
    void handle_back_press();
    void enforce_developer_access();
    void show_developer_tools_message();
    // Developer tools are off while a live or hosted match is on.
    bool developer_tools_blocked() const;
    bool binding_matches(settings::ControlAction action, std::uint32_t scancode) const;
    bool live_match() const;
    // Start-up preload, the navigation slide and so on: menus ignore input.
    bool menu_input_blocked() const;
    void set_text_input(bool enabled);
    void play_menu_sound(std::uint8_t sound);  // 0 confirm, 1 back, 2 scroll

    void route_pointer_event(const platform::WindowEvent& event);
    // The canvas subpixel under a window position, on the logical extent.
    std::optional<ui::Point> canvas_point(float x, float y) const;
    void pointer_press(std::optional<ui::Point> point);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_release(std::optional<ui::Point> point, std::uint8_t clicks);
    void mouse_wheel(ui::Point pixels, std::int32_t steps);
    void cancel_pointer_capture();
    void press_aim();
    void update_relative_mouse_mode();

    void activate(MainMenuAction action);
    void consume_pause_action(std::optional<PauseMenuAction> action);
    void disconnect_from_pause_menu();
    void open_selection_from_world(PauseMenuAction action);
    void dispatch_quick_play_intent(std::optional<QuickPlayIntent> intent);
    // A UGC save asked from the pause menu; a refusal shows the save error,
    // whose RETRY asks for the same save again.
    void request_pause_menu_save(std::uint8_t origin);

    // Calls into the match, lobby, tutorial and map-editor glue.
    void standin_send_client_in_menu(bool in_menu);
    void standin_refresh_pause_menu();
    bool standin_request_ugc_save(std::uint8_t origin);
    void standin_open_join_route(JoinMatchRoute route);
    void standin_consume_direct_connect(std::optional<DirectConnectAction> action);
    void standin_submit_social_intent(const FriendsLobbyIntent& intent);
    void standin_begin_chat(ChatChannel channel);
    void standin_close_chat(bool send);
    void standin_cast_vote(std::size_t index);
    void standin_route_tutorial_key(std::uint32_t scancode, bool pressed);
    void standin_begin_tutorial();
    void standin_handle_loading_click(ui::Point pixels);
    void standin_consume_change_team_action(std::optional<ChangeTeamAction> action);
    void standin_handle_class_selection_action(std::optional<ClassSelectionAction> action);
    void standin_consume_class_selection_audio();
    bool standin_in_game_selection_menu() const;
    void standin_close_selection_menu_to_world();
    void standin_open_kick_vote_select();
    void standin_release_kick_vote(std::optional<ui::Point> pixels);
    void standin_handle_server_browser_click(ui::Point pixels, std::uint8_t clicks);
    void standin_begin_quick_play_refresh(const QuickPlaySearchIntent& intent);
    void standin_consume_quick_play_intent(const QuickPlayDirectStartIntent& intent);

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
    JoinMatchMenuModel join_match_menu;
    DirectConnectMenuModel direct_connect_menu;
    QuickPlayMenuModel quick_play_menu{quick_play_seed};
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

    // 57-76: online services, Steam and hosting.
    std::uint64_t player_id = 0;
    std::shared_ptr<network::EmberlineIdentityService> identity_service;
    std::unique_ptr<platform::NativeSteamClient> steam_client;
    std::unique_ptr<network::EmberlineSocialClient> social_client;
    bool identity_ready = false;
    bool identity_operation_in_flight = false;
    bool return_to_main_menu_pending = false;
    std::optional<ServerConnectRequest> pending_connect_request;
    core::DeferredCleanupQueue local_host_cleanup{shell_limits::cleanup_queue_capacity};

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
    PauseMenuModel pause_menu{{true, true, true, true, false, false, false, false, false}};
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

    // Input routing (native_frontend_module_keys.cpp and its neighbours).
    bool scoreboard_held = false;
    double look_delta_x = 0.0;
    double look_delta_y = 0.0;
    std::optional<ui::Point> server_browser_pointer;  // canvas pixels
    bool server_browser_pressed = false;
    bool profile_pressed = false;
    bool score_drag = false;
    double score_drag_offset = 0.0;  // the press's y minus the thumb's top, pixels
    // The class selection's entry flags.
    bool class_selection_from_match = false;
    bool class_selection_ugc_loadout = false;
    std::array<bool, 3> class_selection_entry_flags{};
    // The origin of the UGC save the shown save error retries.
    std::optional<std::uint8_t> failed_ugc_save_origin;
};

}  // namespace quarrion::frontend
