#pragma once
// Drills and rockets heard while they fly, whether the world simulates them
// (projectiles) or the server announces them (entities), and the tick of a
// lit dynamite's countdown. Each table holds at most 64 records, keyed by
// {is an entity, id}; a drill or rocket without room stays silent until a
// record frees up.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "world/gameplay/local_entity.h"
#include "world/session/world_session_events.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::frontend {

struct RetailCuePlayer;
struct SoundAccess;

inline constexpr std::size_t tracked_projectiles = 64;

struct DrillAudioState {
    std::uint32_t flight_loop = 0;
    std::uint32_t drilling_loop = 0;
    bool seen = false;
};

// 1 "rocket_projectile", 2 "rocket_trip_projectile", 3 "turr_rocket_projectile".
struct RocketAudioState {
    std::uint8_t sound = 0;
    std::uint32_t loop = 0;
    bool started = false;
    bool seen = false;
};

using ProjectileKey = std::pair<bool, std::uint64_t>;  // {is an entity, id}

struct ProjectileAudio {
    std::map<ProjectileKey, DrillAudioState> drill_audio;
    std::map<ProjectileKey, RocketAudioState> rocket_audio;
    std::map<std::uint64_t, std::uint8_t> timed_explosive_seconds;
};

struct ProjectileScene {
    bool present = false;  // a world session exists
    std::span<const world::LocalEntity> entities;
    std::span<const world::TutorialProjectile> projectiles;
    const network::Protocol168Roster* roster = nullptr;
};

void advance_drill_audio(ProjectileAudio& audio, SoundAccess sound, const ProjectileScene& scene);
void advance_rocket_audio(ProjectileAudio& audio, SoundAccess sound, const ProjectileScene& scene,
                          RetailCuePlayer& cues);
void advance_timed_explosive_audio(ProjectileAudio& audio, SoundAccess sound,
                                   const ProjectileScene& scene);

// The weapon whose explosion a server rocket entity makes, as its flight
// sound chose it (12 "RPG", 13 "RPG2", 20 a turret's); none without a record.
std::optional<std::uint8_t> rocket_explosion_weapon(const ProjectileAudio& audio,
                                                    std::uint64_t entity);

// The world teardown: loops stopped (only forgotten without a port), tables emptied.
void stop_projectile_audio(ProjectileAudio& audio, SoundAccess sound);

}  // namespace quarrion::frontend
