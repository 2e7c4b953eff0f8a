#pragma once
// States shown by sound, smoke and tint together: players on fire or in
// chemical fire, a lit bomb in hand trailing fuse smoke, molotovs and
// chemical bombs smoking in flight, block fires and lit ground bombs
// smoking, the local player's damage and heal tints, and the ageing of
// bullet tracers and muzzle flashes. A dropped crate's
// sounds belong to the world entity audio, which follows its whole fall.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "frontend/sound/remote_character_sounds.h"
#include "frontend/sound/world_entity_audio.h"
#include "world/effects/retail_effects.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::world {
class ParticleSystem;
}

namespace quarrion::frontend {

struct CharacterStatusAudio {
    bool burning = false;
    bool chemical = false;
    std::uint32_t burn_loop = 0;
    std::uint32_t chemical_loop = 0;
    double fire_smoke_accumulator = 0.0;
    double fuse_smoke_accumulator = 0.0;
};

struct StatusEffects {
    double status_clock = 0.0;
    double damage_flash_seconds = 0.0;
    double heal_flash_seconds = 0.0;
    world::StatusTints screen_status_tints;
    std::array<CharacterStatusAudio, remote_player_slots> character_status_audio{};
    std::map<std::uint64_t, double> block_fire_smoke_due;
    std::map<std::uint64_t, double> entity_smoke_accumulators;
};

// The local player as the status pass reads it.
struct StatusLocalPlayer {
    world::Vec3 position;
    world::Vec3 forward;
};

// The short-lived effects of shots that the pass ages, made and drawn by the
// presentation; what is not given is skipped.
struct ShotEffects {
    std::vector<world::TracerState>* tracers = nullptr;
    float* local_flash_remaining = nullptr;  // the first-person muzzle flash
    bool* local_flash_active = nullptr;
};

// Remote muzzle flashes, any record with a `remaining` time in seconds: each
// loses `seconds`, those at 0 or below go, the others keep their order.
template <class Flash>
void age_remote_muzzle_flashes(std::vector<Flash>& flashes, float seconds) {
    std::erase_if(flashes, [seconds](Flash& flash) {
        flash.remaining -= seconds;
        return !(flash.remaining > 0.0f);
    });
}

struct StatusScene {
    bool present = false;  // a world session exists
    ShotEffects shots;
    StatusLocalPlayer local;
    RemotePlayersContext players;
    const network::Protocol168Roster* roster = nullptr;
    std::span<const world::LocalEntity> entities;
    const std::map<std::uint64_t, GroundBombFuse>* ground_bomb_fuses = nullptr;
    std::array<std::uint8_t, 3> team_colour{255, 255, 255};
    world::ParticleSystem* particles = nullptr;
};

// Where a character's bomb fuse smokes, from its position and view direction.
world::Vec3 bomb_fuse_point(world::Vec3 position, world::Vec3 forward, bool local);

void age_shot_effects(const ShotEffects& shots, float seconds);

// The local player's health feedback from the server: kind 3 flashes the
// screen red, kind 4 in the team colour, each for 1.2 s; other kinds nothing.
void note_health_feedback(StatusEffects& effects, std::uint8_t feedback);

void advance_retail_status_effects(StatusEffects& effects, SoundAccess sound,
                                   const StatusScene& scene, double period);

// The world teardown: every status loop stopped (without a port only
// forgotten), the records, smoke timers, flashes and tints cleared.
void stop_status_effects(StatusEffects& effects, SoundAccess sound);

}  // namespace quarrion::frontend
