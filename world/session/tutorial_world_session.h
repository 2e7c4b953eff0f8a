#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/machine_gun_deployment.h"
#include "world/gameplay/player_inventory.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/lighting/static_light_field.h"
#include "world/map/chunk_tracker.h"
#include "world/map/voxel_ray.h"
#include "world/motion/flight_profile.h"
#include "world/motion/player_movement.h"
#include "world/session/kept_history.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/world_session_events.h"
#include "world/session/world_session_limits.h"
#include "world/sound/footstep_audio.h"

namespace quarrion::world {

class VxlMap;
struct WeaponDefinition;
struct EntityDefinition;

// Damage per cell of the 3 x 3 x 3 melee cube, x outermost, then y, then z:
// ceil((u * spread + base) * 4) / 4 with u the 53-bit reals of MT19937 keyed
// by the action's seed.
std::array<double, 27> melee_damage_pattern(std::uint8_t seed, double base, double spread);

// What one entity change from the server asks: kind 0 state, 1 position,
// 2 velocity, 3 owner, 4 forward, 5 target, 6 fuse, 7 ammunition.
struct ServerEntityMutation {
    std::uint64_t entity_id = 0;
    std::uint8_t kind = 0;
    Vec3 vector;
    double value = 0.0;
    std::int32_t integer = 0;
};

// Launch speed of a throw or launch action, cells per second.
double projectile_speed(const WeaponDefinition& definition, const WeaponAction& action);

// The nine movement actions; none is ignored by every input operation.
enum class TutorialAction : std::uint8_t {
    forward = 0,
    backward = 1,
    left = 2,
    right = 3,
    jump = 4,
    crouch = 5,
    sneak = 6,
    sprint = 7,
    hover = 8,
    none = 9,
};
inline constexpr std::size_t tutorial_action_count = 9;

// The tutorial toolbar's tools: block (tool 5), spade (2) and pistol (17).
enum class TutorialTool : std::uint8_t { block = 0, spade = 1, pistol = 2 };

struct TutorialSessionConfig {
    double block_wallet_multiplier = 1.0;
    double look_sensitivity = 1.0;
    bool invert_look = false;
    double tick_step = 1.0 / 60.0;
    double movement_factor = 1.0;  // handed to the movement step unchanged
    bool network_authoritative = false;
    Vec3 spawn_position;
    Vec3 spawn_look_direction{-1.0, 0.0, 0.0};
    Vec3 spawn_velocity;  // live mode only
    std::optional<std::uint8_t> initial_airborne;
    std::uint8_t initial_crouched = 0;
    std::uint8_t initial_in_water = 0;
    std::uint8_t class_id = 0;
    double movement_speed_scale = 1.0;
    bool movement_flag = false;
    std::vector<std::uint8_t> tool_ids;
    std::vector<std::string> prefab_names;
    std::vector<std::uint8_t> ugc_items;
    std::optional<std::uint8_t> initial_tool;
    FlightProfile flight_profile;
};

// The client's own world: the tutorial course, the weapon sandbox and the
// predicted local player of a live match. Main thread only, no locks; the map
// is shared with the renderer's mesher, which reads it on the same thread.
// Events are handed over by take operations that empty their queue.
class TutorialWorldSession {
public:
    struct PatchLight {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t z = 0;
        double countdown = 0.0;  // seconds until the light is refreshed
    };

    // A flare block the server placed.
    struct ServerFlare {
        std::uint64_t entity_id = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t z = 0;
        std::uint8_t owns_light = 0;
    };

    // Where a deployable goes: the cell and the face it sits on (4 the top).
    struct DeployableTarget {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint16_t z = 0;
        std::uint8_t face = 4;
    };

    struct JetpackPredictionState {
        double fuel = 100.0;
        double thrust_time = 0.0;
        double restart_cooldown = 0.0;
        double idle_time = 0.0;
        std::uint8_t ignited = 0;
        std::uint8_t thrusting = 0;  // copied to the player's thrust byte
        std::uint8_t flamed_out = 0;
        std::uint8_t grace_ticks = 0;
        std::uint8_t lockout_ticks = 0;
    };

    // One predicted tick of the local player, keyed by the input sequence of
    // the client state packet that reported it.
    struct NetworkPredictionSample {
        std::int32_t sequence = 0;
        PlayerMovementState player;
        std::array<std::uint8_t, 8> input_bits{};
        std::uint8_t hover = 0;
        Vec3 look;
        std::uint8_t jetpack_thrust = 0;
        std::uint8_t jetpack_latch = 0;
        std::uint8_t parachute_open_before_step = 0;
        std::uint8_t parachute_toggle = 0;
        JetpackPredictionState jetpack;
        bool fuel_override = false;
        MovementClassConfig movement;
        std::vector<PlayerCollisionBody> collision_bodies;
    };

    TutorialWorldSession(std::shared_ptr<VxlMap> map, TutorialSessionConfig config);

    void tick();

    // Drains.
    TutorialAttackEvents take_attack_events();
    TutorialMovementEvents take_movement_events();
    std::vector<ChunkKey> take_dirty_chunks();
    std::vector<FallingComponent> take_falling_components();
    std::vector<TerrainImpactEvent> take_terrain_impacts();
    std::vector<ProjectileBounceEvent> take_projectile_bounces();
    std::vector<WeaponAction> take_weapon_actions();
    std::vector<EntityEvent> take_entity_events();
    // (stage, 1) once after a stage was entered, else (stage, 0).
    std::pair<std::uint16_t, std::uint16_t> take_entered_stage();
    std::optional<InventorySelectionEvent> take_inventory_event();

    // Reads.
    const std::shared_ptr<VxlMap>& map() const { return map_; }
    const PlayerMovementState& player() const { return player_; }
    double yaw() const { return yaw_; }
    double pitch() const { return pitch_; }
    Vec3 eye_position() const;
    std::uint64_t ticks_simulated() const { return ticks_; }
    bool network_authoritative() const { return config_.network_authoritative; }
    const TutorialLessons& lessons() const { return lessons_; }
    std::span<const TutorialProjectile> projectiles() const { return projectiles_; }
    std::span<const LocalEntity> entities() const { return entities_; }
    double health() const { return health_; }
    bool alive() const { return health_ > 0.0; }
    bool death_pending() const { return death_pending_; }
    std::uint8_t carried_objective() const { return carried_kind_; }
    double pickup_cooldown() const { return pickup_cooldown_; }

    // Health: every change queues an entity event of kind 8.
    double heal(double amount);
    double apply_damage(double amount, std::uint8_t damage_kind);
    void set_server_health(double health);
    void handle_player_death();
    std::optional<Vec3> apply_blast_push(std::uint8_t damage_kind, Vec3 origin);
    const StaticLightField& static_lights() const { return static_lights_; }
    const JetpackPredictionState& jetpack() const { return jetpack_; }
    const MovementClassConfig& movement_config() const { return movement_; }

    // Input, look and tools.
    void set_action_held(TutorialAction action, bool held);
    bool action_held(TutorialAction action) const;
    void clear_input();
    void set_primary_held(bool held);
    // Held or effective: what the last client state reported.
    bool sent_held(TutorialAction action) const;
    void set_secondary_held(bool held);
    void set_weapon_custom_held(bool held);
    bool request_reload();
    std::uint8_t movement_flags() const;
    std::uint8_t action_flags() const;
    bool equip_inventory_slot(std::size_t index);
    bool cycle_tool(int step);
    std::span<const std::string> inventory_prefabs() const;
    const std::string* selected_prefab() const;
    std::optional<std::uint8_t> selected_ugc_item() const;
    bool cycle_selected_ugc_item_variant();
    void debug_grant_full_loadout();
    void debug_cycle_class(int step);
    std::uint8_t debug_class_id() const;
    void restock_ammunition();
    void restock_from_ammo_crate();
    void restock_blocks();
    void grant_blocks(std::uint16_t count);
    std::uint16_t spend_server_confirmed_blocks(std::uint16_t count);
    void set_block_color(VxlColor colour);
    VxlColor block_color() const { return build_color_; }
    bool zoomed() const { return zoomed_; }
    double zoom_level() const { return zoom_level_; }

    // Weapon state for the view model, the crosshair and the HUD: from the
    // weapon runtime in the sandbox, else from the tutorial tools.
    bool pistol_reloading() const { return reloading(); }
    double seconds_since_primary() const;
    double pullout_remaining() const;
    double weapon_crosshair_radius_pixels(double viewport_height) const;
    double weapon_spin_fraction() const;
    bool weapon_trigger_live() const;
    bool weapon_view_model_visible() const;
    FootstepInput footstep_input() const;
    std::optional<double> machine_gun_deployment_progress() const;
    double weapon_deployment_yaw() const;
    const WeaponAmmo* selected_ammo() const;
    double zoom_target() const;
    void set_skin_zoom(std::uint8_t tool, std::optional<double> multiplier);
    double weapon_mechanism_phase() const;
    Vec3 weapon_view_model_shake() const;
    std::uint8_t weapon_block_sucker_state() const;
    double weapon_reload_remaining() const;

    // Aim queries of the previews and the live sender.
    std::optional<VoxelCell> ugc_marker_cell(double reach) const;
    std::optional<VxlColor> looked_at_block_color(double reach) const;
    Vec3 placement_position(double reach) const;
    void set_look_preferences(double sensitivity, bool invert);
    void apply_look_delta(double dx, double dy);
    void set_look_angles(double yaw, double pitch);
    void equip_tool(TutorialTool tool, InventorySelectionOrigin origin);
    std::optional<TutorialTool> equipped_tool() const;
    const RetailInventory& inventory() const;
    std::optional<std::uint8_t> selected_tool_id() const;
    std::vector<TutorialTool> unlocked_tools() const;
    void sync_inventory_slots(std::optional<TutorialTool> tool, InventorySelectionOrigin origin);
    void reset_tool_transition_state();
    bool weapon_sandbox_enabled() const { return weapon_sandbox_; }
    std::uint32_t blocks_remaining() const { return blocks_remaining_; }
    std::uint32_t targets_destroyed() const;
    bool machine_gun_deployed() const { return machine_gun_.deployed != 0; }
    bool machine_gun_deploying() const { return machine_gun_.yaw_captured != 0; }

    // Live mode: prediction and reconciliation against the server.
    void record_network_prediction(std::int32_t sequence);
    bool reconcile_authoritative(std::int32_t sequence, Vec3 position, Vec3 velocity);
    void note_authoritative_snapshot(std::int32_t sequence, Vec3 position);
    void apply_authoritative_transform(Vec3 position, Vec3 look_direction, Vec3 velocity);
    void conceal_authoritative_correction(Vec3 correction);
    void apply_server_jetpack_fuel(double fuel, std::optional<std::int32_t> sequence);
    void restock_jetpack_fuel();
    // flags bit 2: jetpack in use; state bit 0: parachute open, bit 1:
    // disguised; pickup: the carried pickup kind (255 none).
    void apply_server_movement_state(std::uint8_t flags, std::uint8_t state, std::uint8_t pickup,
                                     std::optional<std::int32_t> sequence);
    void apply_server_pickup_burden(bool burdened);
    // Whether the server's tool is (now) the selected one.
    bool apply_server_tool(std::uint8_t tool);
    void apply_server_class(std::uint8_t class_id, double movement_speed_scale);
    // Whether the inventory accepted the selection.
    bool apply_server_selection(std::uint8_t class_id, std::span<const std::uint8_t> tools,
                                std::span<const std::string> prefab_names,
                                std::span<const std::uint8_t> ugc_items,
                                std::optional<std::uint8_t> tool);
    std::uint8_t disguise_state() const { return disguise_state_; }
    const std::optional<PlayerMovementBounds>& movement_bounds() const { return bounds_; }
    void set_player_collision_bodies(std::span<const PlayerCollisionBody> bodies);
    void set_server_movement_bounds(PlayerMovementBounds bounds);
    const KeptHistory<NetworkPredictionSample>& prediction_history() const { return history_; }
    // The jetpack kind and the parachute from a tool list.
    void sync_movement_equipment(std::span<const std::uint8_t> tools);

    // Dirty chunks and lights.
    void mark_dirty(std::uint32_t x, std::uint32_t y);
    void mark_light_dirty(const StaticLight& light);
    void refresh_patch_lights();

    // Terrain: aim queries cast from the player position along the look.
    std::optional<VoxelCell> placement_cell(double reach) const;
    bool place_block(bool flare);
    std::optional<DeployableTarget> deployable_target(std::uint8_t tool) const;
    bool place_deployable(const WeaponAction& action);
    bool damage_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, double amount,
                      bool collapse);
    void destroy_target(std::size_t target);
    void apply_melee_terrain(const WeaponAction& action, const WeaponDefinition& definition,
                             const VoxelCell& hit, TerrainImpactEvent event);

    // Weapons: the sandbox and live weapon step and its actions.
    void update_weapon_sandbox();
    void advance_machine_gun_deployment();
    void process_weapon_action(const WeaponAction& action);
    void apply_weapon_recoil(const WeaponAction& action, const WeaponDefinition& definition);
    void fold_machine_gun();
    std::size_t detonate_all_c4();
    Vec3 action_velocity(const WeaponAction& action) const;
    std::uint32_t weapon_action_sequence() const { return weapon_action_sequence_; }

    // Projectiles.
    void spawn_projectile(const WeaponAction& action, const WeaponDefinition& definition);
    void update_projectiles();
    void detonate_entity(LocalEntity& entity, const EntityDefinition& definition);

    // Tutorial combat, once per tick while network authority is off.
    void update_combat();
    void fire_pistol();
    void swing_spade();
    std::uint16_t pistol_clip() const;
    std::uint16_t pistol_stock() const;

    // Local entities: the new entity's id, or 0 when refused.
    std::uint64_t spawn_entity(std::uint8_t kind, Vec3 position, std::uint8_t team,
                               std::uint8_t face);
    void update_entities();
    void step_entity_timers(LocalEntity& entity, const EntityDefinition& definition);
    void step_entity_behaviour(std::size_t index, const EntityDefinition& definition);
    void step_turret(LocalEntity& entity, const EntityDefinition& definition);
    bool drop_carried_objective(const WeaponAction& action);
    void clear_entities();
    void debug_cycle_entity_type(int step);
    std::optional<std::uint8_t> debug_selected_entity_type() const;
    std::size_t debug_spawn_every_entity();
    std::size_t entity_part_budget() const { return entity_part_budget_; }
    void set_entity_part_budget(std::size_t budget) { entity_part_budget_ = budget; }
    std::size_t entity_parts_in_use() const;

    // Server entities (live match): each says whether it applied; a refusal
    // changes nothing.
    bool apply_server_entity(LocalEntity entity);
    bool apply_server_flare(const LocalEntity& entity);
    void refresh_server_flares();
    bool apply_server_entity_snapshot(const LocalEntity& snapshot,
                                      std::optional<std::int32_t> stamp);
    bool apply_server_turret_aim(std::uint64_t id, double yaw, double pitch,
                                 std::optional<std::int32_t> stamp);
    bool apply_server_entity_update(const ServerEntityMutation& mutation);
    std::optional<LocalEntity> take_server_entity(std::uint64_t id);
    bool destroy_server_entity(std::uint64_t id, std::optional<std::uint8_t> presented_tool);
    void present_server_entity_blast(const LocalEntity& entity);
    bool carry_server_entity(std::uint64_t id, Vec3 position);
    bool apply_server_oriented_item(std::uint8_t thrower, std::uint8_t tool, double value,
                                    Vec3 position, Vec3 velocity);
    bool apply_server_drill_contact(std::int16_t entity_id, std::uint8_t player, Vec3 position);
    std::span<const ServerFlare> server_flares() const { return server_flares_; }

    // Projectiles: the one blast routine, and the blast of a projectile
    // entity the server destroyed.
    void explode_projectile(const TutorialProjectile& projectile, std::optional<VoxelCell> cell);
    void present_projectile_blast(const LocalEntity& entity,
                                  std::optional<std::uint8_t> presented_tool);

    // Written by the frontend between ticks.
    bool unlimited_blocks = false;
    bool suppress_intel_selection = false;
    bool view_model_hidden = false;

private:
    struct ActionInput {
        std::uint8_t held = 0;
        std::uint8_t pressed = 0;
        std::uint8_t effective = 0;
    };

    void handle_stage_entered();
    void queue_health_event();
    void clear_held_input();
    void enable_weapon_sandbox();
    std::uint8_t secondary_behaviour() const;
    bool reloading() const;
    void check_targets_and_tower();
    Vec3 look_direction() const;
    PlayerInputState build_step_input(const Vec3& look);
    void advance_jetpack_prediction(JetpackPredictionState& state, std::uint8_t kind,
                                    const PlayerInputState& input, double dt, bool restart_latch,
                                    bool may_refuel) const;
    void reset_jetpack_state();
    void replay_jetpack_prediction(std::int32_t sequence);
    void replay_parachute_prediction(std::int32_t sequence, bool open);
    KeptHistory<NetworkPredictionSample>::iterator find_sample(std::int32_t sequence);
    void update_zoom_level(double dt);
    void unzoom();
    RetailInventory& active_toolbar();
    const RetailInventory& active_toolbar() const;
    void update_reload_aim();
    void record_movement_events(const MovementStepResult& result);
    Vec3 aim_direction() const;
    void advance_sequence();
    void cast_action_rays(const WeaponAction& action, const WeaponDefinition& definition);
    std::optional<VoxelRayHit> aim_ray(double reach) const;
    void mark_dirty_around(std::uint32_t x, std::uint32_t y, std::int32_t reach);
    void collapse_from(std::span<const VoxelCell> removed);
    bool block_overlaps_player(const VoxelCell& cell) const;
    std::optional<VoxelCell> flare_block_cell(std::uint32_t available) const;
    void drill_bite(TutorialProjectile& projectile, const VoxelCell& hit);
    void fly_projectile_entity(LocalEntity& entity);
    Vec3 body_centre() const;
    void queue_entity_event(std::uint8_t kind, const LocalEntity& entity, double value);
    // A launched projectile of a tool: id, motion, gravity, fuse, damage and
    // blast from the tool; the caller places it.
    TutorialProjectile launched_projectile(const WeaponDefinition& definition, double value);
    LocalEntity* find_entity(std::uint64_t id);
    void remove_entity_at(std::size_t index);
    void raise_entity_ids(std::uint64_t id);

    // World.
    std::shared_ptr<VxlMap> map_;
    StaticLightField static_lights_;
    std::unordered_map<std::uint64_t, PatchLight> patch_lights_;
    ChunkTracker dirty_chunks_;

    // Configuration.
    TutorialSessionConfig config_;
    MovementClassConfig movement_;

    // Local player.
    PlayerMovementState player_;
    double yaw_ = 0.0;
    double pitch_ = 0.0;
    double health_ = 100.0;
    bool death_pending_ = false;
    Vec3 presented_position_;
    double conceal_timer_ = 0.0;

    // Inputs.
    std::array<ActionInput, tutorial_action_count> actions_{};
    bool jump_latch_ = false;
    bool primary_held_ = false;
    bool primary_pressed_combat_ = false;
    bool primary_pressed_tick_ = false;
    bool effective_primary_ = false;
    bool secondary_held_ = false;
    bool custom_held_ = false;
    bool custom_latch_ = false;
    bool zoomed_ = false;
    bool zoom_drop_requested_ = false;
    double zoom_level_ = 0.0;
    std::optional<std::uint8_t> reload_remembered_tool_;
    std::optional<std::pair<std::uint8_t, double>> skin_zoom_;
    double sprint_recovery_ = 0.0;
    double seconds_since_primary_ = 1e9;

    // Inventory.
    RetailInventory tutorial_toolbar_;
    PlayerInventory inventory_;
    bool weapon_sandbox_ = false;
    std::uint16_t pistol_clip_ = 0;
    std::uint16_t pistol_reserve_ = 0;
    double pistol_reload_timer_ = 0.0;
    double tutorial_cooldown_ = 0.0;
    std::uint32_t blocks_remaining_ = 0;
    VxlColor build_color_{110, 110, 110, 255};
    MachineGunDeployment machine_gun_;
    std::uint32_t weapon_action_sequence_ = 0;

    // Live mode.
    std::vector<PlayerCollisionBody> collision_bodies_;
    std::optional<PlayerMovementBounds> bounds_;
    std::array<std::uint8_t, 8> delayed_bits_{};
    std::optional<Vec3> delayed_look_;
    std::array<std::uint8_t, 8> used_bits_{};
    std::uint8_t used_hover_ = 0;
    Vec3 used_look_;
    JetpackPredictionState jetpack_;
    bool jetpack_latch_ = false;
    std::uint8_t previous_hover_ = 0;
    std::uint8_t previous_jump_ = 0;
    Vec3 snapshot_position_;
    std::int32_t snapshot_sequence_;
    std::int32_t reconciled_sequence_;
    std::int32_t fuel_override_sequence_;
    std::int32_t movement_state_sequence_;
    bool force_reconcile_ = false;
    std::uint8_t disguise_state_ = 0;
    KeptHistory<NetworkPredictionSample> history_{world_session_limits::prediction_samples};
    std::uint8_t tick_jetpack_latch_ = 0;
    std::uint8_t tick_parachute_open_before_ = 0;
    std::uint8_t tick_parachute_toggle_ = 0;

    // Tutorial.
    TutorialLessons lessons_;
    TutorialLessonStage entered_stage_ = TutorialLessonStage::intro;
    bool stage_entered_ = false;
    std::array<bool, 5> target_destroyed_{};
    bool all_targets_done_ = false;
    bool tower_reached_ = false;

    // Entities and projectiles.
    std::vector<TutorialProjectile> projectiles_;
    std::uint64_t next_projectile_id_ = 1;
    std::vector<LocalEntity> entities_;
    std::uint64_t next_entity_id_ = 1;
    std::uint8_t carried_kind_ = 0;  // entity kind of the carried objective, 0 none
    double pickup_cooldown_ = 0.0;
    std::size_t debug_entity_index_ = 0;
    std::size_t entity_part_budget_;
    std::vector<ServerFlare> server_flares_;

    // Queues.
    TutorialAttackEvents attack_events_;
    TutorialMovementEvents movement_events_;
    std::vector<FallingComponent> falling_components_;
    std::vector<TerrainImpactEvent> terrain_impacts_;
    std::vector<ProjectileBounceEvent> projectile_bounces_;
    std::vector<WeaponAction> weapon_actions_;
    std::vector<EntityEvent> entity_events_;

    std::uint64_t ticks_ = 0;
};

}  // namespace quarrion::world
