#pragma once
// Movement sounds of a character: the footstep cadence, jump and landing
// sounds, and the file stems the caller plays them by.
#include <cstdint>
#include <string>

namespace quarrion::world {

enum class MovementSound : std::uint8_t {
    none = 0,
    footstep = 1,
    wade = 2,
    jump = 3,
    water_jump = 4,
    low_thrust_release = 5,
    land = 6,
    water_land = 7,
    fall_hurt = 8,
};

struct FootstepInput {
    std::uint8_t moving = 0;
    std::uint8_t airborne = 0;
    std::uint8_t crouched = 0;
    std::uint8_t sneaking = 0;
    std::uint8_t sprinting = 0;  // the faster cadence
    std::uint8_t in_water = 0;   // 0 ground, 1 water
};

struct FootstepState {
    double next_step_time = 0.0;  // seconds on the caller's clock
    bool started = false;
};

struct LandJumpInput {
    std::uint8_t landed = 0;
    std::uint8_t impact = 0;
    std::uint8_t jumped = 0;
    std::uint8_t in_water = 0;
    std::uint8_t hurt = 0;
};

struct LandJumpState {
    double cooldown = 0.0;  // seconds
};

struct LandJumpSounds {
    MovementSound sound = MovementSound::none;
    bool fall_hurt = false;
};

// 0 when not moving or airborne, crouched or sneaking; else in water + 1.
std::uint8_t footstep_family(const FootstepInput& input);
MovementSound step_footsteps(FootstepState& state, const FootstepInput& input, double now);
LandJumpSounds step_land_jump(LandJumpState& state, const LandJumpInput& input, double dt);

// How many files a sound has: 4 for footsteps and wading, 1 for the others.
std::uint32_t movement_sound_variants(MovementSound sound);
std::string movement_sound_stem(MovementSound sound, std::uint32_t variant);
// The zombie classes have their own stems; class 13 has no low-thrust release.
std::string class_movement_sound_stem(std::uint8_t class_id, MovementSound sound,
                                      std::uint32_t variant);

}  // namespace quarrion::world
