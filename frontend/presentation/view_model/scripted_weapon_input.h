#pragma once
// What a scripted weapon skin is told each presented frame: the skin input
// built from the player's state (with the aim blend and raise progress that
// carry over from frame to frame) and the updates of one frame, one per shot
// fired since the last frame so rapid fire is not lost, only the first one
// advancing time and carrying the reload events. Main thread only.
#include <cstdint>
#include <vector>

#include "world/map/voxel_types.h"
#include "world/models/scripted_weapon.h"

namespace quarrion::frontend {

struct ScriptedWeaponFrame {
    double seconds_since_update = 0.0;
    bool zoomed = false;
    bool melee_tool = false;
    std::uint8_t melee_variant = 0;  // the argument byte of the last melee action
    bool reloading = false;
    bool sprint_held = false;
    bool airborne = false;
    world::Vec3 velocity;
    double seconds_since_primary = 1e9;
    double use_interval = 0.0;
    double reload_left = 0.0;
    double reload_time = 0.0;
    bool audio_up = false;
    std::int32_t ammo = 0;
    std::int32_t clip = 0;
    double sway_x = 0.0;
    double sway_y = 0.0;
    double bob = 0.0;
    world::VxlColor team_color{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ScriptedWeaponInputState {
public:
    // The frame's input; the aim blend eases towards the zoom (up 8 per
    // second, down 3) and restarts from 0 after a reload.
    world::SkinInput next_input(const ScriptedWeaponFrame& frame);
    void reset();
    float aim_blend() const { return aim_blend_; }
    float raise() const { return raise_; }

private:
    float aim_blend_ = 0.0f;
    float raise_ = 0.0f;
};

std::vector<world::SkinInput> skin_frame_updates(world::SkinInput input,
                                                 std::uint32_t pending_shots, bool reload_started,
                                                 bool reload_finished);

}  // namespace quarrion::frontend
