/*
 * Voices other players from two arrays of records, both indexed by player id. A replica becomes a
 * snapshot, the world rules compare it with the slot's character state, and the resulting events
 * are played at a position. A slot has to be begun for the replica's current generation before it
 * is observed, which remote_character_needs_begin tests. Fire loops sit in their own array, so
 * beginning a new life does not end them. Without a live port nothing sounds, though slots still
 * begin and still observe deaths.
 */
#include "frontend/sound/remote_character_sounds.h"

#include <cmath>

#include "frontend/sound/local_character_audio.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {

namespace {

constexpr float remote_shot_gain = 0.5f;
constexpr auto remote_profile = audio::SpatialSoundProfile::remote;

// Ids past the slot arrays are refused because callers index with them. While the local player is
// still unnamed, any id in range counts as remote.
bool concerns_remote(RemotePlayersContext context, std::uint8_t player) {
    if (!context.live_match || player >= remote_player_slots) return false;
    return !(context.local_player && *context.local_player == player);
}

}  // namespace

// Movement flags fill the low byte and action flags the next one: movement 0x05 with action 0x41
// gives 0x4105. A dead replica reports zero health whatever its health field holds.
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
    // The generation is cast just as in the snapshot, so the two compare alike. Generation 3
    // against a stored life of 2 asks for a new begin.
    return !state.active || state.life != static_cast<std::int32_t>(replica.generation);
}

void begin_remote_character_audio(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                  SoundAccess sound, RemotePlayersContext context,
                                  const network::RemotePlayerReplica& replica) {
    if (!concerns_remote(context, replica.player_id)) return;
    RemoteCharacterAudioSlot& slot = sounds.slots[replica.player_id];
    // Both loops have to stop before the slot is overwritten, since their handles live in it and
    // would be lost while the sounds ran on.
    stop_loop(sound.live(), slot.flight_loop);
    stop_loop(sound.live(), slot.low_thrust_loop);
    slot = RemoteCharacterAudioSlot{};
    const double delay = world::remote_spawn_voice_delay(rng.draw());
    world::begin_remote_character_life(slot.character, remote_character_audio_snapshot(replica),
                                       delay);
}

// Does not check the match context, so callers filter out the local player themselves. Without a
// live port the events are dropped, not kept for later.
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
        // The second draw supplies the chance value. A certain event passes 0 instead and so
        // advances the generator once, not twice. The shifts drop the low 8 bits: 0x12345678
        // becomes 0x123456.
        const std::uint32_t first = rng.next_state();
        const std::uint32_t chance = event.certain ? 0 : rng.next_state() >> 8;
        const std::string_view line =
            world::choose_voice_line(set->bank(event.voice), chance, first >> 8,
                                     voice_selection_entry(slot.voice_selection, event.voice));
        // The voice key is the player id plus one, so player 0 speaks under key 1 and key 0 is not
        // used here.
        if (!line.empty())
            port->play_named_voice_line(static_cast<std::uint16_t>(player + 1), line, position,
                                        1.0f, false);
    }
}

void announce_remote_character_death(RemoteCharacterSounds& sounds, CharacterAudioRng& rng,
                                     SoundAccess sound, RemotePlayersContext context,
                                     const network::RemotePlayerReplica& replica) {
    if (!concerns_remote(context, replica.player_id)) return;
    // A death can arrive for a life this slot has not begun. Beginning it first keeps the death
    // from being observed against an earlier life's state.
    if (remote_character_needs_begin(sounds, replica))
        begin_remote_character_audio(sounds, rng, sound, context, replica);
    world::RemoteCharacterAudioSnapshot snapshot = remote_character_audio_snapshot(replica);
    // Forced to zero so that the death is observed even if the replica is not marked dead yet.
    snapshot.health = 0;
    const world::CharacterAudioEvents events =
        world::observe_remote_character_audio(sounds.slots[replica.player_id].character, snapshot);
    present_remote_character_audio(sounds, rng, sound, replica.player_id, events,
                                   sound_position(replica.position));
}

// Clears the jetpack part of the slot and leaves the character and voice selection alone, so the
// life goes on. The handles are zeroed even without a live port.
void stop_remote_jetpack_flight(RemoteCharacterSounds& sounds, SoundAccess sound,
                                std::uint8_t player) {
    if (player >= remote_player_slots) return;
    RemoteCharacterAudioSlot& slot = sounds.slots[player];
    stop_loop(sound.live(), slot.flight_loop);
    stop_loop(sound.live(), slot.low_thrust_loop);
    slot.jetpack = {};
    slot.exhaust_accumulator = 0.0;
}

// Cuts the loop without a tail, unlike the ending in follow_remote_fire_loop.
void stop_remote_fire_loop(RemoteCharacterSounds& sounds, SoundAccess sound, std::uint8_t player) {
    if (player >= remote_player_slots) return;
    RemoteFireLoop& fire = sounds.fire_loops[player];
    stop_loop(sound.live(), fire.loop);
    fire = RemoteFireLoop{};
}

world::FireSoundInput remote_fire_sound_input(const network::RemotePlayerReplica& replica,
                                              bool loop_cue) {
    constexpr std::uint8_t trigger_bit = 0x01;
    constexpr std::uint8_t deployed_bit = 0x40;
    return {.tool_id = replica.tool_id,
            .loop_cue = loop_cue,
            .deployed = (replica.action_flags & deployed_bit) != 0,
            .trigger_live = (replica.action_flags & trigger_bit) != 0};
}

void play_remote_shot(RemoteCharacterSounds& sounds, SoundAccess sound,
                      const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                      std::uint8_t sequence, std::string_view skin, std::int32_t world_update) {
    SoundPort* port = sound.live();
    const std::uint8_t id = shooter.player_id;
    if (port == nullptr || id >= remote_player_slots) return;
    const audio::SoundPosition at = sound_position(shooter.position);
    // A skin without a fire sound of its own falls through to the tool's sounds, which are then
    // asked for with no skin.
    if (!skin.empty() && port->has_cosmetic_fire(skin)) {
        stop_remote_fire_loop(sounds, sound, id);
        port->play_weapon_shoot(tool, sequence, at, remote_shot_gain, false, remote_profile, skin);
        return;
    }
    if (!port->has_weapon_cue(tool, world::WeaponCue::fire_loop)) {
        port->play_weapon_shoot(tool, sequence, at, remote_shot_gain, false, remote_profile, {});
        return;
    }
    RemoteFireLoop& fire = sounds.fire_loops[id];
    // The record holds one handle, so another tool's loop has to end before a new one can take its
    // place.
    if (fire.loop != 0 && fire.tool != tool) stop_remote_fire_loop(sounds, sound, id);
    if (fire.loop == 0) {
        // A refused start leaves the handle 0, so the next shot tries again.
        fire.loop = port->start_weapon_loop(tool, world::WeaponCue::fire_loop, at, remote_shot_gain,
                                            false, remote_profile);
        fire.tool = tool;
    }
    fire.last_shot_update = world_update;
    if (fire.loop != 0) port->update_weapon_loop(fire.loop, at, 1.0f, remote_shot_gain);
}

void follow_remote_fire_loop(RemoteCharacterSounds& sounds, SoundAccess sound,
                             const network::RemotePlayerReplica& replica,
                             std::int32_t world_update) {
    SoundPort* port = sound.live();
    const std::uint8_t id = replica.player_id;
    if (port == nullptr || id >= remote_player_slots) return;
    RemoteFireLoop& fire = sounds.fire_loops[id];
    if (fire.loop == 0) return;
    const audio::SoundPosition at = sound_position(replica.position);
    const world::FireSoundInput input = remote_fire_sound_input(replica, true);
    // A released trigger does not end the loop in the update of its last shot: with that shot at
    // update 100, the loop holds at 100 and ends at 101.
    const bool let_go = !world::fire_loop_held(input) && world_update > fire.last_shot_update;
    if (!replica.dead && input.tool_id == fire.tool && !let_go) {
        port->update_weapon_loop(fire.loop, at, 1.0f, remote_shot_gain);
        return;
    }
    // The tail belongs to the tool that was firing, which may no longer be the one the replica
    // holds.
    port->stop_weapon_loop_with_tail(fire.loop, fire.tool, world::WeaponCue::fire_tail, at,
                                     remote_shot_gain, false, remote_profile);
    fire = RemoteFireLoop{};
}

}  // namespace quarrion::frontend
