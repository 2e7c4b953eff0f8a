#include "frontend/match/world_step_rules.h"

#include <cmath>

#include "world/session/world_session_events.h"

namespace quarrion::frontend {

namespace {
constexpr double silent_bounce_speed = 3.2;
constexpr double clock_sync_interval_s = 1.0;
}  // namespace

bool projectile_bounce_audible(const world::ProjectileBounceEvent& bounce) {
    return bounce.largest_velocity > silent_bounce_speed;
}

bool advance_clock_sync(double& accumulator, double period) {
    // NaN and negative periods add nothing, so a broken clock never sends.
    if (period > 0.0 && std::isfinite(period)) accumulator += period;
    if (!(accumulator >= clock_sync_interval_s)) return false;
    accumulator = std::fmod(accumulator, clock_sync_interval_s);
    return true;
}

}  // namespace quarrion::frontend
