/*
 * Rebuilds another player's sounds from successive snapshots. Observing a snapshot compares it
 * with the stored one to find jumps, landings, hurt falls and death; ticking advances time for the
 * spawn shout, zombie groans, footsteps and the landing cooldown. Both work on the same state
 * record, and ticks do nothing until a first snapshot has started a life. The resulting events
 * come back in a small fixed list.
 */
#include "world/sound/remote_character_audio.h"

#include <algorithm>
#include <cmath>

#include "world/gameplay/class_catalog.h"

namespace quarrion::world {
namespace {

constexpr std::uint16_t jump_key_bit = 1u << 4;
constexpr std::uint16_t crouch_key_bit = 1u << 5;
constexpr std::uint16_t sneak_key_bit = 1u << 6;
constexpr std::uint16_t sprint_key_bit = 1u << 7;
constexpr std::uint8_t in_water_bit = 1u << 3;
constexpr double moving_speed = 0.07;
constexpr double still_speed = 0.02;
constexpr double impact_fall_speed = 0.24;
constexpr double walking_speed = 0.02;

double clamped_spawn_delay(double delay) {
    // Holds the delay to 1 to 2 seconds; NaN fails the comparison and becomes 1.
    return delay >= 1.0 ? std::min(delay, 2.0) : 1.0;
}

ClassVoice voice_of(MovementSound sound) {
    switch (sound) {
        case MovementSound::jump:
            return ClassVoice::Jump;
        case MovementSound::water_jump:
            return ClassVoice::WaterJump;
        case MovementSound::land:
            return ClassVoice::Land;
        case MovementSound::water_land:
            return ClassVoice::WaterLand;
        default:
            return ClassVoice::NoVoice;
    }
}

void store_snapshot(RemoteCharacterAudioState& state, const RemoteCharacterAudioSnapshot& s) {
    state.class_id = s.class_id;
    state.health = s.health;
    state.input_flags = s.input_flags;
    state.state_flags = s.state_flags;
    state.horizontal_speed = s.horizontal_speed;
    state.vertical_velocity = s.vertical_velocity;
    // Kept for the next snapshot, where a jump needs the key to go from up to down.
    state.previous_jump_key = (s.input_flags & jump_key_bit) != 0;
}

}  // namespace

void CharacterAudioEvents::add_movement(MovementSound sound) {
    // Dropping none here lets callers pass a step result on unchecked; events beyond the capacity
    // are dropped too.
    if (sound == MovementSound::none || count_ == capacity) return;
    events_[count_++] = {CharacterAudioEventKind::movement, sound, ClassVoice::NoVoice, false};
}

void CharacterAudioEvents::add_voice(ClassVoice voice, bool certain) {
    if (voice == ClassVoice::NoVoice || count_ == capacity) return;
    events_[count_++] = {CharacterAudioEventKind::voice, MovementSound::none, voice, certain};
}

void begin_remote_character_life(RemoteCharacterAudioState& state,
                                 const RemoteCharacterAudioSnapshot& snapshot, double delay) {
    // Resets everything, including the death flag, cooldown and clock, so nothing carries over
    // from the previous life.
    state = RemoteCharacterAudioState{};
    state.active = true;
    state.life = snapshot.life;
    store_snapshot(state, snapshot);
    // A player first seen dead gets no spawn shout in this life.
    state.spawn_voice_pending = snapshot.health > 0;
    state.spawn_delay = clamped_spawn_delay(delay);
}

CharacterAudioEvents observe_remote_character_audio(RemoteCharacterAudioState& state,
                                                    const RemoteCharacterAudioSnapshot& snapshot) {
    CharacterAudioEvents events;
    if (!state.active || state.life != snapshot.life) {
        // The delay comes from class and life instead of a roll, so it is repeatable: class 3 in
        // life 7 gives 10 % 1001, or 1.010 s.
        const std::uint32_t seed = static_cast<std::uint32_t>(snapshot.class_id) +
                                   static_cast<std::uint32_t>(snapshot.life);
        begin_remote_character_life(state, snapshot,
                                    static_cast<double>(seed % 1001u) / 1000.0 + 1.0);
        // The first snapshot of a life only sets the baseline for later comparisons and makes no
        // sound.
        return events;
    }

    const double v = snapshot.vertical_velocity;
    const bool was_airborne = state.airborne;
    const bool health_dropped = snapshot.health < state.health;
    bool jumped = false;
    bool landed = false;
    bool impact = false;
    bool hurt = false;
    // Speeds between the two thresholds change neither airborne nor settling, which keeps small
    // jitter from toggling them.
    if (std::abs(v) > moving_speed) {
        // Only falling speeds are positive, so rising leaves the peak alone.
        state.peak_fall = std::max(state.peak_fall, v);
        state.airborne = true;
        state.settling = false;
        if (!was_airborne)
            jumped = (snapshot.input_flags & jump_key_bit) != 0 && !state.previous_jump_key;
        else if (health_dropped)
            state.hurt_pending = true;
    } else if (std::abs(v) < still_speed) {
        // Landing takes two slow snapshots without a fast one between them, so the brief stop at
        // the top of a jump does not count. Velocities 0.1, 0.3, 0.01 and 0 take off, peak at 0.3,
        // settle, then land with impact, as 0.3 exceeds 0.24.
        if (state.settling)
            state.airborne = false;
        else
            state.settling = true;
        if (was_airborne) {
            if (health_dropped) state.hurt_pending = true;
            if (!state.airborne) {
                landed = true;
                if (state.peak_fall > impact_fall_speed) {
                    impact = true;
                    hurt = health_dropped || state.hurt_pending;
                } else if (health_dropped) {
                    impact = hurt = true;
                } else {
                    // A soft landing still has impact and hurt if health was lost earlier in the
                    // flight.
                    impact = hurt = state.hurt_pending;
                }
            }
        }
    }

    const LandJumpInput input{landed, impact, jumped,
                              static_cast<std::uint8_t>((snapshot.state_flags & in_water_bit) != 0),
                              hurt};
    // Passes no time, because the tick alone runs the cooldown down; snapshots may arrive at any
    // rate.
    const LandJumpSounds sounds = step_land_jump(state.land_and_jump, input, 0.0);
    if (sounds.sound != MovementSound::none) {
        events.add_movement(sounds.sound);
        events.add_voice(voice_of(sounds.sound), false);
    }
    if (sounds.fall_hurt) {
        events.add_movement(MovementSound::fall_hurt);
        events.add_voice(ClassVoice::FallHurt, false);
    }
    // The flag limits the cry to one per life even if health rises and falls again, and a death
    // cancels a spawn shout still waiting.
    if (state.health > 0 && snapshot.health <= 0 && !state.death_announced) {
        events.add_voice(ClassVoice::Death, true);
        state.death_announced = true;
        state.spawn_voice_pending = false;
    }
    if (landed) {
        state.hurt_pending = false;
        state.peak_fall = 0.0;
    }
    // Must come after all the comparisons above, which need the previous health and jump key.
    store_snapshot(state, snapshot);
    return events;
}

CharacterAudioEvents tick_remote_character_audio(RemoteCharacterAudioState& state, double dt,
                                                 std::uint32_t roll) {
    CharacterAudioEvents events;
    if (!state.active || !std::isfinite(dt) || dt <= 0.0) return events;
    // The empty input can yield no sound, so the result is ignored. It runs before the health
    // check so the cooldown also expires while the player is dead.
    step_land_jump(state.land_and_jump, LandJumpInput{}, dt);
    if (state.health <= 0) return events;
    state.clock += dt;
    if (state.spawn_voice_pending) {
        state.spawn_delay -= dt;
        if (state.spawn_delay <= 0.0) {
            state.spawn_voice_pending = false;
            events.add_voice(ClassVoice::Spawn, true);
        }
    }
    if (is_zombie_class(state.class_id) && step_periodic_voice(state.groan, dt, roll))
        events.add_voice(ClassVoice::Groan, false);
    // The fields are filled by position and must follow the order of FootstepInput. Airborne stays
    // set until a landing is confirmed, which holds footsteps back until then.
    const FootstepInput walk{
        static_cast<std::uint8_t>(state.horizontal_speed > walking_speed),
        static_cast<std::uint8_t>(state.airborne),
        static_cast<std::uint8_t>((state.input_flags & crouch_key_bit) != 0),
        static_cast<std::uint8_t>((state.input_flags & sneak_key_bit) != 0),
        static_cast<std::uint8_t>((state.input_flags & sprint_key_bit) != 0),
        static_cast<std::uint8_t>((state.state_flags & in_water_bit) != 0),
    };
    events.add_movement(step_footsteps(state.footsteps, walk, state.clock));
    return events;
}

}  // namespace quarrion::world
