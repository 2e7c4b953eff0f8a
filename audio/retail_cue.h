#pragma once
// Sound references that the gameplay catalogues carry for the audio module. The
// catalogues name sound groups as text; the audio module resolves them to files
// under the asset root's "sounds" folder when it starts.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarrion::audio {

// One sound group with its random pitch range in semitones; an empty group
// name means the event has no sound.
struct RetailCue {
    std::string_view group;
    double pitch_low = 0.0;
    double pitch_high = 0.0;
};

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

}  // namespace quarrion::audio
