#pragma once
// The map editor's prefab placement that the player steers with held keys.
// Main thread only (the frontend owns one).
#include <array>
#include <cstdint>

#include "world/map/voxel_types.h"

namespace quarrion::world {

struct UgcPrefabPlacement {
    PrefabPlacementCell anchor;
    Vec3 position;             // the ghost's centre cell
    PrefabPlacementCell size;  // the prefab model's size
    std::uint8_t yaw = 0;
    std::uint8_t pitch = 0;
    std::uint8_t roll = 0;
};

enum class UgcPrefabControlInput : std::uint8_t {
    forward = 0,
    backward = 1,
    left = 2,
    right = 3,
    jump = 4,           // raises the prefab one row
    crouch = 5,         // lowers it one row
    sprint = 6,         // faster repeat
    palette_left = 7,   // turn yaw back a quarter
    palette_right = 8,  // turn yaw on a quarter
    palette_up = 9,     // pitch on a quarter
    palette_down = 10,  // roll on a quarter
    carve = 11,
};
inline constexpr std::uint8_t ugc_prefab_control_input_count = 12;

class UgcPrefabControl {
public:
    static constexpr double move_repeat_s = 0.15;
    static constexpr double sprint_repeat_s = 0.05;
    static constexpr double carve_repeat_s = 0.1;
    static constexpr double reactivation_cooldown_s = 0.3;
    static constexpr double default_zoom = 1.0;
    static constexpr double min_zoom = 0.5;
    static constexpr double max_zoom = 3.0;
    static constexpr double zoom_per_wheel = 0.1;
    static constexpr double pulse_low = 0.9;
    static constexpr double pulse_high = 2.0;
    static constexpr double pulse_rate = 0.5;  // per second

    UgcPrefabControl() { reset(); }

    // Ignored while the control is active.
    void prime(const UgcPrefabPlacement& placement);
    // False when not primed or while the cool-down runs; otherwise active, held
    // inputs released.
    bool activate();
    // Ends the placement: everything reset, then the re-activation cool-down.
    void deactivate();
    void reset();

    void set_input(UgcPrefabControlInput input, bool pressed);
    void clear_inputs();
    // Positive wheel amounts zoom in.
    void adjust_zoom(double wheel);
    // Steering is relative to the horizontal part of `view_direction`: the
    // keys move along its dominant map axis.
    void tick(double seconds, const Vec3& view_direction);
    bool take_carve_request();

    bool primed() const { return primed_; }
    bool active() const { return active_; }
    const UgcPrefabPlacement& placement() const { return placement_; }
    double zoom() const { return zoom_; }
    double pulse() const { return pulse_; }
    double pulse_rate_now() const { return pulse_rate_now_; }

private:
    UgcPrefabPlacement placement_;
    bool primed_ = false;
    bool active_ = false;
    std::array<bool, ugc_prefab_control_input_count> held_{};
    std::array<bool, ugc_prefab_control_input_count> pressed_edge_{};
    double move_timer_ = 0.0;
    double carve_timer_ = 0.0;
    bool carve_request_ = false;
    double cooldown_ = 0.0;
    double zoom_ = default_zoom;
    double pulse_ = pulse_low;
    double pulse_rate_now_ = pulse_rate;
};

}  // namespace quarrion::world
