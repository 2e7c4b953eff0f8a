#pragma once
// The listener's pose from the view (eye, yaw and pitch in degrees, world
// axes with z down) and one step of the environment reverb towards the
// estimate of the surroundings.
#include <array>

#include "audio/sound_types.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::frontend {

class SoundPort;

struct ListenerPose {
    audio::SoundPosition position;
    std::array<float, 3> forward{};
    std::array<float, 3> up{};
};

ListenerPose listener_pose(world::Vec3 eye, double yaw_degrees, double pitch_degrees);

// Sets the pose; nothing without a port or for a pose that is not finite.
void set_listener_pose(SoundPort* port, const ListenerPose& pose);

// Moves `environment` 3 % of the way to the estimate at the listener and
// hands it to the port.
void update_environment_audio(audio::EnvironmentAudioState& environment, SoundPort* port,
                              const world::VxlMap& map, audio::SoundPosition listener);

}  // namespace quarrion::frontend
