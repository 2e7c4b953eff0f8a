#include "world/gameplay/footsteps.h"

#include "world/gameplay/gameplay_limits.h"

namespace quarrion::world {

std::uint8_t footstep_family(const FootstepInput& input) {
    if (!input.moving || input.airborne || input.crouched || input.silenced) return 0;
    return input.in_water ? 2 : 1;
}

MovementSound step_footsteps(FootstepState& state, const FootstepInput& input, double now) {
    const std::uint8_t family = footstep_family(input);
    if (family == 0) return MovementSound::none;
    double due = now;
    if (state.started) {
        if (now < state.next_step) return MovementSound::none;
        due = state.next_step;
    }
    state.started = true;
    const double interval = input.sprint ? gameplay_limits::footstep_sprint_interval_seconds
                                         : gameplay_limits::footstep_interval_seconds;
    // A steady walk keeps an exact rhythm; after standing still or a clock jump
    // the rhythm restarts from now.
    state.next_step = now > due + interval ? now + interval : due + interval;
    return static_cast<MovementSound>(family);
}

}  // namespace quarrion::world
