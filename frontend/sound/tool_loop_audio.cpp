/*
 * Drives the tool loops as small state machines: callers report the wanted state, and each
 * function compares it with the stored one to start, move, fade or stop a voice. A loop handle of
 * 0 means that no voice is held. The sucker and the cannon switch at once, while the paint spray
 * ramps its level over several calls and so must be advanced steadily, also after spraying ends.
 */
#include "frontend/sound/tool_loop_audio.h"

#include <algorithm>
#include <cmath>

#include "frontend/sound/sound_port.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t block_sucker = 63;
constexpr std::uint8_t snowblower = 29;
constexpr std::uint8_t ugc_snowblower = 48;
constexpr std::uint8_t paint_brush = 43;
constexpr double fade_in_seconds = 0.3;
constexpr double fade_out_seconds = 0.5;
constexpr auto tool_loop_profile = audio::SpatialSoundProfile::local;

}  // namespace

// Only phase 2 holds a loop; phase 1 plays a single start cue. Modes 1, 5, 0 in turn give the
// start cue, the loop (5 counts as 2) and the loop's end with its tail. Falling from 2 to 1 stops
// the loop without a tail.
void set_block_sucker_audio(BlockSuckerAudioState& state, SoundAccess sound, std::uint8_t mode,
                            audio::SoundPosition position, bool relative) {
    const std::uint8_t phase = std::min<std::uint8_t>(mode, 2);
    SoundPort* port = sound.live();
    if (port == nullptr) {
        state.phase = phase;
        return;
    }
    if (phase == state.phase) {
        if (state.loop != 0) port->update_weapon_loop(state.loop, position, 1.0f, 1.0f);
        return;
    }
    if (state.loop != 0) {
        if (phase == 0 && state.phase == 2)
            port->stop_weapon_loop_with_tail(state.loop, block_sucker, world::WeaponCue::loop_end,
                                             position, 1.0f, relative, tool_loop_profile);
        else
            port->stop_weapon_loop(state.loop);
        state.loop = 0;
    }
    state.phase = phase;
    if (phase == 1)
        port->play_weapon_cue(block_sucker, world::WeaponCue::loop_start, 0, position, 1.0f,
                              relative, tool_loop_profile);
    else if (phase == 2)
        state.loop = port->start_weapon_loop(block_sucker, world::WeaponCue::loop, position, 1.0f,
                                             relative, tool_loop_profile);
}

// Without a port the wanted tool is noted. As long as no loop is held, each call with a snowblower
// in hand tries to start one, so a start that gave 0 is tried again. Changing from one snowblower
// to the other stops the old loop first.
void set_block_cannon_audio(BlockCannonAudioState& state, SoundAccess sound,
                            std::optional<std::uint8_t> tool, audio::SoundPosition position,
                            bool relative) {
    const bool held = tool && (*tool == snowblower || *tool == ugc_snowblower);
    const std::uint8_t wanted = held ? *tool : 0;
    SoundPort* port = sound.live();
    if (port == nullptr) {
        state.tool = wanted;
        return;
    }
    if (state.loop != 0) {
        if (wanted == state.tool) {
            if (held) port->update_weapon_loop(state.loop, position, 1.0f, 1.0f);
            return;
        }
        stop_loop(port, state.loop);
    }
    state.tool = wanted;
    if (held)
        state.loop = port->start_weapon_loop(wanted, world::WeaponCue::loop, position, 1.0f,
                                             relative, tool_loop_profile);
}

void stop_paint_spray_audio(PaintSprayAudioState& state, SoundAccess sound) {
    stop_loop(sound.live(), state.loop);
    state = PaintSprayAudioState{};
}

// The spraying flag is compared with the last call's, so a fade is set up once per press or
// release. Unequipping cuts the sound without a fade.
void advance_paint_spray_audio(PaintSprayAudioState& state, SoundAccess sound, bool equipped,
                               bool spraying, audio::SoundPosition position, bool relative,
                               double seconds) {
    SoundPort* port = sound.live();
    if (port == nullptr) {
        state = PaintSprayAudioState{};
        return;
    }
    if (!equipped) {
        stop_paint_spray_audio(state, sound);
        return;
    }
    if (spraying && !state.spraying) {
        state.fade = 1;
        if (state.loop != 0) {
            // Pressing again during a fade-out picks up at the current level: 0.4 gives a clock of
            // 0.12 s, and 0.12 / 0.3 is 0.4 again, so the volume does not jump.
            state.fade_clock = state.level * fade_in_seconds;
        } else {
            state.loop = port->start_weapon_loop(paint_brush, world::WeaponCue::loop, position,
                                                 0.0f, relative, tool_loop_profile);
            state.level = 0.0f;
            state.fade_clock = 0.0;
        }
    } else if (!spraying && state.spraying) {
        if (state.loop == 0) {
            state.spraying = false;
            state.fade = 0;
            return;
        }
        state.fade = -1;
        // The same matching for the way down: level 0.4 gives 0.3 s, and 1 - 2 * 0.3 is 0.4.
        state.fade_clock = (1.0 - state.level) * fade_out_seconds;
    }
    state.spraying = spraying;
    // If no voice could be started there is nothing to fade, and the next try comes with a new
    // press.
    if (state.loop == 0) {
        state.fade = 0;
        return;
    }
    if (state.fade == 0) {
        port->update_weapon_loop(state.loop, position, 1.0f, state.level);
        return;
    }
    // A negative or non-finite time counts as 0, so the fade pauses and never runs backwards.
    const double t = state.fade_clock + (std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    if (state.fade > 0) {
        if (t > fade_in_seconds) {
            state.level = 1.0f;
        } else {
            state.fade_clock = t;
            state.level = static_cast<float>(t / fade_in_seconds);
        }
        if (t >= fade_in_seconds) {
            state.fade = 0;
            state.fade_clock = 0.0;
        }
        port->update_weapon_loop(state.loop, position, 1.0f, state.level);
        return;
    }
    if (t < fade_out_seconds) {
        state.fade_clock = t;
        // The factor 2.0 is 1 / fade_out_seconds, so the two must change together.
        state.level = static_cast<float>(1.0 - 2.0 * t);
        port->update_weapon_loop(state.loop, position, 1.0f, state.level);
        return;
    }
    // The faded-out voice is released and the state cleared, so the next press starts a new loop
    // from level 0.
    stop_paint_spray_audio(state, sound);
}

// Id 127 gets entry 128, the last one.
BlockSuckerAudioState* remote_block_sucker(ToolLoopAudio& loops, std::uint8_t player) {
    return std::size_t{player} + 1 < tool_loop_slots ? &loops.block_sucker_audio[player + 1]
                                                     : nullptr;
}

BlockCannonAudioState* remote_block_cannon(ToolLoopAudio& loops, std::uint8_t player) {
    return std::size_t{player} + 1 < tool_loop_slots ? &loops.block_cannon_audio[player + 1]
                                                     : nullptr;
}

// Uses the ordinary switch-off paths, so the stored phase and tool end up matching the silence.
void stop_remote_tool_loops(ToolLoopAudio& loops, SoundAccess sound, std::uint8_t player,
                            audio::SoundPosition position) {
    BlockSuckerAudioState* sucker = remote_block_sucker(loops, player);
    BlockCannonAudioState* cannon = remote_block_cannon(loops, player);
    if (sucker == nullptr || cannon == nullptr) return;
    set_block_sucker_audio(*sucker, sound, 0, position, false);
    set_block_cannon_audio(*cannon, sound, std::nullopt, position, false);
}

// Stops the voices directly instead of switching the sucker to mode 0, which would play its tail
// during teardown.
void stop_tool_loops(ToolLoopAudio& loops, SoundAccess sound) {
    for (BlockSuckerAudioState& sucker : loops.block_sucker_audio) {
        stop_loop(sound.live(), sucker.loop);
        sucker = {};
    }
    for (BlockCannonAudioState& cannon : loops.block_cannon_audio) {
        stop_loop(sound.live(), cannon.loop);
        cannon = {};
    }
    for (PaintSprayAudioState& spray : loops.paint_spray_audio)
        stop_paint_spray_audio(spray, sound);
}

}  // namespace quarrion::frontend
