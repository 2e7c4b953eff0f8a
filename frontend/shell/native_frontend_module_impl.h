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
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/game_hud.h"
#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/inventory/cosmetic_icons.h"
#include "frontend/inventory/inventory_session.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/layout/ui_layout_store.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/match_parity_fixtures.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/match/server_password_prompt.h"
#include "frontend/match/steam_join_task.h"
#include "frontend/match/team_roster_state.h"
#include "frontend/presentation/camera/death_camera.h"
#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/presentation/camera/world_frame_rules.h"
#include "frontend/presentation/characters/character_accessory_pool.h"
#include "frontend/presentation/characters/character_flashes.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/presentation/characters/remote_player_rigs.h"
#include "frontend/presentation/models/effect_meshes.h"
#include "frontend/presentation/models/entity_meshes.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/models/session_model_light.h"
#include "frontend/presentation/view_model/scripted_weapon_images.h"
#include "frontend/presentation/view_model/scripted_weapon_input.h"
#include "frontend/presentation/view_model/view_model_layout.h"
#include "frontend/presentation/view_model/view_model_transforms.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/identity/identity_presentation.h"
#include "frontend/screens/inventory/inventory_menu.h"
#include "frontend/screens/inventory/inventory_preview.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/favorite_server_store.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/leaderboard/leaderboard_presentation.h"
#include "frontend/screens/match_menus/change_team_menu_model.h"
#include "frontend/screens/match_menus/class_loadout_store.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/match_menus/class_selection_setup.h"
#include "frontend/screens/match_menus/kick_vote_menu.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_model.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "frontend/screens/profile/player_profile_presentation.h"
#include "frontend/screens/ugc/ugc_editor_browser.h"
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/screens/ugc/ugc_ingame_settings.h"
#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"
#include "frontend/screens/ugc/ugc_publish_presentation.h"
#include "frontend/screens/ugc/ugc_select_menu.h"
#include "frontend/settings/resolution_confirmation_model.h"
#include "frontend/settings/settings_menu_model.h"
#include "frontend/settings/settings_menu_types.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/live/relay_lobby_service.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_texture_preloader.h"
#include "frontend/shell/social/social_lobby_state.h"
#include "frontend/sound/cue_direction.h"
#include "frontend/ugc/ugc_editor_social.h"
#include "frontend/ugc/ugc_objectives.h"
#include "frontend/ugc/ugc_project_repository.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/discovery/server_endpoint.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_workshop_result.h"
#include "network/online/tindervale_scores.h"
#include "platform/hosting/local_server_process.h"
#include "platform/hosting/relay_host_tunnel.h"
#include "platform/steam/native_steam_client.h"
#include "platform/steam/steam_connect.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steam_overlay_input_gate.h"
#include "platform/steam/steam_workshop.h"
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
#include "world/effects/replicated_shot.h"
#include "world/effects/retail_effects.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/class_selection.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/lighting/emissive_volume.h"
#include "world/lighting/skylight_map.h"
#include "world/models/retail_presentation.h"
#include "world/models/scripted_weapon.h"
#include "world/models/skin_variant.h"
#include "world/models/weapon_model_set.h"
#include "world/motion/player_movement.h"
#include "world/motion/prefab_placement.h"
#include "world/motion/ugc_prefab_control.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
struct RetailCue;
}  // namespace quarrion::audio

namespace quarrion::network {
struct CreateAmbientSoundPacket;
struct PlayAmbientSoundPacket;
struct PlaySoundPacket;
struct RemotePlayerReplica;
class EmberlineIdentityService;
class EmberlineSocialClient;
struct EmberlineSocialFriend;
struct EmberlineSocialLobby;
struct EmberlineSocialRequest;
struct EmberlineSocialResult;
struct EmberlineSocialSnapshot;
class LiveProtocol168Connection;
struct LiveProtocol168Status;
struct Protocol168WorldBootstrap;
class Protocol168Roster;
class Protocol168Roster;
struct KillActionPacket;
struct RemotePlayerReplica;
struct ShootFeedbackPacket;
struct ShootResponsePacket;
struct PlaceUgcPacket;
struct SetColorPacket;
struct DamagePacket;
struct TerrainReplicaResult;
struct WorldPlayerWeaponRow;
struct WeaponActionWireContext;
struct ColoredTerrainCell;
}  // namespace quarrion::network

namespace quarrion::world {
class TutorialWorldBootstrap;
class TutorialWorldSession;
class VxlMap;
struct TerrainImpactEvent;
struct TutorialAttackEvents;
struct WeaponDefinition;
struct WeaponAction;
enum class TutorialTool : std::uint8_t;
}  // namespace quarrion::world

namespace quarrion::frontend {

// Publishes one map project of the maps folder (its sidecar name, the title
// to publish under) to the map archive; the publish screen's task calls it
// on a thread of its own and stops it through the token.
using UgcPublisher = std::function<network::EmberlineWorkshopResult(
    const std::shared_ptr<network::EmberlineIdentityService>& service,
    const std::filesystem::path& maps_folder, const std::string& sidecar_name,
    const std::string& title, std::stop_token stop)>;

struct PlacementContext;

// The shell's limits and fixed values.
namespace shell_limits {
inline constexpr std::uint64_t navigation_depth = 16;
inline constexpr std::uint64_t cleanup_queue_capacity = 2;
inline constexpr std::uint64_t boot_preload_min_frames = 30;
inline constexpr std::uint64_t preload_uploads_per_frame = 2;
inline constexpr std::uint64_t preload_workers = 2;
inline constexpr std::uint16_t default_server_port = 27015;
inline constexpr std::chrono::seconds reload_interval{1};
inline constexpr std::uint32_t palette_columns = 8;          // of the map editor's palette
inline constexpr std::uint8_t zoomed_action_flag = 1u << 6;  // of a replica's action flags
}  // namespace shell_limits

// A world point as the renderer's floats.
inline std::array<float, 3> floats_of(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// What the match world step asks of the rest of the tick.
enum class WorldStepResult : std::uint8_t {
    proceed,            // the tick goes on
    tutorial_finished,  // the tick ends with 0: back in the main menu
    mesh_sync_failed,   // the tick ends with 1, last_error says why
};

// Where a map-editor save was asked for; its answer goes back there.
enum class UgcSaveOrigin : std::uint8_t {
    hotkey = 0,           // the quick-save key
    pause_menu = 1,       // the pause menu's save
    pause_menu_exit = 2,  // the pause menu's save before leaving
};

// What a results-screen screenshot's write left: the file written, or the
// writer's error.
struct RetailScreenshotWrite {
    std::filesystem::path written;
    std::string error;
};

// Which class and colour the first-person arm meshes were built for.
// Arms that failed to load: asked for again in the same class and colour,
// they are answered from here instead of reopening the missing model.
struct TutorialArmFailure {
    std::uint8_t class_id = 0;
    world::VxlColor color;
    std::string sentence;
};

struct TutorialArmCache {
    std::uint8_t class_id = 0;
    bool loaded = false;
    world::VxlColor color;
    bool color_valid = false;
    bool default_arms = false;  // real arms, not the empty set of a class without them
    std::optional<TutorialArmFailure> failure;
};

// The parachute meshes of world-model slots 16 (third person) and 17 (first
// person): each is tried once per world and kept while uploaded.
struct ParachuteMeshState {
    std::array<bool, 2> tried{};
    std::array<bool, 2> uploaded{};
};

// An entity explosion shown a few ticks after the server announced it.
struct PendingEntityBlast {
    world::LocalEntity entity;
    std::int32_t countdown = 0;  // ticks
};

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

    // native_frontend_module_tick.cpp
    std::int32_t tick(const core::TickContext& context);
    void hot_reload();
    void tick_audio(const core::TickContext& context);
    void pump_identity_gate();
    // Starts the upload of the hosted results queue when it is due.
    void pump_hosted_results();
    // Tears the match down once the player has navigated away from every
    // screen that keeps it.
    void end_left_match();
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
    // The create-match page of the model, with the status line under it.
    ui::DrawList create_match_draw_list(const CreateMatchMenuModel& model, ui::PixelExtent extent,
                                        std::string_view status);
    ui::DrawList friends_lobby_draw_list(ui::PixelExtent extent);
    // The match loading screen of the tutorial and every match; it keeps the
    // START glow's phase and the splash's fade between frames.
    ui::DrawList match_loading_draw_list(FrontendScreen screen, ui::PixelExtent extent);

    // native_frontend_module_preload.cpp
    std::vector<TexturePreloadRequest> frontend_texture_manifest(platform::WindowExtent extent);
    bool pump_frontend_preload();

    // native_frontend_module_trace.cpp
    void trace_frontend_state();

    // social/native_frontend_module_social_client.cpp: the one social
    // client, made fresh for each account.
    using SocialTransport = std::function<network::EmberlineSocialResult(
        const network::EmberlineSocialRequest&, std::stop_token)>;
    void initialize_social_client();
    SocialTransport make_social_transport() const;
    // Tests: the transport of every client made from now on; empty, the
    // identity service's.
    std::function<SocialTransport()> social_transport_factory;
    // The map editor's lobby on the social client: the active lobby as the
    // editor reads it, and its requests queued (false: refused).
    std::optional<UgcSocialLobbyView> social_client_ugc_lobby() const;
    bool enqueue_ugc_social_request(const UgcSocialRequest& request);

    // native_frontend_module_identity.cpp
    void create_identity_service();
    void begin_identity_bootstrap();
    void pump_identity_operation();
    // The sign-in screen's operations against the identity service: one task
    // at a time, its answer taken by pump_identity_operation.
    enum class IdentityOperation : std::uint8_t {
        none = 0,
        refresh = 1,
        login = 2,
        register_account = 3,
        guest = 4,
        logout = 5,
    };
    void launch_identity_operation(IdentityOperation operation);
    void submit_identity(IdentityAction action = IdentityAction::continue_to_menu);
    void apply_identity(const network::EmberlineAccount& account);
    // Forgets the account here whatever the service answered: the player
    // name, the score account, the inventory and the social client.
    void sign_out_locally();
    // The Steam user as an account, or none; no request is made for it.
    std::optional<network::EmberlineAccount> steam_account() const;
    void sync_identity_steam_button();
    // The frontend's clock: every time-out and input guard of the glue reads
    // it; tests set their own.
    std::chrono::steady_clock::time_point now() const { return frontend_clock(); }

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
    void revert_commit(const settings::ClientSettings& previous, bool show_graphics_tab);
    // Leaving the menu without committing undoes every live preview.
    void restore_settings();
    // Keep saves the new display mode; revert, expiry or a failed save go
    // back to the settings before it.
    void handle_resolution_confirmation(ResolutionConfirmationAction action);
    // On the HUD the notice is its big message, elsewhere the status message.
    void show_restart_notice();
    void show_settings_graphics_tab();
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
    // The view model's debug mode, one step on (0..7): a developer tool,
    // refused with the developer-tools message in a live or hosted match.
    void cycle_debug_view_mode();
    // Developer tools are off while a live or hosted match is on.
    bool developer_tools_blocked() const;
    bool binding_matches(settings::ControlAction action, std::uint32_t scancode) const;
    bool match_connected() const;
    // Start-up preload, the navigation slide and so on: menus ignore input.
    bool menu_input_blocked() const;
    void set_text_input(bool enabled);
    void play_menu_sound(std::uint8_t sound);  // 0 confirm, 1 back, 2 scroll
    static constexpr std::uint8_t confirm_sound = 0;
    static constexpr std::uint8_t back_sound = 1;
    // The status line when the class loadouts could not be written.
    static constexpr std::string_view loadout_save_failed = "Could not save class loadouts";

    void route_pointer_event(const platform::WindowEvent& event);
    // The canvas subpixel under a window position, on the logical extent.
    std::optional<ui::Point> canvas_point(float x, float y) const;
    void pointer_press(std::optional<ui::Point> point);
    void pointer_move(std::optional<ui::Point> point);
    void pointer_release(std::optional<ui::Point> point, std::uint8_t clicks);
    // A pointer point moved back by the slide of the last presented frame, so
    // that the menus hit what the player saw under the pointer.
    std::optional<ui::Point> on_drawn_screen(std::optional<ui::Point> point) const;
    void mouse_wheel(ui::Point pixels, std::int32_t steps);
    void cancel_pointer_capture();
    void press_aim();
    void update_relative_mouse_mode();

    void activate(MainMenuAction action);
    // Main-menu action 6: the create-match screens for a match this player hosts.
    void open_create_match();
    void consume_pause_action(std::optional<PauseMenuAction> action);
    void disconnect_from_pause_menu();
    void open_selection_from_world(PauseMenuAction action);
    void dispatch_quick_play_intent(std::optional<QuickPlayIntent> intent);
    // A UGC save asked from the pause menu; a refusal shows the save error,
    // whose RETRY asks for the same save again.
    void request_pause_menu_save(std::uint8_t origin);
    // The pause and change-team menus' rows for the match as it is now.
    void refresh_pause_menu();
    // Whether the settings screen takes pointer drags and captures now.
    bool settings_accepting_pointer() const;

    // native_frontend_module_world.cpp, _tutorial.cpp, _tutorial_models.cpp,
    // _world_step.cpp: one client world at a time, from its load to its
    // teardown, and its step while it is on screen.
    // Empties everything of the current world (session, bootstrap, map,
    // effects, meshes and slots) but keeps the connection and match records.
    void teardown_world();
    // Cancels the running bootstrap and has the clean-up queue destroy it.
    void retire_world_bootstrap();
    std::filesystem::path tutorial_map_path();
    void begin_tutorial();
    void pump_tutorial_loading();
    void start_tutorial_pressed();
    // The live match's team and class choice before its world is entered;
    // true when it took the enter step over.
    bool choose_live_team_and_class();
    void teardown_tutorial(bool keep_steam_tunnel, bool keep_connection);
    void route_tutorial_key(std::uint32_t key, bool pressed);
    void finish_tutorial_map_loading();
    void load_tool_meshes();
    bool load_tutorial_class_arms(std::uint8_t class_id);
    // The local player's character colour: its team's in a live match.
    world::VxlColor local_arm_color() const;
    WorldStepResult step_match_world(double period_seconds, bool present);
    // The HUD screen's 2D layer above the world view.
    ui::DrawList tutorial_world_draw_list();
    void append_vote_layer(ui::DrawList& list, ui::PixelExtent extent, double scale);
    void append_chat_layer(ui::DrawList& list, ui::PixelExtent extent, double scale);
    // The team view of the live match as the scoreboard and kick vote read
    // it: its team names, colours, scores, locks and roster (_team_state.cpp).
    LiveTeamRosterSources live_team_roster_sources() const;
    // The world-model slot holding a character accessory's mesh in the
    // colour, uploading it within the pass's budget; none when it cannot be
    // drawn this pass.
    std::optional<std::uint32_t> ensure_accessory_slot(const std::string& key,
                                                       std::string_view model_name,
                                                       std::uint64_t attachment_code,
                                                       world::VxlColor color);
    void carry_server_entities();
    // The roster position (interpolated when shown) and orientation of a
    // remote player; none when the roster does not hold it.
    std::optional<world::PlayerMovementState> remote_carrier_state(std::uint8_t player) const;
    // The other players' bodies for the session's movement, in a live match.
    void apply_live_collision_bodies();
    // native_frontend_module_world_prefabs.cpp: the map editor's prefab and
    // palette tools and the map preview's texture.
    const world::WeaponDefinition* selected_tool_definition() const;
    bool ugc_prefab_selected() const;
    // Loads the selected prefab's model when it changed; false without one.
    bool ensure_prefab_model();
    void evaluate_prefab_candidate();
    void update_prefab_candidate();
    // Which of the four 90-degree quarters the view faces, 0 to 3.
    static std::int32_t prefab_view_quarter(double view_x, double view_y);
    // The aim button with the editor's prefab selected: the held keys steer
    // the placement from the candidate on.
    void activate_ugc_prefab_control();
    void send_ugc_prefab_erase();
    // Whether the server lets the palette move in a live match: the sixth
    // header flag of its InitialInfo.
    static bool live_palette_permitted(const network::Protocol168InitialInfo& info);
    void move_block_palette_selection(int dx, int dy);
    void sync_ugc_preview_texture();
    // native_frontend_module_player_draws.cpp: every roster player in third
    // person, once a frame.
    std::vector<render::WorldModelDraw> tutorial_player_draws();
    void append_player_draws(const network::RemotePlayerReplica& player,
                             const network::Protocol168InitialInfo& header,
                             std::vector<render::WorldModelDraw>& draws);
    // Advances the player's spawn-protection blink; whether it shows this frame.
    bool spawn_flash_on(const network::RemotePlayerReplica& player);

    // native_frontend_module_ugc_layers.cpp: the map editor's layers of the
    // HUD screen and what they show of the edited map.
    ui::DrawList ugc_screenshot_hud_draw_list();
    void close_ugc_screenshot_hud();
    ui::DrawList ugc_status_tab_draw_list(ui::PixelExtent window);
    // The in-editor settings hint and layer.
    ui::DrawList ugc_game_settings_layers(ui::PixelExtent window);
    void append_ugc_game_settings_hint(ui::DrawList& list);
    // The current mode's objectives as the editor server counts them.
    std::vector<UgcLoadoutObjective> ugc_loadout_objectives() const;
    // Whether this client may save the edited map and change its settings.
    // native_frontend_module_ugc_tools.cpp: the markers of the editor's
    // items, its mode changes, its block limit and its host.
    // The marker id of an item at a cell; none outside items 0..18 and the
    // cells x, y 0..511, z 0..255.
    static std::optional<std::uint64_t> ugc_marker_id(std::uint8_t item, std::int16_t x,
                                                      std::int16_t y, std::int16_t z);
    void sync_ugc_item_presentations();
    void apply_ugc_mode_change(std::uint8_t mode);
    bool ugc_space_to_add_blocks() const;
    bool is_ugc_host() const;
    // native_frontend_module_ugc_save.cpp: the map editor's save.
    // True when a save is (now) pending on the editor server.
    bool request_ugc_save(UgcSaveOrigin origin);
    bool upload_ugc_preview(std::span<const std::uint8_t> png);
    void finish_ugc_save(bool saved);
    // The server's answer to a pending save; true when it was the menu's and
    // goes no further.
    bool take_ugc_save_answer(std::string_view key);
    // A pending save gives up after its deadline or with its match.
    void pump_ugc_save_deadline();
    // The host's chosen preview: encoded once, sent and mirrored into the
    // session's project on commit, dropped on discard.
    void set_pending_ugc_preview(std::vector<std::uint8_t> rgba, std::uint32_t extent);
    void commit_pending_ugc_preview();
    void discard_pending_ugc_preview();
    // The loading screen's picture of the session's own project, found by
    // its stem while this client's editor server runs.
    void apply_ugc_loader_preview();
    // The results screen's screenshot: asked for on its key, written once the
    // renderer hands out the capture (encoded on a task: a full window's PNG
    // takes longer than a frame).
    void request_retail_screenshot();
    void save_pending_screenshot();
    // Starts the write of a taken capture; the last write must be done.
    void start_retail_screenshot_write(render::BackbufferCapture capture);
    // ugc/native_frontend_module_ugc_settings.cpp: the settings panel on the
    // live editor session.
    std::vector<std::string> available_ugc_skydomes() const;
    void open_ugc_ingame_settings();
    void apply_ugc_ingame_settings();
    // Hands one packet of the applied settings to the live connection;
    // false when it was refused. Tests refuse the send of their choice.
    std::function<bool(std::span<const std::uint8_t>)> ugc_settings_send;
    // The panel's keys, typed text and pointer presses (canvas eighths);
    // true when the panel took them.
    bool route_ugc_settings_key(const platform::WindowEvent& event);
    bool route_ugc_settings_text(std::string_view text);
    bool route_ugc_settings_press(std::optional<ui::Point> eighths);
    // The screenshot view that takes the preview, opened from the panel.
    void capture_ugc_overhead_preview();
    void ugc_screenshot_mouse_press(bool left);
    void consume_ugc_preview_capture();
    // ugc/native_frontend_module_ugc_paths.cpp: "hosted_ugc/maps" beside the
    // settings file.
    std::filesystem::path ugc_maps_root() const;
    // ugc/native_frontend_module_ugc_route.cpp: the user-made maps menu.
    ui::DrawList ugc_select_draw_list(ui::PixelExtent extent);
    void open_ugc_route(const UgcSelectActivation& activation);
    // ugc/native_frontend_module_ugc_publish.cpp: the publish screen.
    static UgcPublisher default_ugc_publisher();
    ui::DrawList ugc_publish_draw_list(ui::PixelExtent extent);
    void open_ugc_publish_screen();
    void consume_ugc_publish_effect(std::optional<UgcPublishEffect> effect);
    void open_workshop_page(const std::string& url);
    void handle_ugc_publish_click(ui::Point point);  // canvas units
    void pump_ugc_publish();
    void sync_ugc_publish_preview();
    // ugc/native_frontend_module_ugc_start.cpp: an editor session from the
    // lobby's settings on the client's own server in map-creator mode.
    void begin_ugc_editor_loading(const UgcEditorConfiguration& configuration);
    // ugc/native_frontend_module_ugc_lobby.cpp: the editor lobby browser and
    // the editor lobby, their intents and the social lobby behind them.
    ui::DrawList ugc_editor_browser_draw_list(ui::PixelExtent extent);
    ui::DrawList ugc_editor_lobby_draw_list(ui::PixelExtent extent);
    void open_ugc_editor_browser();
    void refresh_ugc_editor_saved_projects();
    void pump_ugc_social_settings(std::chrono::steady_clock::time_point now);
    void sync_ugc_social_lobby(const UgcSocialLobbyView& lobby);
    void consume_ugc_editor_lobby_intent(std::optional<UgcEditorLobbyIntent> intent);
    void consume_ugc_editor_browser_intent(std::optional<UgcEditorBrowserIntent> intent);
    std::optional<UgcSocialLobbyView> active_ugc_social_lobby() const;
    bool queue_ugc_social_request(const UgcSocialRequest& request);
    // native_frontend_module_sound.cpp (the live match view, the module's
    // sound port, listener, environment, characters, music cues and the
    // teardown's loops), _sound_world.cpp (entities, projectiles, entity
    // events, status effects, server sounds and tool loops), _sound_step.cpp
    // (the world step's weapon, tool, footstep and terrain sounds),
    // _sound_packets.cpp (the server's sound messages from the packet pump).
    SoundAccess sound_access();
    void create_sound_port();
    void report_audio_failure();
    // Sets the listener's pose and re-mixes the server ambients; the position
    // when it did, for the environment estimate.
    std::optional<audio::SoundPosition> update_listener_audio();
    void update_environment_audio(audio::SoundPosition listener);
    void play_class_voice(world::ClassVoice voice, audio::SoundPosition position);
    void begin_local_spawn_audio(std::uint8_t class_id);
    void play_movement_sound_for(std::uint8_t class_id, world::MovementSound sound,
                                 audio::SoundPosition position, std::uint32_t& last_variant);
    void advance_footsteps(double seconds, audio::SoundPosition position);
    std::string_view local_weapon_sound_cosmetic(std::uint8_t tool) const;
    LiveMatchView live_audio_view() const;
    void begin_remote_character_audio(const network::RemotePlayerReplica& player);
    void present_remote_character_audio(std::uint8_t player,
                                        const world::CharacterAudioEvents& events,
                                        audio::SoundPosition position);
    void announce_remote_character_death(const network::RemotePlayerReplica& player);
    void stop_remote_jetpack_flight(std::uint8_t player);
    void stop_remote_fire_loop(std::uint8_t player);
    void tick_remote_character_sounds(double period);
    void advance_jetpack_flight(double seconds);
    void advance_character_equipment_audio();
    void consume_class_selection_audio();
    void start_secondary_selection_music();
    void play_match_result_audio_if_ready();
    void stop_world_audio_loops();
    // The match world step's sound upkeep, in the step's order: drills,
    // rockets, airstrikes and turrets; jetpacks and equipment; world entities
    // and status effects; timed explosives.
    void advance_world_audio(double period);
    void play_server_sound_id(std::uint16_t sound);
    void play_retail_cue(const audio::RetailCue& cue, audio::SoundPosition position, bool relative,
                         std::uint32_t seed, float gain, bool priority);
    void advance_drill_audio();
    void advance_rocket_audio();
    void advance_airstrike_audio();
    void advance_turret_aim_audio(double period);
    void advance_world_entity_audio(double period);
    void advance_retail_status_effects(double period);
    void advance_timed_explosive_audio();
    void consume_entity_events(double period);
    void note_entity_target(std::uint64_t entity, int player,
                            std::optional<AttachmentAnchor> anchor);
    void play_server_sound(const network::PlaySoundPacket& message);
    void play_server_ambient(const network::PlayAmbientSoundPacket& message);
    void refresh_server_ambient_positions(audio::SoundPosition listener);
    void play_build_error();
    void play_riot_shield_hit(const world::LocalEntity& shield, std::uint8_t kind);
    void set_block_sucker_audio(BlockSuckerAudioState& state, std::uint8_t mode,
                                audio::SoundPosition position, bool relative);
    void set_block_cannon_audio(BlockCannonAudioState& state, std::optional<std::uint8_t> tool,
                                audio::SoundPosition position, bool relative);
    void advance_paint_spray_audio(PaintSprayAudioState& state, bool equipped, bool spraying,
                                   audio::SoundPosition position, bool relative, double seconds);
    void advance_paint_spray_audio(PaintSprayAudioState& state);
    // Every voice and loop silenced, as the tutorial's end wants.
    void stop_all_sounds();
    // A melee impact's cosmetic cue; true when it played, so that the impact
    // queues no sound of its own.
    bool present_impact_sound(const world::TerrainImpactEvent& impact);
    // Run while audio is up: the listener and environment after the step,
    // the local weapon's sounds, the tool loops, the footsteps and the
    // terrain's sounds.
    void advance_world_step_sounds(const world::TutorialAttackEvents& attacks,
                                   const std::vector<world::WeaponAction>& actions);
    // The packet pump: the melee hints of the last pump forgotten;
    // CreateAmbientSound, PlaySound,
    // PlayAmbientSound and StopSound carried out.
    void begin_live_sound_pump();
    void apply_live_sound_packet(std::span<const std::uint8_t> packet);
    // A player the server created (the local one spawns its voice line), a
    // remote player's world update, and a player who left the match.
    void present_live_player_created(const network::RemotePlayerReplica& player);
    void present_live_player_update(const network::RemotePlayerReplica& player);
    void present_live_player_left(std::uint8_t player);
    // The packet pump's other sound calls: a remote player's tool loops
    // switched off (a kill), the local player's health feedback flashes and
    // heals, a ground bomb's announced fuse, the weapon of a server rocket's
    // explosion, a remote block sucker's stage, and another player's shot.
    void stop_remote_tool_loops(std::uint8_t player, world::Vec3 position);
    void present_local_health_feedback(std::uint8_t feedback);
    void note_local_healing();
    void note_ground_bomb_fuse(std::uint64_t entity, float fuse_seconds);
    std::optional<std::uint8_t> rocket_explosion_weapon(std::uint64_t entity) const;
    void set_remote_block_sucker_audio(const network::RemotePlayerReplica& player,
                                       std::uint8_t stage);
    void play_remote_shot_sound(const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                                std::uint8_t sequence);
    // The medic pack's healing sound, once per world step.
    void advance_healing_audio(double period);
    // A new match connection forgets the last server's sounds.
    void reset_match_connection_audio();

    // native_frontend_module_match.cpp, _connection.cpp, _live_terrain.cpp,
    // _live_packets.cpp, _client_packets.cpp: the live match.
    void take_pending_connect_request();
    void begin_match_loading(const ServerConnectRequest& request);
    bool begin_match_identity(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                              bool map_transition);
    void pump_match_identity();
    // A join ticket request: the entry it is for and how to start it.
    struct MatchIdentityRequest {
        ServerConnectRequest request;
        std::uint32_t timeout_ms = 0;
        bool map_transition = false;
    };
    struct MatchIdentityOutcome {
        std::uint64_t generation = 0;
        MatchIdentityRequest asked;
        network::EmberlineTicketResult ticket;
    };
    bool start_match_transport(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                               std::string player_name);
    void fail_match_loading(const std::string& text);
    // The loading screen gave up waiting: back to where the player came from
    // with "ERROR_TIMEOUT".
    void leave_timed_out_loading();
    void handle_loading_click(ui::Point point);
    void pump_match_connection();
    void take_match_live(network::Protocol168WorldBootstrap& bootstrap);
    void present_handshake_progress(const network::LiveProtocol168Status& status);
    void record_connection_failure(const network::LiveProtocol168Status& status);
    void fail_match_connection(const network::LiveProtocol168Status& status);
    void advance_connection_watchdog();
    bool submit_server_password(std::string password);
    // Enter on the prompt: what the player typed goes to the server.
    bool submit_server_password();
    void close_password_prompt();
    void begin_map_transition_reconnect(std::string message);
    void schedule_map_transition_retry(std::string message);
    void fail_map_transition_reconnect(std::string message, std::string_view failure_key);
    void retire_match_connection(bool keep_steam_tunnel);
    bool start_world_bootstrap(std::shared_ptr<world::VxlMap> live_map,
                               const std::string& live_map_name);
    bool effective_legacy_lighting() const;
    void pump_live_world_loading();
    void queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys);
    void queue_all_live_chunks();
    void pump_live_chunk_remeshes(std::uint64_t max_chunks,
                                  std::optional<std::chrono::steady_clock::time_point> deadline);
    void complete_live_map_loading();
    void pump_live_terrain_catchup(std::uint64_t max_packets);
    bool advance_live_collapse();
    void pump_live_match_packets();
    void handle_live_packet(std::span<const std::uint8_t> packet);
    void apply_live_terrain_packet(std::span<const std::uint8_t> packet);
    void apply_live_runtime_packet(std::span<const std::uint8_t> packet);
    void apply_live_world_update(std::span<const std::uint8_t> packet);
    void apply_live_create_player(std::span<const std::uint8_t> packet);
    void apply_live_state_data(std::span<const std::uint8_t> packet);
    void apply_live_class_loadout(std::span<const std::uint8_t> packet);
    void apply_live_force_team_join(std::span<const std::uint8_t> packet);
    void follow_remote_row(const network::RemotePlayerReplica& replica,
                           const network::WorldPlayerWeaponRow& row, std::int32_t stamp);
    // _live_combat.cpp: shots, thrown items, restocks, pickups, the block
    // sucker, UGC items, corpse explosions, prefab completion and terrain.
    void remember_combat_tool(const network::RemotePlayerReplica& replica, std::uint8_t tool);
    void apply_live_weapon_packet(std::span<const std::uint8_t> packet);
    void apply_live_shoot_response(const network::ShootResponsePacket& response);
    void apply_live_tool_action(std::span<const std::uint8_t> packet);
    void apply_live_ugc_placement(const network::PlaceUgcPacket& place);
    void apply_live_ugc_batch(const network::InitialUgcBatchPacket& batch);
    void apply_live_pick_pickup(const network::PickPickupPacket& pickup);
    void apply_live_explode_corpse(const network::ExplodeCorpsePacket& corpse);
    // The staged prefab into the map; with `effects` its puffs and sound.
    void complete_live_prefab_packet(bool effects);
    void apply_live_set_color(const network::SetColorPacket& set);
    void present_live_terrain_impact(const world::TerrainImpactEvent& impact,
                                     const std::optional<network::DamagePacket>& damage);
    // _live_terrain.cpp: a server prefab build or erasure; `present` shows
    // its smoke and sound (not for replayed packets).
    network::TerrainReplicaResult apply_live_prefab_mutation(std::span<const std::uint8_t> packet,
                                                             bool present);
    // _live_events.cpp: the runtime packets, one visitor over their records.
    struct LiveRuntimeHandler;
    void apply_live_skybox(std::span<const std::uint8_t> packet);
    ui::ColorRgba8 kill_feed_color(std::uint8_t player) const;
    ui::ColorRgba8 live_team_color(std::uint8_t team) const;
    // A named one-shot when audio is on; listener-relative ones play at the origin.
    bool play_live_one_shot(std::string_view name, world::Vec3 position, bool relative);
    // The end of a map: the overlays' boundary, the result audio, the
    // screenshot view from its start and text input off.
    void end_map_overlays();
    void apply_retail_state_lighting();
    bool apply_live_map_environment(const std::string& name);
    void apply_ground_color_table();
    void send_live_client_data();
    // The tick's drained weapon actions, in order, while the player is alive.
    void send_live_weapon_actions(const std::vector<world::WeaponAction>& actions);
    // One weapon action on the wire; false when a refused send drops the
    // rest of the tick's actions.
    bool send_live_weapon_action(const world::WeaponAction& action);
    void pick_live_block_color();
    // The prefab build's fields and the colours its cells are expected in;
    // false without a placeable prefab.
    bool fill_live_prefab_context(network::WeaponActionWireContext& context,
                                  std::vector<network::ColoredTerrainCell>& expected);
    PlacementContext live_placement_context() const;
    bool send_initial_player(std::uint8_t team, std::uint8_t class_id);
    void send_client_in_menu(bool in_menu);
    void send_clock_sync(std::vector<std::uint8_t> packet);
    bool live_match_running() const;
    std::optional<std::uint8_t> local_player_id() const;
    // Ends the live match's records and, unless it is kept, its connection;
    // the world itself goes with teardown_world.
    void end_live_match(bool keep_steam_tunnel, bool keep_connection);

    // native_frontend_module_local_host.cpp: matches hosted on this computer
    // (begin_local_match is declared with the social glue above).
    // What the start worker hands back.
    struct LocalHostOutcome {
        std::uint64_t generation = 0;
        std::unique_ptr<platform::LocalServerProcess> server;  // may be empty
        std::unique_ptr<platform::RelayHostTunnel> tunnel;     // a public match's
        std::optional<RelayLobby> lobby;                       // a public match's
        RelayLobbyClose close_lobby;                           // of the service that opened it
        ServerConnectRequest request;                          // joins the ready server
        std::string error;                                     // empty on success
        core::DeferredCleanupQueue::Reservation reservation;
    };
    std::optional<std::filesystem::path> resolve_local_server_bundle() const;
    // The bundle a new client-owned server starts from; empty, with the
    // refusal in the status line, while one runs or starts already
    // (`busy_message`) or while the hosting gate refuses.
    std::optional<std::filesystem::path> hostable_local_server_bundle(
        std::string_view busy_message);
    RelayLobbyService hosting_relay_lobbies() const;
    // The files of the configuration's custom map that exist: .vxl, .txt,
    // .ugc and .png in that order.
    std::vector<std::filesystem::path> custom_map_files(
        const CreateMatchConfiguration& configuration) const;
    // With a relay lobby request the match is public: listed by the online
    // service and reachable through its relay.
    void begin_owned_local_server(platform::LocalServerLaunchConfig launch,
                                  const std::string& title, bool classic, const std::string& skin,
                                  std::optional<RelayLobbyRequest> request = std::nullopt);
    // The start worker: opens the relay lobby of a public match, starts the
    // server, its relay tunnel, and waits for the server to be ready.
    struct LocalHostStart {
        std::uint64_t generation = 0;
        platform::LocalServerLaunchConfig launch;
        std::string title;
        bool classic = false;
        std::string skin;
        std::optional<RelayLobbyRequest> request;
        RelayLobbyService relay_lobbies;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::stop_token stop;
    };
    static LocalHostOutcome run_local_host_start(
        LocalHostStart start, core::DeferredCleanupQueue::Reservation reservation);
    void pump_local_match_start();
    void show_host_start_failure(const std::string& message);
    void retire_local_host(LocalHostOutcome outcome);
    // Hands what a hosted match holds to the clean-up worker: it stops the
    // tunnel and the server and closes the relay lobby.
    void retire_local_server(std::unique_ptr<platform::LocalServerProcess> server,
                             std::unique_ptr<platform::RelayHostTunnel> tunnel,
                             std::optional<RelayLobby> lobby, RelayLobbyClose close,
                             core::DeferredCleanupQueue::Reservation reservation);
    void release_owned_local_match_host();
    // local_match_starting, local_server_launching and
    // local_server_cleanup_pending from the hosting state.
    void pump_local_host_flags();
    // Called when a match goes live: on the client's own local server the
    // room admin claim is armed for 120 state packets later.
    void arm_room_admin_claim();
    // Sends the armed claim once its sequence is due (from the state packet).
    void send_room_admin_claim();

    // native_frontend_module_ways_in.cpp: the Steam way in, each tick.
    void pump_steam_integration();
    void consume_pending_steam_join();
    void pump_workshop_sync();
    void request_workshop_sync();
    // native_frontend_module_steam.cpp: the Steam runtime, the Steam tunnels
    // of a match and the joins Steam hands over.
    bool ensure_steam_runtime(std::chrono::seconds timeout);
    // Keeps a join for the match flow unless it is unreadable (logged), the
    // own hosted match, or repeated within 5 s.
    void queue_steam_join(std::optional<platform::SteamJoinTarget> target, std::string_view source);
    // Whether the request points at the local end of the running client tunnel.
    bool request_uses_steam_tunnel(const ServerConnectRequest& request) const;
    bool targets_running_steam_tunnel(const ServerConnectRequest& request) const;
    bool begin_steam_transport(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                               std::string player_name);
    void pump_steam_transport();
    void publish_match_presence(const ServerConnectRequest& request);
    void stop_steam_client_tunnel();
    void take_steam_join_requests();
    // Opens the hosted match on `port` to Steam players. It never waits: the
    // relays are awaited by pump_steam_host, tick by tick, and
    // hosted_steam_id is set once the host runs. False when Steam cannot host.
    bool start_steam_host(std::uint16_t port, std::string server_identity);
    void pump_steam_host();
    // Ends Steam hosting: the waiting or running host, its presence and its
    // lobby (left once created when its creation still runs).
    void stop_steam_host();
    void stop_steam();
    // native_frontend_module_settings_menu.cpp: the settings menu, its
    // effects and screens, and the key names of the bindings in force.
    // What this client offers the settings menu.
    SettingsMenuEnvironment make_settings_environment(SettingsMenuContext context,
                                                      settings::Resolution resolution) const;
    // A fresh menu over the session; the session itself is kept.
    void rebuild_settings_menu(SettingsMenuContext context);
    // What every opening of the settings screen does before the push: the
    // session back on the committed settings, a fresh menu on its first tab
    // with nothing captured, and no status message.
    void prepare_settings_menu(SettingsMenuContext context);
    // Carries out the menu's queued effects in order; then window text input
    // goes off when the menu no longer types.
    void consume_settings_effects();
    void apply_settings_defaults(const SettingsDefaultsCommand& command);
    // Records whether the settings menu has window text input on, and switches it.
    void set_settings_text_input(bool enabled);
    std::vector<SettingsLanguageOption> settings_language_options() const;
    void tick_resolution_confirmation();
    ui::DrawList settings_draw_list(platform::WindowExtent extent);
    ui::DrawList resolution_confirmation_draw_list(platform::WindowExtent extent);
    void apply_binding_conflict_text(SettingsPresentationSnapshot& snapshot) const;
    // A key's text in the active language, or nothing, so that callers fall
    // back to their own names.
    settings::KeyTextLookup retail_string_lookup() const;
    std::string retail_key_name_for(settings::ControlAction action) const;
    ControlKeyNames control_key_names() const;

    // native_frontend_module_favorites.cpp: the current server as a
    // favourite, over the live match state.
    struct LiveFavourite {
        std::string identifier;
        std::string label;
    };
    std::optional<LiveFavourite> live_favourite() const;
    bool is_favorite_server(std::string_view identifier) const;
    std::string live_server_name() const;
    void set_live_favourite(bool favorite);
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
    // The match results camera's pose while it is on.
    std::optional<MatchResultCamera> results_camera_pose() const;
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
    // The three mesh synchronisations of the world step, in order; false with
    // `last_error` naming the one that failed.
    bool sync_world_step_meshes();
    // The mesh of "kv6/" + model name + ".kv6" recoloured, cached under the
    // attachment and the colour (a failed load too); null when it cannot be
    // drawn.
    const world::ChunkMesh* character_attachment_mesh(std::string_view model_name,
                                                      std::uint64_t attachment_code,
                                                      world::VxlColor color);
    // Keeps the death camera fed (grave, killer, chase target) and advances it.
    void refresh_death_camera(double period_seconds);
    // The local player's death: the death cry, the jetpack wreck's fall when
    // it died in flight, then the death camera; a second report of the same
    // death only adds the killer and the never-respawn flag.
    void begin_local_death(std::optional<std::uint8_t> killer,
                           std::optional<std::uint8_t> kill_type, bool never_respawn);
    // The local wreck's fall is over: the death camera starts where it ended.
    void finish_local_jetpack_death(const std::optional<world::JetpackDeathState>& snapshot);
    // The server (re)created the local player: alive ends the death camera,
    // dead begins the death again, the spectator team starts spectating.
    void end_local_death(std::uint8_t team, bool dead);
    void cycle_death_camera_target(int direction);
    // The local wreck's fall while it is the pending death's.
    std::optional<world::JetpackDeathState> local_jetpack_death_state() const;
    std::optional<DeathKillerInfo> death_killer_info(std::optional<std::uint8_t> killer,
                                                     std::optional<std::uint8_t> kill_type) const;
    // Whether the death view opens: the server decides in a live match.
    bool death_view_allowed() const;
    ChaseTargetSource chase_target_source() const;
    // The spawn-protection flash copies of a body and of a held tool, from the
    // accessory pool; none until every part has a slot.
    std::optional<CharacterFlashSlots> character_flash_slots(
        const network::RemotePlayerReplica& player, const RemotePlayerRenderRig& rig);
    std::optional<std::array<std::uint32_t, 3>> character_flash_tool_slots(std::uint8_t tool,
                                                                           std::uint64_t count,
                                                                           world::VxlColor color);
    // Where a remote player is shown: its rig's motion sample, else the roster.
    DeathCameraTarget presented_player_target(const network::RemotePlayerReplica& replica) const;
    // Keeps the HUD's overview image resident; false when an upload failed.
    bool sync_minimap_texture();
    // The world's teardown: the overview of the map that goes is released.
    void release_minimap_texture();
    // The beams of zoomed enemy snipers, when the server shows them.
    std::vector<render::LaserBeamDraw> sniper_laser_draws() const;
    // The server's objective zones the local player's team may see.
    std::vector<render::ZoneVolumeDraw> objective_zone_draws() const;
    // The tracers in flight, on the effect models' slots.
    std::vector<render::WorldModelDraw> retail_effect_model_draws();
    // The effect model slot of a model under the asset root, loaded on first
    // use; a failure is remembered.
    std::optional<std::uint32_t> effect_model_slot(std::string_view name);
    void advance_tracers(double seconds);
    // A hitscan shot's terrain contacts and, with a muzzle, its tracers.
    void present_hitscan_contacts(std::uint8_t shooter, std::uint8_t tool, std::uint8_t seed,
                                  std::int32_t stamp, std::array<float, 3> origin,
                                  std::array<float, 3> direction, bool zoomed,
                                  std::optional<double> bloom,
                                  std::optional<std::array<float, 3>> muzzle);
    // A remote player's shot (ShootFeedback): its muzzle flash, particles and
    // light, its hitscan contacts and tracers, and its sounds.
    void present_remote_shot(const network::ShootFeedbackPacket& packet,
                             const network::RemotePlayerReplica& shooter);
    void spawn_remote_muzzle_flash(const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                                   std::uint32_t seed);
    // The local player's hitscan shots of a tick in a live match.
    void present_local_hitscan_shots(const std::vector<world::WeaponAction>& actions);
    // The first-person muzzle in world cells.
    std::array<float, 3> local_muzzle_point() const;
    std::optional<ViewMuzzleAnchor> record_view_muzzle_anchor(
        std::span<const ViewMuzzleAnchor> anchors);
    void record_zoomed_view_muzzle(std::uint8_t tool);
    // A team's colour, shade 255: the match's own in a live match, the fixed
    // team colours otherwise, grey for a team without one.
    world::VxlColor remote_team_color(std::uint8_t team) const;
    // The parachute mesh in its slot (17 first person, else 16); tried once per
    // world.
    bool ensure_parachute_mesh(bool first_person);
    // The local player's open parachute above the eye.
    std::optional<render::WorldModelDraw> local_parachute_draw();
    // The live roster's rigs after a roster change, against the tick's build
    // budget: those of players who left are dropped, then every player is
    // synced in id order; false at the first failure, the reason in
    // `status_message`. The tick opens the budget before the packet pump.
    bool sync_roster_players();
    // One remote player's rig (created, kept or rebuilt), against the budget.
    bool sync_remote_player_rig(const network::RemotePlayerReplica& player);
    // Clears the smallest released rig slot, unless a rig was built this tick.
    void release_remote_rig_slot();
    // One tick's rig work over any roster: a fresh budget, the sync and one
    // released slot (for the benchmarks and the presentation tests).
    bool sync_remote_player_rigs(const network::Protocol168Roster& roster);
    // Between server updates: every rig's remote motion and every jetpack
    // wreck move on by the tick.
    void advance_remote_motion(double seconds);
    void sync_view_model();
    bool sync_sandbox_view_model();
    // The tutorial's three tools: the one-time upload, the kind shown and the
    // crosshair that goes with it.
    void sync_tutorial_view_model();
    std::vector<render::ViewModelDraw> tutorial_view_model_draws();
    // The class whose arms the first person shows: the local roster entry's
    // in a live match, else the session's.
    std::uint8_t first_person_class() const;
    // The local player's team colour: the roster team's in a live match, the
    // first team's otherwise.
    world::VxlColor local_team_color() const;
    void feed_hud_crosshair();
    // native_frontend_module_scripted_weapon.cpp: a weapon cosmetic's
    // scripted skin in first person.
    std::optional<InventoryCosmetic> local_cosmetic(const std::string& slot_key) const;
    bool skin_failed(std::string_view identifier) const;
    // True when the cosmetic's skin now stands in for the tool's view model.
    bool load_scripted_weapon(const InventoryCosmetic* cosmetic, std::uint8_t tool);
    void clear_scripted_weapon();
    std::vector<render::ViewModelDraw> scripted_weapon_draws();
    // The skin's screen images and aim overlays; false when none were due.
    bool draw_scripted_images();
    // The shots, melee swings and reloads of a tick, for the skin's next frame.
    void note_scripted_weapon_actions(const std::vector<world::WeaponAction>& actions);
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

    // native_frontend_module_browser.cpp
    // What a server-list refresh runs on: copies only, as it runs on its own
    // thread.
    struct BrowserRefreshJob {
        ServerBrowserRefreshRequest request;
        std::string server_list_url;
        std::string ca_file;  // the CA file the list's HTTPS fetch trusts; empty: the system's
        std::vector<std::uint16_t> lan_ports;
        bool lan_broadcast = true;
        std::vector<std::string> friend_servers;  // identifiers, sorted, no repeats
        std::stop_token stop;  // asked when a newer refresh or leaving the browser outdates it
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
    // Asks the running refresh to stop and forgets the queued one.
    void stop_browser_refresh();
    void accept_browser_outcome(const BrowserRefreshOutcome& outcome);
    void open_join_route(JoinMatchRoute route);
    // The connect-by-address screen's answer: a join, a favourite or back.
    void consume_direct_connect(std::optional<DirectConnectAction> action);
    // A release on the server browser screen, at a point in whole design
    // units; clicks is 1 or 2.
    void handle_server_browser_click(ui::Point point, std::uint32_t clicks);
    void toggle_browser_favourite();
    // The favourites store beside the settings, created and loaded on first
    // use.
    FavoriteServerStore& ensure_favorite_servers();
    // Adds or removes one favourite and saves the set; what the file did not
    // take stays out of memory too, and its reason goes to status_message.
    FavoriteChange change_favourite_server(std::string_view identifier, bool favourite);
    void save_server_region();
    // The join screens' draw lists; the browser's from its pointer, status
    // and the selected server's map picture.
    ui::DrawList join_match_draw_list(ui::PixelExtent extent);
    ui::DrawList direct_connect_draw_list(ui::PixelExtent extent);
    ui::DrawList server_browser_draw_list(ui::PixelExtent extent);

    // native_frontend_module_custom_match.cpp: no lobby search stands behind
    // the list, so a refresh ends at once with nothing found.
    void consume_custom_match_intent(std::optional<CustomMatchIntent> intent);
    ui::DrawList custom_match_draw_list(ui::PixelExtent extent);

    // native_frontend_module_quick_play.cpp
    void begin_quick_play_refresh(const QuickPlaySearchIntent& intent);
    void launch_quick_play_refresh();
    void pump_quick_play_refresh();
    void consume_quick_play_intent(const QuickPlayDirectStartIntent& intent);

    // menus/native_frontend_module_leaderboard.cpp: the leaderboard's load,
    // one task at a time with the newest request waiting, and its pointer.
    struct LeaderboardQuery {
        LeaderboardRequest request;
        std::string leaderboard_url;
        std::string profile_url;
        std::string ca_file;
        std::string player_name;
        std::uint64_t account_id = 0;  // 0: found by the player's name when not global
        std::vector<std::uint64_t> friend_ids;
    };
    struct LeaderboardOutcome {
        LeaderboardRequest request;
        std::vector<network::TindervaleLeaderboardRecord> records;
        std::string error;  // empty on success
        std::optional<std::uint64_t> resolved_account_id;
    };
    // Runs on the task's thread with the query's copies only; tests swap it.
    using LeaderboardFetcher = std::function<LeaderboardOutcome(const LeaderboardQuery&)>;
    static LeaderboardOutcome fetch_leaderboard_page(const LeaderboardQuery& query);
    std::vector<LeaderboardPersona> social_leaderboard_personas() const;
    void open_leaderboard();
    void launch_leaderboard_request(LeaderboardRequest request);
    void dispatch_leaderboard_request();
    void pump_leaderboard_request();
    // Clicks in canvas units, hover in subpixels.
    void handle_leaderboard_click(ui::Point point);
    void update_leaderboard_hover(std::optional<ui::Point> subpixels);
    void leaderboard_wheel(std::int32_t steps);
    void load_parity_leaderboard_fixture();
    // The window's size with the frontend's measures; hit tests use 800 x 600
    // without the name measure.
    LeaderboardPresentationContext leaderboard_context(std::int32_t width, std::int32_t height,
                                                       bool with_names);
    ui::DrawList leaderboard_draw_list(ui::PixelExtent extent);
    // native_frontend_module_profile.cpp: the profile screen's load, one task
    // at a time with one request waiting, and its pointer.
    struct ProfileQuery {
        PlayerProfileRequest request;
        network::TindervaleScoreServiceConfig score;
        std::shared_ptr<network::EmberlineIdentityService> identity;
        std::string player_name;
        std::uint64_t account_id = 0;  // 0: found by the player's name
        bool own_profile = false;      // the signed-in account's, from the identity service
    };
    struct ProfileOutcome {
        PlayerProfileRequest request;
        std::optional<network::TindervaleProfileRecord> profile;
        std::string error;  // empty on success
        std::optional<std::uint64_t> resolved_account_id;
    };
    // Runs on the task's thread: the identity service or the score service
    // (tests put a script of their own in its place).
    using ProfileScoreRequest = std::function<ProfileOutcome(const ProfileQuery&)>;
    static ProfileOutcome run_profile_query(const ProfileQuery& query);
    // The local player's score account: the signed-in account's, else the
    // one a name search found for the name played under; 0 when unknown.
    std::uint64_t own_score_account_id() const;
    void open_player_profile();
    // Another player's profile, by their score account id or, with none
    // known (0), by the name they play under; the own id opens the own.
    void open_other_player_profile(std::uint64_t account_id, std::string name);
    void show_player_profile(std::uint64_t account_id);  // reloads, loads, pushes the screen
    void launch_profile_request(PlayerProfileRequest request);
    void pump_profile_request();
    void handle_profile_click(ui::Point point);
    void update_profile_control_states(std::optional<ui::Point> point);
    ui::DrawList player_profile_draw_list(ui::PixelExtent extent);
    // The design preview's profile: fixed sample rows for a sample account.
    void load_parity_profile_fixture();

    // native_frontend_module_parity.cpp
    void open_parity_browser();
    void dispatch_parity_intent(std::optional<ParityDebugIntent> intent);
    ui::DrawList parity_debug_draw_list(ui::PixelExtent extent);

    // native_frontend_module_create_match.cpp
    void consume_create_match_effects(std::optional<CreateMatchMenuPresentation> before);
    void handle_create_match_route(const CreateMatchRouteEffect& route);
    void invite_friends();
    // The lobby chat's typing ends: its focus and text go, text input off.
    void end_create_match_chat();
    // The page shell's screen for a create-match page: 1000 plus the page.
    static ui::ScreenId create_match_page_screen(CreateMatchPage page);
    // The saved and subscribed custom maps offered for hosting.
    std::vector<CreateMatchCustomMap> scan_create_match_custom_maps();
    // social/native_frontend_module_social_lobby.cpp: the social snapshot as
    // the friends-and-lobby screen shows it, its intents, and the
    // create-match screen as the view of the player's lobby.
    static FriendsLobbySnapshot adapt_social_snapshot(
        const network::EmberlineSocialSnapshot& snapshot);
    static FriendsLobbyFriend adapt_social_friend(const network::EmberlineSocialFriend& row);
    void submit_social_intent(FriendsLobbyIntent intent);
    void open_friend_profile(std::string_view account);  // a row of the friends screen
    // The invitation's lobby id and its own id, from the screen's snapshot.
    std::optional<std::pair<std::string, std::string>> invitation_target(
        std::string_view invitation_id) const;
    void apply_social_lobby_events(const network::EmberlineSocialSnapshot& snapshot);
    void trace_social_lobby(const network::EmberlineSocialLobby& lobby);
    void sync_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot,
                                 bool apply_configuration);
    bool on_create_match_screen() const;
    bool friends_design_preview() const;
    bool social_lobby_owned(const network::EmberlineSocialLobby& lobby) const;
    bool social_join_busy() const;
    void drop_pending_lobby_request();
    void leave_friends_lobby_screen();
    // social/native_frontend_module_social_pump.cpp: the pump and what it
    // runs: results, lobby changes, the automatic join, leave and settings.
    void pump_social();
    void dispatch_social_result(const network::EmberlineSocialResult& result,
                                SocialLobbyState::TimePoint now);
    void check_social_lobby_changes(const network::EmberlineSocialSnapshot& snapshot);
    void check_editor_lobby_changes(const network::EmberlineSocialSnapshot& snapshot);
    // The editor lobby's own results: its settings update and the list.
    bool dispatch_editor_social_result(const network::EmberlineSocialResult& result,
                                       SocialLobbyState::TimePoint now);
    void follow_social_lobby_match(const network::EmberlineSocialSnapshot& snapshot,
                                   SocialLobbyState::TimePoint now);
    void queue_social_settings(const CreateMatchConfiguration& configuration);
    void pump_social_settings_update();
    bool leave_active_social_lobby();
    void complete_social_leave();
    // social/native_frontend_module_social_start.cpp: the owner's start
    // (retry: a deferred start sent again with its first start id), its
    // launch and the hosted server's publication to the lobby.
    bool start_active_social_lobby(const CreateMatchConfiguration& configuration, bool retry);
    bool social_start_confirmed(const network::EmberlineSocialLobby& lobby) const;
    void confirm_social_start();
    void handle_social_start_result(const network::EmberlineSocialResult& result);
    void launch_social_session(const CreateMatchConfiguration& configuration);
    // The ready lobby server's connect request waits for its publication.
    void hold_social_connect_request(ServerConnectRequest request);
    bool queue_social_publish();
    void handle_social_publish_result(const network::EmberlineSocialResult& result,
                                      SocialLobbyState::TimePoint now);
    void fail_social_host_start(std::string message);
    void queue_social_start_failed(const std::string& message);
    // The rules of the lobby match this client hosts or follows.
    std::vector<std::pair<std::string, std::string>> custom_match_rules() const;
    // social/native_frontend_module_lobby_join.cpp: a lobby's match joined by
    // its server id (false while the previous join still runs).
    bool begin_social_lobby_join(std::uint64_t operation_id, std::string server_id);
    void pump_social_lobby_join();
    // social/native_frontend_module_social_settings.cpp: the senders of a
    // lobby member's action and of a chat line (true: queued), and the next
    // id of the frontend-wide social request counter.
    bool send_active_lobby_chat(std::string_view text);
    bool send_lobby_member_action(const CreateMatchMemberEffect& effect);
    std::uint64_t take_frontend_social_request_id();
    void begin_local_match(const CreateMatchConfiguration& configuration, bool publish);
    // Shows the player's social lobby on the create-match screens.
    void open_social_match_lobby(const network::EmberlineSocialSnapshot& snapshot);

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
    // Performs an inventory screen's action: the creator pages in the
    // browser, everything else through the inventory session.
    void dispatch_inventory_action(InventoryAction action);
    // The start-up screens "inventory" (the collection from the identity
    // service) and "inventory_preview" (the design preview's collection):
    // the player profile's inventory tab over the main menu.
    void open_inventory_fixture_screen();
    void consume_inventory_view();
    // The document-based inventory screen: made on the profile's inventory
    // tab unless one failed earlier in the run, prepared before the UI frame,
    // drawn inside it and fed the tab's input while it serves.
    bool markup_inventory_active() const;
    void prepare_inventory_view();
    bool draw_inventory_view();
    void fail_inventory_view(std::string message);
    bool inventory_view_input(ui::InputEvent event);
    bool inventory_view_pointer(std::optional<ui::Point> pixels, std::optional<bool> pressed);
    bool inventory_view_wheel(std::int32_t steps);
    void drop_cosmetic_models();
    // The native inventory screen's keys and wheel on the profile's
    // inventory tab; false for input it leaves to the profile screen.
    bool handle_inventory_input(ui::InputEvent event);
    bool inventory_wheel(std::int32_t steps);
    // What players show: the local player from the collection, others from
    // the match's announcements, as the skin settings allow.
    CosmeticSources cosmetic_sources() const;
    const InventoryCosmetic* equipped_cosmetic(std::uint8_t player, const std::string& slot) const;
    // Texture keys of the local player's equipped weapon and class
    // cosmetics, drawn by the icon cache; the fallback until they exist.
    std::string cosmetic_weapon_icon(std::uint8_t weapon, std::string_view fallback,
                                     bool blue_team);
    std::string cosmetic_class_icon(std::uint8_t class_id, bool blue_team, bool whole_figure,
                                    std::string_view fallback);
    CosmeticIconCache& cosmetic_icon_cache();

    std::string localized_text(std::string_view key) const;
    void release_text_textures();
    render::TextureQualityTier texture_quality_tier() const;

    // native_frontend_module_hud.cpp, _world_labels.cpp, _chat.cpp,
    // _team_state.cpp, _parity_fixtures.cpp, _class_selection.cpp,
    // _kick_vote.cpp, _team_selection.cpp: the HUD, the match overlays and the
    // in-match menus. What they read of the match comes from `live_match`.

    // How the selection screens on top were reached; the UGC loadout in place
    // of the class cards is `class_selection_ugc_loadout`.
    struct SelectionFlowFlags {
        bool opened_from_world = false;      // the pause menu's change class
        bool return_to_change_team = false;  // opened from the change-team screen in play
        std::uint8_t return_team = 0;
        bool joining = false;  // the first team and class choice after entering a match
        bool join_team_chosen = false;
        std::uint8_t join_team = 0;
    };
    // A server zone as the indicators draw it.
    struct ObjectiveIndicatorZone {
        ObjectiveZoneVolume volume;
        std::uint8_t icon_kind = 0;
        double animation_scale = 0.0;
    };

    // native_frontend_module_hud.cpp
    // The HUD and overlay steps of the match world step: the models' timers,
    // the zone animations and the results camera over the map's camera points.
    void tick_hud_overlays(double period_seconds);
    void play_hud_sounds();
    void sync_minimap_hud_state();
    void announce_kill_action(const network::KillActionPacket& packet,
                              const network::RemotePlayerReplica& victim,
                              const network::RemotePlayerReplica* killer);
    void show_retail_help(std::span<const std::string_view> keys, double delay_seconds);
    void show_retail_help(const std::vector<std::string>& keys, double delay_seconds);
    void toggle_tool_help(bool ugc_editing);
    bool in_game_selection_menu() const;
    void show_death_class_change_hint(std::uint8_t respawn_seconds);
    // The viewport the in-world labels are projected into.
    ui::PixelExtent world_label_viewport() const;

    // native_frontend_module_world_labels.cpp
    // The in-world view of this frame: the death camera's while it runs,
    // else the world session's eye; none without a world or a viewport.
    std::optional<WorldAnchorTrack::View> in_world_view(ui::PixelExtent viewport) const;
    void anchor_last_command(ui::DrawList& list, const world::Vec3& position,
                             std::uint32_t anchor_id, const WorldAnchorTrack::View& view);
    // The objective indicators and the timed-explosive labels of the live
    // match, below the HUD.
    void append_world_labels_before_hud(ui::DrawList& list);
    void append_objective_indicators(ui::DrawList& list, ui::PixelExtent viewport,
                                     std::uint8_t local_team,
                                     std::span<const ObjectiveIndicatorZone> zones,
                                     std::span<const network::MinimapBillboardPacket> billboards);
    // `local_team`: the team of the local roster entry in a live match (none
    // without one), team 2 outside a live match.
    void append_timed_explosive_labels(ui::DrawList& list, ui::PixelExtent viewport,
                                       std::optional<std::uint8_t> local_team);
    // The names over the live roster's players, at their interpolated
    // positions when they are kept.
    void append_player_name_labels(ui::DrawList& list);

    // native_frontend_module_chat.cpp
    void begin_chat(ChatChannel channel);
    void close_chat(bool send);
    void cast_vote(std::size_t choice);
    // The live connection's send queue; refuses everything without one.
    PacketSink live_packet_sink();

    // native_frontend_module_team_state.cpp
    ChangeTeamServerState team_roster_state(bool without_local_team) const;

    // native_frontend_module_parity_fixtures.cpp
    void load_parity_chat_fixture();
    void load_parity_vote_fixture();
    void load_parity_endgame_fixture(bool scoreboard);

    // native_frontend_module_class_selection.cpp
    // The match's side of class selection: the team class lists and the
    // server's locks and rules.
    std::vector<std::uint8_t> available_team_classes(std::uint8_t team) const;
    world::ClassSelectionRules class_selection_rules() const;
    bool class_selection_has_choices(std::uint8_t team) const;
    bool team_class_locked(std::uint8_t team) const;
    void close_selection_menu_to_world();
    ClassSelectionAppearance class_selection_icons();
    // The pause menu's CHANGE CLASS: the class cards of the player's team,
    // opened over the match; nothing before the roster has the player.
    void open_class_selection_from_match();
    // The change-class key in play: the editor's loadout, the zombie
    // outbreak's notice, the team choice or the class cards.
    void change_class_key();

    // native_frontend_module_team_selection.cpp: the change-team and class
    // choices turned into the server's packets.
    void consume_change_team_action(std::optional<ChangeTeamAction> action);
    void handle_class_selection_action(std::optional<ClassSelectionAction> action);
    std::uint8_t automatic_team_class(std::uint8_t team) const;
    void submit_loadout_selection(const world::ClassSelection& selection, std::uint8_t team);
    // A join ticket older than its lifetime is renewed before the first
    // spawn request: the choice waits in JoinTicketRefresh while the fresh
    // ticket is fetched, then goes out with whichever name holds.
    struct JoinTicketRefresh {
        world::ClassSelection selection;
        std::uint8_t team = 0;
        std::uint64_t generation = 0;  // 0: abandoned with its match
        std::future<network::EmberlineTicketResult> ticket;
    };
    void begin_join_ticket_refresh(const world::ClassSelection& selection, std::uint8_t team);
    void pump_join_ticket_refresh();
    // The change-team screen's teams as the match has them now, in the look
    // it has (the first team choice or a change in play).
    void refresh_change_team_menu();
    // native_frontend_module_ugc_loadout.cpp: the map editor's loadout in
    // place of the class cards. configure_ugc_loadout fills the model from
    // the match (prefab names, the mode's objectives, the player's current
    // loadout when in game); false when it cannot, so that the class cards
    // are shown. The rest routes the screen's input, sounds and objective
    // reports and opens it from the pause menu or at start-up.
    bool configure_ugc_loadout(std::uint8_t team, bool in_game,
                               UgcLoadoutLibrary library = UgcLoadoutLibrary::construct);
    void open_ugc_loadout_from_pause(UgcLoadoutLibrary library);
    ui::DrawList ugc_loadout_draw_list(ui::PixelExtent extent) const;
    void ugc_loadout_pointer_release(std::optional<ui::Point> pixels);
    void ugc_loadout_wheel(std::int32_t steps);
    void ugc_loadout_input(ui::InputEvent event);
    void handle_ugc_loadout_action(UgcLoadoutAction action);
    void play_ugc_loadout_cue(std::optional<UgcLoadoutAudioCue> cue);
    void apply_ugc_objectives_report(std::optional<std::uint8_t> previous_mode);
    void open_fixture_screen();

    // native_frontend_module_kick_vote.cpp
    ChangeTeamServerState kick_vote_roster_state() const;
    void open_kick_vote_select();
    void refresh_kick_vote_roster();
    // Refreshes the open menu's rows and ticks it for one drawing of the game
    // view; closes it outside the game HUD of a live match.
    void step_kick_vote_menu(bool live_game_hud);
    void release_kick_vote(std::optional<ui::Point> pixels);
    void send_kick_vote_request(const KickVoteRequest& request);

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
    ServerBrowserModel server_browser;
    CustomMatchMenuModel custom_match_menu;
    CreateMatchMenuModel create_match_menu;
    FrontendShellModel create_match_pages;
    std::optional<CreateMatchMenuPresentation> create_match_presentation;
    PlayerProfileMenuModel profile_menu;
    ParityDebugMenuModel parity_debug_menu;
    InventoryMenuModel inventory_menu;
    std::unique_ptr<InventoryView> inventory_view;
    bool inventory_view_failed = false;  // the native screen serves for the rest of the run
    std::unique_ptr<InventorySession> inventory_session;
    std::unique_ptr<CosmeticIconCache> cosmetic_icons;  // made for the first icon
    // The equipment the cosmetic models were last built for.
    std::vector<std::pair<std::string, std::string>> cosmetic_equipment_seen;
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
    std::unique_ptr<SettingsMenuModel> settings_menu;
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
    std::string browser_status;

    // 57-76: online services, Steam and hosting.
    std::future<BrowserRefreshOutcome> browser_refresh;
    std::shared_ptr<network::EmberlineIdentityService> identity_service;
    std::unique_ptr<platform::NativeSteamClient> steam_client;
    std::unique_ptr<network::EmberlineSocialClient> social_client;
    bool identity_ready = false;
    bool return_to_main_menu_pending = false;
    std::optional<ServerConnectRequest> pending_connect_request;
    core::DeferredCleanupQueue local_host_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<ClassLoadoutStore> class_loadouts;
    std::unique_ptr<FavoriteServerStore> favorite_servers;
    FavoriteServerSet favorite_server_ids;

    // 77-84: the live match and the module's flags.
    core::DeferredCleanupQueue connection_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<network::LiveProtocol168Connection> connection;
    core::DeferredCleanupQueue::Reservation connection_reservation;
    LiveMatchState live_match;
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
    PauseMenuModel pause_menu{{true, true, true, true, false, false, false, false, false}};
    ChangeTeamMenuModel change_team_menu;
    ClassSelectionMenuModel class_selection_menu;
    UgcLoadoutMenuModel ugc_loadout_menu;
    bool fixture_screen_opened = false;
    core::DeferredCleanupQueue bootstrap_cleanup{shell_limits::cleanup_queue_capacity};
    std::unique_ptr<world::TutorialWorldBootstrap> world_bootstrap;
    core::DeferredCleanupQueue::Reservation bootstrap_reservation;
    std::shared_ptr<world::VxlMap> map;
    // The loading screen's START glow blinks from the moment the match is
    // ready; its splash fades out over a second once a loaded map is held.
    bool loading_blink_active = false;
    std::chrono::steady_clock::time_point loading_blink_start{};
    std::weak_ptr<world::VxlMap> loading_fade_world;
    std::chrono::steady_clock::time_point loading_fade_start{};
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
    // Why the last start failed, as logged: a retry failing alike says nothing.
    std::string steam_unavailable_reason;
    // The clock of the Steam glue's waits and join window; tests set their own.
    std::function<std::chrono::steady_clock::time_point()> steam_clock{
        &std::chrono::steady_clock::now};
    std::optional<platform::SteamJoinTarget> pending_steam_join;
    // The Steam tunnels; both stop before the runtime does. The client tunnel
    // serves steam_tunnel_host while it runs.
    platform::SteamP2PClient steam_client_tunnel;
    platform::SteamP2PHost steam_host_tunnel;
    std::uint64_t steam_tunnel_host = 0;
    // A match entry waiting for its Steam tunnel (native_frontend_module_steam.cpp).
    struct PendingSteamTransport {
        ServerConnectRequest request;
        std::uint32_t timeout_ms = 0;
        std::string player_name;
        SteamJoinTask task;
    };
    std::optional<PendingSteamTransport> steam_transport;
    platform::SteamJoinDeduplicator steam_join_dedup{5000};
    std::future<std::string> steam_lobby_lookup;
    // The hosted match over Steam: the host waiting for the relays, the Steam
    // id it is hosted under once it runs (0 when none), its lobby (0 when
    // none) and connect text.
    struct PendingSteamHost {
        std::uint16_t port = 0;
        std::string server_identity;
        std::chrono::steady_clock::time_point relay_deadline{};
    };
    std::optional<PendingSteamHost> steam_host_wait;
    std::uint64_t hosted_steam_id = 0;
    std::future<std::uint64_t> steam_lobby_creation;
    std::uint64_t hosted_steam_lobby = 0;
    bool leave_steam_lobby_when_created = false;
    std::string hosted_steam_connect;
    // What the last Steam host's hello asked tickets for, and the connect
    // text last published as rich presence.
    std::string host_ticket_server_id;
    std::string presence_connect_string;
    std::unique_ptr<world::SkinVariantPreferences> skin_variant_preferences;

    // Smaller state described by role.
    FrontendTickRecord tick_record;
    bool window_focused = true;
    bool settings_skip_next_close = false;
    bool relative_mouse = false;
    std::optional<FrontendScreen> traced_screen;
    std::string traced_status;

    // The client world: its loading, the tutorial's tool and arm meshes and
    // the state of the world step.
    std::string skydome_name = "Classic_B.txt";
    std::uint64_t uploaded_chunk_count = 0;
    std::uint64_t expected_chunk_count = 0;
    bool legacy_lighting = false;  // compatibility shading, also for live re-meshes
    bool pending_enter = false;
    std::optional<std::array<std::uint8_t, 3>> pending_block_color;
    std::optional<world::ClassSelection> pending_class_selection;
    std::vector<std::uint8_t> minimap_rgba;  // the derived world's overview
    std::uint64_t minimap_revision = ~std::uint64_t{0};
    bool minimap_changed = false;
    // The map whose changed tiles sync_minimap_texture last took into the
    // image; 0 when the image came from anywhere else.
    std::uint64_t minimap_map_identity = 0;
    std::uint64_t minimap_generation = 0;
    std::string minimap_image_name = "runtime/minimap";
    std::map<world::TutorialTool, world::ChunkMesh> tutorial_tool_meshes;
    std::array<float, 3> pistol_muzzle_tip{};
    std::array<std::optional<world::WeaponModelPart>, 2> pistol_view_meshes;
    std::array<world::ChunkMesh, 5> arm_meshes;
    TutorialArmCache arm_cache;
    world::UgcPrefabControl ugc_prefab_control;
    CharacterAccessoryPool accessory_pool;
    ParachuteMeshState parachute_meshes;
    std::vector<PendingEntityBlast> pending_entity_blasts;
    double clock_sync_accumulator = 0.0;  // seconds
    bool tutorial_end_pending = false;
    double tutorial_end_timer = 0.0;  // seconds
    std::uint32_t destroyed_targets_shown = 0;
    // The first-person muzzle flash of the last shot.
    struct MuzzleFlash {
        std::uint8_t tool = 0;
        float roll_degrees = 0.0f;
        double spread = 0.0;
        bool present = false;
    };
    std::uint32_t muzzle_flash_counter = 0;
    MuzzleFlash last_muzzle_flash;
    // Entities a player carries, by entity id, filled by the packet pump.
    struct ServerEntityAttachment {
        std::uint8_t carrier = 0;
        world::EntityAttachment attachment;
    };
    std::map<std::uint64_t, ServerEntityAttachment> server_entity_attachments;
    std::optional<std::chrono::steady_clock::time_point> kick_vote_drawn_at;

    // The cue direction (native_frontend_module_sound*.cpp): the port over the
    // audio module, then the records. Declared after the module it refers to,
    // so it goes first.
    std::unique_ptr<SoundPort> sound_port;
    CueDirectionRecords sound;
    // The clock of the server sounds' spacing rules; tests set their own.
    std::function<std::chrono::steady_clock::time_point()> sound_clock{
        &std::chrono::steady_clock::now};
    // Settings: the side files beside settings.toml and the menu's state.
    std::uint64_t skin_variant_revision_seen = 0;
    ClassLoadoutMap saved_class_loadouts;
    std::optional<std::uint8_t> server_region;  // from server_region.txt, for the server browser
    bool settings_text_input = false;           // the settings menu turned text input on
    // A changed skin choice: the first-person models (view model, class arms,
    // tools, scripted weapon) are built again and the flag cleared.
    bool first_person_models_stale = false;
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
        bool ever_loaded = false;  // a later load is a switch
        std::uint8_t arms_class = 0;
        bool with_arms = false;
    };
    WeaponViewModelState weapon_view_model;
    struct TutorialViewState {
        bool uploaded = false;
        bool visible = false;
        std::uint8_t kind = 0;  // 0 block, 1 spade, 2 pistol
        bool sight_loaded = false;
        bool pin_loaded = false;
        std::optional<std::array<float, 3>> pistol_tip;
    };
    TutorialViewState tutorial_view;
    struct ScriptedSkinState {
        std::unique_ptr<world::ScriptedWeapon> weapon;
        std::string identifier;
        std::vector<std::string> failed;  // never tried again this run
        std::map<std::uint64_t, std::uint32_t> model_slots;
        std::map<std::uint64_t, std::uint32_t> sound_handles;
        ScriptedWeaponImages images;
        std::chrono::steady_clock::time_point last_update{};
        std::uint32_t pending_shots = 0;
        bool reload_started = false;
        bool reload_finished = false;
        std::uint8_t melee_variant = 0;
        ScriptedWeaponInputState input;
        world::ScriptedWeaponMotion motion;
    };
    ScriptedSkinState scripted_skin;
    std::uint8_t debug_view_mode = 0;  // 0..7; odd modes show the tinted arms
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
    // Shots as presented here: the terrain contacts already shown (matched
    // against the server's impacts), the tracers in flight and the muzzle
    // point of the last first-person view, in the view's axes.
    struct PresentedHitscanContact {
        std::uint8_t shooter = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t z = 0;
        std::int32_t stamp = 0;
    };
    std::deque<PresentedHitscanContact> presented_hitscan_contacts;
    struct PresentedTracer {
        world::TracerState state;
        std::uint32_t id = 0;
    };
    std::deque<PresentedTracer> tracers;
    std::uint32_t tracer_counter = 0;
    std::optional<std::array<float, 3>> view_muzzle_anchor;
    // Input routing (native_frontend_module_keys.cpp and its neighbours).
    bool scoreboard_held = false;
    double look_delta_x = 0.0;
    double look_delta_y = 0.0;
    std::optional<ui::Point> server_browser_pointer;  // canvas pixels
    bool server_browser_pressed = false;
    bool profile_pointer_held = false;
    ProfileScoreRequest profile_score_request = run_profile_query;
    std::future<ProfileOutcome> profile_task;
    PlayerProfileRequest profile_task_request;  // the running task's
    std::string profile_task_player_name;       // the name the running task searches for
    // Whose profile the screen shows: absent for the player's own.
    struct ProfileSubject {
        std::uint64_t account_id = 0;  // 0: found by the name
        std::string name;
    };
    std::optional<ProfileSubject> profile_subject;
    bool profile_task_own = true;  // the running task loads the player's own profile
    // The profile screen's own status line: why the load failed, or that the
    // achievements page could not be opened; emptied when the screen opens.
    std::string profile_notice;
    std::optional<PlayerProfileRequest> queued_profile_request;
    std::uint64_t score_account_id = 0;  // found by a name search for score_account_name
    std::string score_account_name;
    LeaderboardMenuModel leaderboard_menu;
    // The board's row last clicked and when, for a double click.
    std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>>
        leaderboard_row_click;
    LeaderboardFetcher leaderboard_fetcher = fetch_leaderboard_page;
    std::future<LeaderboardOutcome> leaderboard_task;
    LeaderboardRequest leaderboard_task_request;  // the running task's
    std::string leaderboard_task_player_name;     // the name the running task searches for
    std::string leaderboard_failure;              // why the board shown failed, for its screen
    std::optional<LeaderboardRequest> queued_leaderboard_request;
    PlayerProfilePresentationContext::ControlState profile_back_state{};
    PlayerProfilePresentationContext::ControlState profile_achievements_state{};
    PlayerProfilePresentationContext::ControlState profile_filter_state{};
    bool score_drag = false;
    double score_drag_offset = 0.0;  // the press's y minus the thumb's top, pixels
    // The class selection's entry flags.
    bool class_selection_from_match = false;
    bool class_selection_ugc_loadout = false;
    std::array<bool, 3> class_selection_entry_flags{};
    // The origin of the UGC save the shown save error retries.
    std::optional<std::uint8_t> failed_ugc_save_origin;
    // The HUD, the match overlays and the in-match menus: the chat's captions,
    // the frozen end-of-game preview, the results camera, the map-editor help
    // flags and the kept prefab block counts.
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
    PrefabBlockCounts prefab_block_counts{[this](std::string_view name) {
        return resolve_prefab_model(config.retail_asset_root, name);
    }};
    // The client world (native_frontend_module_player_draws.cpp and its
    // neighbours): each player's spawn blink and the clock of the walk cycle.
    struct SpawnBlinkState {
        std::uint32_t generation = 0;
        float aux = 0.0f;    // the last aux_value_1 seen
        double clock = 0.0;  // the status-effect clock at the last update
        world::RetailSpawnBlink blink{1.0};
    };
    std::map<std::uint8_t, SpawnBlinkState> spawn_blinks;
    double animation_clock_ms = 0.0;
    // The map editor's tools: where the selected prefab would go, its model,
    // the block palette's selection and the map preview waiting for its texture.
    struct PrefabCandidate {
        bool valid = false;
        bool placeable = false;
        std::uint32_t block_cost = 0;
        world::Vec3 position;               // the ghost's centre cell
        world::PrefabPlacementCell anchor;  // each coordinate cut to 16 bits
        std::uint8_t yaw = 0;
        std::uint8_t pitch = 0;
        std::uint8_t roll = 0;
    };
    PrefabCandidate prefab_candidate;
    std::uint8_t prefab_yaw_offset = 0;
    struct LoadedPrefabModel {
        std::string name;
        world::PrefabPlacementCell size;
    };
    std::optional<LoadedPrefabModel> prefab_model;
    world::PrefabPlacementPreview prefab_preview;
    std::uint8_t palette_index = 0;
    bool palette_selected = false;
    bool palette_touched = false;
    std::uint32_t block_color_value = 0;  // 0xRRGGBB, as SetColor sends it
    bool custom_block_color = false;
    std::vector<std::byte> pending_ugc_preview_png;
    std::vector<std::uint8_t> pending_ugc_preview_rgba;
    std::uint32_t pending_ugc_preview_extent = 0;
    bool ugc_preview_texture_dirty = false;
    std::optional<render::UiTextureInfo> ugc_preview_texture;
    bool ugc_screenshot_hud_open = false;
    // Overlays: how the selection screens were reached, a spectator's team
    // pick waiting for its class, the spawn request of the join and the last
    // selection sent.
    SelectionFlowFlags selection_flow;
    std::optional<std::uint8_t> pending_spectator_join;
    bool initial_player_submitted = false;
    std::optional<world::ClassSelection> submitted_selection;
    // The server browser, the create-match effects and the inventory pump.
    BrowserRefreshStarter start_browser_refresh = start_browser_refresh_thread;
    ServerBrowserRefreshRequest browser_refresh_request;                // the running refresh's
    std::stop_source browser_refresh_stop;                              // the running refresh's
    std::optional<ServerBrowserRefreshRequest> queued_browser_refresh;  // the newest asked for
    bool browser_shown = false;  // the browser was the active screen at the last pump
    // The Steam friends' joinable matches taken for the last Friends refresh.
    std::vector<platform::SteamFriendMatch> steam_friend_matches;
    // The servers whose match world began loading in this run: HISTORY.
    std::set<std::string, std::less<>> joined_servers;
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
    // The menus (native_frontend_module_quick_play.cpp and the input
    // routing): the quick-play search asked for and the one running, the
    // Steam overlay's hold on input, and the server password prompt of the
    // loading screen.
    std::optional<QuickPlaySearchIntent> quick_play_search;
    QuickPlaySearchIntent quick_play_refresh_for;
    std::future<BrowserRefreshOutcome> quick_play_refresh;
    std::stop_source quick_play_refresh_stop;  // the running search's
    platform::SteamOverlayInputGate steam_overlay_gate;
    ServerPasswordPromptModel password_prompt;
    // connect3, local hosting (native_frontend_module_local_host.cpp): the
    // start worker and its generations, the hosted server with its clean-up
    // slot, the room secrets and the count of retired servers still closing.
    struct LocalHostState {
        std::future<LocalHostOutcome> start;
        std::uint64_t next_generation = 1;
        std::uint64_t generation = 0;  // the current start's; 0 when none
        std::shared_ptr<std::atomic<bool>> cancel;
        bool loading_shown = false;
        std::unique_ptr<platform::LocalServerProcess> server;
        std::unique_ptr<platform::RelayHostTunnel> tunnel;  // a public match's
        std::optional<RelayLobby> lobby;                    // a public match's
        RelayLobbyClose close_lobby;                        // the lobby's service's
        std::stop_source start_stop;                        // the running start's
        core::DeferredCleanupQueue::Reservation reservation;
        std::string admin_password;  // never logged
        std::string creator_token;   // never logged
        bool host_claimed = false;
        std::shared_ptr<std::atomic<int>> closing = std::make_shared<std::atomic<int>>(0);
    };
    LocalHostState local_host;
    // The relay lobbies of public matches: the identity service's, unless a
    // test puts its own here.
    RelayLobbyService relay_lobbies;
    // connect3, the Steam way in (native_frontend_module_ways_in.cpp): when
    // the runtime is tried again, and whether the last try failed.
    struct SteamWaysIn {
        std::chrono::steady_clock::time_point next_runtime_retry{};
        bool unavailable = false;
    };
    SteamWaysIn steam_ways_in;
    // The subscribed Workshop maps (native_frontend_module_ways_in.cpp): the
    // sync service, made once the runtime is ready and destroyed before it
    // stops; when a pass was last asked for; the status last acted on.
    struct WorkshopMaps {
        std::unique_ptr<platform::WorkshopSyncService> service;
        std::optional<std::chrono::steady_clock::time_point> last_request;
        std::uint64_t seen_generation = 0;
        std::uint64_t seen_passes = 0;
    };
    WorkshopMaps workshop_maps;
    // The map editor (native_frontend_module_ugc_layers.cpp, _ugc_save.cpp):
    // the screenshot view's capture step (0 idle, 1 armed, 2 requested), the
    // save waiting for the editor server and the edited map's preview as
    // last sent or received.
    std::uint8_t ugc_preview_capture_state = 0;
    bool ugc_save_pending = false;
    std::chrono::steady_clock::time_point ugc_save_deadline{};
    UgcSaveOrigin ugc_save_origin = UgcSaveOrigin::hotkey;
    std::vector<std::uint8_t> ugc_map_preview_png;
    bool ugc_loader_preview_shown = false;
    // The results screen's screenshot: a capture waited for, its number and
    // the write running on a task.
    bool retail_screenshot_requested = false;
    std::uint32_t retail_screenshot_number = 0;
    std::future<RetailScreenshotWrite> retail_screenshot_write;
    // The sign-in screen's running operation and the native Steam client's
    // last seen state (native_frontend_module_identity.cpp).
    IdentityOperation identity_operation = IdentityOperation::none;
    // The match's join ticket (live/native_frontend_module_match.cpp): the
    // running request and its generation, the one waiting behind it, and the
    // generation whose answer counts.
    std::optional<MatchIdentityRequest> pending_match_identity;
    std::future<MatchIdentityOutcome> match_identity_task;
    std::optional<MatchIdentityRequest> queued_match_identity;
    std::uint64_t match_identity_generation = 0;
    std::uint64_t current_match_identity_generation = 0;
    std::optional<JoinTicketRefresh> join_ticket_refresh;
    std::uint64_t next_join_ticket_generation = 1;
    std::future<network::EmberlineAuthResult> identity_task;
    // The upload of hosted match results (native_frontend_module_identity.cpp):
    // one worker at a time, due at most every 30 s and soon after a hosted
    // match ends.
    struct HostedResultsUpload {
        std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
        std::chrono::steady_clock::time_point next_at{};
        std::jthread worker;
    };
    HostedResultsUpload hosted_results;
    std::uint8_t native_steam_state = 0;  // 0 unavailable, 1 starting, 2 ready, 3 retrying
    bool native_steam_failed = false;     // a start failed: "starting" no longer connects
    std::function<std::chrono::steady_clock::time_point()> frontend_clock{
        &std::chrono::steady_clock::now};
    // The in-match presentation's death flow (native_frontend_module_world_camera.cpp):
    // a local death waiting for its jetpack wreck to land, and whether this
    // life's death cry was heard.
    struct PendingLocalDeath {
        std::uint32_t sequence = 0;  // the life the wreck belongs to
        std::optional<std::uint8_t> killer;
        std::optional<std::uint8_t> kill_type;
        bool never_respawn = false;
    };
    std::optional<PendingLocalDeath> pending_local_death;
    bool death_cry_played = false;
    // Remote shots (native_frontend_module_world_shots.cpp): the third-person
    // muzzle flashes still lit, oldest first, and each player's shot bloom as
    // seen from here.
    struct RemoteMuzzleFlash {
        Mat4 transform = mat_identity;
        float remaining = 0.0f;  // seconds
    };
    std::vector<RemoteMuzzleFlash> remote_muzzle_flashes;
    std::array<world::ObservedShotBloom, 128> observed_shot_blooms{};
    // The class the debug view mode was chosen for (native_frontend_module_view_model.cpp).
    std::optional<std::uint8_t> debug_view_class;
    // hosting, the room admin claim (native_frontend_module_local_host.cpp
    // arms it, native_frontend_module_client_packets.cpp sends it): whether
    // it waits and the ClientData sequence it waits for. The secrets and the
    // already-claimed mark are local_host's.
    struct RoomAdminClaim {
        bool armed = false;
        std::int32_t due_sequence = 0;
    };
    RoomAdminClaim room_admin_claim;
    // The user-made maps menu and the publish screen
    // (ugc/native_frontend_module_ugc_route.cpp, _ugc_publish.cpp): the
    // models, the running publication with its stop source, the publisher it
    // calls (tests swap it), and the chosen map's preview texture.
    UgcSelectMenuModel ugc_select_menu;
    UgcPublishMenuModel ugc_publish_menu;
    UgcPublisher ugc_publisher = default_ugc_publisher();
    std::stop_source ugc_publish_stop;
    std::future<network::EmberlineWorkshopResult> ugc_publish_task;
    std::string ugc_publish_preview_path;  // the preview the texture was made from
    bool ugc_publish_preview_shown = false;
    // The map editor's lobby browser and lobby (ugc/_ugc_lobby.cpp,
    // _ugc_start.cpp). The running session's map title and project stem.
    UgcEditorBrowserModel ugc_editor_browser;
    UgcEditorLobbyModel ugc_editor_lobby;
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
    std::uint64_t next_social_request_id = first_social_request_counter;
    // The social lobby glue's state and its lobby join (social/).
    SocialLobbyState social_lobby;
    SocialLobbyJoin social_lobby_join;
    // Until the social client carries lobbies, the editor reaches the
    // service through these: the active lobby as the service reports it and
    // the queue that takes a request (false: refused). Unset, the player has
    // no social lobby and edits locally.
    std::function<std::optional<UgcSocialLobbyView>()> ugc_social_lobby_source;
    std::function<bool(const UgcSocialRequest&)> ugc_social_queue;
    // Why a click on a screen without a status line of its own did not do
    // what its control says (or where it went instead), drawn under the
    // screen until the player leaves it (native_frontend_module_screens).
    struct ScreenNotice {
        FrontendScreen screen = FrontendScreen::MainMenu;
        std::string text;
    };
    ScreenNotice screen_notice;
    void show_screen_notice(FrontendScreen screen, std::string text);
    void append_screen_notice(FrontendScreen screen, ui::DrawList& list) const;
    // A click on a START GAME that quick play cannot start: why not.
    void explain_quick_play_start();
    // The screen the last presented frame drew and how far it had slid
    // sideways, in design pixels; the pointer hits that picture.
    std::optional<FrontendScreen> drawn_screen;
    double drawn_slide = 0.0;
};

}  // namespace quarrion::frontend
