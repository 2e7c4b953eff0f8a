/*
 * Turns the world's entity and projectile lists into loops and one-shot sounds. A pass marks its
 * records unseen, lets the active entities create or advance the record under their id, then stops
 * and erases those left unseen; an airstrike record goes out with an explosion. WorldEntityAudio
 * holds the state between passes, and a loop field of 0 means no running loop. Bomb fuses differ:
 * announce_ground_bomb_fuse creates them, and the passes only burn them down or drop them.
 * Attachments are kept apart from the sounds, through note_entity_target.
 */
#include "frontend/sound/world_entity_audio.h"

#include <cmath>

#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "world/gameplay/entity_catalog.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t crate_first = 3;
constexpr std::uint8_t crate_last = 6;
constexpr std::uint8_t airstrike = 17;
constexpr std::uint8_t riot_shield = 39;
// Compared with a projectile's motion_kind, while the three numbers above are entity kinds.
constexpr std::uint8_t sticky_projectile = 2;
constexpr std::string_view radar_ping = "Zhq_soundfx_PLAYER_marksman_item_RADAR_ping_001";
constexpr std::string_view sticky_countdown =
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_countdown_001";
constexpr world::RetailCue sticky_attach{
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_attach_001-005", 0.0f, 0.0f};
constexpr world::RetailCue sticky_attach_water{
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_attach_water_001-003", 0.0f, 0.0f};

void play_spatial(SoundPort& port, std::string_view name, audio::SoundPosition p, float gain) {
    port.play_named_one_shot(name, p, gain, false, 0.0f, 0.15f, false, 1.0f, true);
}

// Stops and erases the records not seen in this pass.
template <typename Record>
void sweep_unseen(std::map<std::uint64_t, Record>& records, SoundPort& port) {
    for (auto it = records.begin(); it != records.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        stop_loop(&port, it->second.loop);
        it = records.erase(it);
    }
}

// Needs only a loop field, so it also serves the fuse map, whose records have no seen flag. The
// port may be null here, unlike in sweep_unseen.
template <typename Record>
void stop_all(std::map<std::uint64_t, Record>& records, SoundPort* port) {
    for (auto& [id, record] : records)
        stop_loop(port, record.loop);
    records.clear();
}

const world::LocalEntity* find_entity(const EntityScene& scene, std::uint64_t id) {
    for (const world::LocalEntity& entity : scene.entities)
        if (entity.id == id) return &entity;
    return nullptr;
}

std::uint32_t low_bits(std::uint64_t id) {
    return static_cast<std::uint32_t>(id);
}

// The first solid cell below a falling crate is less than 10 cells away.
bool parachute_due(const world::VxlMap& map, world::Vec3 p) {
    // Written as negated ranges because a NaN coordinate fails each comparison and is then
    // rejected before the casts to unsigned.
    if (!(p.x >= 0.0 && p.x < 512.0 && p.y >= 0.0 && p.y < 512.0)) return false;
    // Depth grows with z, so the scan begins one cell beneath the crate's own. From z 100.4 it
    // starts at 101; a first solid cell at 110 is 9.6 away and gives true, one at 111 is 10.6 away
    // and gives false.
    const double first = std::floor(p.z) + 1.0;
    if (!(first <= 239.0)) return false;
    const auto x = static_cast<std::uint32_t>(p.x);
    const auto y = static_cast<std::uint32_t>(p.y);
    for (auto d = static_cast<std::uint32_t>(first < 0.0 ? 0.0 : first); d <= 239; ++d)
        if (map.solid(x, y, d)) return static_cast<double>(d) - p.z < 10.0;
    return false;
}

// Gets a turning rate per second from the change of aim since the last pass. Above 1.0 on either
// axis the start cue and loop begin once, and hold_seconds is refilled on each turning pass so
// that short pauses do not cut the loop.
void advance_turret(SoundPort& port, TurretAimAudioState& state, const world::LocalEntity& turret,
                    double period) {
    const audio::SoundPosition p = sound_position(turret.position);
    const double pitch = turret.aim_pitch;
    const double yaw = turret.aim_yaw;
    // Without a positive period there is no rate, and a non-finite angle stored as the last aim
    // would spoil the next difference. A running loop still follows the turret's position.
    if (period > 0.0 && std::isfinite(pitch) && std::isfinite(yaw)) {
        // The first sample only sets the baseline; against the initial zeros, a turret aimed
        // elsewhere would seem to swing at once.
        if (!state.primed) {
            state.primed = true;
        } else {
            const bool turning = std::abs(pitch - state.last_pitch) / period > 1.0 ||
                                 std::abs(yaw - state.last_yaw) / period > 1.0;
            state.last_pitch = pitch;
            state.last_yaw = yaw;
            if (turning) {
                const bool was_aiming = state.aiming;
                state.aiming = true;
                state.hold_seconds = 0.2;
                if (!was_aiming) {
                    play_spatial(port, "turret_aim_start", p, 1.0f);
                    if (state.loop == 0)
                        state.loop = start_spatial_loop(port, "turret_aiming_lp", p, 1.0f);
                    return;
                }
            } else if (state.hold_seconds > 0.0) {
                // At a period of 0.1, two still passes bring 0.2 down to 0 and the third ends the
                // loop with the stop cue.
                state.hold_seconds -= period;
            } else if (state.aiming) {
                state.aiming = false;
                stop_loop(&port, state.loop);
                play_spatial(port, "turret_aim_stop", p, 1.0f);
                return;
            }
        }
        state.last_pitch = pitch;
        state.last_yaw = yaw;
    }
    if (state.loop != 0) port.update_weapon_loop(state.loop, p, 1.0f, 1.0f);
}

// Goes from free fall to parachute to landing. The parachute opens at most once per record, and
// finished keeps a landed crate silent even if it moves again.
void advance_crate(SoundPort& port, EntityPresenceAudio& crate, const world::LocalEntity& entity,
                   const world::VxlMap* map) {
    if (crate.finished) return;
    const audio::SoundPosition p = sound_position(entity.position);
    if (!entity.resting && entity.velocity.z > 0.1) {
        crate.fall_speed = entity.velocity.z;
        keep_spatial_loop(port, crate.loop, "cratedrop_freefall", p, 0.75f);
        if (!crate.chute_opened && map != nullptr && parachute_due(*map, entity.position)) {
            crate.chute_opened = true;
            play_spatial(port, "cratedrop_chuteopen", p, 4.0f);
        }
        return;
    }
    // No loop means this crate has not been heard falling, such as one already at rest when first
    // listed. It gets no landing sound but is not finished either, so a later fall is still heard.
    if (crate.loop == 0) return;
    crate.finished = true;
    stop_loop(&port, crate.loop);
    // The last speed seen while falling decides: 0.6 was enough for the freefall loop but ends
    // without a landing sound.
    if (crate.fall_speed > 1.0) play_spatial(port, "cratedrop_land", p, 0.75f);
}

void advance_bomb(SoundPort& port, GroundBombFuse& fuse, const world::LocalEntity& bomb,
                  double period) {
    if (!fuse.lit) return;
    const audio::SoundPosition p = sound_position(bomb.position);
    fuse.fuse_seconds = std::fmax(fuse.fuse_seconds - static_cast<float>(period), 0.0f);
    keep_spatial_loop(port, fuse.loop, "bomb_fuse_lp", p, 1.0f);
    // A fresh record holds 0 here, so a lit bomb ticks on its first pass.
    fuse.tick_countdown -= period;
    if (fuse.tick_countdown > 0.0) return;
    play_spatial(port, "bomb_tick", p, 1.0f);
    // The gap shrinks with the fuse: 0.5 s from 2 s up, then 1.4 s left rounds up to 2 and gives
    // 0.4, 0.7 gives 0.3, and 0 gives 0.2. The countdown is set anew, not added to, so a long
    // period yields one tick and no burst.
    fuse.tick_countdown = fuse.fuse_seconds >= 2.0f
                              ? 0.5
                              : std::ceil(static_cast<double>(fuse.fuse_seconds)) / 10.0 + 0.2;
}

void advance_sticky(SoundPort& port, WorldEntityAudio& audio, RetailCuePlayer& cues,
                    const world::LocalEntity& entity, double period) {
    const audio::SoundPosition p = sound_position(entity.position);
    auto [it, created] = audio.entity_presence_audio.try_emplace(entity.id);
    EntityPresenceAudio& record = it->second;
    record.seen = true;
    if (created) {
        cues.play(&port, entity.position.z >= water_level_z ? sticky_attach_water : sticky_attach,
                  p, false, low_bits(entity.id), 0.75f, false);
        record.loop = start_spatial_loop(port, sticky_countdown, p, 0.75f);
        return;
    }
    if (record.loop == 0) return;
    record.elapsed += period;
    // The loop stops after 6 seconds but the record stays while the grenade is listed; without it,
    // try_emplace would create a new one and replay the attach cue.
    if (record.elapsed >= 6.0)
        stop_loop(&port, record.loop);
    else
        port.update_weapon_loop(record.loop, p, 1.0f, 0.75f);
}

// Tests the kind as well as the id, so a fuse does not pass to another sort of entity listed under
// the same id.
bool active_bomb_listed(const EntityScene& scene, std::uint64_t id) {
    for (const world::LocalEntity& entity : scene.entities)
        if (entity.id == id && entity.active && entity.kind == world::entity_kind::bomb_pickup)
            return true;
    return false;
}

// Step 1 of the world entity pass: records forgotten, fuse loops zeroed.
void forget_world_entities(WorldEntityAudio& audio) {
    // Stops nothing itself: with a live port the caller must stop the loops first, or their
    // handles are lost. The fuses keep their remaining time, because the entity pass cannot create
    // them again.
    audio.entity_presence_audio.clear();
    audio.cued_sticky_projectiles.clear();
    for (auto& [id, fuse] : audio.ground_bomb_fuses)
        fuse.loop = 0;
}

}  // namespace

void advance_turret_aim_audio(WorldEntityAudio& audio, SoundAccess sound, const EntityScene& scene,
                              double period) {
    SoundPort* port = sound.live();
    if (port == nullptr) {
        audio.turret_aim_audio.clear();
        return;
    }
    if (!scene.present) {
        stop_all(audio.turret_aim_audio, port);
        return;
    }
    for (auto& [id, state] : audio.turret_aim_audio)
        state.seen = false;
    for (const world::LocalEntity& entity : scene.entities) {
        if (!entity.active || entity.kind != world::entity_kind::rocket_turret) continue;
        TurretAimAudioState& state = audio.turret_aim_audio[entity.id];
        state.seen = true;
        advance_turret(*port, state, entity, period);
    }
    sweep_unseen(audio.turret_aim_audio, *port);
}

void advance_airstrike_audio(WorldEntityAudio& audio, SoundAccess sound, const EntityScene& scene,
                             RetailCuePlayer& cues) {
    SoundPort* port = sound.live();
    if (port == nullptr) {
        audio.airstrike_audio.clear();
        return;
    }
    if (!scene.present) {
        // A lost scene is not an impact, so the shells are dropped here without exploding.
        stop_all(audio.airstrike_audio, port);
        return;
    }
    for (auto& [id, state] : audio.airstrike_audio)
        state.seen = false;
    for (const world::LocalEntity& entity : scene.entities) {
        if (!entity.active || entity.kind != airstrike) continue;
        AirstrikeAudioState& state = audio.airstrike_audio[entity.id];
        state.seen = true;
        // Stored on each pass because the explosion plays when the shell is no longer listed as
        // active and its position can't be read from the scene.
        state.position = sound_position(entity.position);
        if (state.loop != 0) {
            port->update_weapon_loop(state.loop, state.position, 1.0f, 1.0f);
        } else if (!state.started) {
            // Set whether or not the start yields a loop, so a shell left with 0 is not started
            // again on each pass.
            state.started = true;
            state.loop = start_spatial_loop(*port, "airstrike_drop", state.position, 1.0f);
        }
    }
    for (auto it = audio.airstrike_audio.begin(); it != audio.airstrike_audio.end();) {
        AirstrikeAudioState& state = it->second;
        if (state.seen) {
            ++it;
            continue;
        }
        stop_loop(port, state.loop);
        const world::RetailCue explosion{
            state.position.z >= 239.0f ? "airstrike_explode_water" : "airstrike_explode", -0.8f,
            0.8f};
        cues.play(port, explosion, state.position, false, low_bits(it->first), 1.0f, false);
        it = audio.airstrike_audio.erase(it);
    }
}

void advance_world_entity_audio(WorldEntityAudio& audio, SoundAccess sound,
                                const EntityScene& scene, RetailCuePlayer& cues, double period) {
    SoundPort* port = sound.live();
    if (port == nullptr) {
        forget_world_entities(audio);
        return;
    }
    if (!scene.present) {
        for (auto& [id, record] : audio.entity_presence_audio)
            stop_loop(port, record.loop);
        for (auto& [id, fuse] : audio.ground_bomb_fuses)
            stop_loop(port, fuse.loop);
        forget_world_entities(audio);
        return;
    }
    for (auto& [id, record] : audio.entity_presence_audio)
        record.seen = false;
    for (const world::LocalEntity& entity : scene.entities) {
        if (!entity.active) continue;
        if (entity.kind == world::entity_kind::radar_station) {
            EntityPresenceAudio& radar = audio.entity_presence_audio[entity.id];
            radar.seen = true;
            keep_spatial_loop(*port, radar.loop, radar_ping, sound_position(entity.position),
                              0.75f);
        } else if (entity.kind >= crate_first && entity.kind <= crate_last) {
            EntityPresenceAudio& crate = audio.entity_presence_audio[entity.id];
            crate.seen = true;
            advance_crate(*port, crate, entity, scene.map);
        } else if (entity.kind == world::entity_kind::bomb_pickup) {
            // Looked up and not created: a bomb without an announced fuse makes no sound.
            const auto fuse = audio.ground_bomb_fuses.find(entity.id);
            if (fuse != audio.ground_bomb_fuses.end())
                advance_bomb(*port, fuse->second, entity, period);
        } else if (entity.kind == world::entity_kind::attached_sticky_grenade) {
            advance_sticky(*port, audio, cues, entity, period);
        }
    }
    sweep_unseen(audio.entity_presence_audio, *port);
    for (auto it = audio.ground_bomb_fuses.begin(); it != audio.ground_bomb_fuses.end();) {
        if (active_bomb_listed(scene, it->first)) {
            ++it;
            continue;
        }
        stop_loop(port, it->second.loop);
        it = audio.ground_bomb_fuses.erase(it);
    }

    std::set<std::uint64_t> stuck;
    for (const world::TutorialProjectile& projectile : scene.projectiles) {
        if (projectile.motion_kind != sticky_projectile || projectile.stuck == 0) continue;
        stuck.insert(projectile.id);
        // insert reports false for an id already in the set, so a projectile that stays stuck is
        // cued once. The erase after the loop forgets ids no longer stuck, which keeps the set
        // from growing.
        if (!audio.cued_sticky_projectiles.insert(projectile.id).second) continue;
        cues.play(
            port, projectile.position.z >= water_level_z ? sticky_attach_water : sticky_attach,
            sound_position(projectile.position), false, low_bits(projectile.id), 0.75f, false);
    }
    std::erase_if(audio.cued_sticky_projectiles,
                  [&](std::uint64_t id) { return !stuck.contains(id); });
}

void announce_ground_bomb_fuse(WorldEntityAudio& audio, SoundAccess sound, std::uint64_t entity,
                               float fuse_seconds) {
    // The bomb should already be listed as active: the next entity pass with a port and a scene
    // erases a fuse whose bomb it does not find.
    GroundBombFuse& fuse = audio.ground_bomb_fuses[entity];
    stop_loop(sound.live(), fuse.loop);
    fuse = GroundBombFuse{};
    // The comparison is false for NaN too, which therefore becomes 0 and leaves the bomb unlit.
    fuse.fuse_seconds = fuse_seconds > 0.0f ? fuse_seconds : 0.0f;
    fuse.lit = fuse.fuse_seconds > 0.0f;
}

void note_entity_target(WorldEntityAudio& audio, const EntityScene& scene, std::uint64_t entity,
                        int player, std::optional<AttachmentAnchor> anchor) {
    if (!scene.present) return;
    const world::LocalEntity* found = find_entity(scene, entity);
    if (found == nullptr) return;
    const std::optional<EntityRide> ride = entity_ride_for_target(*found, player, anchor);
    // There are two levels of empty: no ride leaves a stored attachment untouched, while a ride
    // without an attachment removes it.
    if (!ride) return;
    if (ride->attachment)
        audio.entity_attachments[entity] = *ride->attachment;
    else
        audio.entity_attachments.erase(entity);
}

std::optional<EntityRide> entity_ride_for_target(const world::LocalEntity& entity, int player,
                                                 std::optional<AttachmentAnchor> anchor) {
    if (entity.kind != world::entity_kind::attached_sticky_grenade && entity.kind != riot_shield)
        return std::nullopt;
    // The cast turns -1 into 4294967295, so one comparison rejects negative ids as well as those
    // above 127, and what remains fits the uint8_t.
    if (static_cast<unsigned>(player) > 127u) return EntityRide{};
    const auto carrier = static_cast<std::uint8_t>(player);
    world::EntityAttachment attachment{carrier, 0.0, 0.0, 0.0};
    if (entity.kind == world::entity_kind::attached_sticky_grenade) {
        // With an anchor the offset comes from the grenade's present position and the anchor's
        // position and yaw; without one a fixed 0, 0.5, 0 is used. A riot shield keeps the zero
        // offset.
        attachment = anchor ? world::attach_entity_to_player(carrier, entity.position,
                                                             anchor->position, anchor->yaw)
                            : world::EntityAttachment{carrier, 0.0, 0.5, 0.0};
    }
    return EntityRide{attachment};
}

void stop_world_entity_audio(WorldEntityAudio& audio, SoundAccess sound) {
    SoundPort* port = sound.live();
    stop_all(audio.turret_aim_audio, port);
    stop_all(audio.airstrike_audio, port);
    stop_all(audio.entity_presence_audio, port);
    // The fuses are erased too, unlike in forget_world_entities, so a bomb stays silent until its
    // fuse is announced again.
    stop_all(audio.ground_bomb_fuses, port);
    audio.cued_sticky_projectiles.clear();
}

}  // namespace quarrion::frontend
