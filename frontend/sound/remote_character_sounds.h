#pragma once
// Other players of a live match as they are heard: movement, spawn and class
// voice lines, the death cry, and the records of their weapon and jetpack
// loops. What a player does is known from its replica alone; the world's
// remote character rules turn successive snapshots into events, which are
// played here at the player's position.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/sound_types.h"
#include "frontend/sound/character_audio_rng.h"
#include "world/sound/jetpack_audio.h"
#include "world/sound/remote_character_audio.h"
#include "world/sound/weapon_fire_sound.h"

namespace quarrion::network {
struct RemotePlayerReplica;
}

namespace quarrion::frontend {

class SoundPort;
struct SoundAccess;

inline constexpr std::size_t remote_player_slots = 128;

struct RemoteCharacterAudioSlot {
    world::RemoteCharacterAudioState character;
    std::array<world::VoiceSelectionState, 8> voice_selection{};
    std::uint32_t movement_variant = 0;
    std::uint32_t flight_loop = 0;      // jetpack flight loop, 0 = none
    std::uint32_t low_thrust_loop = 0;  // jetpack hover loop, 0 = none
    world::JetpackAudioState jetpack;
    double exhaust_accumulator = 0.0;
};

struct RemoteFireLoop {
    std::uint8_t tool = 0;
    std::uint32_t loop = 0;
    std::int32_t last_shot_update = -1;
};

// Who the remote records are about: a live match, and the local player once
// the server has named it.
struct RemotePlayersContext {
    bool live_match = false;
    std::optional<std::uint8_t> local_player;
};

struct RemoteCharacterSounds {
    std::array<RemoteCharacterAudioSlot, remote_player_slots> slots{};
    std::array<RemoteFireLoop, remote_player_slots> fire_loops{};
};

world::RemoteCharacterAudioSnapshot remote_character_audio_snapshot(
    const network::RemotePlayerReplica& replica);

// True when the replica's slot is to start a new life before its state is fed.
bool remote_character_needs_begin(const RemoteCharacterSounds& sounds,
                                  const network::RemotePlayerReplica& replica);

void begin_remote_character_audio(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                  SoundAccess sound, RemotePlayersContext context,
                                  const network::RemotePlayerReplica& replica);

void present_remote_character_audio(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                    SoundAccess sound, std::uint8_t player,
                                    const world::CharacterAudioEvents& events,
                                    audio::SoundPosition position);

void announce_remote_character_death(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                     SoundAccess sound, RemotePlayersContext context,
                                     const network::RemotePlayerReplica& replica);

void stop_remote_jetpack_flight(RemoteCharacterSounds& sounds, SoundAccess sound,
                                std::uint8_t player);
void stop_remote_fire_loop(RemoteCharacterSounds& sounds, SoundAccess sound, std::uint8_t player);

// The fire sound inputs of a remote player's last world update: its held tool,
// the machine gun deployed (bit 6) and the trigger held (bit 0) of its action
// flags. Remote shots carry no sustain byte.
world::FireSoundInput remote_fire_sound_input(const network::RemotePlayerReplica& replica,
                                              bool loop_cue);

// Another player's shot as it sounds at the player's position: a skin with its
// own fire sound plays that (any fire loop of the player stopped first); a
// tool with a fire loop keeps one loop running, marked with the world update
// of the shot; any other tool plays its shot. `skin` is the equipped weapon
// skin's id, empty for none.
void play_remote_shot(RemoteCharacterSounds& sounds, SoundAccess sound,
                      const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                      std::uint8_t sequence, std::string_view skin, std::int32_t world_update);

// A remote player's fire loop after one of its world updates: moved with the
// player, and ended with its tail when the player died, holds another tool,
// or let go of the trigger in an update past the loop's last shot.
void follow_remote_fire_loop(RemoteCharacterSounds& sounds, SoundAccess sound,
                             const network::RemotePlayerReplica& replica,
                             std::int32_t world_update);

}  // namespace quarrion::frontend
