#pragma once
// World entities heard while they exist: rocket turrets turning, airstrike
// shells falling and exploding where they vanish, crates in free fall with
// their parachute and landing, radar stations pinging, ground bombs ticking
// down and stuck sticky grenades counting. One record per entity id, kept
// while the entity is active in the world's list; a record that loses its
// entity stops its loop.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "audio/sound_types.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/session/world_session_events.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::frontend {

struct RetailCuePlayer;
struct SoundAccess;

struct TurretAimAudioState {
    double last_pitch = 0.0;
    double last_yaw = 0.0;
    double hold_seconds = 0.0;
    bool aiming = false;
    bool primed = false;
    std::uint32_t loop = 0;
    bool seen = false;
};

struct AirstrikeAudioState {
    audio::SoundPosition position;
    std::uint32_t loop = 0;
    bool started = false;
    bool seen = false;
};

struct EntityPresenceAudio {
    std::uint32_t loop = 0;
    bool chute_opened = false;
    bool finished = false;
    double fall_speed = 0.0;
    bool seen = false;
    double elapsed = 0.0;
};

struct GroundBombFuse {
    float fuse_seconds = 0.0f;
    double tick_countdown = 0.0;
    std::uint32_t loop = 0;
    // The server announced a burning fuse; one burnt down to 0 ticks on
    // every 0.2 s until the bomb goes, an unlit bomb stays silent.
    bool lit = false;
};

struct WorldEntityAudio {
    std::map<std::uint64_t, TurretAimAudioState> turret_aim_audio;
    std::map<std::uint64_t, AirstrikeAudioState> airstrike_audio;
    std::map<std::uint64_t, EntityPresenceAudio> entity_presence_audio;
    std::map<std::uint64_t, GroundBombFuse> ground_bomb_fuses;
    std::set<std::uint64_t> cued_sticky_projectiles;
    std::map<std::uint64_t, world::EntityAttachment> entity_attachments;
};

// What the passes read of the world session; `present` false without one.
struct EntityScene {
    bool present = false;
    std::span<const world::LocalEntity> entities;
    std::span<const world::TutorialProjectile> projectiles;
    const world::VxlMap* map = nullptr;
};

// Where a carrier's attached entities hang from, when the presentation knows it.
struct AttachmentAnchor {
    world::Vec3 position;
    double yaw = 0.0;
};

void advance_turret_aim_audio(WorldEntityAudio& audio, SoundAccess sound, const EntityScene& scene,
                              double period);
void advance_airstrike_audio(WorldEntityAudio& audio, SoundAccess sound, const EntityScene& scene,
                             RetailCuePlayer& cues);
void advance_world_entity_audio(WorldEntityAudio& audio, SoundAccess sound,
                                const EntityScene& scene, RetailCuePlayer& cues, double period);

// The server announced a bomb's fuse (negative fuses count as 0): its record
// starts over, and the fuse loop of an earlier record is stopped so that it
// does not sound on without one.
void announce_ground_bomb_fuse(WorldEntityAudio& audio, SoundAccess sound, std::uint64_t entity,
                               float fuse_seconds);

// How a target change moves an entity that rides on players: none for a
// kind that never rides; a ride without attachment when the target lies past
// the player ids (the ride ends); else the attachment to the carrier.
struct EntityRide {
    std::optional<world::EntityAttachment> attachment;
};
std::optional<EntityRide> entity_ride_for_target(const world::LocalEntity& entity, int player,
                                                 std::optional<AttachmentAnchor> anchor);

// The server changed the player an entity aims at or rides on.
void note_entity_target(WorldEntityAudio& audio, const EntityScene& scene, std::uint64_t entity,
                        int player, std::optional<AttachmentAnchor> anchor);

// The world teardown: every loop of the records stopped (without a port only
// forgotten), the records emptied, no explosion played; the attachments stay.
void stop_world_entity_audio(WorldEntityAudio& audio, SoundAccess sound);

}  // namespace quarrion::frontend
