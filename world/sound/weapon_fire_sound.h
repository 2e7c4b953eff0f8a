#pragma once
// The shape of a shot's fire sound, and the clock of a looping fire sound that
// ends on a whole loop length so its tail never cuts a shot in half.
#include <cstdint>

namespace quarrion::world {

struct FireSoundInput {
    std::uint8_t tool_id = 0;
    bool loop_cue = false;  // the tool has a looping fire sound
    bool silent = false;    // the weapon event asks for no fire sound
    bool deployed = false;  // the machine gun is deployed
    double spin = 0.0;      // barrel spin fraction, 0 to 1
    // What keeps a looping fire sound going, read by its cadence rather than
    // by the shape: the trigger is held and the weapon can fire (the world
    // step's trigger state, a remote row's trigger bit), and the sustain byte
    // of the step's shot action.
    bool trigger_live = false;
    std::uint8_t sustain = 0;
};

enum class FireSoundShape : std::uint8_t { None = 0, Single = 1, Loop = 2 };

FireSoundShape fire_sound_shape(const FireSoundInput& input);
// Whether a running fire loop is still being fired: a live trigger or a
// sustained shot. The cadence's `firing`.
bool fire_loop_held(const FireSoundInput& input);
// The loop length in seconds; 0 for a tool without a definition.
double fire_loop_quantum(std::uint8_t tool_id, bool deployed);

struct FireLoopCadence {
    bool active = false;
    double elapsed = 0.0;  // seconds
    double quantum = 0.0;  // seconds

    void open(double loop_quantum);
    void refresh();
    // True once, at the first loop boundary after the trigger is released.
    bool advance(double dt, bool firing);
    void cancel();
};

}  // namespace quarrion::world
