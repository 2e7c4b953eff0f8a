#pragma once
// Value types shared by the audio module and its callers.
#include <cstdint>

namespace quarrion::audio {

// Map cell coordinates, z growing downwards. Positional sources play at the
// cell's centre (x + 0.5, y + 0.5, z - 0.5); the listener is not shifted.
struct SoundPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Passed with positional weapon and voice sounds; no playback rule reads it.
enum class SpatialSoundProfile : std::uint8_t { local = 0, remote = 1 };

struct EnvironmentAudioState {
    float decay_seconds = 1.0f;
    float reverb_gain = 0.0f;
    float enclosure = 0.0f;
};

// True when all six coordinates are finite and the squared distance, in
// single precision, is at most 2500 (50 cells).
bool within_retail_hearing_distance(SoundPosition listener, SoundPosition sound);

}  // namespace quarrion::audio
