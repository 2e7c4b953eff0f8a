#pragma once
// The local character's sounds: footsteps and wading, jumps, landings and
// fall damage, and the class voice lines (spawn line, periodic groan, grunts,
// death). When something is heard is decided by the world's footstep and
// voice rules; this keeps their records and turns their results into
// requests on the sound port.
#include <array>
#include <cstdint>

#include "audio/sound_types.h"
#include "frontend/sound/character_audio_rng.h"
#include "world/session/world_session_events.h"
#include "world/sound/class_voice.h"
#include "world/sound/footstep_audio.h"

namespace quarrion::frontend {

class SoundPort;

inline constexpr std::uint16_t local_voice_key = 4096;

struct LocalCharacterAudio {
    std::array<world::VoiceSelectionState, 8> voice_selection{};
    world::PeriodicVoiceState periodic_voice;
    world::LocalSpawnVoiceState spawn_voice;
    world::FootstepState footsteps;
    world::LandJumpState land_jump;
    double footstep_clock = 0.0;         // seconds given to advance_footsteps
    std::uint32_t movement_variant = 0;  // last variant + 1, 0 = none yet

    // What the world teardown forgets; the movement variant stays.
    void reset_for_teardown();
};

// What the tick reads of the world session for one step of the local
// character. `movement` has been taken from the session (the take empties it).
struct LocalCharacterStep {
    std::uint8_t class_id = 0;
    world::FootstepInput footsteps;
    world::TutorialMovementEvents movement;
    bool live_match = false;
};

// The voice selection entry of a voice kind; kinds 8 and above use entry 0.
world::VoiceSelectionState& voice_selection_entry(
    std::array<world::VoiceSelectionState, 8>& selection, world::ClassVoice voice);

// A movement sound of any character: built-in footsteps, jumps and landings,
// the zombie classes' and the hover release's named sounds. Updates the
// caller's variant memory; draws the variant (when there are several) and
// always the pitch.
void play_movement_sound_for(SoundPort& port, CharacterAudioRng& rng, std::uint8_t class_id,
                             world::MovementSound sound, audio::SoundPosition position,
                             std::uint32_t& last_variant);

// A voice line of the local character, head-relative, cutting its last line.
void play_class_voice(SoundPort* port, CharacterAudioRng& rng, LocalCharacterAudio& state,
                      std::uint8_t class_id, world::ClassVoice voice,
                      audio::SoundPosition position);

// Arms the spawn line of a (live) spawn and restarts the periodic voice.
void begin_local_spawn_audio(CharacterAudioRng& rng, LocalCharacterAudio& state,
                             std::uint8_t class_id);

// One tick of the local character's movement and voices.
void advance_footsteps(SoundPort& port, CharacterAudioRng& rng, LocalCharacterAudio& state,
                       const LocalCharacterStep& step, double seconds,
                       audio::SoundPosition position);

}  // namespace quarrion::frontend
