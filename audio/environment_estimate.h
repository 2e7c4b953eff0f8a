#pragma once
// How enclosed the listener is, from rays cast into the voxel map: a ceiling
// overhead and walls close around make a reverberant, muffled space.
#include <array>

#include "audio/sound_types.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::audio {

// Probe directions in world axes (z down); normalised before use.
inline constexpr std::array<std::array<float, 3>, 5> retail_reverb_ceiling_directions = {{
    {0.0f, 0.0f, -1.0f},
    {0.4f, 0.0f, -0.95f},
    {-0.4f, 0.0f, -0.95f},
    {0.0f, 0.4f, -0.95f},
    {0.0f, -0.4f, -0.95f},
}};
inline constexpr std::array<std::array<float, 3>, 8> retail_reverb_wall_directions = {{
    {-0.95f, 0.0f, -0.4f},
    {0.95f, 0.0f, -0.4f},
    {0.0f, 0.95f, -0.4f},
    {0.0f, -0.95f, -0.4f},
    {-0.95f, -0.95f, -0.4f},
    {-0.95f, 0.95f, -0.4f},
    {0.95f, -0.95f, -0.4f},
    {0.95f, 0.95f, -0.4f},
}};

// The target environment at `listener`: open space {1, 0, 0} unless more than
// 3 of the 5 ceiling rays and more than 5 of the 8 wall rays (within 40
// cells) hit. Casts at most 13 rays of 512 cells.
EnvironmentAudioState estimate_environment_audio(const world::VxlMap& map, SoundPosition listener);

// One tick of smoothing: 0.97 of the current value and 0.03 of the target.
EnvironmentAudioState smooth_environment_audio(EnvironmentAudioState current,
                                               EnvironmentAudioState target);

}  // namespace quarrion::audio
