#pragma once
// Retail cues played for the cue direction: one variant of a sound group at
// a position, varied by a seed, the live match's latest world update and a
// serial that counts the cues played; and the melee impact sound names.
#include <cstdint>
#include <string_view>

#include "audio/sound_types.h"
#include "world/sound/retail_cue.h"

namespace quarrion::frontend {

class SoundPort;

struct RetailCuePlayer {
    std::uint32_t serial = 0;        // cues played, wrapping
    std::uint32_t world_update = 0;  // the live match's latest world update, 0 outside one

    // Nothing without a port (audio not running) or a sound in the cue.
    void play(SoundPort* port, const world::RetailCue& cue, audio::SoundPosition position,
              bool relative, std::uint32_t seed, float gain, bool priority);
};

// The melee impact sound of a tool on the ground or in water.
std::string_view melee_hit_stem(std::uint8_t tool, bool water);

}  // namespace quarrion::frontend
