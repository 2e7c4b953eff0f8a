/*
 * Turns a held request into deploying or folding the gun and limits the view while it is up. Each
 * tick first checks whether the player left the spot, then waits for the request to be let go
 * after a completed hold, and only then counts hold time. The yaw and position stored when a
 * deploy hold begins are the reference for the later move check and view arc. The space test is
 * separate and reaches tick through the input.
 */
#include "world/gameplay/machine_gun_deployment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/angles.h"
#include "world/gameplay/gameplay_limits.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {

std::uint8_t MachineGunDeployment::tick(const MachineGunDeployInput& input, double dt) {
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    if (deployed) {
        // A negative or NaN tolerance becomes 0. The axes are tested one by one: with 0.5, a move
        // of 0.4 in both x and y keeps the gun up.
        const double tolerance = std::max(0.0, input.tolerance);
        if (std::abs(input.position.x - position_.x) > tolerance ||
            std::abs(input.position.y - position_.y) > tolerance ||
            std::abs(input.position.z - position_.z) > tolerance) {
            reset();
            return machine_gun_result::moved_off;
        }
    }
    if (waiting_for_release) {
        if (!input.request) waiting_for_release = 0;
        return machine_gun_result::nothing;
    }
    // Crouching or missing space cancels only a deploy hold; folding needs just the request. A
    // cancelled hold loses the time gathered so far.
    if (!input.request || (!deployed && (input.crouched || !input.space))) {
        hold_in_progress = 0;
        hold_seconds_ = 0.0;
        yaw_captured = deployed;
        return machine_gun_result::nothing;
    }
    if (!hold_in_progress) {
        hold_in_progress = 1;
        hold_seconds_ = 0.0;
        if (!deployed) {
            yaw_captured = 1;
            yaw = input.yaw;
            position_ = input.position;
        }
    }
    hold_seconds_ += dt;
    const double needed = deployed ? gameplay_limits::machine_gun_fold_hold_seconds
                                   : gameplay_limits::machine_gun_deploy_hold_seconds;
    // The small margin absorbs rounding in the summed steps: ten ticks of 0.1 add up to slightly
    // less than 1.0.
    if (hold_seconds_ + 1e-9 < needed) return machine_gun_result::nothing;
    hold_in_progress = 0;
    hold_seconds_ = 0.0;
    // Without this, a request kept down would run on into the opposite hold and fold the gun just
    // deployed.
    waiting_for_release = 1;
    if (deployed) {
        deployed = 0;
        yaw_captured = 0;
        return machine_gun_result::folded;
    }
    deployed = 1;
    return machine_gun_result::deployed;
}

bool MachineGunDeployment::reset() {
    const bool was_deployed = deployed != 0;
    deployed = yaw_captured = hold_in_progress = waiting_for_release = 0;
    hold_seconds_ = 0.0;
    return was_deployed;
}

double MachineGunDeployment::constrained_yaw(double value) const {
    if (!deployed || !std::isfinite(value)) return value;
    // The difference is wrapped before clamping, so the arc works across the seam: yaw 170 and
    // value -170 are 20 degrees apart, not 340.
    const double offset = std::clamp(wrap_180(value - yaw), -gameplay_limits::machine_gun_yaw_limit,
                                     gameplay_limits::machine_gun_yaw_limit);
    return wrap_180(yaw + offset);
}

double MachineGunDeployment::constrained_pitch(double pitch) const {
    if (!deployed || !std::isfinite(pitch)) return pitch;
    return std::clamp(pitch, -gameplay_limits::machine_gun_pitch_limit,
                      gameplay_limits::machine_gun_pitch_limit);
}

double MachineGunDeployment::progress() const {
    if (!hold_in_progress) return 0.0;
    const double needed = deployed ? gameplay_limits::machine_gun_fold_hold_seconds
                                   : gameplay_limits::machine_gun_deploy_hold_seconds;
    return std::clamp(hold_seconds_ / needed, 0.0, 1.0);
}

bool machine_gun_deployment_space(const VxlMap& map, double yaw, Vec3 position) {
    if (!std::isfinite(yaw) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z))
        return false;
    const double radians = yaw * std::numbers::pi / 180.0;
    const double x = position.x + std::cos(radians) * gameplay_limits::machine_gun_reach;
    const double y = position.y + std::sin(radians) * gameplay_limits::machine_gun_reach;
    if (x < 0.0 || y < 0.0 || x >= 512.0 || y >= 512.0) return false;
    // The position is the eye; the gun rests at chest height, one cell lower.
    for (double dz : {0.0, 1.0}) {
        const double z = position.z + dz;
        // z grows downwards, so a negative z lies above the map and counts as free.
        if (z < 0.0) continue;
        if (z >= 240.0) return false;
        if (map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                      static_cast<std::uint32_t>(z)))
            return false;
    }
    return true;
}

}  // namespace quarrion::world
