#pragma once
// The three building tools that sound while they work: the block sucker
// warming up and pulling at full power, the block cannon's engine while a
// snowblower is in hand, and the paint brush's spray fading in and out. One
// state per player: entry 0 the local player, 1 + id a remote player.
#include <array>
#include <cstdint>
#include <optional>

#include "audio/sound_types.h"

namespace quarrion::frontend {

struct SoundAccess;

struct BlockSuckerAudioState {
    std::uint8_t phase = 0;  // 0 inactive, 1 warming up, 2 full power
    std::uint32_t loop = 0;
};

struct BlockCannonAudioState {
    std::uint8_t tool = 0;  // the snowblower whose loop plays, 0 = none
    std::uint32_t loop = 0;
};

struct PaintSprayAudioState {
    std::uint32_t loop = 0;
    bool spraying = false;
    std::int8_t fade = 0;  // +1 in, -1 out, 0 steady
    double fade_clock = 0.0;
    float level = 0.0f;
};

inline constexpr std::size_t tool_loop_slots = 129;

struct ToolLoopAudio {
    std::array<BlockSuckerAudioState, tool_loop_slots> block_sucker_audio{};
    std::array<BlockCannonAudioState, tool_loop_slots> block_cannon_audio{};
    std::array<PaintSprayAudioState, tool_loop_slots> paint_spray_audio{};
};

// Mode 0 off, 1 warming up, 2 or more full power.
void set_block_sucker_audio(BlockSuckerAudioState& state, SoundAccess sound, std::uint8_t mode,
                            audio::SoundPosition position, bool relative);
void set_block_cannon_audio(BlockCannonAudioState& state, SoundAccess sound,
                            std::optional<std::uint8_t> tool, audio::SoundPosition position,
                            bool relative);
void advance_paint_spray_audio(PaintSprayAudioState& state, SoundAccess sound, bool equipped,
                               bool spraying, audio::SoundPosition position, bool relative,
                               double seconds);
// The stop form: the loop stopped without a tail and the state cleared.
void stop_paint_spray_audio(PaintSprayAudioState& state, SoundAccess sound);

// The tool loop states of a remote player (entry 1 + id), none for ids of
// 128 and above.
BlockSuckerAudioState* remote_block_sucker(ToolLoopAudio& loops, std::uint8_t player);
BlockCannonAudioState* remote_block_cannon(ToolLoopAudio& loops, std::uint8_t player);

// A remote player's block sucker and block cannon switched off at `position`
// (the sucker at full power plays its end); ids of 128 and above are ignored.
void stop_remote_tool_loops(ToolLoopAudio& loops, SoundAccess sound, std::uint8_t player,
                            audio::SoundPosition position);

// The world teardown: every tool loop stopped (only forgotten without a port).
void stop_tool_loops(ToolLoopAudio& loops, SoundAccess sound);

}  // namespace quarrion::frontend
