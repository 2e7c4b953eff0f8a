/*
 * Converts the view into a listener pose, passes finite poses to the sound port and eases the
 * reverb towards an estimate of the surroundings.
 */
#include "frontend/sound/listener_audio.h"

#include <cmath>
#include <numbers>

#include "audio/environment_estimate.h"
#include "frontend/sound/sound_port.h"

namespace quarrion::frontend {

ListenerPose listener_pose(world::Vec3 eye, double yaw_degrees, double pitch_degrees) {
    const double y = yaw_degrees * std::numbers::pi / 180.0;
    const double p = pitch_degrees * std::numbers::pi / 180.0;
    ListenerPose pose;
    pose.position = {static_cast<float>(eye.x), static_cast<float>(eye.y),
                     static_cast<float>(eye.z)};
    // At yaw 0 and pitch 0 this gives (-1, 0, 0). As z points down, a positive pitch looks down.
    pose.forward = {static_cast<float>(-std::cos(p) * std::cos(y)),
                    static_cast<float>(-std::cos(p) * std::sin(y)),
                    static_cast<float>(std::sin(p))};
    // Stays perpendicular to forward at any pitch: level it is (0, 0, -1), and looking straight
    // down at yaw 0 it is (-1, 0, 0).
    pose.up = {static_cast<float>(-std::sin(p) * std::cos(y)),
               static_cast<float>(-std::sin(p) * std::sin(y)), static_cast<float>(-std::cos(p))};
    return pose;
}

void set_listener_pose(SoundPort* port, const ListenerPose& pose) {
    if (port == nullptr) return;
    // One bad component rejects the whole pose, so the port never gets a half-updated one.
    const bool finite = std::isfinite(pose.position.x) && std::isfinite(pose.position.y) &&
                        std::isfinite(pose.position.z) && std::isfinite(pose.forward[0]) &&
                        std::isfinite(pose.forward[1]) && std::isfinite(pose.forward[2]) &&
                        std::isfinite(pose.up[0]) && std::isfinite(pose.up[1]) &&
                        std::isfinite(pose.up[2]);
    if (finite) port->set_listener_pose(pose.position, pose.forward, pose.up);
}

void update_environment_audio(audio::EnvironmentAudioState& environment, SoundPort* port,
                              const world::VxlMap& map, audio::SoundPosition listener) {
    if (port == nullptr) return;
    const audio::EnvironmentAudioState target = audio::estimate_environment_audio(map, listener);
    // The smoothed state is both input and result, so the caller must keep it between calls or the
    // easing starts over.
    environment = audio::smooth_environment_audio(environment, target);
    port->apply_environment_audio(environment);
}

}  // namespace quarrion::frontend
