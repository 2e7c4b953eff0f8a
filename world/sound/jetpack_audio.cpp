/*
 * Turns a character's jetpack flags into the engine loop to play and the one-shot cues at its
 * changes. Each step first works out thrust and low thrust, then compares them with the values
 * stored by the previous step. A latch set by thrust keeps low thrust on for a while after the
 * thrust ends.
 */
#include "world/sound/jetpack_audio.h"

#include <algorithm>

namespace quarrion::world {
namespace {

// Has to stay at or above the release time, or the latch could never drop on the ground.
constexpr double latch_time_cap_seconds = 0.25;
constexpr double latch_release_seconds = 0.2;
constexpr std::uint8_t class_without_low_thrust = 13;

double advanced_latch_time(double latch_time, double dt) {
    const double next = latch_time + dt;
    // NaN stays out of the clock: a bad frame counts as no time.
    if (!(next >= 0.0)) return std::clamp(latch_time, 0.0, latch_time_cap_seconds);
    return std::min(next, latch_time_cap_seconds);
}

bool low_loop_silenced(const JetpackAudioInput& input) {
    return input.muted || input.class_id == class_without_low_thrust;
}

}  // namespace

JetpackLoop retail_jetpack_loop(const JetpackAudioInput& input) {
    if (!input.equipped || !input.alive) return JetpackLoop::none;
    if (input.thrusting) return JetpackLoop::flight;
    if (input.low_thrust && !low_loop_silenced(input)) return JetpackLoop::low_thrust;
    return JetpackLoop::none;
}

JetpackAudioCues step_jetpack_audio(JetpackAudioState& state, const JetpackAudioInput& input,
                                    double dt) {
    const bool worn = input.equipped && input.alive;
    bool thrusting = false;
    bool low = false;
    if (worn) {
        thrusting = input.thrusting != 0;
        if (thrusting) {
            state.latch = true;
            state.latch_time = 0.0;
        } else if (state.latch) {
            state.latch_time = advanced_latch_time(state.latch_time, dt);
            // With 0.06 s steps on the ground the latch drops on the fourth, at 0.24 s. In the air
            // the time waits at the cap, so after a long glide the first grounded step drops it.
            if (!input.airborne && state.latch_time >= latch_release_seconds) state.latch = false;
        }
        low = input.low_thrust ? true : state.latch;
    } else if (state.latch) {
        state.latch_time = advanced_latch_time(state.latch_time, dt);
        state.latch = false;
    }

    JetpackAudioCues cues;
    // The first step has nothing to compare with: a character first seen in mid-thrust gets the
    // flight loop without an ignition cue.
    const bool edges = state.initialised;
    if (worn && thrusting) {
        cues.loop = JetpackLoop::flight;
        cues.ignition = edges && !state.previous_thrusting;
        cues.low_thrust_release = edges && state.previous_low && !low;
    } else if (worn && low) {
        // Silencing affects only the loop; low stays true in the state, so the later release edge
        // is still found.
        cues.loop = low_loop_silenced(input) ? JetpackLoop::none : JetpackLoop::low_thrust;
        cues.release = edges && state.previous_thrusting;
    } else {
        cues.release = edges && state.previous_thrusting;
        cues.low_thrust_release = edges && state.previous_low;
    }
    state.previous_thrusting = thrusting;
    state.previous_low = low;
    state.initialised = true;
    return cues;
}

}  // namespace quarrion::world
