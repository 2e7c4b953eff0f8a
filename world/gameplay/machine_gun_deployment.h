#pragma once
// Deploying the machine gun: the player holds the deploy request; after the
// hold the gun is set up on the spot and the view is held within an arc around
// the yaw it was set up with. Main thread only.
#include <cstdint>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

struct MachineGunDeployInput {
    std::uint8_t request = 0;
    std::uint8_t crouched = 0;
    std::uint8_t space = 0;  // room to deploy (machine_gun_deployment_space)
    double yaw = 0.0;        // degrees
    Vec3 position;
    double tolerance = 0.0;  // largest move per axis that keeps the gun deployed
};

namespace machine_gun_result {
inline constexpr std::uint8_t nothing = 0;
inline constexpr std::uint8_t deployed = 1;
inline constexpr std::uint8_t folded = 2;
inline constexpr std::uint8_t moved_off = 3;
}  // namespace machine_gun_result

class MachineGunDeployment {
public:
    std::uint8_t tick(const MachineGunDeployInput& input, double dt);
    // Folds at once; true when the gun was deployed.
    bool reset();
    double constrained_yaw(double yaw) const;
    double constrained_pitch(double pitch) const;
    // Share of the running hold, 0..1; 0 without a hold.
    double progress() const;

    std::uint8_t deployed = 0;
    std::uint8_t yaw_captured = 0;  // a hold started or the gun is up: read as deploying
    std::uint8_t hold_in_progress = 0;
    std::uint8_t waiting_for_release = 0;
    double yaw = 0.0;

private:
    Vec3 position_;
    double hold_seconds_ = 0.0;
};

// Whether there is room in front of the player (along the yaw, degrees) to set
// up the gun: the two cells at chest and head height one cell ahead are free.
bool machine_gun_deployment_space(const VxlMap& map, double yaw, Vec3 position);

}  // namespace quarrion::world
