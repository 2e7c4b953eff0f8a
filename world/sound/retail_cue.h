#pragma once
// Sound references that the gameplay catalogues carry for the audio module. The
// catalogues name sound groups as text; the audio module, which sits above the
// world, resolves them to files under the asset root's "sounds" folder when it
// starts.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarrion::world {

// A sound or sound-group name with its random detune in semitones. The bounds
// may come in either order; 0 and 0 means no detune. An empty name means the
// event has no sound. The viewed text is always a string literal.
struct RetailCue {
    std::string_view name;
    float pitch_low = 0.0f;
    float pitch_high = 0.0f;
};

inline constexpr RetailCue turret_rocket_shoot_cue{"turr_rocketshoot", -0.8f, 0.8f};
inline constexpr RetailCue grenade_bounce_cue{"grenadebounce", -0.8f, 0.8f};
inline constexpr RetailCue build_light_cue{"build_light", 0.0f, 0.0f};
inline constexpr RetailCue build_error_cue{"build_error", 0.0f, 0.0f};

// The per-weapon sound slots besides shoot, reload and reload-finished.
enum class WeaponCue : std::uint8_t {
    fire_loop = 0,    // continuous-fire loop
    fire_tail = 1,    // tail after continuous fire
    spin_loop = 2,    // barrel spin loop
    swing = 3,        // melee swing
    hit_ground = 4,   // melee hit on terrain
    hit_player = 5,   // melee hit on a player
    dry_fire = 6,     // empty magazine
    pin = 7,          // grenade pin pulled
    throwing = 8,     // throw or drop
    loop_start = 9,   // start of a tool loop
    loop = 10,        // tool or projectile loop
    loop_end = 11,    // end of a tool loop
    loop_event = 12,  // event during a tool loop
};

inline constexpr std::size_t weapon_cue_count = 13;

}  // namespace quarrion::world
