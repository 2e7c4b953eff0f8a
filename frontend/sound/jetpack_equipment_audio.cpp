/*
 * Turns the local player's movement state and the replicas of the other players into jetpack,
 * parachute, bomb fuse and healing sounds, plus exhaust puffs. Each jetpack takes the same path:
 * its inputs go to world::step_jetpack_audio, the returned cues drive sound_jetpack and the voice
 * lines, and emit_exhaust spawns particles by elapsed thrust time. Equipment is handled by
 * comparing a player's present state with a stored slot, then clearing the slots that no player
 * claimed in that pass. Loop handles live in the caller's records, where 0 means not running, so
 * those records have to persist between calls.
 */
#include "frontend/sound/jetpack_equipment_audio.h"

#include <algorithm>
#include <cmath>

#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "world/effects/particle_effects.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/retail_presentation.h"
#include "world/motion/player_movement.h"

namespace quarrion::frontend {

namespace {

constexpr float jetpack_loop_gain = 0.72f;
constexpr float ignite_gain = 0.82f;
// One puff per 0.02 s of thrust is 50 a second. The longest counted tick of 0.1 s is worth five
// puffs, one more than a single call may emit.
constexpr double puff_seconds = 0.02;
constexpr int puffs_per_call = 4;
constexpr double longest_counted_tick = 0.1;
// The step is odd, so its products with the puff numbers 1 to 4 are all different and the puffs of
// one call get different seeds.
constexpr std::uint32_t puff_seed_step = 0x9E3779B9u;
constexpr std::uint32_t offline_puff_base = 0x7F000000u;
constexpr std::string_view parachute_open_sound =
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_open_001";
constexpr std::string_view parachute_close_sound =
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_close_001";
constexpr std::string_view parachute_loop_sound =
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_loop_001";
constexpr std::string_view bomb_fuse_sound = "bomb_fuse_lp";
constexpr std::string_view healing_loop_name =
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_001";

// Keeps one of the two jetpack loops running (started or moved) and the
// other stopped.
void keep_jetpack_loop(SoundPort& port, std::uint32_t& keep, std::uint32_t& other,
                       std::string_view name, audio::SoundPosition start_at,
                       audio::SoundPosition update_at, bool relative) {
    // A non-zero handle means the loop already runs and only has to be moved; starting it again on
    // each step would stack copies. If a start yields 0, the next call tries again.
    if (keep != 0)
        port.update_weapon_loop(keep, update_at, 1.0f, jetpack_loop_gain);
    else
        keep = port.start_named_voice_loop(name, start_at, jetpack_loop_gain, relative,
                                           audio::SpatialSoundProfile::local);
    stop_loop(&port, other);
}

// Steps 4a to 4e: the one-shots and loops of one jetpack.
void sound_jetpack(SoundPort& port, const world::JetpackAudioCues& cues, std::uint32_t& flight,
                   std::uint32_t& low_thrust, audio::SoundPosition position, bool relative) {
    // Updates of a relative loop carry a zero position, while a loop placed in the world follows
    // its wearer.
    const audio::SoundPosition update_at = relative ? audio::SoundPosition{} : position;
    // Release and ignition are tested separately from each other and from the loop, so one step
    // can play both one-shots and still change loops.
    if (cues.release)
        port.play_named_one_shot("JP_release", position, jetpack_loop_gain, relative, 0.0f, 0.15f,
                                 false, 1.0f, true);
    if (cues.ignition)
        port.play_named_one_shot("JP_ignite", position, ignite_gain, relative, 0.0f, 0.15f, false,
                                 1.0f, true);
    switch (cues.loop) {
        case world::JetpackLoop::flight:
            keep_jetpack_loop(port, flight, low_thrust, "JP_flight_lp", position, update_at,
                              relative);
            break;
        case world::JetpackLoop::low_thrust:
            stop_loop(&port, flight);
            keep_jetpack_loop(port, low_thrust, flight, "JP_lowthrust_lp", position, update_at,
                              relative);
            break;
        case world::JetpackLoop::none:
            // Neither loop is wanted, so both handles are handled here; the other two cases each
            // stop just the opposite loop.
            stop_loop(&port, flight);
            stop_loop(&port, low_thrust);
            break;
    }
}

// Banks thrust time in the accumulator and pays it out as one puff per 0.02 s, so the puff rate
// does not follow the call rate until the cap of four per call is reached. From an empty
// accumulator, a call of 0.05 s emits two puffs and keeps 0.01 s for the next.
void emit_exhaust(world::ParticleSystem* particles, double& accumulator, bool thrusting,
                  double seconds, world::Vec3 position, world::Vec3 velocity, std::uint32_t base) {
    // Leftover time is dropped when thrust ends, so a new burn has to build up a full 0.02 s
    // before its first puff.
    if (!thrusting) {
        accumulator = 0.0;
        return;
    }
    // A NaN would stay in the accumulator and hold back the puffs until thrust ended, so a tick
    // that is not finite counts as zero. The clamp keeps a long stall from being paid out as a
    // burst and a negative tick from taking time away.
    accumulator += std::isfinite(seconds) ? std::clamp(seconds, 0.0, longest_counted_tick) : 0.0;
    int puffs = 0;
    while (accumulator >= puff_seconds && puffs < puffs_per_call) {
        accumulator -= puff_seconds;
        ++puffs;
        // Time is used up even without a particle system, so no backlog of puffs waits for one to
        // appear.
        if (particles == nullptr) continue;
        // The count was raised just before, so the first puff uses 1 and its seed already differs
        // from the bare base.
        const std::uint32_t seed = base ^ (static_cast<std::uint32_t>(puffs) * puff_seed_step);
        world::emit_jetpack_flight_exhaust(
            *particles,
            {static_cast<float>(position.x), static_cast<float>(position.y),
             static_cast<float>(position.z + 0.45)},
            {static_cast<float>(velocity.x), static_cast<float>(velocity.y),
             static_cast<float>(velocity.z)},
            seed);
    }
    // At the cap, whole puffs still owed are thrown away and only the fraction is kept. With 0.01
    // s left over and a tick of 0.1 s, four puffs leave 0.03 s, which becomes 0.01 s.
    if (puffs == puffs_per_call) accumulator = std::fmod(accumulator, puff_seconds);
}

// The roster may hold a replica of the local player too. Leaving that id out keeps the player from
// being sounded twice, once from movement state and once from the replica, with both writing to
// the same equipment slot.
bool counts_as_remote(const WearerScene& scene, std::uint8_t id) {
    return id < remote_player_slots &&
           !(scene.players.local_player && *scene.players.local_player == id);
}

// Steps 4a to 4c of the equipment: announcements and the two loops of one slot.
void sound_equipment(SoundPort& port, EquipmentAudioSlot& slot, bool open, bool holding_bomb,
                     audio::SoundPosition position, bool relative) {
    // Marks the slot as claimed in this pass; the sweep at the end of
    // advance_character_equipment_audio clears the slots without this mark.
    slot.seen = true;
    // The one-shot plays only on a change against the stored flag. A fresh slot starts closed, so
    // a player first met with an open parachute is announced as opening it.
    if (open != slot.parachute_open) {
        slot.parachute_open = open;
        port.play_named_one_shot(open ? parachute_open_sound : parachute_close_sound, position,
                                 1.0f, relative, 0.0f, 0.15f, false, 1.0f, true);
    }
    // Brings one loop in line with what is wanted: stopped if unwanted, started if it has no
    // handle, otherwise moved. A relative loop is left where it started, as it needs no new
    // position.
    const auto keep = [&](bool wanted, std::uint32_t& handle, std::string_view name) {
        if (!wanted) {
            stop_loop(&port, handle);
        } else if (handle == 0) {
            handle = port.start_named_voice_loop(name, position, 1.0f, relative,
                                                 audio::SpatialSoundProfile::local);
        } else if (!relative) {
            port.update_weapon_loop(handle, position, 1.0f, 1.0f);
        }
    };
    keep(open, slot.parachute_loop, parachute_loop_sound);
    keep(holding_bomb, slot.fuse_loop, bomb_fuse_sound);
}

// Resets the whole slot after stopping its loops. The open flag goes with it, so a player who
// disappears under a parachute makes no closing sound.
void clear_slot(SoundPort* port, EquipmentAudioSlot& slot) {
    stop_loop(port, slot.parachute_loop);
    stop_loop(port, slot.fuse_loop);
    slot = EquipmentAudioSlot{};
}

}  // namespace

// The three flag tests are independent bits: action_flags of 0x84 reads as thrust and hover at
// once, and the parachute sits in the other byte, state_flags.
bool replica_jetpack_thrust(const network::RemotePlayerReplica& replica) {
    return (replica.action_flags & 0x04) != 0;
}

bool replica_jetpack_hover(const network::RemotePlayerReplica& replica) {
    return (replica.action_flags & 0x80) != 0;
}

bool replica_parachute_open(const network::RemotePlayerReplica& replica) {
    return (replica.state_flags & 0x01) != 0;
}

// Touches only the two loop handles; the jetpack rule's state and the exhaust accumulator stay as
// they are.
void stop_local_jetpack_loops(LocalJetpackAudio& local, SoundAccess sound) {
    stop_loop(sound.live(), local.flight_loop);
    stop_loop(sound.live(), local.low_thrust_loop);
}

void advance_jetpack_flight(LocalJetpackAudio& local, LocalCharacterAudio& local_character,
                            RemoteCharacterSounds& remote, CharacterAudioRng& rng,
                            SoundAccess sound, const WearerScene& scene, double seconds) {
    if (scene.local.player == nullptr) {
        stop_local_jetpack_loops(local, sound);
        return;
    }
    SoundPort* port = sound.live();
    const world::PlayerMovementState& player = *scene.local.player;
    // Kinds 1 to 4 count as a worn jetpack; 0 and anything above 4 do not.
    const world::JetpackAudioInput input{
        .equipped = static_cast<std::uint8_t>(player.jetpack_kind >= 1 && player.jetpack_kind <= 4),
        .alive = static_cast<std::uint8_t>(scene.local.alive),
        .thrusting = player.jetpack_thrust,
        .low_thrust = player.jetpack_thrust_secondary,
        .airborne = player.airborne,
        .class_id = scene.local.class_id,
    };
    // The rule is stepped even when there is no port, so its state keeps up with the player while
    // sound is off.
    const world::JetpackAudioCues cues = world::step_jetpack_audio(local.jetpack, input, seconds);
    const audio::SoundPosition p = sound_position(player.position);
    if (port != nullptr) {
        sound_jetpack(*port, cues, local.flight_loop, local.low_thrust_loop, p, true);
        if (cues.ignition)
            play_class_voice(port, rng, local_character, scene.local.class_id,
                             world::ClassVoice::Jump, p);
        if (cues.low_thrust_release)
            play_movement_sound_for(*port, rng, scene.local.class_id,
                                    world::MovementSound::low_thrust_release, p,
                                    local_character.movement_variant);
    } else {
        // Without a port there is nothing to stop the loops on, so the handles are just forgotten.
        // A stale one would later be taken for a running loop and block the start of a new one.
        local.flight_loop = 0;
        local.low_thrust_loop = 0;
    }
    // The player id fills the top byte of the seed base, so player 3 gets 0x03000000; without an
    // id the fixed offline base is used.
    const std::uint32_t base = scene.players.local_player
                                   ? static_cast<std::uint32_t>(*scene.players.local_player) << 24
                                   : offline_puff_base;
    emit_exhaust(scene.particles, local.exhaust_accumulator,
                 scene.local.alive && player.jetpack_thrust != 0, seconds, player.position,
                 player.velocity, base);

    if (scene.roster == nullptr) return;
    for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
        const network::RemotePlayerReplica* replica = scene.roster->player(id);
        if (replica == nullptr || !counts_as_remote(scene, id)) continue;
        RemoteCharacterAudioSlot& slot = remote.slots[id];
        const bool thrust = replica_jetpack_thrust(*replica);
        const bool hover = replica_jetpack_hover(*replica);
        // Thrust or hover in the flags is enough to count as equipped, even if the loadout and
        // items show no jetpack. The airborne value is read from the slot's character record and
        // is not worked out here.
        const world::JetpackAudioInput remote_input{
            .equipped = static_cast<std::uint8_t>(
                thrust || hover || world::has_retail_jetpack(replica->loadout, replica->items)),
            .alive = static_cast<std::uint8_t>(!replica->dead),
            .thrusting = static_cast<std::uint8_t>(thrust),
            .low_thrust = static_cast<std::uint8_t>(hover),
            .airborne = static_cast<std::uint8_t>(slot.character.airborne),
            .class_id = replica->class_id,
        };
        const world::JetpackAudioCues remote_cues =
            world::step_jetpack_audio(slot.jetpack, remote_input, seconds);
        const audio::SoundPosition rp = sound_position(replica->position);
        if (port != nullptr) {
            sound_jetpack(*port, remote_cues, slot.flight_loop, slot.low_thrust_loop, rp, false);
            if (remote_cues.ignition) {
                if (const world::ClassVoiceSet* set = world::find_class_voice(replica->class_id)) {
                    // Both rolls are drawn into locals, pick first, because C++ leaves the
                    // evaluation order of call arguments open and the two could otherwise swap.
                    const std::uint32_t pick = rng.draw();
                    const std::uint32_t chance = rng.draw();
                    const std::string_view line = world::choose_voice_line(
                        set->bank(world::ClassVoice::Jump), chance, pick,
                        voice_selection_entry(slot.voice_selection, world::ClassVoice::Jump));
                    // The voice key is the player id plus one, widened to 16 bits so that it
                    // cannot wrap to 0.
                    if (!line.empty())
                        port->play_named_voice_line(static_cast<std::uint16_t>(id + 1), line, rp,
                                                    1.0f, false);
                }
            }
            if (remote_cues.low_thrust_release)
                play_movement_sound_for(*port, rng, replica->class_id,
                                        world::MovementSound::low_thrust_release, rp,
                                        slot.movement_variant);
        } else {
            slot.flight_loop = 0;
            slot.low_thrust_loop = 0;
        }
        // The generation is mixed into the base, so the same id with another generation gets
        // different puff seeds.
        emit_exhaust(scene.particles, slot.exhaust_accumulator, thrust && !replica->dead, seconds,
                     replica->position, replica->velocity,
                     (static_cast<std::uint32_t>(id) << 24) ^ replica->generation);
    }
}

// Sets the timer rather than adding to it: two heals in quick succession leave one second to run,
// not two.
void note_local_healing(EquipmentAudio& equipment) {
    equipment.healing_timer = 1.0;
}

void advance_healing_audio(EquipmentAudio& equipment, SoundAccess sound, double period) {
    SoundPort* port = sound.live();
    if (equipment.healing_timer > 0.0) {
        // The timer runs down with or without a port. If a port turns up midway, the loop starts
        // then and plays only for the time that is left.
        equipment.healing_timer -= period;
        if (equipment.healing_loop == 0 && port != nullptr)
            equipment.healing_loop = port->start_named_voice_loop(
                healing_loop_name, {}, 1.0f, true, audio::SpatialSoundProfile::local);
    }
    // Tested after the countdown, so the step that uses up the timer also stops the loop. With a
    // period of 0.05 s that is about 20 steps after the last heal.
    if (equipment.healing_timer <= 0.0) stop_loop(port, equipment.healing_loop);
}

void stop_equipment_loops(EquipmentAudio& equipment, SoundAccess sound) {
    stop_loop(sound.live(), equipment.healing_loop);
    equipment.healing_timer = 0.0;
    for (EquipmentAudioSlot& slot : equipment.slots)
        clear_slot(sound.live(), slot);
}

void advance_character_equipment_audio(EquipmentAudio& equipment, SoundAccess sound,
                                       const WearerScene& scene) {
    SoundPort* port = sound.live();
    // Without a port the whole record is reset, healing timer included, and no stop calls are
    // made.
    if (port == nullptr) {
        equipment = EquipmentAudio{};
        return;
    }
    if (scene.local.player == nullptr) {
        stop_equipment_loops(equipment, sound);
        return;
    }
    // Marks are cleared before any player is visited. The local player and the replicas then set
    // theirs, and only after both may the sweep run.
    for (EquipmentAudioSlot& slot : equipment.slots)
        slot.seen = false;
    if (scene.players.local_player) {
        const bool alive = scene.local.alive;
        // Death counts as a closed parachute and an empty hand, so dying under an open one plays
        // the closing sound and ends both loops.
        const bool open = scene.local.player->parachute_open != 0 && alive;
        const bool bomb = alive && scene.local.selected_tool == world::tool_id::bomb;
        sound_equipment(*port, equipment.slots[*scene.players.local_player], open, bomb, {}, true);
    }
    if (scene.roster != nullptr) {
        for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
            const network::RemotePlayerReplica* replica = scene.roster->player(id);
            if (replica == nullptr || !counts_as_remote(scene, id)) continue;
            const bool alive = !replica->dead;
            sound_equipment(*port, equipment.slots[id], replica_parachute_open(*replica) && alive,
                            alive && replica->tool_id == world::tool_id::bomb,
                            sound_position(replica->position), false);
        }
    }
    // A player who left the roster is no longer visited above; without this sweep their parachute
    // and fuse loops would play on.
    for (EquipmentAudioSlot& slot : equipment.slots)
        if (!slot.seen) clear_slot(port, slot);
}

}  // namespace quarrion::frontend
