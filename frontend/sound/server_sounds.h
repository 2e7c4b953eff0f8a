#pragma once
// Sounds the match server asks for: PlaySound by a number of a fixed table,
// PlayAmbientSound by a name of the "ambients" folder, and the ambient paths
// of CreateAmbientSound whose loops follow the listener's distance to the
// nearest point of the path. Melee hits seen in the same packet pump turn a
// server's generic impact sound into the hitting tool's own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_types.h"
#include "network/protocol168/packets/runtime.h"

namespace quarrion::frontend {

class SoundPort;

inline constexpr std::size_t melee_hint_capacity = 32;
inline constexpr std::size_t ambient_path_point_limit = 255;

struct ServerAmbientDefinition {
    std::string name;
    std::vector<audio::SoundPosition> points;
    float gain = 1.0f;
    float rolloff = 0.15f;
};

struct PendingMeleeSoundHint {
    std::uint8_t tool = 0;
    audio::SoundPosition position;  // the struck block's centre
    std::uint8_t player = 255;      // 255 when unknown
};

struct ServerSounds {
    std::map<std::uint8_t, ServerAmbientDefinition> server_ambients;
    bool server_ambience_active = false;
    std::uint32_t server_sound_variant = 0;
    std::optional<std::chrono::steady_clock::time_point> last_zombie_become;
    std::vector<PendingMeleeSoundHint> pending_melee_hints;

    // A new match connection or the world teardown forgets the server's sounds.
    void reset();
};

// The group of a server sound id; empty for ids without an entry.
std::string_view server_sound_group(std::uint8_t sound_id);

// The id of the cosmetic a player has equipped in a slot key, or empty.
using EquippedCosmeticLookup = std::function<std::string(std::uint8_t, std::string_view)>;

// What the cue members need to report a refused request.
struct ServerSoundOutcome {
    bool failed = false;  // the status message becomes the port's last error
};

// CreateAmbientSound: the path of a loop slot (gain 1, rolloff 0.15).
void define_server_ambient(ServerSounds& sounds, const network::CreateAmbientSoundPacket& packet);
// A melee impact seen in the current pump; the oldest goes past 32.
void note_melee_hint(ServerSounds& sounds, PendingMeleeSoundHint hint);

ServerSoundOutcome play_server_sound(ServerSounds& sounds, SoundPort* port,
                                     const network::PlaySoundPacket& message,
                                     std::chrono::steady_clock::time_point now,
                                     const EquippedCosmeticLookup& equipped);
ServerSoundOutcome play_server_ambient(ServerSounds& sounds, SoundPort* port,
                                       const network::PlayAmbientSoundPacket& message,
                                       std::optional<audio::SoundPosition> eye);
void refresh_server_ambient_positions(const ServerSounds& sounds, SoundPort* port,
                                      audio::SoundPosition listener);

struct PathPoint {
    audio::SoundPosition point;
    float distance = 0.0f;
};
// The nearest point of a path of at least two points; the earlier segment wins ties.
PathPoint closest_path_point(const std::vector<audio::SoundPosition>& points,
                             audio::SoundPosition listener);

}  // namespace quarrion::frontend
