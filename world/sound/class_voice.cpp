/*
 * Chooses which voice line a class speaks and when. A class id leads to a set of banks, and the
 * caller's rolls and selection state decide whether a bank speaks and with which line. Separate
 * countdowns time a spawn voice and a repeating voice. All state belongs to the caller, so equal
 * rolls and steps give equal results.
 */
#include "world/sound/class_voice.h"

#include <algorithm>

namespace quarrion::world {
namespace {

// Ranges from 1.0 to 2.0 inclusive: a roll of 1500 leaves 499 and gives 1.499.
double spawn_voice_delay(std::uint32_t roll) {
    return static_cast<double>(roll % 1001u) / 1000.0 + 1.0;
}

// Dividing by 999 lets the largest remainder reach 6.0 exactly, so the range is 3.0 to 6.0.
double periodic_voice_interval(std::uint32_t roll) {
    return 3.0 + 3.0 * static_cast<double>(roll % 1000u) / 999.0;
}

}  // namespace

// Every value above 6 shares the last bank, which keeps the index in range.
const ClassVoiceBank& ClassVoiceSet::bank(ClassVoice voice) const {
    const auto index = static_cast<std::uint8_t>(voice);
    return banks[index <= 6 ? index : 7];
}

const ClassVoiceSet* find_class_voice(std::uint8_t class_id) {
    for (const ClassVoiceSet& set : class_voice_table())
        if (set.class_id == class_id) return &set;
    return nullptr;
}

std::string_view choose_voice_line(const ClassVoiceBank& bank, std::uint32_t chance_roll,
                                   std::uint32_t pick_roll, VoiceSelectionState& state) {
    if (bank.lines.empty() || bank.chance == 0) return {};
    // The skip is spent before the chance roll, so it silences exactly one request.
    if (bank.alternate && state.skip_next) {
        state.skip_next = false;
        return {};
    }
    // The remainder tops out at 100, so a chance of 100 passes every roll.
    if (chance_roll % 101u > bank.chance) return {};
    const auto count = static_cast<std::uint32_t>(bank.lines.size());
    std::uint32_t index = pick_roll % count;
    if (state.has_last) {
        // A repeated pick moves on one line and wraps: with 8 lines, 7 after 7 becomes 0.
        if (count < 2)
            index = 0;
        else if (index == state.last_index)
            index = (index + 1) % count;
    }
    state.last_index = index;
    state.has_last = true;
    state.skip_next = bank.alternate;
    return bank.lines[index];
}

double local_spawn_voice_delay(std::uint32_t roll) {
    return spawn_voice_delay(roll);
}
double remote_spawn_voice_delay(std::uint32_t roll) {
    return spawn_voice_delay(roll);
}

void begin_local_spawn_voice(LocalSpawnVoiceState& state, std::uint8_t class_id, double delay) {
    // Must run before previous_class is overwritten below; a first spawn counts as a change.
    state.class_changed = !state.has_previous || state.previous_class != class_id;
    state.spawn_class = class_id;
    state.previous_class = class_id;
    state.has_previous = true;
    state.pending = true;
    // A NaN delay waits the shortest time rather than forever.
    state.remaining = delay >= 1.0 ? std::min(delay, 2.0) : 1.0;
}

std::optional<SpawnVoiceCue> step_local_spawn_voice(LocalSpawnVoiceState& state, double dt) {
    if (!state.pending) return std::nullopt;
    // A negative dt counts as zero and cannot lengthen the wait.
    state.remaining -= std::max(dt, 0.0);
    if (state.remaining > 0.0) return std::nullopt;
    state.pending = false;
    return SpawnVoiceCue{state.spawn_class, state.class_changed};
}

// The first call only arms the timer. Later calls report at most one expiry, and overshoot is
// dropped rather than carried into the next interval.
bool step_periodic_voice(PeriodicVoiceState& state, double dt, std::uint32_t roll) {
    if (!state.started) {
        state.started = true;
        state.remaining = periodic_voice_interval(roll);
        return false;
    }
    const double left = state.remaining - dt;
    if (left > 0.0) {
        state.remaining = left;
        return false;
    }
    state.remaining = periodic_voice_interval(roll);
    return true;
}

}  // namespace quarrion::world
