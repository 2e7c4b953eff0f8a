#pragma once
// The jetpack's engine loops and its ignition and release cues.
#include <cstdint>

namespace quarrion::world {

struct JetpackAudioInput {
    std::uint8_t equipped = 0;  // a jetpack is worn
    std::uint8_t alive = 0;
    std::uint8_t thrusting = 0;
    std::uint8_t low_thrust = 0;
    std::uint8_t airborne = 0;
    std::uint8_t class_id = 0;
    bool muted = false;
};

struct JetpackAudioState {
    bool initialised = false;
    bool previous_thrusting = false;
    bool previous_low = false;
    bool latch = false;
    double latch_time = 0.0;  // seconds
};

enum class JetpackLoop : std::uint8_t { none = 0, flight = 1, low_thrust = 2 };

struct JetpackAudioCues {
    JetpackLoop loop = JetpackLoop::none;
    bool ignition = false;
    bool release = false;
    bool low_thrust_release = false;
};

// The loop the input calls for by itself, without the latch.
JetpackLoop retail_jetpack_loop(const JetpackAudioInput& input);
// The low-thrust loop is latched for 0.2 s of accumulated time after the
// thrust ends, and as long as the character is airborne.
JetpackAudioCues step_jetpack_audio(JetpackAudioState& state, const JetpackAudioInput& input,
                                    double dt);

}  // namespace quarrion::world
