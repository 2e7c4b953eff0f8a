#pragma once
// Sounds of what happens to entities, from the world session's entity
// events: fuse loops that follow burning or ticking entities, place,
// removal, detonation and turret lock one-shots within 96 cells of the eye,
// at most one per entity kind and event kind every 0.05 s. The local
// player's health changes ride on the same list; they go to the HUD whether
// or not there is sound. A crate's parachute and landing belong to the world
// entity audio, which tracks the crate's fall itself.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "world/gameplay/local_entity.h"
#include "world/session/world_session_events.h"

namespace quarrion::frontend {

struct SoundAccess;

struct EntityEventSounds {
    std::map<std::uint64_t, std::uint32_t> entity_event_loops;  // entity id -> fuse loop
    std::map<std::uint32_t, double> entity_event_last_played;   // kind x 256 + event kind
    double entity_event_clock = 0.0;
};

struct EntityEventScene {
    bool present = false;  // a world session exists
    std::span<const world::LocalEntity> entities;
    world::Vec3 eye;
    std::uint32_t world_update = 0;  // the live match's latest world update
};

// Plays the events taken from the session (oldest first). The result is the
// health of the last health event, rounded half away from zero, for the HUD.
std::optional<int> consume_entity_events(EntityEventSounds& sounds, SoundAccess sound,
                                         const EntityEventScene& scene,
                                         std::span<const world::EntityEvent> events, double period);

// Stops every fuse loop and forgets them (world teardown, new connection).
void stop_entity_event_loops(EntityEventSounds& sounds, SoundAccess sound);

}  // namespace quarrion::frontend
