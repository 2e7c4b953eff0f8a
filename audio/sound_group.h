#pragma once
// Sound families: a group name such as "bullet_break_001-004" stands for its
// numbered variants, and each playback detunes its variant by a seeded draw.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/sound/retail_cue.h"

namespace quarrion::audio {

// The variant names of a group in ascending order; a name that is no valid
// group stands for itself; an empty name gives nothing. A group ends in three
// digits, "-" and three digits, with 1 <= first <= last and at most 33 numbers.
std::vector<std::string> sound_group_stems(std::string_view name);

// A playback pitch ratio drawn by `seed` from the semitone range [low, high]
// (either order) in thousandths of an octave; 1.0 for a non-finite bound.
float retail_sound_pitch_ratio(float low, float high, std::uint32_t seed);

// The explosion cue of a tool's blast, dry or under water; tools without a
// sound of their own take the plain explosion.
world::RetailCue retail_explosion_sound(std::uint8_t tool_id, bool underwater);

}  // namespace quarrion::audio
