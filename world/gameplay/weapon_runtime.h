#pragma once
// The weapon runtime: turns the trigger states of the selected tool into
// weapon actions, one tick at a time. It owns no world state: the world session
// carries the actions out (or sends them to the server) and the inventory owns
// the ammunition records the runtime draws from. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

struct WeaponDefinition;

enum class WeaponActionKind : std::uint8_t {
    dry_fire = 0,               // trigger on an empty weapon that cannot reload
    shot = 1,                   // hitscan shot, `pellets` rays
    melee = 2,                  // melee swing
    launch = 3,                 // throw or launch; value: speed, fuse left or charge
    single_block = 4,           // one block
    block_line_start = 5,       // the first end of a block line was marked
    block_line = 6,             // block line between the marked end and the aim
    flare_block = 7,            // flare block
    prefab_build = 8,           // prefab build
    prefab_rotate = 9,          // turn the prefab ghost a quarter
    deploy = 10,                // deployable placement
    detonate = 11,              // C4 detonation
    drop_or_use = 12,           // carried objective drop; the world session makes the
                                // machine gun's own use and fold actions
    ugc_place = 13,             // map-editor item; argument 1 primary, 0 secondary button
    paint_block = 14,           // paint one block
    paint_blocks = 15,          // paint several blocks
    block_sucker_release = 16,  // release of the charged block sucker
    block_sucker_charge = 17,   // block sucker stage; value: the stage 0..2
    disguise = 18,              // disguise
    pick_color = 19,            // take the aimed block's colour
    grenade_cook = 20,          // grenade pin pulled
    reload_start = 21,
    reload_end = 22,
    placement_rejected = 23,  // made only by the world session
};

inline constexpr std::uint8_t last_weapon_action_kind = 23;

struct WeaponAction {
    WeaponActionKind kind = WeaponActionKind::dry_fire;
    std::uint8_t tool = 0;
    std::uint8_t seed = 0;     // 1..255 for actions of the runtime
    std::uint8_t pellets = 1;  // the definition's pellet count
    std::uint8_t argument = 0;
    double value = 0.0;
    std::uint8_t flag = 0;
    std::uint64_t spread = 0;  // bit pattern of the spread (double) at the action

    friend bool operator==(const WeaponAction&, const WeaponAction&) = default;
};

// The ammunition of one tool; owned by the inventory, drawn from by the runtime.
struct WeaponAmmo {
    std::uint16_t clip = 0;
    std::uint16_t reserve = 0;
    std::uint8_t reloading = 0;
    std::uint16_t clip_size = 0;
    std::uint16_t reserve_capacity = 0;
};

// Result codes of a reload request.
namespace reload_result {
inline constexpr std::uint8_t started = 0;
inline constexpr std::uint8_t no_tool = 1;
inline constexpr std::uint8_t nothing_to_reload = 4;
inline constexpr std::uint8_t already_reloading = 5;
}  // namespace reload_result

// The ammunition's own answer to a reload: started, nothing to reload or
// already reloading. Marks the record as reloading when it starts.
std::uint8_t begin_ammo_reload(WeaponAmmo& ammo);

// Context bytes for the next tick, in the order the session passes them.
struct WeaponContext {
    std::uint8_t sprint = 0;
    std::uint8_t machine_gun_deployed = 0;
    std::uint8_t weapon_context = 0;  // disguise state
    std::uint8_t placement_valid = 1;
};

class WeaponRuntime {
public:
    explicit WeaponRuntime(std::uint32_t seed = 1);

    // Switches to a tool (null: none). Switching drops a running reload without
    // refilling, the interaction, the spin and the bloom.
    void select(const WeaponDefinition* definition, WeaponAmmo* ammo);
    const WeaponDefinition* selected() const { return definition_; }

    void set_primary(bool pressed);
    void set_secondary(bool pressed);
    void set_custom(bool pressed);
    void set_context(WeaponContext context) { context_ = context; }
    // The flag byte of map-editor placements (kind 13): 1 when the selected item
    // comes in sizes. Set by the inventory with each selection.
    void set_placement_variant_flag(std::uint8_t flag) { placement_variant_flag_ = flag; }

    void tick(double dt);

    std::uint8_t request_reload();
    double reload_remaining() const { return reload_remaining_; }

    std::vector<WeaponAction> take_actions();
    void drop_actions() { actions_.clear(); }

    double current_accuracy() const;
    double crosshair_radius_pixels(double viewport_height, double base_pixels, bool zoomed) const;
    double spin_fraction() const { return spin_; }
    // The spin fraction and the barrel's rotation phase in 0..1.
    std::pair<double, double> spin_rotation_fraction() const { return {spin_, spin_phase_}; }
    // 0 idle, 1 spinning up, 2 holding a charge.
    std::uint8_t block_sucker_state() const { return sucker_state_; }
    Vec3 block_sucker_shake() const;
    // Seconds since the running cook, charge, block line or block sucker began;
    // negative when none runs.
    double interaction_elapsed() const;
    // True while a switch would lose a cooked grenade or a block sucker charge.
    bool switch_locked() const;

    void cancel_interaction();
    // The tool is put away (death, respawn): reload, interaction, spin, bloom and
    // triggers end without any action.
    void on_unset();

    static bool can_use_while_sprinting(const WeaponDefinition& definition, bool flag);

private:
    enum class Interaction : std::uint8_t { none, cook, charge, block_line, block_sucker };

    std::uint8_t next_seed();
    void emit(WeaponActionKind kind, std::uint8_t argument, double value);
    void abort_reload();
    void finish_reload();
    bool start_reload_if_possible();
    void fire_firearm(bool wants);
    void tick_minigun(double dt, bool blocked);
    void tick_grenade(double dt, bool blocked);
    void tick_thrown(double dt, bool blocked);
    void tick_block_sucker(double dt, bool blocked);
    void tick_block(bool blocked);
    double constant_or(const char* name, double fallback) const;
    double shot_interval() const;

    std::uint32_t rng_ = 1;
    const WeaponDefinition* definition_ = nullptr;
    WeaponAmmo* ammo_ = nullptr;
    WeaponContext context_;
    bool primary_ = false;
    bool secondary_ = false;
    bool custom_ = false;
    bool primary_pressed_ = false;  // press latches, kept until a tick reads them
    bool secondary_pressed_ = false;
    bool custom_pressed_ = false;
    bool secondary_released_ = false;
    bool dry_fired_ = false;  // one dry fire per trigger press
    double cooldown_ = 0.0;
    double reload_remaining_ = 0.0;
    double bloom_ = 0.0;
    double spin_ = 0.0;
    double spin_phase_ = 0.0;
    std::uint32_t burst_shots_ = 0;
    Interaction interaction_ = Interaction::none;
    double interaction_elapsed_ = 0.0;
    std::uint8_t sucker_state_ = 0;
    std::uint8_t sucker_stage_ = 0;
    double sucker_stage_elapsed_ = 0.0;
    std::uint8_t placement_variant_flag_ = 0;
    std::vector<WeaponAction> actions_;
};

}  // namespace quarrion::world
