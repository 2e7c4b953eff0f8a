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
#include "frontend/presentation/effect_meshes.h"
#include "frontend/presentation/entity_meshes.h"
#include "frontend/presentation/motion_interpolation.h"
#include "frontend/presentation/remote_player_rigs.h"
#include "frontend/presentation/runtime_models.h"
#include "frontend/presentation/session_model_light.h"
#include "frontend/presentation/view_model_layout.h"
#include "frontend/presentation/view_model_transforms.h"
#include "frontend/presentation/world_frame_rules.h"
#include "frontend/screens/change_team_menu_model.h"
#include "frontend/screens/class_selection_menu_model.h"
#include "frontend/screens/identity_presentation.h"
#include "frontend/screens/kick_vote_menu.h"
#include "frontend/screens/main_menu_presentation.h"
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
class Protocol168Roster;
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

    // native_frontend_module_world_frame.cpp, _world_models.cpp, _view_model.cpp,
    // _hud_feed.cpp: the in-match presentation.
    struct InterpolationScene {
        bool valid = false;
        render::WorldCamera camera;
        std::vector<world::DynamicLight> dynamic_lights;
        ui::DrawList ui_list;
        bool scripted_images_drawn = false;
    };
    // The lists of the last world submission; their storage is reused.
    struct WorldViewLists {
        render::WorldCamera camera;
        std::vector<render::ViewModelDraw> view_models;
        std::vector<render::WorldModelDraw> world_models;
        std::vector<render::ParticleInstanceDraw> particles;
        std::vector<render::ParticleBatchDraw> particle_batches;
        std::vector<world::DynamicLight> lights;
        std::vector<render::LaserBeamDraw> lasers;
        std::vector<render::SpotShadowDraw> spot_shadows;
        std::vector<render::ZoneVolumeDraw> zones;
    };
    // The world pass of a frame with a session; false when the submission
    // failed (the status text holds why). `factor` is the frame's
    // interpolation factor.
    bool compose_world_view(double& factor);
    // A session is shown: the HUD is on the navigation stack and the world
    // renderer is up.
    bool world_pass_wanted() const;
    bool render_intermediate_frame(double fraction);
    // Draws a UI list, shifting world-anchored commands while the factor is
    // below 1; false at the first command that fails.
    bool draw_frame_commands(const ui::DrawList& list, double factor);
    bool live_match_presented() const;
    settings::ShaderQuality effective_shader_quality() const;
    void apply_world_quality_profile();
    void fill_particle_draws(world::Vec3 eye, double draw_distance, double factor);
    std::vector<render::WorldModelDraw> terrain_effect_draws() const;
    std::vector<render::WorldModelDraw> projectile_draws() const;
    std::vector<render::WorldModelDraw> placement_preview_draws();
    std::vector<render::WorldModelDraw> entity_draws() const;
    std::vector<render::SpotShadowDraw> world_spot_shadow_draws() const;
    std::optional<std::uint8_t> presented_local_player() const;
    std::optional<world::Kv6Model> load_runtime_model(const std::string& name, std::string* error);
    bool sync_terrain_effect_meshes();
    bool sync_projectile_meshes();
    bool sync_entity_meshes();
    // The rigs of the roster's remote players: one build per live tick.
    bool sync_remote_player_rigs(const network::Protocol168Roster& roster);
    void sync_view_model();
    bool sync_sandbox_view_model();
    std::vector<render::ViewModelDraw> view_model_draws();
    std::vector<render::ViewModelDraw> sandbox_view_model_draws();
    bool append_local_view_muzzle_flash(std::vector<render::ViewModelDraw>& draws,
                                        std::uint8_t tool, bool zoomed,
                                        world::ViewModelVector offset,
                                        std::optional<ViewMuzzleAnchor> anchor);
    // Sway x, sway y and bob, advanced once per call.
    std::array<double, 3> first_person_sway();
    void feed_hud_inventory();
    void feed_hud_state();
    void clear_presentation();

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
    InterpolationScene interpolation_scene;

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
    EntityMeshes entity_meshes;
    RemotePlayerRigs remote_rigs;
    EffectModelSlots effect_model_slots;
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

    // The in-match presentation: the camera eye and world anchors between
    // ticks, the eye fed this tick, the last world view, the mesh keepers of
    // short-lived objects, the weapon view model and the local muzzle flash.
    CameraEyeInterpolator eye_interpolator;
    WorldAnchorTrack world_anchors;
    world::Vec3 frame_eye;
    WorldViewLists world_view;
    SessionModelLight model_light;  // handed to the world renderer for its submissions
    DroppedDrawReport dropped_draws;
    bool world_pipeline_warmed = false;
    ProjectileMeshes projectile_meshes;
    TerrainEffectMeshes terrain_effect_meshes;
    struct WeaponViewModelState {
        std::optional<std::uint8_t> loaded_tool;
        std::uint32_t next_free = 0;
        std::optional<std::uint32_t> sight_slot;
        std::optional<std::uint32_t> pin_slot;
        std::optional<ViewModelSlotAllocator::ArmSlots> arm_slots;
        std::vector<std::optional<std::array<float, 3>>> muzzle_tips;
        std::string error;
    };
    WeaponViewModelState weapon_view_model;
    std::vector<world::ChunkMesh> class_arm_meshes;  // upper, lower; empty without arms
    struct LocalViewFlash {
        std::uint8_t tool = 0;
        float remaining = 0.0f;
        float roll = 0.0f;
        bool active = false;
    };
    LocalViewFlash local_view_flash;
    std::optional<world::ChunkMesh> view_flash_mesh;
    std::optional<std::uint32_t> preview_cube_color;  // the block ghost cubes' colour
    bool view_flash_mesh_tried = false;
    std::array<double, 2> mouse_motion{};  // since the last sway
    FirstPersonSway sway;
    double status_effect_clock = 0.0;
};

}  // namespace quarrion::frontend
