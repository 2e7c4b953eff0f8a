#pragma once
// Small rules of the match world step, kept apart so they can be checked
// without a world.
#include <cstdint>

namespace quarrion::world {
struct ProjectileBounceEvent;
}

namespace quarrion::frontend {

// A bounce is heard only when faster than 3.2 cells per second; a speed that
// is not a number is silent.
bool projectile_bounce_audible(const world::ProjectileBounceEvent& bounce);

// Adds a tick's period (a negative one counts as 0) to the clock-sync
// accumulator; true when a clock-sync packet is due, the accumulator then
// keeping only the part past whole seconds.
bool advance_clock_sync(double& accumulator_seconds, double period_seconds);

}  // namespace quarrion::frontend
