#pragma once
// The in-match presentation: how the client world and the live match look and
// sound from the local player's seat. It owns the world pass of each frame
// and the intermediate frames replayed between ticks, the world step that
// turns the session's output into effects, sounds and HUD messages, the
// meshes and slots of short-lived objects, the remote players' rigs, the
// death camera, the shots as this client shows them (terrain contacts,
// tracers, muzzle flashes), the first-person view model with its arms and
// tools, a weapon cosmetic's scripted skin, the HUD feed and the minimap's
// overview texture.
//
// The room's state is its own: the frame, the tick, the live match room's
// packets, the input and the other rooms change it through the named
// functions below and read it through view().
//
// Thread: the frontend thread only; it starts no task or thread.
//
// Services: what PresentationServices names, below. A failure of its models
// is the call's result or, where the caller has no use for it, the log's; one
// the player meets (a placement preview, the held weapon or the minimap left
// out) the HUD's banner says as well, once a world.
//
// Other rooms:
// - cue room: advance_world_audio, advance_world_step_sounds,
//   consume_entity_events, play_class_voice, play_remote_shot_sound,
//   play_retail_cue, play_server_sound_id, present_impact_sound,
//   sound_access, stop_all_sounds;
// - editor room: send_ugc_prefab_erase, sync_ugc_preview_texture,
//   ugc_prefab_selected, update_prefab_candidate;
// - hud room: what the HUD shows of the session, its banners and its view;
// - inventory room: cosmetic_weapon_icon, equipped_cosmetic;
// - live match room: advance_connection_watchdog, live_match_running,
//   local_player_id, queue_live_chunk_remeshes, send_clock_sync,
//   send_live_client_data, send_live_weapon_actions;
// - overlays room: play_hud_sounds, show_retail_help, sync_minimap_hud_state,
//   tick_hud_overlays;
// - the key names (settings_key_names.h): retail_key_name_for, retail_string_lookup;
// - world room: has_world_session, ensure_accessory_slot,
//   load_tutorial_class_arms, the overview image (minimap_image,
//   minimap_image_current, minimap_image_changed, refresh_minimap_image,
//   note_minimap_uploaded, drop_minimap_image) and the tutorial's end
//   (schedule_tutorial_end, tutorial_end_due, note_destroyed_targets).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/inventory/inventory_data.h"
#include "frontend/match/match_overlays.h"
#include "frontend/presentation/camera/death_camera.h"
#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/presentation/camera/presentation_matrix.h"
#include "frontend/presentation/camera/world_frame_rules.h"
#include "frontend/presentation/characters/character_accessory_pool.h"
#include "frontend/presentation/characters/character_flashes.h"
#include "frontend/presentation/characters/remote_player_rigs.h"
#include "frontend/presentation/models/effect_meshes.h"
#include "frontend/presentation/models/entity_meshes.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/models/session_model_light.h"
#include "frontend/presentation/view_model/scripted_weapon_images.h"
#include "frontend/presentation/view_model/scripted_weapon_input.h"
#include "frontend/presentation/view_model/view_model_layout.h"
#include "frontend/presentation/view_model/view_model_transforms.h"
#include "frontend/shell/shell_types.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/world_update.h"
#include "render/world/world_draw_requests.h"
#include "settings/shader_quality.h"
#include "ui/draw_list.h"
#include "world/effects/replicated_shot.h"
#include "world/effects/retail_effects.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/lighting/dynamic_light.h"
#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"
#include "world/models/retail_character_pose.h"
#include "world/models/retail_presentation.h"
#include "world/models/scripted_weapon.h"
#include "world/models/weapon_model_set.h"
#include "world/motion/player_movement.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::network {
struct ShootFeedbackPacket;
}  // namespace quarrion::network

namespace quarrion::platform {
class WindowPort;
struct WindowExtent;
}  // namespace quarrion::platform

namespace quarrion::render {
class UiRenderer;
class WorldRenderer;
}  // namespace quarrion::render

namespace quarrion::settings {
struct ClientSettings;
}  // namespace quarrion::settings

namespace quarrion::ui {
struct PixelExtent;
}  // namespace quarrion::ui

namespace quarrion::world {
enum class TutorialTool : std::uint8_t;
class EmissiveVolume;
class ParticleSystem;
class SkylightMap;
class TerrainEffectSimulation;
class TutorialWorldSession;
class VxlMap;
}  // namespace quarrion::world

namespace quarrion::frontend {

struct AttachmentAnchor;
class CueRoom;
class EditorRoom;
class FrontendNavigationModel;
class FrontendText;
class HudRoom;
class InventoryRoom;
class LiveMatchRoom;
class LocalizationCatalog;
class OverlaysRoom;
class SpriteTextureCache;
class WorldRoom;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct PresentationServices {
    // The client world (none between matches), the loaded match map behind
    // the loading screen, and the match state.
    const std::unique_ptr<world::TutorialWorldSession>& world;
    const std::shared_ptr<world::VxlMap>& map;
    LiveMatchState& live_match;
    render::WorldRenderer& world_renderer;
    render::UiRenderer& ui_renderer;
    SpriteTextureCache& sprites;  // holds the minimap's overview texture
    // The world's effects and lighting.
    world::ParticleSystem& particles;
    world::TerrainEffectSimulation& terrain_effects;
    world::SkylightMap& skylight;
    const world::EmissiveVolume& emissive;
    // The sound port, null or not yet up until `audio_ready`.
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    const settings::ClientSettings& applied_settings;
    const NativeFrontendConfig& config;
    FrontendNavigationModel& navigation;
    const FrontendTickRecord& tick_record;
    platform::WindowPort& window;
    const platform::WindowExtent& window_extent;
    const bool& window_minimized;
    const ui::PixelExtent& frame_extent;  // the renderer's pixel size
    const std::string& minimap_texture_key;
    const FrontendText& text;
    const LocalizationCatalog& localization;  // the key names' texts
    // Draws one command of the UI list onto the frame being presented.
    std::function<bool(const ui::DrawCommand&)> draw_command;
    // The frame's failure, read by the shell when a frame is not drawn.
    std::string& last_error;
    CueRoom& cue;
    HudRoom& hud;
    LiveMatchRoom& live;
    OverlaysRoom& overlays;
    WorldRoom& world_room;
    // The rooms made after this one; their slots are filled before any call.
    const std::unique_ptr<EditorRoom>& editor;
    const std::unique_ptr<InventoryRoom>& inventory;
};

class PresentationRoom {
public:
    PresentationRoom(const PresentationRoom&) = delete;
    PresentationRoom& operator=(const PresentationRoom&) = delete;

    struct View;
    // The room is made by the shell; its state and its private steps
    // are its own (presentation_room_impl.h, which only its sources include).
    static std::unique_ptr<PresentationRoom> make(PresentationServices services);
    virtual ~PresentationRoom() = default;
    virtual View view() const = 0;

    // --- The world view of a frame and the frames between ticks.
    // The world pass of a frame with a session; false when the submission
    // failed (the frontend's error holds why). `factor` is the frame's
    // interpolation factor.
    virtual bool compose_world_view(double& factor) = 0;
    // A session is shown: the HUD is on the navigation stack and the world
    // renderer is up.
    virtual bool world_pass_wanted() const = 0;
    // Without a session: the loaded match map behind the loading screen (the
    // first frames there warm the world's pipeline) and behind the team and
    // class choices of a live match. False when the submission failed (the
    // frontend's error holds why).
    virtual bool compose_menu_backdrop() = 0;
    // Draws a UI list, shifting world-anchored commands while the factor is
    // below 1; false at the first command that fails.
    virtual bool draw_frame_commands(const ui::DrawList& list, double factor) = 0;
    virtual std::int64_t intermediate_frame_period() const = 0;
    virtual std::int32_t present_intermediate(double alpha) = 0;
    virtual bool render_intermediate_frame(double fraction) = 0;
    // The scene the intermediate frames replay: a frame drops it first (and
    // again when it fails); a drawn frame whose world pass made it valid
    // keeps its UI list there and whether the scripted skin drew its images.
    virtual void drop_interpolation_scene() = 0;
    virtual void keep_interpolation_ui(ui::DrawList&& list, bool scripted_images_drawn) = 0;
    // The 2D list the last frame drew, once a new frame has dropped it (else
    // an empty list), for the new frame to build in its storage.
    virtual ui::DrawList take_spent_ui_list() = 0;
    // The world anchors of the labels: a tick's registrations start afresh;
    // `add_world_anchor` gives the anchor's 1-based index, 0 when the tick
    // is full.
    virtual void roll_world_anchors(std::uint64_t tick) = 0;
    virtual std::uint16_t add_world_anchor(const WorldAnchorTrack::Anchor& anchor) = 0;
    // Whether the frame's dropped UI draws are to be reported; it is
    // remembered.
    virtual bool report_dropped_draws(std::uint64_t frame, std::size_t dropped) = 0;
    virtual std::optional<std::uint8_t> presented_local_player() const = 0;
    // The match results camera's pose while it is on.
    virtual std::optional<MatchResultCamera> results_camera_pose() const = 0;
    virtual settings::ShaderQuality effective_shader_quality() const = 0;
    virtual void apply_world_quality_profile() = 0;
    virtual void fill_particle_draws(world::Vec3 eye, double draw_distance, double factor) = 0;
    // The terrain effects' and projectiles' draws, appended to a kept list.
    virtual void append_terrain_effect_draws(std::vector<render::WorldModelDraw>& draws) const = 0;
    virtual void append_projectile_draws(std::vector<render::WorldModelDraw>& draws) const = 0;
    // The held building tool's preview at the aim: the block or flare ghost,
    // the prefab, the editor marker or the deployable; not const, as it
    // moves the prefab candidate along.
    virtual std::vector<render::WorldModelDraw> placement_preview_draws() = 0;
    // Keeps the held tool's preview meshes in their slots (the block ghost's
    // cubes, the prefab, the marker's two parts, the deployable's parts),
    // rebuilding only what changed; false when an upload failed. A model that
    // cannot be loaded leaves its preview out. Either reason is said.
    virtual bool sync_placement_preview_meshes() = 0;
    virtual bool sync_deployable_preview_meshes(std::uint8_t tool) = 0;
    // The colour the block previews wear: the picked one, else the session's.
    virtual world::VxlColor preview_block_color() const = 0;
    virtual bool upload_preview_mesh(std::uint32_t slot, const world::ChunkMesh& mesh) = 0;
    // A tool without a prefab or marker preview is held.
    virtual void forget_held_previews() = 0;
    virtual std::vector<render::WorldModelDraw> entity_draws() const = 0;
    virtual std::vector<render::SpotShadowDraw> world_spot_shadow_draws() const = 0;

    // --- The match world step, once a tick while a world is on screen.
    virtual WorldStepResult step_match_world(double period_seconds, bool present) = 0;
    virtual void carry_server_entities() = 0;
    // The roster position (interpolated when shown) and orientation of a
    // remote player; none when the roster does not hold it.
    virtual std::optional<world::PlayerMovementState> remote_carrier_state(
        std::uint8_t player) const = 0;
    // Where a player's carried entities hang from: the local player's own
    // position and yaw, else the shown roster position and facing; none for
    // a player the roster does not hold.
    virtual std::optional<AttachmentAnchor> attachment_anchor(std::uint8_t player) const = 0;
    // The other players' bodies for the session's movement, in a live match.
    virtual void apply_live_collision_bodies() = 0;

    // --- The world's models and their slots.
    virtual std::optional<world::Kv6Model> load_runtime_model(const std::string& name,
                                                              std::string* error) = 0;
    // A mesh synchronisation gives the failure's sentence (the model or the
    // upload that failed), empty when it went through; a caller that has no
    // use for it may drop it.
    virtual std::string sync_terrain_effect_meshes() = 0;
    virtual std::string sync_projectile_meshes() = 0;
    virtual std::string sync_entity_meshes() = 0;
    // The three mesh synchronisations of the world step, in order; false with
    // `last_error` naming the one that failed.
    virtual bool sync_world_step_meshes() = 0;
    // The mesh of "kv6/" + model name + ".kv6" recoloured, cached under the
    // attachment and the colour (a failed load too); null when it cannot be
    // drawn.
    virtual const world::ChunkMesh* character_attachment_mesh(std::string_view model_name,
                                                              std::uint64_t attachment_code,
                                                              world::VxlColor color) = 0;
    // The accessory pool's slot for the key: resident, or the model's mesh in
    // the colour uploaded within the pass's budget; the outcome says why
    // there is none.
    virtual CharacterAccessoryPool::Result acquire_accessory_slot(const std::string& key,
                                                                  std::string_view model_name,
                                                                  std::uint64_t attachment_code,
                                                                  world::VxlColor color) = 0;
    // A team's colour, shade 255: the match's own in a live match, the fixed
    // team colours otherwise, grey for a team without one.
    virtual world::VxlColor remote_team_color(std::uint8_t team) const = 0;
    // The parachute mesh in its slot (17 first person, else 16); tried once per
    // world.
    virtual bool ensure_parachute_mesh(bool first_person) = 0;
    // The local player's open parachute above the eye.
    virtual std::optional<render::WorldModelDraw> local_parachute_draw() = 0;
    // The world's teardown: the spawn blinks, the accessory pool and the
    // parachute meshes (their slots are emptied next), the rigs, the mesh
    // keepers, the interpolation, the view models and the shots are
    // forgotten.
    virtual void clear_presentation() = 0;

    // --- The roster's players in third person.
    // Every roster player in third person, once a frame.
    // The players' draws appended to draws, whose storage a kept list reuses.
    virtual void tutorial_player_draws(std::vector<render::WorldModelDraw>& draws) = 0;
    virtual void append_player_draws(const network::RemotePlayerReplica& player,
                                     const network::Protocol168InitialInfo& header,
                                     std::vector<render::WorldModelDraw>& draws) = 0;
    // Advances the player's spawn-protection blink; whether it shows this frame.
    virtual bool spawn_flash_on(const network::RemotePlayerReplica& player) = 0;
    // The spawn-protection flash copies of a body and of a held tool, from the
    // accessory pool; none until every part has a slot.
    virtual std::optional<CharacterFlashSlots> character_flash_slots(
        const network::RemotePlayerReplica& player, const RemotePlayerRenderRig& rig) = 0;
    virtual std::optional<std::array<std::uint32_t, 3>> character_flash_tool_slots(
        std::uint8_t tool, std::uint64_t count, world::VxlColor color) = 0;
    // The live roster's rigs after a roster change, against the tick's build
    // budget: those of players who left are dropped, then every player is
    // synced in id order; stops at the first failure and gives its sentence.
    // The tick opens the budget before the packet pump.
    virtual std::string sync_roster_players() = 0;
    virtual void open_rig_build_budget() = 0;
    // One remote player's rig (created, kept or rebuilt), against the budget;
    // a failure is logged, and the next update tries again.
    virtual bool sync_remote_player_rig(const network::RemotePlayerReplica& player) = 0;
    // Clears the smallest released rig slot, unless a rig was built this tick.
    virtual void release_remote_rig_slot() = 0;
    // One tick's rig work over any roster: a fresh budget, the sync and one
    // released slot (for the benchmarks and the presentation tests).
    virtual std::string sync_remote_player_rigs(const network::Protocol168Roster& roster) = 0;
    // Between server updates: every rig's remote motion and every jetpack
    // wreck move on by the tick.
    virtual void advance_remote_motion(double seconds) = 0;
    // A world update's row for a remote player with a rig: its motion sample
    // over the time since the last one, and whether it moves.
    virtual void follow_remote_player(const network::RemotePlayerReplica& replica,
                                      const network::WorldPlayerWeaponRow& row,
                                      std::int32_t stamp) = 0;
    // A remote player's shot and block-sucker state, on its rig when it has
    // one.
    virtual void note_remote_shot(std::uint8_t player, std::int32_t stamp) = 0;
    virtual void note_remote_block_sucker(std::uint8_t player, std::uint8_t stage,
                                          std::uint32_t sequence, bool release) = 0;
    // Where a remote player's rig shows it; none without a rig.
    virtual std::optional<world::Vec3> remote_rig_position(std::uint8_t player) const = 0;

    // --- The local player's death and the death camera.
    // Keeps the death camera fed (grave, killer, chase target) and advances it.
    virtual void refresh_death_camera(double period_seconds) = 0;
    // The local player's death: the death cry, the jetpack wreck's fall when
    // it died in flight, then the death camera; a second report of the same
    // death only adds the killer and the never-respawn flag.
    virtual void begin_local_death(std::optional<std::uint8_t> killer,
                                   std::optional<std::uint8_t> kill_type, bool never_respawn) = 0;
    // The local wreck's fall is over: the death camera starts where it ended.
    virtual void finish_local_jetpack_death(
        const std::optional<world::JetpackDeathState>& snapshot) = 0;
    // The server (re)created the local player: alive ends the death camera,
    // dead begins the death again, the spectator team starts spectating.
    virtual void end_local_death(std::uint8_t team, bool dead) = 0;
    virtual void cycle_death_camera_target(int direction) = 0;
    // The local wreck's fall while it is the pending death's.
    virtual std::optional<world::JetpackDeathState> local_jetpack_death_state() const = 0;
    virtual std::optional<DeathKillerInfo> death_killer_info(
        std::optional<std::uint8_t> killer, std::optional<std::uint8_t> kill_type) const = 0;
    // Whether the death view opens: the server decides in a live match.
    virtual bool death_view_allowed() const = 0;
    virtual ChaseTargetSource chase_target_source() const = 0;
    // Where a remote player is shown: its rig's motion sample, else the roster.
    virtual DeathCameraTarget presented_player_target(
        const network::RemotePlayerReplica& replica) const = 0;
    // The death camera as the input, the sound listener and the labels see it.
    virtual bool death_camera_active() const = 0;
    virtual DeathCameraPose death_camera_pose() const = 0;
    // The captured mouse: motion turns the camera; a press in the death view
    // hands over to the chase camera, past it `direction` steps through the
    // players followed (0: no step).
    virtual void turn_death_camera(double dx, double dy, double sensitivity) = 0;
    virtual void press_death_camera(int direction) = 0;
    virtual void set_death_camera_fly_key(FlyCameraKey key, bool pressed) = 0;
    // The local player's grave, which the running death camera looks at.
    virtual void bind_death_camera_grave(std::uint64_t entity_id, world::Vec3 position) = 0;
    // The local player lives again (a live spawn).
    virtual void end_death_camera_life() = 0;
    // The world's teardown: the death camera starts anew.
    virtual void reset_death_camera() = 0;

    // --- What the world shows beside players and entities.
    // Keeps the HUD's overview image resident; false when an upload failed,
    // which is said.
    virtual bool sync_minimap_texture() = 0;
    // The world's teardown: the overview of the map that goes is released.
    virtual void release_minimap_texture() = 0;
    // The beams of zoomed enemy snipers, when the server shows them.
    virtual std::vector<render::LaserBeamDraw> sniper_laser_draws() const = 0;
    // The server's objective zones the local player's team may see.
    virtual std::vector<render::ZoneVolumeDraw> objective_zone_draws() const = 0;
    // The tracers in flight, on the effect models' slots.
    virtual std::vector<render::WorldModelDraw> retail_effect_model_draws() = 0;
    // The effect model slot of a model under the asset root, loaded on first
    // use; a failure is remembered.
    virtual std::optional<std::uint32_t> effect_model_slot(std::string_view name) = 0;
    virtual void advance_tracers(double seconds) = 0;

    // --- Shots as this client shows them.
    // A hitscan shot's terrain contacts and, with a muzzle, its tracers.
    virtual void present_hitscan_contacts(std::uint8_t shooter, std::uint8_t tool,
                                          std::uint8_t seed, std::int32_t stamp,
                                          std::array<float, 3> origin,
                                          std::array<float, 3> direction, bool zoomed,
                                          std::optional<double> bloom,
                                          std::optional<std::array<float, 3>> muzzle) = 0;
    // A server impact's match among the contacts already shown: those older
    // than 30 updates are dropped first; a match is taken out, and true.
    virtual bool take_presented_hitscan_contact(std::uint8_t shooter, world::VoxelCell cell,
                                                std::int32_t stamp) = 0;
    // A remote player's shot (ShootFeedback): its muzzle flash, particles and
    // light, its hitscan contacts and tracers, and its sounds.
    virtual void present_remote_shot(const network::ShootFeedbackPacket& packet,
                                     const network::RemotePlayerReplica& shooter) = 0;
    virtual void spawn_remote_muzzle_flash(const network::RemotePlayerReplica& shooter,
                                           std::uint8_t tool, std::uint32_t seed) = 0;
    // The local player's hitscan shots of a tick in a live match.
    virtual void present_local_hitscan_shots(const std::vector<world::WeaponAction>& actions) = 0;
    // The first-person muzzle in world cells.
    virtual std::array<float, 3> local_muzzle_point() const = 0;
    virtual std::optional<ViewMuzzleAnchor> record_view_muzzle_anchor(
        std::span<const ViewMuzzleAnchor> anchors) = 0;
    virtual void record_zoomed_view_muzzle(std::uint8_t tool) = 0;

    // --- The first person: the view model, its arms and tools, the sway.
    // Once a frame: the previews and the held weapon follow the session (a
    // model that fails is said), and the HUD is fed.
    virtual void sync_view_model() = 0;
    virtual bool sync_sandbox_view_model() = 0;
    // The tutorial's three tools: the one-time upload, the kind shown and the
    // crosshair that goes with it.
    virtual void sync_tutorial_view_model() = 0;
    // The view model's draws of this frame, written into draws (cleared
    // first), whose storage a kept list reuses.
    virtual void tutorial_view_model_draws(std::vector<render::ViewModelDraw>& draws) = 0;
    virtual void view_model_draws(std::vector<render::ViewModelDraw>& draws) = 0;
    virtual void sandbox_view_model_draws(std::vector<render::ViewModelDraw>& draws) = 0;
    virtual bool append_local_view_muzzle_flash(std::vector<render::ViewModelDraw>& draws,
                                                std::uint8_t tool, bool zoomed,
                                                world::ViewModelVector offset,
                                                std::optional<ViewMuzzleAnchor> anchor) = 0;
    // Sway x, sway y and bob, advanced once per call.
    virtual std::array<double, 3> first_person_sway() = 0;
    // The class whose arms the first person shows: the local roster entry's
    // in a live match, else the session's.
    virtual std::uint8_t first_person_class() const = 0;
    // The local player's team colour: the roster team's in a live match, the
    // first team's otherwise.
    virtual world::VxlColor local_team_color() const = 0;
    // A changed skin choice or block colour: the first-person models are
    // built again.
    virtual void mark_first_person_models_stale() = 0;
    // Steps the view model's debug mode (0..7).
    virtual void step_debug_view_mode() = 0;
    // A new block colour: the weapon view model loads its tool again.
    virtual void reload_weapon_view_model() = 0;
    // The first-person muzzle flash's time left and whether it is lit, for
    // the status pass that ages them; the aged values are kept back.
    virtual float view_flash_remaining() const = 0;
    virtual bool view_flash_active() const = 0;
    virtual void keep_aged_view_flash(float remaining, bool active) = 0;
    // The tutorial's tool meshes, loaded once: a tool's mesh is kept the
    // first time (the pistol's with its muzzle tip), and the pistol's sight
    // and the sight's pin for the zoomed pistol.
    virtual bool tool_meshes_loaded() const = 0;
    virtual void keep_tool_mesh(world::TutorialTool tool, world::ChunkMesh mesh) = 0;
    virtual void keep_pistol_view_meshes(std::optional<world::WeaponModelPart> sight,
                                         std::optional<world::WeaponModelPart> pin) = 0;
    // The local class's arms: which class and colour they were loaded for
    // (or failed for), the five meshes with their record, and a failure.
    virtual const TutorialArmCache& class_arm_cache() const = 0;
    virtual void keep_class_arms(std::array<world::ChunkMesh, 5> meshes,
                                 TutorialArmCache cache) = 0;
    virtual void remember_class_arm_failure(TutorialArmFailure failure) = 0;

    // --- A weapon cosmetic's scripted skin in first person.
    virtual std::optional<InventoryCosmetic> local_cosmetic(const std::string& slot_key) const = 0;
    virtual bool skin_failed(std::string_view identifier) const = 0;
    // True when the cosmetic's skin now stands in for the tool's view model.
    virtual bool load_scripted_weapon(const InventoryCosmetic* cosmetic, std::uint8_t tool) = 0;
    virtual void clear_scripted_weapon() = 0;
    virtual std::vector<render::ViewModelDraw> scripted_weapon_draws() = 0;
    // The skin's screen images and aim overlays; false when none were due.
    virtual bool draw_scripted_images() = 0;
    // The shots, melee swings and reloads of a tick, for the skin's next frame.
    virtual void note_scripted_weapon_actions(const std::vector<world::WeaponAction>& actions) = 0;

    // --- The HUD feed of the local session.
    virtual void feed_hud_crosshair() = 0;
    virtual void feed_hud_inventory() = 0;
    virtual void feed_hud_state() = 0;
    // The held block, flare or prefab tool's cost and placement hint; false
    // for any other tool.
    virtual bool feed_held_building_tool(std::uint8_t tool,
                                         const world::WeaponDefinition& definition) = 0;

    // --- The state the view shows, by type.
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
    // A local death waiting for its jetpack wreck to land, and whether this
    // life's death cry was heard.
    struct PendingLocalDeath {
        std::uint32_t sequence = 0;  // the life the wreck belongs to
        std::optional<std::uint8_t> killer;
        std::optional<std::uint8_t> kill_type;
        bool never_respawn = false;
    };
    // Each player's spawn blink and the clock of the walk cycle.
    struct SpawnBlinkState {
        std::uint32_t generation = 0;
        float aux = 0.0f;    // the last aux_value_1 seen
        double clock = 0.0;  // the status-effect clock at the last update
        world::RetailSpawnBlink blink{1.0};
    };
    // Remote shots: the third-person muzzle flashes still lit, oldest first,
    // and each player's shot bloom as seen from here.
    struct RemoteMuzzleFlash {
        Mat4 transform = mat_identity;
        float remaining = 0.0f;  // seconds
    };
    // A terrain contact already shown, matched against the server's impacts.
    struct PresentedHitscanContact {
        std::uint8_t shooter = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t z = 0;
        std::int32_t stamp = 0;
    };
    struct PresentedTracer {
        world::TracerState state;
        std::uint32_t id = 0;
    };
    // The first-person muzzle flash of the last shot.
    struct MuzzleFlash {
        std::uint8_t tool = 0;
        float roll_degrees = 0.0f;
        double spread = 0.0;
        bool present = false;
    };
    // The weapon view model.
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
        // The colours the loaded model wears: its arms' and its team's.
        world::VxlColor arms_color{};
        world::VxlColor team_color{};
    };
    struct TutorialViewState {
        bool uploaded = false;
        bool visible = false;
        std::uint8_t kind = 0;  // 0 block, 1 spade, 2 pistol
        bool sight_loaded = false;
        bool pin_loaded = false;
        std::optional<std::array<float, 3>> pistol_tip;
    };
    // The local muzzle flash.
    struct LocalViewFlash {
        std::uint8_t tool = 0;
        float remaining = 0.0f;
        float roll = 0.0f;
        bool active = false;
    };
    // What the preview slots hold: the cubes' colour (0xRRGGBB), the prefab
    // meshed into 22 and 23 with its tint, the marker item there instead,
    // and the deployable whose parts are in 12..15 with each part's lowest
    // y, which seats it on the ground.
    struct PlacementPreviewCache {
        std::optional<std::uint32_t> cube_color;
        std::string prefab_name;
        bool prefab_meshes_built = false;
        bool prefab_editor_tint = false;
        std::optional<std::uint8_t> marker_item;
        bool deployable_built = false;
        std::uint8_t deployable_kind = 0;
        world::VxlColor deployable_team{};
        std::string deployable_cosmetic;
        std::vector<double> deployable_floors;
    };
    // The scripted skin in first person.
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

    // What the world's drawing, the shots, the first person and the remote
    // players keep between frames, read-only, for the readers and the tests;
    // valid while the room is.
    struct View {
        // The lists of the last world submission, the scene the intermediate
        // frames replay and the labels' world anchors.
        const WorldViewLists& world_view;
        const InterpolationScene& interpolation_scene;
        const WorldAnchorTrack& world_anchors;
        // The last backdrop frame's camera, and whether the backdrop's first
        // frames warmed the world's pipeline.
        const std::optional<render::WorldCamera>& backdrop_camera;
        bool world_pipeline_warmed;
        // The death camera and the local death.
        const DeathCameraController& death_camera;
        const std::optional<PendingLocalDeath>& pending_local_death;
        bool death_cry_played;
        // The meshes of short-lived objects and their slots.
        const EntityMeshes& entity_meshes;
        const CharacterAccessoryPool& accessory_pool;
        const ParachuteMeshState& parachute_meshes;
        // The remote players: their rigs, the status-effect clock and the
        // third-person muzzle flashes still lit.
        const RemotePlayerRigs& remote_rigs;
        double status_effect_clock;
        const std::vector<RemoteMuzzleFlash>& remote_muzzle_flashes;
        // Shots: the contacts shown, the tracers in flight (and the last
        // tracer's id) and the first-person muzzle anchor.
        const std::deque<PresentedHitscanContact>& presented_hitscan_contacts;
        const std::deque<PresentedTracer>& tracers;
        std::uint32_t tracer_counter;
        const std::optional<std::array<float, 3>>& view_muzzle_anchor;
        // The first person: the tutorial's tools, the pistol's sight and pin,
        // the class arms, the weapon view model, the tutorial's view, the
        // debug view mode and the scripted skin.
        const std::map<world::TutorialTool, world::ChunkMesh>& tutorial_tool_meshes;
        const std::array<std::optional<world::WeaponModelPart>, 2>& pistol_view_meshes;
        const std::array<world::ChunkMesh, 5>& arm_meshes;
        const TutorialArmCache& arm_cache;
        bool first_person_models_stale;
        const WeaponViewModelState& weapon_view_model;
        const TutorialViewState& tutorial_view;
        std::uint8_t debug_view_mode;
        const ScriptedSkinState& scripted_skin;
    };

protected:
    PresentationRoom() = default;
};

}  // namespace quarrion::frontend
