#pragma once
// Class voice banks and the small rules that decide which line a character
// says: spawn shouts, jump and landing grunts, death cries and zombie groans.
// Every state record belongs to its caller; the random rolls come from it too.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarrion::world {

enum class ClassVoice : std::uint8_t {
    Death = 0,
    Groan = 1,
    Spawn = 2,
    Jump = 3,
    WaterJump = 4,
    Land = 5,
    WaterLand = 6,
    FallHurt = 7,
    NoVoice = 8,
};

struct ClassVoiceBank {
    std::span<const std::string_view> lines;
    std::uint8_t chance = 0;  // percent, 0..100
    bool alternate = false;   // after a line, the next request is skipped
};

struct ClassVoiceSet {
    std::uint8_t class_id = 0;
    ClassVoiceBank banks[8];

    // Values 0 to 6 name their bank; every other value names the last one.
    const ClassVoiceBank& bank(ClassVoice voice) const;
};

struct VoiceSelectionState {
    std::uint32_t last_index = 0;
    bool has_last = false;
    bool skip_next = false;
};

struct LocalSpawnVoiceState {
    double remaining = 0.0;
    std::uint8_t spawn_class = 0;
    std::uint8_t previous_class = 0;
    bool has_previous = false;
    bool class_changed = false;
    bool pending = false;
};

struct PeriodicVoiceState {
    double remaining = 0.0;
    bool started = false;
};

struct SpawnVoiceCue {
    std::uint8_t class_id = 0;
    bool class_changed = false;
};

// The 18 class voice sets, class ids 0 to 17 in order.
std::span<const ClassVoiceSet> class_voice_table();
const ClassVoiceSet* find_class_voice(std::uint8_t class_id);

// The line to say, or an empty text when none is to play.
std::string_view choose_voice_line(const ClassVoiceBank& bank, std::uint32_t chance_roll,
                                   std::uint32_t pick_roll, VoiceSelectionState& state);

// 1.000 to 2.000 seconds in steps of a millisecond.
double local_spawn_voice_delay(std::uint32_t roll);
double remote_spawn_voice_delay(std::uint32_t roll);

void begin_local_spawn_voice(LocalSpawnVoiceState& state, std::uint8_t class_id, double delay);
std::optional<SpawnVoiceCue> step_local_spawn_voice(LocalSpawnVoiceState& state, double dt);

// True when a periodic line (a zombie groan) is due; 3 to 6 s apart.
bool step_periodic_voice(PeriodicVoiceState& state, double dt, std::uint32_t roll);

}  // namespace quarrion::world
