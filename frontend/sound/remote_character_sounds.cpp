#include "frontend/sound/remote_character_sounds.h"

#include <cmath>

#include "frontend/sound/local_character_audio.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/roster.h"

namespace quarrion::frontend {

namespace {

bool concerns_remote(RemotePlayersContext context, std::uint8_t player) {
    if (!context.live_match || player >= remote_player_slots) return false;
    return !(context.local_player && *context.local_player == player);
}

}  // namespace

world::RemoteCharacterAudioSnapshot remote_character_audio_snapshot(
    const network::RemotePlayerReplica& replica) {
    return {
        .life = static_cast<std::int32_t>(replica.generation),
        .class_id = replica.class_id,
        .health = replica.dead ? std::int16_t{0} : replica.health,
        .input_flags =
            static_cast<std::uint16_t>(replica.movement_flags | (replica.action_flags << 8)),
        .state_flags = replica.state_flags,
        .horizontal_speed = std::hypot(replica.velocity.x, replica.velocity.y),
        .vertical_velocity = replica.velocity.z,
    };
}

bool remote_character_needs_begin(const RemoteCharacterSounds& sounds,
                                  const network::RemotePlayerReplica& replica) {
    if (replica.player_id >= remote_player_slots) return false;
    const world::RemoteCharacterAudioState& state = sounds.slots[replica.player_id].character;
    return !state.active || state.life != static_cast<std::int32_t>(replica.generation);
}

void begin_remote_character_audio(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                  SoundAccess sound, RemotePlayersContext context,
                                  const network::RemotePlayerReplica& replica) {
    if (!concerns_remote(context, replica.player_id)) return;
    RemoteCharacterAudioSlot& slot = sounds.slots[replica.player_id];
    stop_loop(sound.live(), slot.flight_loop);
    stop_loop(sound.live(), slot.low_thrust_loop);
    slot = RemoteCharacterAudioSlot{};
    const double delay = world::remote_spawn_voice_delay(rng.draw());
    world::begin_remote_character_life(slot.character, remote_character_audio_snapshot(replica),
                                       delay);
}

void present_remote_character_audio(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                    SoundAccess sound, std::uint8_t player,
                                    const world::CharacterAudioEvents& events,
                                    audio::SoundPosition position) {
    SoundPort* port = sound.live();
    if (port == nullptr || player >= remote_player_slots) return;
    RemoteCharacterAudioSlot& slot = sounds.slots[player];
    const std::uint8_t class_id = slot.character.class_id;
    for (const world::CharacterAudioEvent& event : events.events()) {
        if (event.kind == world::CharacterAudioEventKind::movement) {
            play_movement_sound_for(*port, rng, class_id, event.movement, position,
                                    slot.movement_variant);
            continue;
        }
        const world::ClassVoiceSet* set = world::find_class_voice(class_id);
        if (set == nullptr) continue;
        const std::uint32_t first = rng.next_state();
        const std::uint32_t chance = event.certain ? 0 : rng.next_state() >> 8;
        const std::string_view line =
            world::choose_voice_line(set->bank(event.voice), chance, first >> 8,
                                     voice_selection_entry(slot.voice_selection, event.voice));
        if (!line.empty())
            port->play_named_voice_line(static_cast<std::uint16_t>(player + 1), line, position,
                                        1.0f, false);
    }
}

void announce_remote_character_death(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                     SoundAccess sound, RemotePlayersContext context,
                                     const network::RemotePlayerReplica& replica) {
    if (!concerns_remote(context, replica.player_id)) return;
    if (remote_character_needs_begin(sounds, replica))
        begin_remote_character_audio(sounds, rng, sound, context, replica);
    world::RemoteCharacterAudioSnapshot snapshot = remote_character_audio_snapshot(replica);
    snapshot.health = 0;
    const world::CharacterAudioEvents events =
        world::observe_remote_character_audio(sounds.slots[replica.player_id].character, snapshot);
    present_remote_character_audio(sounds, rng, sound, replica.player_id, events,
                                   sound_position(replica.position));
}

void stop_remote_jetpack_flight(RemoteCharacterSounds& sounds, SoundAccess sound,
                                std::uint8_t player) {
    if (player >= remote_player_slots) return;
    RemoteCharacterAudioSlot& slot = sounds.slots[player];
    stop_loop(sound.live(), slot.flight_loop);
    stop_loop(sound.live(), slot.low_thrust_loop);
    slot.jetpack = {};
    slot.exhaust_accumulator = 0.0;
}

void stop_remote_fire_loop(RemoteCharacterSounds& sounds, SoundAccess sound, std::uint8_t player) {
    if (player >= remote_player_slots) return;
    RemoteFireLoop& fire = sounds.fire_loops[player];
    stop_loop(sound.live(), fire.loop);
    fire = RemoteFireLoop{};
}

}  // namespace quarrion::frontend
