/*
 * Picks and plays the movement sounds and voice lines of a character. Once per step,
 * advance_footsteps runs the world's rules for steps, landings, spawn and periodic voices in a
 * fixed order and plays what they report. Sounds go through play_movement_sound_for, which avoids
 * repeating a variant, and lines go through say_line, which remembers its choices per voice. All
 * of it draws from one shared random generator, so adding, dropping or reordering a draw changes
 * every later choice.
 */
#include "frontend/sound/local_character_audio.h"

#include "audio/sound_group.h"
#include "frontend/sound/sound_port.h"
#include "world/motion/player_movement.h"

namespace quarrion::frontend {

namespace {

// These classes take their movement sounds by name from class_movement_sound_stem instead of using
// the built-in ids.
bool zombie_class(std::uint8_t class_id) {
    return class_id == 4 || class_id == 14 || class_id == 15;
}

// Ids are laid out in blocks, so the wade variant with index 2 is 43. Footstep and wade indices
// must stay below 4, or they run into the next block. The result 0 means there is no built-in
// sound.
std::uint32_t built_in_movement_sound(world::MovementSound sound, std::uint32_t variant) {
    switch (sound) {
        case world::MovementSound::footstep:
            return 37 + variant;
        case world::MovementSound::wade:
            return 41 + variant;
        case world::MovementSound::jump:
            return 45;
        case world::MovementSound::water_jump:
            return 46;
        case world::MovementSound::land:
            return 47;
        case world::MovementSound::water_land:
            return 48;
        case world::MovementSound::fall_hurt:
            return 49;
        default:
            return 0;
    }
}

// The line of a bank, or nothing; the caller draws the rolls.
void say_line(SoundPort& port, const world::ClassVoiceSet& set, world::ClassVoice voice,
              std::uint32_t chance, std::uint32_t pick, LocalCharacterAudio& state,
              audio::SoundPosition position) {
    const std::string_view line = world::choose_voice_line(
        set.bank(voice), chance, pick, voice_selection_entry(state.voice_selection, voice));
    if (!line.empty()) port.play_named_voice_line(local_voice_key, line, position, 1.0f, true);
}

}  // namespace

// Everything is reset except the last variant, so the first sound afterwards still avoids
// repeating the one before the teardown.
void LocalCharacterAudio::reset_for_teardown() {
    const std::uint32_t variant = movement_variant;
    *this = LocalCharacterAudio{};
    movement_variant = variant;
}

world::VoiceSelectionState& voice_selection_entry(
    std::array<world::VoiceSelectionState, 8>& selection, world::ClassVoice voice) {
    const auto index = static_cast<std::uint8_t>(voice);
    // A voice whose value lies beyond the eight entries shares entry 0 instead of reading past the
    // array.
    return selection[index < selection.size() ? index : 0];
}

// last_variant holds the last index plus one, with 0 for none yet. It is shared by all sounds
// played with it, so a wade also avoids the index of the footstep before it.
void play_movement_sound_for(SoundPort& port, CharacterAudioRng& rng, std::uint8_t class_id,
                             world::MovementSound sound, audio::SoundPosition position,
                             std::uint32_t& last_variant) {
    const std::uint32_t variants = world::movement_sound_variants(sound);
    const std::uint32_t previous = last_variant;
    std::uint32_t index = 0;
    if (variants >= 2) {
        const std::uint32_t d = rng.draw();
        // With no usable previous index, any variant may be drawn. This also covers a previous
        // index that is too high for a sound with fewer variants.
        if (previous == 0 || previous - 1 >= variants) {
            index = d % variants;
        } else {
            // Draws from one variant fewer and steps over the previous one. With four variants and
            // index 1 played last, the rolls 0, 1 and 2 give the indices 0, 2 and 3.
            const std::uint32_t r = d % (variants - 1);
            index = r < previous - 1 ? r : r + 1;
        }
    }
    last_variant = index + 1;

    const bool named = zombie_class(class_id) || sound == world::MovementSound::low_thrust_release;
    // Drawn even for the low thrust release, which keeps its pitch at 1, so the number of draws
    // does not depend on the pitch rule.
    const std::uint32_t d = rng.draw();
    float pitch = 1.0f;
    if (sound == world::MovementSound::footstep || sound == world::MovementSound::wade)
        pitch = audio::retail_sound_pitch_ratio(-1.5f, 1.5f, d);
    else if (sound != world::MovementSound::low_thrust_release)
        pitch = audio::retail_sound_pitch_ratio(-0.8f, 0.8f, d);

    if (named) {
        const std::string stem = world::class_movement_sound_stem(class_id, sound, index);
        // A class without a name for this sound stays silent, though the draws are used and the
        // variant is already recorded.
        if (stem.empty()) return;
        port.play_named_one_shot(stem, position, 1.0f, false, 0.0f, 0.15f, false, pitch, true);
        return;
    }
    const std::uint32_t id = built_in_movement_sound(sound, index);
    if (id != 0) port.play_pitched_one_shot(id, position, 1.0f, pitch, false);
}

// Returns before drawing if there is no port or the class has no voice set, so those cases leave
// the generator untouched.
void play_class_voice(SoundPort* port, CharacterAudioRng& rng, LocalCharacterAudio& state,
                      std::uint8_t class_id, world::ClassVoice voice,
                      audio::SoundPosition position) {
    if (port == nullptr) return;
    const world::ClassVoiceSet* set = world::find_class_voice(class_id);
    if (set == nullptr) return;
    const std::uint32_t pick = rng.draw();
    const std::uint32_t chance = rng.draw();
    say_line(*port, *set, voice, chance, pick, state, position);
}

void begin_local_spawn_audio(CharacterAudioRng& rng, LocalCharacterAudio& state,
                             std::uint8_t class_id) {
    // A spawn also restarts the periodic voice, so time counted before it does not carry over.
    state.periodic_voice = {};
    const double delay = world::local_spawn_voice_delay(rng.draw());
    world::begin_local_spawn_voice(state.spawn_voice, class_id, delay);
}

void advance_footsteps(SoundPort& port, CharacterAudioRng& rng, LocalCharacterAudio& state,
                       const LocalCharacterStep& step, double seconds,
                       audio::SoundPosition position) {
    // The clock is advanced first, because the footstep rule compares against the running total
    // and not the length of the step.
    state.footstep_clock += seconds;
    const world::MovementSound step_sound =
        world::step_footsteps(state.footsteps, step.footsteps, state.footstep_clock);
    if (step_sound != world::MovementSound::none)
        play_movement_sound_for(port, rng, step.class_id, step_sound, position,
                                state.movement_variant);

    const auto& events = step.movement.events;
    const world::LandJumpInput land_jump{
        .landed = events[world::movement_event::landed],
        .impact = events[world::movement_event::impact],
        .jumped = events[world::movement_event::jumped],
        .in_water = step.footsteps.in_water,
        .hurt = static_cast<std::uint8_t>(step.movement.fall_damage > 0 ? 1 : 0),
    };
    const world::LandJumpSounds result = world::step_land_jump(state.land_jump, land_jump, seconds);
    if (result.sound != world::MovementSound::none) {
        play_movement_sound_for(port, rng, step.class_id, result.sound, position,
                                state.movement_variant);
        // Only the jump and landing sounds, dry or in water, have a matching voice; any other
        // result plays without one.
        world::ClassVoice voice = world::ClassVoice::NoVoice;
        switch (result.sound) {
            case world::MovementSound::jump:
                voice = world::ClassVoice::Jump;
                break;
            case world::MovementSound::water_jump:
                voice = world::ClassVoice::WaterJump;
                break;
            case world::MovementSound::land:
                voice = world::ClassVoice::Land;
                break;
            case world::MovementSound::water_land:
                voice = world::ClassVoice::WaterLand;
                break;
            default:
                break;
        }
        if (voice != world::ClassVoice::NoVoice)
            play_class_voice(&port, rng, state, step.class_id, voice, position);
    }
    // Separate from the landing sound above, so a hard landing can play both, each with its own
    // voice line.
    if (result.fall_hurt) {
        play_movement_sound_for(port, rng, step.class_id, world::MovementSound::fall_hurt, position,
                                state.movement_variant);
        play_class_voice(&port, rng, state, step.class_id, world::ClassVoice::FallHurt, position);
    }

    // Outside a live match the spawn voice is started here, on the first step or when the class
    // changes. It comes before the spawn voice is stepped, so the new delay already counts this
    // step.
    if (!step.live_match &&
        (!state.spawn_voice.has_previous || state.spawn_voice.previous_class != step.class_id))
        begin_local_spawn_audio(rng, state, step.class_id);

    if (const auto due = world::step_local_spawn_voice(state.spawn_voice, seconds)) {
        if (const world::ClassVoiceSet* set = world::find_class_voice(due->class_id)) {
            const std::uint32_t pick = rng.draw();
            // A changed class passes a chance of 0 and skips the draw, so this path uses one
            // random number fewer.
            const std::uint32_t chance = due->class_changed ? 0 : rng.draw();
            say_line(port, *set, world::ClassVoice::Spawn, chance, pick, state, position);
        }
    }

    // Rolled on every call, whether or not a line is due, because the rule takes the roll as
    // input.
    const std::uint32_t roll = rng.draw();
    if (world::step_periodic_voice(state.periodic_voice, seconds, roll)) {
        if (const world::ClassVoiceSet* set = world::find_class_voice(step.class_id)) {
            const std::uint32_t pick = rng.draw();
            const std::uint32_t chance = rng.draw();
            say_line(port, *set, world::ClassVoice::Groan, chance, pick, state, position);
        }
    }
}

}  // namespace quarrion::frontend
