/*
 * Turns the state of players and entities into loops, one-shots, smoke puffs and screen tints, one
 * pass per call of advance_retail_status_effects. A pass moves its own clock on, ages flashes and
 * shots, then walks the roster and the entity list. Each player's record keeps the flags of the
 * last pass, and their difference to the current ones decides which sounds start or end. Smoke is
 * paced by accumulators and due times that last between passes and are dropped once their player
 * or entity is gone.
 */
#include "frontend/sound/status_effects.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "audio/sound_group.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "world/effects/particle_effects.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t molotov = 27;
constexpr std::uint8_t block_fire = 28;
constexpr std::uint8_t chemical_bomb = 32;

std::array<float, 3> point(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

std::uint32_t truncated_u32(double value) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

void one_shot(SoundPort& port, std::string_view name, audio::SoundPosition p, bool relative) {
    port.play_named_one_shot(name, p, 1.0f, relative, 0.0f, 0.15f, false, 1.0f, true);
}

std::uint32_t loop_start(SoundPort& port, std::string_view name, audio::SoundPosition p,
                         bool relative) {
    return port.start_named_voice_loop(name, p, 0.8f, relative, audio::SpatialSoundProfile::local);
}

// Takes `step` from the accumulator while it lasts, at most `most` times,
// emitting puff k = 1, 2, ...; after the last allowed puff the rest is dropped.
template <typename Emit>
void puff(double& accumulator, double step, int most, Emit emit) {
    // A remainder smaller than step waits for the next pass, so the rate does not hang on the
    // frame length: with step 0.02, a pass of 0.05 s gives two puffs and carries about 0.01 over.
    int k = 0;
    while (accumulator >= step) {
        accumulator -= step;
        emit(static_cast<std::uint32_t>(++k));
        if (k == most) {
            accumulator = 0.0;
            break;
        }
    }
}

// Must run before the caller stores the new flags, since record.burning and record.chemical here
// still mean the previous pass. The two fires are handled apart, so both loops can sound at once.
// With no edge, a remote player's loop follows them; the local player's was started as relative
// and is left alone.
void sound_character(SoundPort& port, CharacterStatusAudio& record, std::uint8_t id,
                     const world::StatusEdges& edges, audio::SoundPosition p, bool local,
                     bool in_water, double clock) {
    if (edges.first_started) {
        one_shot(port, "molotov_player_ignite", p, local);
        // A loop already held is kept, as overwriting its handle would leave nothing to stop it
        // with.
        if (record.burn_loop == 0)
            record.burn_loop = loop_start(port, "molotov_player_on_fire_lp", p, local);
    } else if (edges.first_ended) {
        stop_loop(&port, record.burn_loop);
        one_shot(port, in_water ? "molotov_pl_on_fire_water_stop" : "molotov_pl_on_fire_burnout", p,
                 local);
    } else if (record.burning && !local && record.burn_loop != 0) {
        port.update_weapon_loop(record.burn_loop, p, 1.0f, 0.8f);
    }
    if (edges.second_started) {
        if (record.chemical_loop == 0)
            record.chemical_loop = loop_start(
                port, "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_loop_001", p, local);
    } else if (edges.second_ended) {
        stop_loop(&port, record.chemical_loop);
        const std::vector<std::string> stems = audio::sound_group_stems(
            in_water ? "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_end_water_001-003"
                     : "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_end_001");
        // The empty check keeps the modulo from dividing by zero. Id and clock pick the stem: id 5
        // at clock 2.0 gives 5 ^ 2000 = 2005, and with three stems 2005 % 3 = 1, the second.
        if (!stems.empty())
            one_shot(port, stems[(id ^ truncated_u32(1000.0 * clock)) % stems.size()], p, local);
    } else if (record.chemical && !local && record.chemical_loop != 0) {
        port.update_weapon_loop(record.chemical_loop, p, 1.0f, 0.8f);
    }
}

// Without a roster no slot is marked seen, so the closing loop resets them all. Without a port the
// flags and smoke still advance.
void advance_players(StatusEffects& effects, SoundPort* port, const StatusScene& scene, double d) {
    std::array<bool, remote_player_slots> seen{};
    const double clock = effects.status_clock;
    if (scene.roster != nullptr) {
        for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
            const network::RemotePlayerReplica* replica = scene.roster->player(id);
            if (replica == nullptr) continue;
            seen[id] = true;
            CharacterStatusAudio& record = effects.character_status_audio[id];
            const bool local = scene.players.local_player && *scene.players.local_player == id;
            const bool burning = !replica->dead && (replica->action_flags & 0x20) != 0;
            const bool chemical = !replica->dead && (replica->state_flags & 0x08) != 0;
            const world::Vec3 p = local ? scene.local.position : replica->position;
            const bool in_water = world::character_in_water(p);
            const world::StatusEdges edges =
                world::character_status_edges(record.burning, burning, record.chemical, chemical);
            if (port != nullptr)
                sound_character(*port, record, id, edges, sound_position(p), local, in_water,
                                clock);
            // Stored even without a port, so a state that began in silence is not taken for a new
            // start once there is sound.
            record.burning = burning;
            record.chemical = chemical;

            if (burning) {
                record.fire_smoke_accumulator += d;
                // The accumulator runs down even without a particle system, so no smoke is saved
                // up. The id in the top byte and k in the low bits make the last argument differ
                // between all puffs of one pass.
                puff(record.fire_smoke_accumulator, 0.02, 5, [&](std::uint32_t k) {
                    if (scene.particles == nullptr) return;
                    world::emit_lut_smoke(
                        *scene.particles, point({p.x, p.y, p.z + 0.8}), world::character_fire_smoke,
                        (static_cast<std::uint32_t>(id) << 24) ^ truncated_u32(997.0 * clock) ^ k);
                });
            } else {
                record.fire_smoke_accumulator = 0.0;
            }
            if (!replica->dead && replica->tool_id == world::tool_id::bomb) {
                record.fuse_smoke_accumulator += d;
                const world::Vec3 fuse =
                    bomb_fuse_point(p, local ? scene.local.forward : replica->orientation, local);
                puff(record.fuse_smoke_accumulator, 0.04, 8, [&](std::uint32_t k) {
                    if (scene.particles == nullptr) return;
                    world::emit_lut_smoke(
                        *scene.particles, point(fuse), world::bomb_fuse_smoke,
                        (static_cast<std::uint32_t>(id) << 20) ^ truncated_u32(25.0 * clock) ^ k);
                });
            } else {
                record.fuse_smoke_accumulator = 0.0;
            }
        }
    }
    // A slot missing from the roster loses its loops and history, so whoever takes the id next
    // starts from a blank record.
    for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
        CharacterStatusAudio& record = effects.character_status_audio[id];
        if (seen[id]) continue;
        stop_loop(port, record.burn_loop);
        stop_loop(port, record.chemical_loop);
        record = CharacterStatusAudio{};
    }
}

// The entity's own fuse is asked first, then the ground fuse map; a missing map or entry means
// unlit.
bool lit_bomb(const world::LocalEntity& entity,
              const std::map<std::uint64_t, GroundBombFuse>* fuses) {
    if (entity.fuse > 0.0) return true;
    if (fuses == nullptr) return false;
    const auto found = fuses->find(entity.id);
    return found != fuses->end() && found->second.fuse_seconds > 0.0f;
}

void advance_entities(StatusEffects& effects, const StatusScene& scene, double d) {
    std::set<std::uint64_t> seen;
    const double clock = effects.status_clock;
    for (const world::LocalEntity& entity : scene.entities) {
        // Marked before the active check, so an inactive entity keeps its timers.
        seen.insert(entity.id);
        if (!entity.active) continue;
        const auto low = static_cast<std::uint32_t>(entity.id);
        if (entity.kind == block_fire) {
            // A fire seen for the first time is due at the current clock and smokes in this very
            // pass.
            const auto [due, created] = effects.block_fire_smoke_due.try_emplace(entity.id, clock);
            if (clock < due->second) continue;
            if (scene.particles != nullptr)
                world::emit_lut_smoke(*scene.particles, point(entity.position),
                                      world::block_fire_smoke, truncated_u32(131.0 * clock) ^ low);
            const std::uint32_t mix = (low * 2654435761u) ^ truncated_u32(1000.0 * clock);
            // The next puff comes between about 0.5 and 1 s later: a remainder of 250 gives 1 /
            // 1.25 = 0.8 s. Counting from the clock, not from the old due time, means late puffs
            // are not made up.
            due->second = clock + 1.0f / (1.0f + static_cast<float>(mix % 1000u) / 1000.0f);
        } else if (entity.kind == molotov || entity.kind == chemical_bomb) {
            double& accumulator = effects.entity_smoke_accumulators[entity.id];
            accumulator += d;
            puff(accumulator, 1.0 / 60.0, 6, [&](std::uint32_t k) {
                if (scene.particles == nullptr) return;
                world::emit_lut_smoke(*scene.particles, point(entity.position),
                                      world::projectile_fire_smoke,
                                      (low * 40503u) ^ truncated_u32(60.0 * clock) ^ k);
            });
        } else if (entity.kind == world::entity_kind::bomb_pickup) {
            double& accumulator = effects.entity_smoke_accumulators[entity.id];
            // Holding the timer at zero keeps time spent unlit from turning into puffs when the
            // bomb is lit.
            if (!lit_bomb(entity, scene.ground_bomb_fuses)) {
                accumulator = 0.0;
                continue;
            }
            accumulator += d;
            const world::Vec3 fuse{entity.position.x - 0.05, entity.position.y - 0.05,
                                   entity.position.z - 1.2};
            puff(accumulator, 0.04, 8, [&](std::uint32_t k) {
                if (scene.particles == nullptr) return;
                world::emit_lut_smoke(*scene.particles, point(fuse), world::bomb_fuse_smoke,
                                      (low * 69069u) ^ truncated_u32(25.0 * clock) ^ k);
            });
        }
    }
    // Without this the maps would keep an entry for every vanished entity, and a reused id would
    // inherit an old timer.
    std::erase_if(effects.block_fire_smoke_due,
                  [&](const auto& entry) { return !seen.contains(entry.first); });
    std::erase_if(effects.entity_smoke_accumulators,
                  [&](const auto& entry) { return !seen.contains(entry.first); });
}

}  // namespace

// Builds a frame from the view: f forward, side level and square to it, up square to both. At (10,
// 20, 30) looking along +x, side is (0, 1, 0) and up is (0, 0, -1), as z grows downwards. A remote
// fuse is then at (10.82, 20.37, 30), the fixed 0.45 cancelling the up part, and the local one at
// (10, 20, 29.55).
world::Vec3 bomb_fuse_point(world::Vec3 position, world::Vec3 forward, bool local) {
    const double length =
        std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    const world::Vec3 f = length <= 0.000001 ? world::Vec3{1.0, 0.0, 0.0}
                                             : world::Vec3{forward.x / length, forward.y / length,
                                                           forward.z / length};
    const double h = std::hypot(f.x, f.y);
    // These values stand when looking straight up or down, where h is too small to divide by.
    world::Vec3 side{1.0, 0.0, 0.0};
    world::Vec3 up{0.0, -f.z, f.y};
    if (h > 0.000001) {
        side = {-f.y / h, f.x / h, 0.0};
        up = {f.x * f.z / h, f.y * f.z / h, -h};
    }
    if (local)
        return {position.x + 0.45 * up.x, position.y + 0.45 * up.y, position.z + 0.45 * up.z};
    return {position.x + 0.82 * f.x + 0.37 * side.x + 0.45 * up.x,
            position.y + 0.82 * f.y + 0.37 * side.y + 0.45 * up.y,
            position.z + 0.82 * f.z + 0.37 * side.z + 0.45 * up.z + 0.45};
}

// Tracers are advanced inside the erase predicate, so one walk both moves them and removes those
// that have ended.
void age_shot_effects(const ShotEffects& shots, float seconds) {
    if (shots.tracers != nullptr)
        std::erase_if(*shots.tracers, [seconds](world::TracerState& tracer) {
            return !world::advance_tracer(tracer, seconds);
        });
    if (shots.local_flash_remaining != nullptr && shots.local_flash_active != nullptr &&
        *shots.local_flash_active) {
        *shots.local_flash_remaining -= seconds;
        // The negated test also ends the flash when the remaining time is NaN.
        if (!(*shots.local_flash_remaining > 0.0f)) *shots.local_flash_active = false;
    }
}

// Sets the time instead of adding to it, so repeated feedback restarts the flash and cannot
// stretch it beyond 1.2 s.
void note_health_feedback(StatusEffects& effects, std::uint8_t feedback) {
    constexpr std::uint8_t damage_feedback = 3;
    constexpr std::uint8_t heal_feedback = 4;
    constexpr double flash_seconds = 1.2;
    if (feedback == damage_feedback) effects.damage_flash_seconds = flash_seconds;
    if (feedback == heal_feedback) effects.heal_flash_seconds = flash_seconds;
}

void advance_retail_status_effects(StatusEffects& effects, SoundAccess sound,
                                   const StatusScene& scene, double period) {
    // Clamp would let NaN through, hence the finite check. A hitch of 0.25 s counts as 0.1 s,
    // which bounds the smoke of one pass.
    const double d = std::isfinite(period) ? std::clamp(period, 0.0, 0.1) : 0.0;
    effects.status_clock += d;
    effects.damage_flash_seconds = std::max(0.0, effects.damage_flash_seconds - d);
    effects.heal_flash_seconds = std::max(0.0, effects.heal_flash_seconds - d);
    // Computed after the countdown, so the tints match the time left, and before the session
    // check, so flashes fade without a world too.
    effects.screen_status_tints = world::status_tints(
        effects.damage_flash_seconds, effects.heal_flash_seconds, scene.team_colour);
    age_shot_effects(scene.shots, static_cast<float>(d));
    if (!scene.present) return;
    advance_players(effects, sound.live(), scene, d);
    advance_entities(effects, scene, d);
}

// The clock itself is not reset; the due times measured against it are cleared.
void stop_status_effects(StatusEffects& effects, SoundAccess sound) {
    for (CharacterStatusAudio& record : effects.character_status_audio) {
        stop_loop(sound.live(), record.burn_loop);
        stop_loop(sound.live(), record.chemical_loop);
        record = CharacterStatusAudio{};
    }
    effects.block_fire_smoke_due.clear();
    effects.entity_smoke_accumulators.clear();
    effects.damage_flash_seconds = 0.0;
    effects.heal_flash_seconds = 0.0;
    effects.screen_status_tints = {};
}

}  // namespace quarrion::frontend
