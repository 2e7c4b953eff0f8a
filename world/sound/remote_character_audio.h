#pragma once
// Sounds of another player, derived from its replicated state alone: the
// spawn shout, jump and landing grunts, a hurt fall, one death cry per life,
// zombie groans and footsteps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "world/sound/class_voice.h"
#include "world/sound/footstep_audio.h"

namespace quarrion::world {

struct RemoteCharacterAudioSnapshot {
    std::int32_t life = 0;  // a new value means a new life
    std::uint8_t class_id = 0;
    std::int16_t health = 0;        // 0 while the player is dead
    std::uint16_t input_flags = 0;  // bits 4 jump, 5 crouch, 6 sneak, 7 sprint
    std::uint8_t state_flags = 0;   // bit 3: in water
    double horizontal_speed = 0.0;
    double vertical_velocity = 0.0;  // z grows downwards: positive is falling
};

struct RemoteCharacterAudioState {
    bool active = false;
    std::int32_t life = 0;
    std::uint8_t class_id = 0;
    std::int16_t health = 0;
    std::uint16_t input_flags = 0;
    std::uint8_t state_flags = 0;
    double horizontal_speed = 0.0;
    double vertical_velocity = 0.0;
    double peak_fall = 0.0;
    bool airborne = false;
    bool settling = false;
    bool previous_jump_key = false;
    bool hurt_pending = false;
    bool death_announced = false;
    bool spawn_voice_pending = false;
    double spawn_delay = 0.0;
    double clock = 0.0;  // seconds of this life
    FootstepState footsteps;
    LandJumpState land_and_jump;
    PeriodicVoiceState groan;
};

enum class CharacterAudioEventKind : std::uint8_t { movement = 0, voice = 1 };

struct CharacterAudioEvent {
    CharacterAudioEventKind kind = CharacterAudioEventKind::movement;
    MovementSound movement = MovementSound::none;
    ClassVoice voice = ClassVoice::NoVoice;
    bool certain = false;  // played with a chance roll of 0
};

class CharacterAudioEvents {
public:
    static constexpr std::size_t capacity = 8;

    void add_movement(MovementSound sound);
    void add_voice(ClassVoice voice, bool certain);
    std::span<const CharacterAudioEvent> events() const { return {events_.data(), count_}; }

private:
    std::array<CharacterAudioEvent, capacity> events_{};
    std::size_t count_ = 0;
};

void begin_remote_character_life(RemoteCharacterAudioState& state,
                                 const RemoteCharacterAudioSnapshot& snapshot, double delay);
CharacterAudioEvents observe_remote_character_audio(RemoteCharacterAudioState& state,
                                                    const RemoteCharacterAudioSnapshot& snapshot);
CharacterAudioEvents tick_remote_character_audio(RemoteCharacterAudioState& state, double dt,
                                                 std::uint32_t roll);

}  // namespace quarrion::world
