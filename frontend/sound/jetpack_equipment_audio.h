#pragma once
// What characters wear, as it is heard and seen: jetpack ignition, flight and
// hover loops with their exhaust puffs, parachutes opening, closing and
// flapping, and the fuse of a lit bomb in hand. The world's jetpack rule
// decides when; this keeps the loop handles, the puff timing and the
// per-player equipment records.
#include <array>
#include <cstdint>
#include <optional>

#include "frontend/sound/character_audio_rng.h"
#include "frontend/sound/local_character_audio.h"
#include "frontend/sound/remote_character_sounds.h"
#include "world/sound/jetpack_audio.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::world {
class ParticleSystem;
struct PlayerMovementState;
}  // namespace quarrion::world

namespace quarrion::frontend {

struct LocalJetpackAudio {
    std::uint32_t flight_loop = 0;
    std::uint32_t low_thrust_loop = 0;
    world::JetpackAudioState jetpack;
    double exhaust_accumulator = 0.0;
};

struct EquipmentAudioSlot {
    std::uint32_t parachute_loop = 0;
    std::uint32_t fuse_loop = 0;
    bool parachute_open = false;
    bool seen = false;
};

inline constexpr std::size_t equipment_audio_slots = 256;

struct EquipmentAudio {
    std::array<EquipmentAudioSlot, equipment_audio_slots> slots{};
    // The medic pack's healing sound of the local player, run by the world step.
    std::uint32_t healing_loop = 0;
    double healing_timer = 0.0;
};

// The local character as the jetpack and equipment sounds read it.
struct LocalWearer {
    const world::PlayerMovementState* player = nullptr;  // none without a world session
    bool alive = false;
    std::uint8_t class_id = 0;
    std::optional<std::uint8_t> selected_tool;
};

// Everything the two members read besides their own records.
struct WearerScene {
    LocalWearer local;
    RemotePlayersContext players;
    const network::Protocol168Roster* roster = nullptr;  // none outside a live match
    world::ParticleSystem* particles = nullptr;
};

// Thrust, hover and parachute bits of a replica's flag bytes.
bool replica_jetpack_thrust(const network::RemotePlayerReplica& replica);
bool replica_jetpack_hover(const network::RemotePlayerReplica& replica);
bool replica_parachute_open(const network::RemotePlayerReplica& replica);

void advance_jetpack_flight(LocalJetpackAudio& local, LocalCharacterAudio& local_character,
                            RemoteCharacterSounds& remote, CharacterAudioRng& rng,
                            SoundAccess sound, const WearerScene& scene, double seconds);

// Stops and forgets the local jetpack's loops: without a world session there is
// no jetpack to hear.
void stop_local_jetpack_loops(LocalJetpackAudio& local, SoundAccess sound);

void advance_character_equipment_audio(EquipmentAudio& equipment, SoundAccess sound,
                                       const WearerScene& scene);

// A heal of the local player keeps the medic pack's healing sound going for
// another second.
void note_local_healing(EquipmentAudio& equipment);

// The healing sound's upkeep once per world step: the loop runs while the
// timer lasts and stops when it runs out.
void advance_healing_audio(EquipmentAudio& equipment, SoundAccess sound, double period);

// Stops every equipment loop (parachutes, fuses, healing) and clears the records.
void stop_equipment_loops(EquipmentAudio& equipment, SoundAccess sound);

}  // namespace quarrion::frontend
