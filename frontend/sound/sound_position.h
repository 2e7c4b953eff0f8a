#pragma once
// World positions (doubles) as the audio module takes them (floats).
#include "audio/sound_types.h"
#include "world/map/voxel_types.h"

namespace quarrion::frontend {

// Points at or below this height (z grows downwards) are in the water.
inline constexpr double water_level_z = 238.0;

inline audio::SoundPosition sound_position(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

}  // namespace quarrion::frontend
