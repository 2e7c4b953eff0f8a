/*
 * Decides which movement sound a character makes and which file stem names it. Footsteps run on an
 * absolute clock passed in as now, while jumps and landings share one cooldown that is counted
 * down by dt. Both step functions keep their memory in a state record that must be handed back on
 * the next call. The sound they return is then turned into a stem, with zombie classes getting
 * their own set.
 */
#include "world/sound/footstep_audio.h"

#include <string_view>

#include "world/gameplay/class_catalog.h"
#include "world/gameplay/gameplay_limits.h"

namespace quarrion::world {
namespace {

constexpr double land_jump_cooldown_seconds = 0.1;

std::string numbered_stem(std::string_view prefix, std::uint32_t variant) {
    std::string stem(prefix);
    stem += "_00";
    // The remainder keeps the suffix to one digit from 1 to 4 whatever the variant: 5 gives 5 % 4
    // = 1, hence "footstep_002".
    stem += static_cast<char>('1' + variant % 4);
    return stem;
}

std::string stem_of(MovementSound sound, std::uint32_t variant, bool zombie) {
    switch (sound) {
        case MovementSound::footstep:
            return numbered_stem(zombie ? "zombie_footstep" : "footstep", variant);
        case MovementSound::wade:
            return numbered_stem(zombie ? "zombie_wade" : "wade", variant);
        case MovementSound::jump:
            return zombie ? "zombie_jump" : "jump";
        case MovementSound::water_jump:
            return zombie ? "zombie_jump_water" : "waterjump";
        case MovementSound::low_thrust_release:
            return "JP_lowthrust_rel";
        case MovementSound::land:
            return zombie ? "zombie_land" : "land";
        case MovementSound::water_land:
            return zombie ? "zombie_land_water" : "waterland";
        case MovementSound::fall_hurt:
            return zombie ? "zombie_fallhurt" : "fallhurt";
        case MovementSound::none:
            break;
    }
    return {};
}

}  // namespace

std::uint8_t footstep_family(const FootstepInput& input) {
    if (!input.moving || input.airborne || input.crouched || input.sneaking) return 0;
    return input.in_water ? 2 : 1;
}

MovementSound step_footsteps(FootstepState& state, const FootstepInput& input, double now) {
    const std::uint8_t family = footstep_family(input);
    if (family == 0) return MovementSound::none;
    double due = now;
    if (state.started) {
        // Standing still does not clear the due time, so stopping and starting quickly cannot
        // squeeze in an extra step. The very first step sounds at once.
        if (now < state.next_step_time) return MovementSound::none;
        due = state.next_step_time;
    }
    state.started = true;
    const double interval = input.sprinting ? gameplay_limits::footstep_sprint_interval_seconds
                                            : gameplay_limits::footstep_interval_seconds;
    // A steady walk keeps an exact rhythm; after standing still or a clock jump
    // the rhythm restarts from now.
    state.next_step_time = now > due + interval ? now + interval : due + interval;
    // The cast relies on family 1 and 2 having the same values as footstep and wade in
    // MovementSound.
    return static_cast<MovementSound>(family);
}

LandJumpSounds step_land_jump(LandJumpState& state, const LandJumpInput& input, double dt) {
    LandJumpSounds result;
    // Set before the cooldown check, so a hurt fall is reported even while landing and jump sounds
    // are held back.
    result.fall_hurt = input.hurt != 0;
    if (state.cooldown > 0.0) {
        state.cooldown -= dt;
        if (state.cooldown < 0.0) state.cooldown = 0.0;
        // With dt 0 a running cooldown stays as it is and blocks the sound; the call that brings
        // it to zero may already play one.
        if (state.cooldown > 0.0) return result;
    }
    // A landing with impact wins over a jump in the same call; a landing without impact lets the
    // jump through.
    if (input.landed && input.impact)
        result.sound = input.in_water ? MovementSound::water_land : MovementSound::land;
    else if (input.jumped)
        result.sound = input.in_water ? MovementSound::water_jump : MovementSound::jump;
    if (result.sound != MovementSound::none) state.cooldown = land_jump_cooldown_seconds;
    return result;
}

std::uint32_t movement_sound_variants(MovementSound sound) {
    const auto value = static_cast<std::uint8_t>(sound);
    if (value == 0 || value > 8) return 0;
    return value <= 2 ? 4 : 1;
}

std::string movement_sound_stem(MovementSound sound, std::uint32_t variant) {
    return stem_of(sound, variant, false);
}

std::string class_movement_sound_stem(std::uint8_t class_id, MovementSound sound,
                                      std::uint32_t variant) {
    if (class_id == 13 && sound == MovementSound::low_thrust_release) return {};
    return stem_of(sound, variant, is_zombie_class(class_id));
}

}  // namespace quarrion::world
