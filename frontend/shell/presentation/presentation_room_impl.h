#pragma once
// The presentation room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through presentation_room.h, whose notes tell what each function does.
#include <set>

#include "frontend/shell/presentation/presentation_room.h"

// The services most of the room's steps read.
#include "frontend/match/live_match_state.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/native_frontend_config.h"
#include "render/world/world_renderer.h"
#include "settings/client_settings.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

class PresentationRoomImpl final : public PresentationRoom {
public:
    explicit PresentationRoomImpl(PresentationServices services);
    PresentationRoomImpl(const PresentationRoomImpl&) = delete;
    PresentationRoomImpl& operator=(const PresentationRoomImpl&) = delete;
    ~PresentationRoomImpl() override;

    View view() const override;
    bool compose_world_view(double& factor) override;
    bool world_pass_wanted() const override;
    bool compose_menu_backdrop() override;
    bool draw_frame_commands(const ui::DrawList& list, double factor) override;
    std::int64_t intermediate_frame_period() const override;
    std::int32_t present_intermediate(double alpha) override;
    bool render_intermediate_frame(double fraction) override;
    void drop_interpolation_scene() override;
    void keep_interpolation_ui(ui::DrawList&& list, bool scripted_images_drawn) override;
    ui::DrawList take_spent_ui_list() override;
    void roll_world_anchors(std::uint64_t tick) override;
    std::uint16_t add_world_anchor(const WorldAnchorTrack::Anchor& anchor) override;
    bool report_dropped_draws(std::uint64_t frame, std::size_t dropped) override;
    std::optional<std::uint8_t> presented_local_player() const override;
    std::optional<MatchResultCamera> results_camera_pose() const override;
    settings::ShaderQuality effective_shader_quality() const override;
    void apply_world_quality_profile() override;
    void fill_particle_draws(world::Vec3 eye, double draw_distance, double factor) override;
    void append_terrain_effect_draws(std::vector<render::WorldModelDraw>& draws) const override;
    void append_projectile_draws(std::vector<render::WorldModelDraw>& draws) const override;
    std::vector<render::WorldModelDraw> placement_preview_draws() override;
    bool sync_placement_preview_meshes() override;
    bool sync_deployable_preview_meshes(std::uint8_t tool) override;
    world::VxlColor preview_block_color() const override;
    bool upload_preview_mesh(std::uint32_t slot, const world::ChunkMesh& mesh) override;
    void forget_held_previews() override;
    std::vector<render::WorldModelDraw> entity_draws() const override;
    std::vector<render::SpotShadowDraw> world_spot_shadow_draws() const override;
    WorldStepResult step_match_world(double period_seconds, bool present) override;
    void carry_server_entities() override;
    std::optional<world::PlayerMovementState> remote_carrier_state(
        std::uint8_t player) const override;
    std::optional<AttachmentAnchor> attachment_anchor(std::uint8_t player) const override;
    void apply_live_collision_bodies() override;
    std::optional<world::Kv6Model> load_runtime_model(const std::string& name,
                                                      std::string* error) override;
    std::string sync_terrain_effect_meshes() override;
    std::string sync_projectile_meshes() override;
    std::string sync_entity_meshes() override;
    bool sync_world_step_meshes() override;
    const world::ChunkMesh* character_attachment_mesh(std::string_view model_name,
                                                      std::uint64_t attachment_code,
                                                      world::VxlColor color) override;
    CharacterAccessoryPool::Result acquire_accessory_slot(const std::string& key,
                                                          std::string_view model_name,
                                                          std::uint64_t attachment_code,
                                                          world::VxlColor color) override;
    world::VxlColor remote_team_color(std::uint8_t team) const override;
    bool ensure_parachute_mesh(bool first_person) override;
    std::optional<render::WorldModelDraw> local_parachute_draw() override;
    void clear_presentation() override;
    void tutorial_player_draws(std::vector<render::WorldModelDraw>& draws) override;
    void append_player_draws(const network::RemotePlayerReplica& player,
                             const network::Protocol168InitialInfo& header,
                             std::vector<render::WorldModelDraw>& draws) override;
    bool spawn_flash_on(const network::RemotePlayerReplica& player) override;
    std::optional<CharacterFlashSlots> character_flash_slots(
        const network::RemotePlayerReplica& player, const RemotePlayerRenderRig& rig) override;
    std::optional<std::array<std::uint32_t, 3>> character_flash_tool_slots(
        std::uint8_t tool, std::uint64_t count, world::VxlColor color) override;
    std::string sync_roster_players() override;
    void open_rig_build_budget() override;
    bool sync_remote_player_rig(const network::RemotePlayerReplica& player) override;
    void release_remote_rig_slot() override;
    std::string sync_remote_player_rigs(const network::Protocol168Roster& roster) override;
    void advance_remote_motion(double seconds) override;
    void follow_remote_player(const network::RemotePlayerReplica& replica,
                              const network::WorldPlayerWeaponRow& row,
                              std::int32_t stamp) override;
    void note_remote_shot(std::uint8_t player, std::int32_t stamp) override;
    void note_remote_block_sucker(std::uint8_t player, std::uint8_t stage, std::uint32_t sequence,
                                  bool release) override;
    std::optional<world::Vec3> remote_rig_position(std::uint8_t player) const override;
    void refresh_death_camera(double period_seconds) override;
    void begin_local_death(std::optional<std::uint8_t> killer,
                           std::optional<std::uint8_t> kill_type, bool never_respawn) override;
    void finish_local_jetpack_death(
        const std::optional<world::JetpackDeathState>& snapshot) override;
    void end_local_death(std::uint8_t team, bool dead) override;
    void cycle_death_camera_target(int direction) override;
    std::optional<world::JetpackDeathState> local_jetpack_death_state() const override;
    std::optional<DeathKillerInfo> death_killer_info(
        std::optional<std::uint8_t> killer, std::optional<std::uint8_t> kill_type) const override;
    bool death_view_allowed() const override;
    ChaseTargetSource chase_target_source() const override;
    DeathCameraTarget presented_player_target(
        const network::RemotePlayerReplica& replica) const override;
    bool death_camera_active() const override;
    DeathCameraPose death_camera_pose() const override;
    void turn_death_camera(double dx, double dy, double sensitivity) override;
    void press_death_camera(int direction) override;
    void set_death_camera_fly_key(FlyCameraKey key, bool pressed) override;
    void bind_death_camera_grave(std::uint64_t entity_id, world::Vec3 position) override;
    void end_death_camera_life() override;
    void reset_death_camera() override;
    bool sync_minimap_texture() override;
    void release_minimap_texture() override;
    std::vector<render::LaserBeamDraw> sniper_laser_draws() const override;
    std::vector<render::ZoneVolumeDraw> objective_zone_draws() const override;
    std::vector<render::WorldModelDraw> retail_effect_model_draws() override;
    std::optional<std::uint32_t> effect_model_slot(std::string_view name) override;
    void advance_tracers(double seconds) override;
    void present_hitscan_contacts(std::uint8_t shooter, std::uint8_t tool, std::uint8_t seed,
                                  std::int32_t stamp, std::array<float, 3> origin,
                                  std::array<float, 3> direction, bool zoomed,
                                  std::optional<double> bloom,
                                  std::optional<std::array<float, 3>> muzzle) override;
    bool take_presented_hitscan_contact(std::uint8_t shooter, world::VoxelCell cell,
                                        std::int32_t stamp) override;
    void present_remote_shot(const network::ShootFeedbackPacket& packet,
                             const network::RemotePlayerReplica& shooter) override;
    void spawn_remote_muzzle_flash(const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                                   std::uint32_t seed) override;
    void present_local_hitscan_shots(const std::vector<world::WeaponAction>& actions) override;
    std::array<float, 3> local_muzzle_point() const override;
    std::optional<ViewMuzzleAnchor> record_view_muzzle_anchor(
        std::span<const ViewMuzzleAnchor> anchors) override;
    void record_zoomed_view_muzzle(std::uint8_t tool) override;
    void sync_view_model() override;
    bool sync_sandbox_view_model() override;
    void sync_tutorial_view_model() override;
    void tutorial_view_model_draws(std::vector<render::ViewModelDraw>& draws) override;
    void view_model_draws(std::vector<render::ViewModelDraw>& draws) override;
    void sandbox_view_model_draws(std::vector<render::ViewModelDraw>& draws) override;
    bool append_local_view_muzzle_flash(std::vector<render::ViewModelDraw>& draws,
                                        std::uint8_t tool, bool zoomed,
                                        world::ViewModelVector offset,
                                        std::optional<ViewMuzzleAnchor> anchor) override;
    std::array<double, 3> first_person_sway() override;
    std::uint8_t first_person_class() const override;
    world::VxlColor local_team_color() const override;
    void mark_first_person_models_stale() override;
    void step_debug_view_mode() override;
    void reload_weapon_view_model() override;
    float view_flash_remaining() const override;
    bool view_flash_active() const override;
    void keep_aged_view_flash(float remaining, bool active) override;
    bool tool_meshes_loaded() const override;
    void keep_tool_mesh(world::TutorialTool tool, world::ChunkMesh mesh) override;
    void keep_pistol_view_meshes(std::optional<world::WeaponModelPart> sight,
                                 std::optional<world::WeaponModelPart> pin) override;
    const TutorialArmCache& class_arm_cache() const override;
    void keep_class_arms(std::array<world::ChunkMesh, 5> meshes, TutorialArmCache cache) override;
    void remember_class_arm_failure(TutorialArmFailure failure) override;
    std::optional<InventoryCosmetic> local_cosmetic(const std::string& slot_key) const override;
    bool skin_failed(std::string_view identifier) const override;
    bool load_scripted_weapon(const InventoryCosmetic* cosmetic, std::uint8_t tool) override;
    void clear_scripted_weapon() override;
    std::vector<render::ViewModelDraw> scripted_weapon_draws() override;
    bool draw_scripted_images() override;
    void note_scripted_weapon_actions(const std::vector<world::WeaponAction>& actions) override;
    void feed_hud_crosshair() override;
    void feed_hud_inventory() override;
    void feed_hud_state() override;
    bool feed_held_building_tool(std::uint8_t tool,
                                 const world::WeaponDefinition& definition) override;

private:
    // A failure no caller takes (art a mesh keeper left out, a flash copy, a
    // rig retried on the next update) goes to the log, once a world: most of
    // them recur every tick until the art changes. False when it was told.
    bool log_failure(std::string text);
    // A failure the player meets (a placement preview, the held weapon or
    // the minimap left out) is said by the HUD's banner too, once a world.
    void say_failure(std::string text);
    // The rigs of a roster's players against the tick's budget; the first
    // failure's sentence.
    std::string sync_roster_rigs(const network::Protocol168Roster& roster);

    // The frontend's services, and the other rooms through their functions.
    PresentationServices services_;
    std::set<std::string, std::less<>> told_failures;  // since the world began

    // --- State: the backdrop behind the loading screen and the team and
    // class choices.
    bool world_pipeline_warmed = false;
    std::optional<std::chrono::steady_clock::time_point> backdrop_started;
    // The camera of the last backdrop frame.
    std::optional<render::WorldCamera> backdrop_camera;

    // --- State: the toolbar and the counter's icon as the HUD feed builds
    // them, kept from tick to tick so that their strings keep their storage.
    std::vector<GameHudInventorySlot> hud_slots;
    std::string hud_icon;

    // --- State: the frames between ticks and the last world view.
    MotionInterpolation motion_interpolation;
    InterpolationScene interpolation_scene;
    std::string minimap_texture_lookup;  // the sprite cache's key of the minimap, kept
    std::vector<ViewMuzzleAnchor> view_muzzle_anchors;  // the frame's, in kept storage
    // The camera eye and world anchors between ticks, the eye fed this tick
    // and the last world view.
    CameraEyeInterpolator eye_interpolator;
    WorldAnchorTrack world_anchors;
    world::Vec3 frame_eye;
    WorldViewLists world_view;
    SessionModelLight model_light;  // handed to the world renderer for its submissions
    DroppedDrawReport dropped_draws;

    // --- State: the death camera and the local death.
    DeathCameraController death_camera;
    std::optional<PendingLocalDeath> pending_local_death;
    bool death_cry_played = false;

    // --- State: the mesh keepers of short-lived objects and their slots.
    EntityMeshes entity_meshes;
    ProjectileMeshes projectile_meshes;
    TerrainEffectMeshes terrain_effect_meshes;
    EffectModelSlots effect_model_slots;
    CharacterAccessoryPool accessory_pool;
    ParachuteMeshState parachute_meshes;

    // --- State: the remote players.
    RemotePlayerRigs remote_rigs;
    // Their bodies as the last world step gave them to the session; kept so
    // that each step refills the same storage.
    std::vector<world::PlayerCollisionBody> collision_bodies;
    std::map<std::uint8_t, SpawnBlinkState> spawn_blinks;
    double animation_clock_ms = 0.0;
    double status_effect_clock = 0.0;
    std::vector<RemoteMuzzleFlash> remote_muzzle_flashes;
    std::array<world::ObservedShotBloom, 128> observed_shot_blooms{};

    // --- State: shots as presented here: the terrain contacts already shown
    // (matched against the server's impacts), the tracers in flight and the
    // muzzle point of the last first-person view, in the view's axes.
    std::deque<PresentedHitscanContact> presented_hitscan_contacts;
    std::deque<PresentedTracer> tracers;
    std::uint32_t tracer_counter = 0;
    std::optional<std::array<float, 3>> view_muzzle_anchor;

    // --- State: the first person.
    std::map<world::TutorialTool, world::ChunkMesh> tutorial_tool_meshes;
    std::array<float, 3> pistol_muzzle_tip{};
    std::array<std::optional<world::WeaponModelPart>, 2> pistol_view_meshes;
    std::array<world::ChunkMesh, 5> arm_meshes;
    TutorialArmCache arm_cache;
    std::uint32_t muzzle_flash_counter = 0;
    MuzzleFlash last_muzzle_flash;
    // A changed skin choice: the first-person models (view model, class arms,
    // tools, scripted weapon) are built again and the flag cleared.
    bool first_person_models_stale = false;
    WeaponViewModelState weapon_view_model;
    TutorialViewState tutorial_view;
    std::uint8_t debug_view_mode = 0;  // 0..7; odd modes show the tinted arms
    // The class the debug view mode was chosen for.
    std::optional<std::uint8_t> debug_view_class;
    LocalViewFlash local_view_flash;
    std::optional<world::ChunkMesh> view_flash_mesh;
    PlacementPreviewCache placement_previews;
    bool view_flash_mesh_tried = false;
    std::array<double, 2> mouse_motion{};  // since the last sway
    FirstPersonSway sway;

    // --- State: the scripted skin.
    ScriptedSkinState scripted_skin;
};

}  // namespace quarrion::frontend
