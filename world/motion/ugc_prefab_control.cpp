/*
 * Turns held and pressed inputs into quarter turns and whole-cell moves of a prefab placement. The
 * order is prime, activate, then tick: set_input records presses between ticks, and tick acts on
 * them and clears them. Carve requests need only a primed placement and wait until
 * take_carve_request collects them. Tick also runs the pulse and the cooldown, so it has to be
 * called while the control is inactive too.
 */
#include "world/motion/ugc_prefab_control.h"

#include <algorithm>
#include <cmath>

#include "world/map/vxl_map_limits.h"

namespace quarrion::world {
namespace {

// Repeat timers fire when within this of zero, so that a 0.05 s repeat at
// 60 Hz comes every third tick despite rounding.
constexpr double repeat_timer_epsilon = 1e-9;

std::size_t input_index(UgcPrefabControlInput input) {
    return static_cast<std::size_t>(input);
}

}  // namespace

// Ignored while active, so the moves and turns made so far are not overwritten.
void UgcPrefabControl::prime(const UgcPrefabPlacement& placement) {
    if (active_) return;
    placement_ = placement;
    primed_ = true;
}

bool UgcPrefabControl::activate() {
    if (!primed_ || cooldown_ > 0.0) return false;
    active_ = true;
    // Presses made before activation must not turn or move the prefab on the first tick.
    clear_inputs();
    return true;
}

void UgcPrefabControl::deactivate() {
    reset();
    // Set after reset, which zeroes the cooldown. The placement is gone as well, so activate needs
    // a new prime.
    cooldown_ = reactivation_cooldown_s;
}

void UgcPrefabControl::reset() {
    placement_ = {};
    primed_ = false;
    active_ = false;
    clear_inputs();
    carve_request_ = false;
    cooldown_ = 0.0;
    zoom_ = default_zoom;
    pulse_ = pulse_low;
    pulse_rate_now_ = pulse_rate;
}

void UgcPrefabControl::set_input(UgcPrefabControlInput input, bool pressed) {
    const std::size_t i = input_index(input);
    if (i >= held_.size()) return;
    // Only a change from released to pressed makes an edge. It outlasts a release, so a tap
    // between two ticks still turns the prefab.
    if (pressed && !held_[i]) pressed_edge_[i] = true;
    held_[i] = pressed;
}

void UgcPrefabControl::clear_inputs() {
    held_.fill(false);
    pressed_edge_.fill(false);
    move_timer_ = 0.0;
    carve_timer_ = 0.0;
}

void UgcPrefabControl::adjust_zoom(double wheel) {
    // A NaN would pass through the clamp and stay in the zoom.
    if (!std::isfinite(wheel)) return;
    zoom_ = std::clamp(zoom_ + wheel * zoom_per_wheel, min_zoom, max_zoom);
}

void UgcPrefabControl::tick(double seconds, const Vec3& view) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    // The pulse runs back and forth between its bounds. Setting the rate's sign with fabs, not by
    // flipping it, always points it back inside.
    pulse_ += pulse_rate_now_ * seconds;
    if (pulse_ >= pulse_high) {
        pulse_ = pulse_high;
        pulse_rate_now_ = -std::fabs(pulse_rate_now_);
    } else if (pulse_ <= pulse_low) {
        pulse_ = pulse_low;
        pulse_rate_now_ = std::fabs(pulse_rate_now_);
    }
    cooldown_ = std::max(0.0, cooldown_ - seconds);

    // Carving repeats while held, the first request at once.
    if (primed_ && held_[input_index(UgcPrefabControlInput::carve)]) {
        carve_timer_ -= seconds;
        if (pressed_edge_[input_index(UgcPrefabControlInput::carve)] ||
            carve_timer_ <= repeat_timer_epsilon) {
            carve_request_ = true;
            // The timer restarts in full, so a long tick raises one request, not several.
            carve_timer_ = carve_repeat_s;
        }
    } else {
        carve_timer_ = 0.0;
    }
    pressed_edge_[input_index(UgcPrefabControlInput::carve)] = false;

    if (!active_) {
        pressed_edge_.fill(false);
        return;
    }
    // Turning acts once per press.
    auto turn = [&](UgcPrefabControlInput input, std::uint8_t& value, int step) {
        if (!pressed_edge_[input_index(input)]) return;
        // The mask wraps modulo 4, so adding 3 is one quarter turn back: yaw 0 becomes 3.
        value = static_cast<std::uint8_t>((value + step) & 3);
    };
    turn(UgcPrefabControlInput::palette_left, placement_.yaw, 3);
    turn(UgcPrefabControlInput::palette_right, placement_.yaw, 1);
    turn(UgcPrefabControlInput::palette_up, placement_.pitch, 1);
    turn(UgcPrefabControlInput::palette_down, placement_.roll, 1);

    // Moving: one cell at once on a press, then one per repeat interval.
    std::int32_t fx = 1, fy = 0;
    // Forward is the view's dominant horizontal axis, with ties going to x: (0.6, -0.8) gives -y.
    // A view without a usable horizontal part falls back to +x.
    if (std::isfinite(view.x) && std::isfinite(view.y) && (view.x != 0.0 || view.y != 0.0)) {
        if (std::fabs(view.x) >= std::fabs(view.y))
            fx = view.x >= 0.0 ? 1 : -1, fy = 0;
        else
            fx = 0, fy = view.y >= 0.0 ? 1 : -1;
    }
    auto held = [&](UgcPrefabControlInput input) { return held_[input_index(input)]; };
    const std::int32_t along = (held(UgcPrefabControlInput::forward) ? 1 : 0) -
                               (held(UgcPrefabControlInput::backward) ? 1 : 0);
    const std::int32_t across =
        (held(UgcPrefabControlInput::right) ? 1 : 0) - (held(UgcPrefabControlInput::left) ? 1 : 0);
    const std::int32_t vertical =
        (held(UgcPrefabControlInput::crouch) ? 1 : 0) - (held(UgcPrefabControlInput::jump) ? 1 : 0);
    bool fresh = false;
    for (UgcPrefabControlInput i : {UgcPrefabControlInput::forward, UgcPrefabControlInput::backward,
                                    UgcPrefabControlInput::left, UgcPrefabControlInput::right,
                                    UgcPrefabControlInput::jump, UgcPrefabControlInput::crouch})
        fresh = fresh || pressed_edge_[input_index(i)];
    pressed_edge_.fill(false);
    // Opposite keys cancel out. With the timer at 0, the next tick that has a direction moves at
    // once.
    if (along == 0 && across == 0 && vertical == 0) {
        move_timer_ = 0.0;
        return;
    }
    move_timer_ -= seconds;
    // A fresh press moves without waiting for the interval, using the directions held now: tapping
    // right while holding forward steps diagonally.
    if (!fresh && move_timer_ > repeat_timer_epsilon) return;
    move_timer_ = held(UgcPrefabControlInput::sprint) ? sprint_repeat_s : move_repeat_s;
    // Right of the forward axis is a quarter turn towards +y (z grows downwards).
    const std::int32_t dx = fx * along - fy * across;
    const std::int32_t dy = fy * along + fx * across;
    const PrefabPlacementCell before = placement_.anchor;
    // 64-bit sums: a primed anchor may hold any 32-bit value.
    auto moved = [](std::int32_t value, std::int32_t step, std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(std::clamp(std::int64_t{value} + step, lo, hi));
    };
    placement_.anchor.x = moved(placement_.anchor.x, dx, 0, vxl_map_limits::width - 1);
    placement_.anchor.y = moved(placement_.anchor.y, dy, 0, vxl_map_limits::length - 1);
    placement_.anchor.z =
        moved(placement_.anchor.z, vertical, 1, vxl_map_limits::deepest_editable_z);
    // The position follows the anchor's change after clamping, so pushing against the map edge
    // does not separate them. Converting to double first avoids integer overflow from an extreme
    // primed anchor.
    placement_.position.x += static_cast<double>(placement_.anchor.x) - before.x;
    placement_.position.y += static_cast<double>(placement_.anchor.y) - before.y;
    placement_.position.z += static_cast<double>(placement_.anchor.z) - before.z;
}

// Reading clears the flag, so requests raised since the last call count as one.
bool UgcPrefabControl::take_carve_request() {
    const bool pending = carve_request_;
    carve_request_ = false;
    return pending;
}

}  // namespace quarrion::world
