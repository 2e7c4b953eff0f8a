/*
 * Keeps a sound record for each tracked drill or rocket and a countdown value for each timed
 * explosive, and brings them in line with the scene on every tick. The drill and rocket passes
 * clear the `seen` marks, visit the scene to set them again while starting or moving loops, then
 * stop and erase what stayed unmarked. Explosives get a freshly built table instead. Records hold
 * the loop handles, so a loop is stopped before its record goes.
 */
#include "frontend/sound/projectile_audio.h"

#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "world/gameplay/entity_rules.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t drill_projectile_kind = 4;
constexpr std::uint8_t rocket_entity = 21;
constexpr std::uint8_t rocket2_entity = 22;
constexpr std::uint8_t drill_entity = 23;
constexpr std::uint8_t rpg = 12;
constexpr std::uint8_t rpg2 = 13;
constexpr std::uint8_t ugc_rpg2 = 46;
constexpr world::RetailCue turret_rocket_shoot{"turr_rocketshoot", -0.8f, 0.8f};

// Sound 3 has no case of its own and shares the default with any other value.
std::string_view rocket_loop_name(std::uint8_t sound) {
    switch (sound) {
        case 1:
            return "rocket_projectile";
        case 2:
            return "rocket_trip_projectile";
        default:
            return "turr_rocket_projectile";
    }
}

// The handles live only in these records, so clearing first would leave loops that nothing here
// could stop. `port` may be null, as advance_drill_audio passes it on unchecked.
void stop_drills(ProjectileAudio& audio, SoundPort* port) {
    for (auto& [key, drill] : audio.drill_audio) {
        stop_loop(port, drill.flight_loop);
        stop_loop(port, drill.drilling_loop);
    }
    audio.drill_audio.clear();
}

void stop_rockets(ProjectileAudio& audio, SoundPort* port) {
    for (auto& [key, rocket] : audio.rocket_audio)
        stop_loop(port, rocket.loop);
    audio.rocket_audio.clear();
}

void update_drill(ProjectileAudio& audio, SoundPort& port, ProjectileKey key, world::Vec3 position,
                  bool drilling) {
    auto found = audio.drill_audio.find(key);
    if (found == audio.drill_audio.end()) {
        // The limit meets new keys only; a known drill is still updated when the table is full.
        // Erasing comes after the updates, so with 64 records a newcomer has to wait for the tick
        // after one is removed.
        if (audio.drill_audio.size() >= tracked_projectiles) return;
        found = audio.drill_audio.emplace(key, DrillAudioState{}).first;
    }
    DrillAudioState& drill = found->second;
    const audio::SoundPosition p = sound_position(position);
    drill.seen = true;
    keep_spatial_loop(port, drill.flight_loop, "drill_projectile", p);
    // The flight loop runs on while the drill is in contact. Contact adds a second loop, and
    // losing contact stops just that one.
    if (drilling)
        keep_spatial_loop(port, drill.drilling_loop, "drill_loop", p);
    else
        stop_loop(&port, drill.drilling_loop);
}

// The record of a rocket, created with its sound when the table has room.
RocketAudioState* rocket_record(ProjectileAudio& audio, ProjectileKey key, std::uint8_t sound,
                                bool& created) {
    // Cleared on every call because the caller reuses one flag for all its rockets; a leftover
    // true would replay the launch cue for a known one.
    created = false;
    const auto found = audio.rocket_audio.find(key);
    // A known rocket keeps the sound it was created with; the `sound` passed now is ignored.
    if (found != audio.rocket_audio.end()) return &found->second;
    if (audio.rocket_audio.size() >= tracked_projectiles) return nullptr;
    created = true;
    return &audio.rocket_audio.emplace(key, RocketAudioState{.sound = sound}).first->second;
}

void update_rocket(SoundPort& port, RocketAudioState& rocket, world::Vec3 position) {
    const audio::SoundPosition p = sound_position(position);
    rocket.seen = true;
    if (rocket.started) {
        if (rocket.loop != 0) port.update_weapon_loop(rocket.loop, p, 1.0f, 1.0f);
        return;
    }
    // Set whatever handle comes back. If that is 0, the rocket stays silent for the life of its
    // record and is not started again each tick.
    rocket.started = true;
    rocket.loop = start_spatial_loop(port, rocket_loop_name(rocket.sound), p);
}

std::uint8_t rocket_entity_sound(const world::LocalEntity& entity,
                                 const network::Protocol168Roster* roster) {
    if (entity.kind == rocket2_entity) return 2;
    // The tool the owner holds now decides: 12 gives sound 1, while another tool, an unknown owner
    // or no roster gives 3. As the record keeps its first answer, a later tool change does not
    // alter the sound.
    const network::RemotePlayerReplica* owner =
        roster != nullptr ? roster->player(entity.owner) : nullptr;
    return owner != nullptr && owner->tool_id == rpg ? 1 : 3;
}

}  // namespace

void advance_drill_audio(ProjectileAudio& audio, SoundAccess sound, const ProjectileScene& scene) {
    SoundPort* port = sound.live();
    if (port == nullptr || !scene.present) {
        stop_drills(audio, port);
        return;
    }
    for (auto& [key, drill] : audio.drill_audio)
        drill.seen = false;
    // Simulated drills always pass false for drilling, so the contact loop is heard from entities
    // alone.
    for (const world::TutorialProjectile& projectile : scene.projectiles)
        if (projectile.motion_kind == drill_projectile_kind)
            update_drill(audio, *port, {false, projectile.id}, projectile.position, false);
    for (const world::LocalEntity& entity : scene.entities)
        if (entity.active && entity.kind == drill_entity)
            update_drill(audio, *port, {true, entity.id}, entity.position,
                         entity.drill_contact > 0.0);
    for (auto it = audio.drill_audio.begin(); it != audio.drill_audio.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        stop_loop(port, it->second.flight_loop);
        stop_loop(port, it->second.drilling_loop);
        // erase returns the next position, so the iterator is advanced by hand only for kept
        // records; stepping on from an erased one would be undefined.
        it = audio.drill_audio.erase(it);
    }
}

void advance_rocket_audio(ProjectileAudio& audio, SoundAccess sound, const ProjectileScene& scene,
                          RetailCuePlayer& cues) {
    SoundPort* port = sound.live();
    if (port == nullptr || !scene.present) {
        stop_rockets(audio, port);
        return;
    }
    for (auto& [key, rocket] : audio.rocket_audio)
        rocket.seen = false;
    bool created = false;
    for (const world::TutorialProjectile& projectile : scene.projectiles) {
        // Zero means not a rocket. Tool 12 gives 1, or 3 when `turret_fired` is set; tools 13 and
        // 46 give 2.
        std::uint8_t rocket_sound = 0;
        if (projectile.tool_id == rpg)
            rocket_sound = projectile.turret_fired != 0 ? 3 : 1;
        else if (projectile.tool_id == rpg2 || projectile.tool_id == ugc_rpg2)
            rocket_sound = 2;
        if (rocket_sound == 0) continue;
        if (RocketAudioState* rocket =
                rocket_record(audio, {false, projectile.id}, rocket_sound, created))
            update_rocket(*port, *rocket, projectile.position);
    }
    for (const world::LocalEntity& entity : scene.entities) {
        if (!entity.active || (entity.kind != rocket_entity && entity.kind != rocket2_entity))
            continue;
        const std::uint8_t rocket_sound = rocket_entity_sound(entity, scene.roster);
        RocketAudioState* rocket = rocket_record(audio, {true, entity.id}, rocket_sound, created);
        if (rocket == nullptr) continue;
        // Heard once, in the tick the record is created. Simulated turret rockets get no launch
        // cue from this pass.
        if (created && rocket_sound == 3)
            cues.play(port, turret_rocket_shoot, sound_position(entity.position), false,
                      static_cast<std::uint32_t>(entity.id), 1.0f, false);
        update_rocket(*port, *rocket, entity.position);
    }
    for (auto it = audio.rocket_audio.begin(); it != audio.rocket_audio.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        stop_loop(port, it->second.loop);
        it = audio.rocket_audio.erase(it);
    }
}

void advance_timed_explosive_audio(ProjectileAudio& audio, SoundAccess sound,
                                   const ProjectileScene& scene) {
    if (!scene.present) {
        audio.timed_explosive_seconds.clear();
        return;
    }
    std::map<std::uint64_t, std::uint8_t> presented;
    for (const world::LocalEntity& entity : scene.entities) {
        const world::TimedExplosivePresentation shown = world::timed_explosive_presentation(entity);
        if (!shown.present) continue;
        const auto last = audio.timed_explosive_seconds.find(entity.id);
        // Due on first sight and whenever the shown number changes: ticks showing 3, 3, 2 play,
        // stay quiet, then play again.
        const bool due =
            last == audio.timed_explosive_seconds.end() || last->second != shown.seconds;
        // Noted even without live sound, so when sound returns the explosive stays quiet until its
        // number next changes.
        presented[entity.id] = shown.seconds;
        if (due && sound.live() != nullptr)
            sound.live()->play_named_one_shot(shown.sound, sound_position(shown.position), 1.0f,
                                              false, 0.0f, 0.15f, false, 1.0f, true);
    }
    // Replacing the whole table drops explosives not shown in this tick; one that comes back
    // counts as new.
    audio.timed_explosive_seconds = std::move(presented);
}

// The key starts with true, so simulated rockets are never found. Ask before advance_rocket_audio
// runs on a scene where the entity is gone or inactive, as that erases the record and the answer
// with it.
std::optional<std::uint8_t> rocket_explosion_weapon(const ProjectileAudio& audio,
                                                    std::uint64_t entity) {
    constexpr std::uint8_t turret_rocket_weapon = 20;
    const auto it = audio.rocket_audio.find({true, entity});
    if (it == audio.rocket_audio.end()) return std::nullopt;
    switch (it->second.sound) {
        case 1:
            return rpg;
        case 2:
            return rpg2;
        case 3:
            return turret_rocket_weapon;
        default:
            return std::nullopt;
    }
}

// Countdown values own no loops, so clearing them is enough. Afterwards rocket_explosion_weapon
// finds nothing until rockets are recorded again.
void stop_projectile_audio(ProjectileAudio& audio, SoundAccess sound) {
    stop_drills(audio, sound.live());
    stop_rockets(audio, sound.live());
    audio.timed_explosive_seconds.clear();
}

}  // namespace quarrion::frontend
