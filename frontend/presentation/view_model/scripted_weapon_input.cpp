/*
 * Builds the input that a weapon skin receives each frame and spreads it over one update per shot.
 * The aim blend and raise progress live in the state object and move by the clamped frame time, so
 * next_input belongs once in each presented frame; a second call would advance them again. The
 * split into updates keeps no state.
 */
#include "frontend/presentation/view_model/scripted_weapon_input.h"

#include <algorithm>
#include <cmath>

namespace quarrion::frontend {
namespace {

constexpr double max_step = 0.1;  // a stalled frame does not make the skin jump
constexpr float aim_rise_per_second = 8.0f;
constexpr float aim_fall_per_second = 3.0f;
constexpr float raise_per_second = 4.0f;

float unit(double v) {
    // Clamping would let a NaN through, so non-finite values become 0 first.
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace

world::SkinInput ScriptedWeaponInputState::next_input(const ScriptedWeaponFrame& f) {
    world::SkinInput in;
    const double step = std::isfinite(f.seconds_since_update) ? f.seconds_since_update : 0.0;
    in.dt = static_cast<float>(std::clamp(step, 0.0, max_step));
    const float target = f.zoomed ? 1.0f : 0.0f;
    if (aim_blend_ < target)
        aim_blend_ = std::min(target, aim_blend_ + aim_rise_per_second * in.dt);
    else
        aim_blend_ = std::max(target, aim_blend_ - aim_fall_per_second * in.dt);
    // A melee tool snaps to 0 or 1, while the stored blend keeps following the zoom.
    in.aim = f.melee_tool ? (f.melee_variant != 0 ? 1.0f : 0.0f) : aim_blend_;
    if (f.reloading) {
        in.aim = 0.0f;
        // Clearing the stored blend too makes a view that is still zoomed ease in from 0 after the
        // reload.
        aim_blend_ = 0.0f;
    }
    const double speed = std::hypot(f.velocity.x, f.velocity.y);
    in.sprint = f.sprint_held && !f.airborne && speed > 0.01 ? 1.0f : 0.0f;
    raise_ = std::min(1.0f, raise_ + raise_per_second * in.dt);
    in.raise = raise_;
    // The 0.01 floor avoids dividing by zero; 0.2 s into a 0.5 s interval gives 0.4.
    in.ready = unit(f.seconds_since_primary / std::max(0.01, f.use_interval));
    in.reload = f.reloading ? unit(1.0 - f.reload_left / std::max(0.01, f.reload_time)) : 1.0f;
    in.reloading = f.reloading;
    in.muted = !f.audio_up;
    in.ammo = f.ammo;
    in.clip = f.clip;
    in.sx = static_cast<float>(-f.sway_x);
    in.sy = static_cast<float>(f.bob);
    in.sz = static_cast<float>(-f.sway_y);
    in.tx = f.team_color.r / 255.0f;
    in.ty = f.team_color.g / 255.0f;
    in.tz = f.team_color.b / 255.0f;
    in.width = static_cast<float>(f.width);
    in.height = static_cast<float>(f.height);
    return in;
}

void ScriptedWeaponInputState::reset() {
    aim_blend_ = 0.0f;
    raise_ = 0.0f;
}

std::vector<world::SkinInput> skin_frame_updates(world::SkinInput input,
                                                 std::uint32_t pending_shots, bool reload_started,
                                                 bool reload_finished) {
    // A frame without shots still gets one update, so time advances. Three shots give three
    // updates marked fired, with dt, 0 and 0.
    const std::uint32_t runs = std::max<std::uint32_t>(pending_shots, 1);
    std::vector<world::SkinInput> updates(runs, input);
    for (std::uint32_t i = 0; i < runs; ++i) {
        world::SkinInput& u = updates[i];
        u.fired = pending_shots > 0;
        u.started = i == 0 && reload_started;
        u.finished = i == 0 && reload_finished;
        if (i > 0) u.dt = 0.0f;
    }
    return updates;
}

}  // namespace quarrion::frontend
