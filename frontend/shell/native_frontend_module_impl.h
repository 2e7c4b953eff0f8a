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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/game_hud.h"
#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/layout/ui_layout_store.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/match/team_roster_state.h"
#include "frontend/presentation/death_camera.h"
#include "frontend/presentation/motion_interpolation.h"
#include "frontend/screens/change_team_menu_model.h"
#include "frontend/screens/class_loadout_store.h"
#include "frontend/screens/class_selection_menu_model.h"
#include "frontend/screens/class_selection_setup.h"
#include "frontend/screens/identity_presentation.h"
#include "frontend/screens/kick_vote_menu.h"
#include "frontend/screens/main_menu_presentation.h"
#include "frontend/screens/prefab_block_counts.h"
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
struct KillActionPacket;
struct RemotePlayerReplica;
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

    std::string localized_text(std::string_view key) const;
    void release_text_textures();
    render::TextureQualityTier texture_quality_tier() const;

    // native_frontend_module_hud.cpp, _world_labels.cpp, _chat.cpp,
    // _team_state.cpp, _parity_fixtures.cpp, _class_selection.cpp,
    // _kick_vote.cpp: the HUD, the match overlays and the in-match menus.
    // What they read of the live match comes in as arguments; a
    // `live_player_id` is the local player's id while a live match runs and
    // the id is known, and none otherwise.

    // How the selection screens on top were reached.
    struct SelectionFlowFlags {
        bool opened_from_world = false;      // the pause menu's change class
        bool return_to_change_team = false;  // opened from the change-team screen in play
        bool team_change_pending = false;    // a team change waits for the class choice
        bool ugc_loadout_shown = false;
        bool joining = false;  // the first team and class choice after entering a match
    };
    // The match's side of class selection: the team class lists and the
    // server's locks and rules.
    struct ClassSelectionLiveInputs {
        std::vector<std::uint8_t> first_team_classes;
        std::vector<std::uint8_t> second_team_classes;
        std::vector<std::uint8_t> disabled_classes;
        ClassSelectionMatch match;
        bool first_team_class_locked = false;
        bool second_team_class_locked = false;
        double block_factor = 1.0;
    };
    // A server zone as the indicators draw it.
    struct ObjectiveIndicatorZone {
        ObjectiveZoneVolume volume;
        std::uint8_t icon_kind = 0;
        double animation_scale = 0.0;
    };

    // native_frontend_module_hud.cpp
    void tick_hud_overlays(double period_seconds, std::size_t results_camera_points);
    void play_hud_sounds();
    void sync_minimap_hud_state(MinimapHudInputs live);
    void announce_kill_action(const network::KillActionPacket& packet,
                              const network::RemotePlayerReplica& victim,
                              const network::RemotePlayerReplica* killer,
                              std::optional<std::uint8_t> live_player_id);
    void show_retail_help(std::span<const std::string_view> keys, double delay_seconds);
    void show_retail_help(const std::vector<std::string>& keys, double delay_seconds);
    void toggle_tool_help(bool ugc_editing);
    bool in_game_selection_menu(const SelectionFlowFlags& flow) const;
    void show_death_class_change_hint(std::uint8_t respawn_seconds,
                                      std::optional<std::uint8_t> live_player_id,
                                      const network::Protocol168Roster& roster,
                                      const ClassSelectionLiveInputs& classes);

    // native_frontend_module_world_labels.cpp
    // The in-world view of this frame: the death camera's while it runs,
    // else the world session's eye; none without a world or a viewport.
    std::optional<WorldAnchorTrack::View> in_world_view(ui::PixelExtent viewport) const;
    void anchor_last_command(ui::DrawList& list, const world::Vec3& position,
                             std::uint32_t anchor_id, const WorldAnchorTrack::View& view);
    void append_objective_indicators(ui::DrawList& list, ui::PixelExtent viewport,
                                     std::uint8_t local_team,
                                     std::span<const ObjectiveIndicatorZone> zones,
                                     std::span<const network::MinimapBillboardPacket> billboards);
    // `local_team`: the team of the local roster entry in a live match (none
    // without one), team 2 outside a live match.
    void append_timed_explosive_labels(ui::DrawList& list, ui::PixelExtent viewport,
                                       std::optional<std::uint8_t> local_team);
    // `presented_position` gives a remote player's interpolated position when
    // one is kept; its roster position is used otherwise.
    void append_player_name_labels(
        ui::DrawList& list, ui::PixelExtent viewport, const network::Protocol168Roster& roster,
        std::optional<std::uint8_t> live_player_id,
        const std::function<std::optional<world::Vec3>(std::uint8_t)>& presented_position);

    // native_frontend_module_chat.cpp
    void begin_chat(ChatChannel channel, std::optional<std::uint8_t> live_player_id);
    void close_chat(bool send, std::optional<std::uint8_t> live_player_id);
    void cast_vote(std::size_t choice, std::optional<std::uint8_t> live_player_id);
    // The live connection's send queue; refuses everything without one.
    PacketSink live_packet_sink();

    // native_frontend_module_team_state.cpp
    ChangeTeamServerState team_roster_state(LiveTeamRosterSources sources,
                                            bool without_local_team) const;

    // native_frontend_module_parity_fixtures.cpp
    void load_parity_chat_fixture();
    void load_parity_vote_fixture();
    void load_parity_endgame_fixture(bool scoreboard, network::Protocol168Roster& roster);

    // native_frontend_module_class_selection.cpp
    std::vector<std::uint8_t> available_team_classes(std::uint8_t team,
                                                     const ClassSelectionLiveInputs& live) const;
    world::ClassSelectionRules class_selection_rules(const ClassSelectionLiveInputs& live) const;
    bool class_selection_has_choices(std::uint8_t team, const ClassSelectionLiveInputs& live) const;
    void close_selection_menu_to_world(SelectionFlowFlags& flow);
    ClassSelectionAppearance class_selection_icons(const ClassSelectionLiveInputs& live);

    // native_frontend_module_kick_vote.cpp
    ChangeTeamServerState kick_vote_roster_state(LiveTeamRosterSources sources) const;
    void open_kick_vote_select(LiveTeamRosterSources sources, std::uint8_t game_mode);
    // Refreshes the open menu's rows and ticks it for one drawing of the game
    // view; closes it outside the game HUD of a live match.
    void step_kick_vote_menu(bool live_game_hud, LiveTeamRosterSources sources);
    void send_kick_vote_request(const KickVoteRequest& request,
                                std::optional<std::uint8_t> live_player_id);

    // native_frontend_module_key_names_standin.cpp
    settings::KeyTextLookup retail_string_lookup() const;
    ControlKeyNames control_key_names() const;
    // native_frontend_module_client_in_menu_standin.cpp
    void send_client_in_menu(bool in_menu);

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
    std::string minimap_texture_key = "runtime/minimap/0";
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
    std::unique_ptr<ClassLoadoutStore> class_loadouts;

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

    // The HUD, the match overlays and the in-match menus: the chat's captions,
    // the frozen end-of-game preview, the results camera, the map-editor help
    // flags, the kept class loadouts and prefab block counts, and the kick
    // vote's clock.
    GameChatPresentation chat_presentation;
    bool results_fixture = false;  // never cleared: the end-of-game preview stays frozen
    std::optional<ParityEndgameFixture> parity_endgame;
    bool parity_scoreboard = false;
    std::size_t results_camera_index = 0;
    double results_camera_timer = 0.0;  // seconds
    bool ugc_help_dismissed = false;
    bool ugc_hint_showing = false;
    struct UgcHelpTool {
        std::uint8_t tool = 0;
        bool construct_step = false;
        bool remembered = false;
    };
    UgcHelpTool ugc_help_tool;
    std::map<std::uint8_t, world::SavedClassLoadout> saved_class_loadouts;
    PrefabBlockCounts prefab_block_counts{[this](std::string_view name) {
        return resolve_prefab_model(config.retail_asset_root, name);
    }};
    std::chrono::steady_clock::time_point kick_vote_clock{};
    // The frame's world anchors; the in-match presentation's track.
    WorldAnchorTrack world_anchors;
};

}  // namespace quarrion::frontend
