#pragma once
// Footstep cadence of a walking character.
#include <cstdint>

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
    std::uint8_t silenced = 0;  // sneaking
    std::uint8_t sprint = 0;    // the faster cadence
    std::uint8_t in_water = 0;
};

struct FootstepState {
    bool started = false;
    double next_step = 0.0;  // clock seconds
};

// 0 when not moving or airborne, crouched or silenced; else in water + 1.
std::uint8_t footstep_family(const FootstepInput& input);
MovementSound step_footsteps(FootstepState& state, const FootstepInput& input, double now);

}  // namespace quarrion::world
