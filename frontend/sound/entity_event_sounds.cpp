/*
 * Turns the entity events of a step into positional one-shots and keeps fuse loops going beside
 * them. A call advances the clock, picks out the health value, refreshes the held loops and then
 * takes each event through loop start or stop, distance check, choice of sound, rate limit and
 * playback. Loops are held by entity id, play times by entity kind and event kind, and both last
 * from call to call.
 */
#include "frontend/sound/entity_event_sounds.h"

#include <cmath>
#include <string_view>

#include "audio/sound_group.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "world/gameplay/entity_catalog.h"

namespace quarrion::frontend {

namespace {

// These values are compared directly with the event's kind, so they must match what the world
// writes. A kind not listed here, such as 2, ends in the silent default.
enum EventKind : std::uint8_t {
    created = 0,
    collected = 1,
    detonated = 3,
    removed = 4,
    target_changed = 7,
    health_changed = 8,
};

constexpr double hearing_squared = 96.0 * 96.0;
constexpr double rate_limit_seconds = 0.05;

// An empty group means silence. Low and high bound the pitch variation; both stay zero for a sound
// without one.
struct EventSound {
    std::string_view group;
    float low = 0.0f;
    float high = 0.0f;
};

std::string_view fuse_loop_of(std::uint8_t entity_kind) {
    switch (entity_kind) {
        case 27:
            return "molotov_fuse_loop";
        case 28:
            return "molotov_blocks_loop";
        case 32:
            return "chemicalbomb_fuse_loop";
        default:
            return {};
    }
}

EventSound creation_sound(const world::EntityEvent& event,
                          const world::EntityDefinition& definition) {
    switch (event.entity_kind) {
        case 8:
            return {"turret_place", -0.8f, 0.8f};
        case 9:
            return {"landmine_place", -0.8f, 0.8f};
        case 10:
            return {"dynamite_place", -0.8f, 0.8f};
        case 30:
            return {"Zhq_soundfx_PLAYER_medic_item_medi_pack_place_001-003", -0.1f, 0.1f};
        case 36:
            return {"Zhq_soundfx_PLAYER_marksman_item_RADAR_place_001"};
        case 37:
            // Either sign of water is enough: at z 238.5 the water sound plays even if in_water is
            // 0.
            if (event.in_water != 0 || event.position.z >= 238.0)
                return {"Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_attach_mine_water_001-003"};
            return {"Zhq_soundfx_PLAYER_engineer_wpn_mine_launcher_attach_mine_001", -0.2f, 0.2f};
        case 38:
            return {"Zhq_soundfx_PLAYER_miner_wpn_C4_place_001-003"};
        default:
            return {definition.place_sound};
    }
}

EventSound event_sound(const world::EntityEvent& event, const world::EntityDefinition& definition) {
    switch (event.kind) {
        case created:
            return creation_sound(event, definition);
        case collected:
            return {definition.removal_sound};
        case detonated:
            if (event.entity_kind == 11 || event.entity_kind == 17) return {};
            // An entity without a water sound of its own falls back to its ordinary removal sound.
            if (event.in_water != 0 && !definition.removal_sound_water.empty())
                return {definition.removal_sound_water};
            return {definition.removal_sound};
        case removed:
            return {event.entity_kind == 28 ? "molotov_blocks_burnout" : ""};
        case target_changed:
            if (event.entity_kind != 8) return {};
            return {event.value > 0.5 ? "turret_lockon" : "turret_lockoff"};
        default:
            return {};  // crate parachutes and landings sound from the crate's own record
    }
}

float event_gain(std::uint8_t kind) {
    return kind == detonated ? 1.0f : 0.75f;
}

bool finite_world_position(world::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void maintain_fuse_loops(EntityEventSounds& sounds, SoundPort& port,
                         std::span<const world::LocalEntity> entities) {
    // Also ends the loop of an entity that vanished without a detonated or removed event. The
    // iterator advances only when the loop is kept, because erase already returns the next one.
    for (auto it = sounds.entity_event_loops.begin(); it != sounds.entity_event_loops.end();) {
        const world::LocalEntity* found = nullptr;
        for (const world::LocalEntity& entity : entities) {
            if (entity.id != it->first) continue;
            found = &entity;
            break;
        }
        if (found != nullptr) {
            port.update_weapon_loop(it->second, sound_position(found->position), 1.0f, 1.0f);
            ++it;
        } else {
            port.stop_weapon_loop(it->second);
            it = sounds.entity_event_loops.erase(it);
        }
    }
}

}  // namespace

std::optional<int> consume_entity_events(EntityEventSounds& sounds, SoundAccess sound,
                                         const EntityEventScene& scene,
                                         std::span<const world::EntityEvent> events,
                                         double period) {
    // The clock runs even when no scene is present, so the rate limit measures all the time that
    // passed.
    sounds.entity_event_clock += period;
    if (!scene.present) return std::nullopt;
    std::optional<int> health;
    // The last usable value wins, so 80 followed by 74.6 gives 75. The bound keeps the rounded
    // number within an int. This comes before the port check, so health is reported without sound
    // too.
    for (const world::EntityEvent& event : events)
        if (event.kind == health_changed && std::isfinite(event.value) &&
            std::abs(event.value) < 1e9)
            health = static_cast<int>(std::lround(event.value));

    SoundPort* port = sound.live();
    if (port == nullptr) return health;
    maintain_fuse_loops(sounds, *port, scene.entities);

    for (const world::EntityEvent& event : events) {
        if (event.kind == health_changed) continue;
        const world::EntityDefinition* definition =
            world::find_entity_definition(event.entity_kind);
        if (definition == nullptr || !finite_world_position(event.position)) continue;
        const audio::SoundPosition p = sound_position(event.position);
        const std::string_view fuse = fuse_loop_of(event.entity_kind);
        // A repeated created event must not start a second loop, as its handle would replace the
        // first, which could then no longer be stopped.
        if (event.kind == created && !fuse.empty() &&
            !sounds.entity_event_loops.contains(event.entity_id)) {
            const std::uint32_t loop = port->start_named_voice_loop(
                fuse, p, 0.75f, false, audio::SpatialSoundProfile::local);
            // A handle of 0 means that no loop started, so nothing is stored.
            if (loop != 0) sounds.entity_event_loops[event.entity_id] = loop;
        }
        // Stands before the distance check, so a fuse also ends when its entity goes off out of
        // earshot.
        if (event.kind == detonated || event.kind == removed) {
            const auto loop = sounds.entity_event_loops.find(event.entity_id);
            if (loop != sounds.entity_event_loops.end()) {
                port->stop_weapon_loop(loop->second);
                sounds.entity_event_loops.erase(loop);
            }
        }
        const double dx = event.position.x - scene.eye.x;
        const double dy = event.position.y - scene.eye.y;
        const double dz = event.position.z - scene.eye.z;
        // Offsets of 60 and 80 give 10000, above 9216, and are skipped. The negated form also
        // rejects a NaN from the eye position.
        if (!(dx * dx + dy * dy + dz * dz <= hearing_squared)) continue;
        const EventSound chosen = event_sound(event, *definition);
        if (chosen.group.empty()) continue;
        // The limit is shared by all entities of a kind: kind 10 detonating has key 2563. A new
        // key starts at 0.0, which stands for not yet played.
        double& last = sounds.entity_event_last_played[event.entity_kind * 256u + event.kind];
        if (last != 0.0 && sounds.entity_event_clock - last < rate_limit_seconds) continue;
        last = sounds.entity_event_clock;
        // Pitch and stem both follow from this seed, so the same entity and world update always
        // choose the same ones.
        const std::uint32_t seed = static_cast<std::uint32_t>(event.entity_id) ^ scene.world_update;
        const float pitch = audio::retail_sound_pitch_ratio(chosen.low, chosen.high, seed);
        const std::vector<std::string> stems = audio::sound_group_stems(chosen.group);
        // Keeps the modulo below from dividing by zero.
        if (stems.empty()) continue;
        port->play_named_one_shot(stems[seed % stems.size()], p, event_gain(event.kind), false,
                                  0.0f, 0.15f, false, pitch, true);
    }
    return health;
}

void stop_entity_event_loops(EntityEventSounds& sounds, SoundAccess sound) {
    if (SoundPort* port = sound.live())
        for (const auto& [id, loop] : sounds.entity_event_loops)
            port->stop_weapon_loop(loop);
    // Handles are dropped even without a live port.
    sounds.entity_event_loops.clear();
}

}  // namespace quarrion::frontend
