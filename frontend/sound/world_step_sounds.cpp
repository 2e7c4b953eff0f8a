/*
 * Plays the sounds of a world step through the sound port: the local weapon's actions and loops,
 * the fading of other players' paint sprays, and terrain events. play_weapon_action_sound takes
 * one action at a time and may start a fire loop in LocalWeaponAudio; advance_local_weapon_loops
 * then keeps that loop or ends it with a tail, and runs the spin loop beside it. Attack events
 * only fill in where the step has no matching weapon action. Terrain sounds keep no state, and
 * many fall back from a named sound to a numbered one.
 */
#include "frontend/sound/world_step_sounds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_group.h"
#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/sound_position.h"
#include "frontend/sound/tool_loop_audio.h"
#include "network/protocol168/packets/roster.h"
#include "world/effects/terrain_effects.h"
#include "world/session/world_session_events.h"

namespace quarrion::frontend {

namespace {

using ActionKind = world::WeaponActionKind;
using world::WeaponCue;

constexpr auto profile = audio::SpatialSoundProfile::local;
constexpr std::uint8_t pistol_tool = 17;
constexpr std::uint8_t double_shotgun_tool = 10;
constexpr std::uint32_t pistol_shot_sound = 9;
constexpr std::uint32_t reload_sound = 10;
constexpr std::uint32_t hitground_sound = 11;
constexpr std::uint32_t block_place_sound = 12;
constexpr std::uint32_t swing_sound = 14;
constexpr std::uint32_t falling_sound = 19;
constexpr std::uint32_t explode_sound = 33;
// Equal to explode_sound by value only: this is a subtype for retail_explosion_sound, that one a
// sound number for the port.
constexpr std::uint8_t fire_explosion_subtype = 33;
constexpr double spin_floor = 0.03;

bool any_action(std::span<const world::WeaponAction> actions, ActionKind kind,
                std::optional<std::uint8_t> tool = std::nullopt) {
    return std::any_of(actions.begin(), actions.end(), [&](const world::WeaponAction& a) {
        return a.kind == kind && (!tool || a.tool == *tool);
    });
}

// A cosmetic's cue when the local weapon wears one that has it.
bool play_cosmetic(SoundPort& port, const LocalWeaponScene& scene, std::string_view cue,
                   std::uint8_t variant) {
    // True only when the port reports the cue as played, so callers take false as the sign to play
    // the tool's own sound.
    return !scene.cosmetic.empty() &&
           port.play_cosmetic_cue(scene.cosmetic, cue, variant, scene.position, 1.0f, false);
}

// A shot's fire sound inputs as the world step knows them.
world::FireSoundInput fire_sound_input(const LocalWeaponScene& scene, std::uint8_t tool,
                                       bool loop_cue, std::uint8_t sustain) {
    return {.tool_id = tool,
            .loop_cue = loop_cue,
            .deployed = scene.machine_gun_deployed,
            .spin = scene.spin,
            .trigger_live = scene.trigger_live,
            .sustain = sustain};
}

void play_shot(SoundPort& port, LocalWeaponAudio& weapon, const LocalWeaponScene& scene,
               const world::WeaponAction& action) {
    const std::uint8_t tool = action.tool;
    const std::uint8_t variant = action.seed;
    const audio::SoundPosition p = scene.position;
    // A cosmetic with its own fire sound replaces both the single shot and the loop. A loop
    // already running is left to advance_local_weapon_loops.
    if (!scene.cosmetic.empty() && port.has_cosmetic_fire(scene.cosmetic)) {
        port.play_weapon_shoot(tool, variant, p, 1.0f, false, profile, scene.cosmetic);
        return;
    }
    const world::FireSoundShape shape = world::fire_sound_shape(fire_sound_input(
        scene, tool, port.has_weapon_cue(tool, WeaponCue::fire_loop), action.argument));
    if (shape == world::FireSoundShape::Single) {
        if (tool == double_shotgun_tool)
            port.play_double_shotgun_barrel(scene.second_barrel, p, 1.0f, false, profile);
        else
            port.play_weapon_shoot(tool, variant, p, 1.0f, false, profile, {});
        return;
    }
    if (shape != world::FireSoundShape::Loop) return;
    // The loop belongs to the tool that started it. On a change of tool the old loop ends with its
    // own tail and its cadence is dropped before the new tool's loop takes over the field.
    if (weapon.fire_loop != 0 && weapon.fire_loop_tool != tool) {
        port.stop_weapon_loop_with_tail(weapon.fire_loop, weapon.fire_loop_tool,
                                        WeaponCue::fire_tail, p, 1.0f, false, profile);
        weapon.fire_loop = 0;
        weapon.fire_cadence.cancel();
    }
    if (weapon.fire_loop == 0) {
        weapon.fire_loop =
            port.start_weapon_loop(tool, WeaponCue::fire_loop, p, 1.0f, false, profile);
        weapon.fire_loop_tool = tool;
        weapon.fire_cadence.open(world::fire_loop_quantum(tool, scene.machine_gun_deployed));
    }
    // Without a handle there is nothing to update, and the next looping shot tries the start
    // again. advance_local_weapon_loops cancels the cadence opened above, as it finds no loop.
    if (weapon.fire_loop == 0) return;
    weapon.fire_cadence.refresh();
    port.update_weapon_loop(weapon.fire_loop, p, 1.0f, 1.0f);
}

// The first stem of a group's variants by the event's variant that plays.
bool play_group_stem(SoundPort& port, std::string_view group, const world::TerrainSoundEvent& event,
                     float pitch) {
    // Exactly one stem is tried: variant 6 with four stems picks index 2. The empty check guards
    // the modulo against zero, and false lets the caller fall back.
    const std::vector<std::string> stems = audio::sound_group_stems(group);
    if (stems.empty()) return false;
    const std::string& stem = stems[event.variant % stems.size()];
    const audio::SoundPosition p{event.position[0], event.position[1], event.position[2]};
    return port.play_named_one_shot(stem, p, event.gain, false, 0.0f, 0.15f, false, pitch, true);
}

bool play_explosion(SoundPort& port, std::uint8_t subtype, bool water,
                    const world::TerrainSoundEvent& event) {
    const world::RetailCue cue = audio::retail_explosion_sound(subtype, water);
    // A cue without a finite pitch range plays at a ratio of 1.0.
    const float pitch =
        std::isfinite(cue.pitch_low) && std::isfinite(cue.pitch_high)
            ? audio::retail_sound_pitch_ratio(cue.pitch_low, cue.pitch_high, event.variant)
            : 1.0f;
    return play_group_stem(port, cue.name, event, pitch);
}

}  // namespace

void play_attack_event_sounds(SoundPort& port, const world::TutorialAttackEvents& attacks,
                              std::span<const world::WeaponAction> actions, bool live) {
    // Where the step also holds the matching action, the sound is left to
    // play_weapon_action_sound, or it could be heard twice. Only a shot of tool 17 holds back the
    // pistol sound; a shot by another tool does not.
    if (attacks.pistol_fired && !any_action(actions, ActionKind::shot, pistol_tool))
        port.play_head_relative_one_shot(pistol_shot_sound, 0.5f);
    if (attacks.unzoomed) port.play_zoom_toggle(false);
    if (attacks.pistol_reload_started && !any_action(actions, ActionKind::reload_start))
        port.play_head_relative_one_shot(reload_sound, 1.0f);
    if (attacks.spade_swung && !any_action(actions, ActionKind::melee))
        port.play_head_relative_one_shot(swing_sound, 1.0f);
    // With live set this sound stays off whatever the actions are; otherwise either of the two
    // block kinds holds it back.
    if (!live && attacks.block_placed && !any_action(actions, ActionKind::single_block) &&
        !any_action(actions, ActionKind::flare_block))
        port.play_head_relative_one_shot(block_place_sound, 1.0f);
}

// The result tells the caller what is left to do: block_sucker and build_error come back with
// nothing played here. The value played also covers silent cases, such as a scripted skin's shot
// or a kind without a case.
WeaponActionSound play_weapon_action_sound(SoundPort& port, LocalWeaponAudio& weapon,
                                           const LocalWeaponScene& scene,
                                           const world::WeaponAction& action) {
    const std::uint8_t tool = action.tool;
    const std::uint8_t variant = action.seed;
    const audio::SoundPosition p = scene.position;
    switch (action.kind) {
        case ActionKind::dry_fire:
            port.play_weapon_cue(tool, WeaponCue::dry_fire, variant, p, 1.0f, false, profile);
            break;
        case ActionKind::shot:
            if (!scene.scripted_skin) play_shot(port, weapon, scene, action);
            break;
        case ActionKind::melee:
            if (!play_cosmetic(port, scene, "melee-miss", variant))
                port.play_weapon_cue(tool, WeaponCue::swing, variant, p, 1.0f, false, profile);
            break;
        case ActionKind::launch:
            // A tool without a throwing cue launches with its fire sound, which may start or renew
            // the fire loop as a shot does.
            if (port.has_weapon_cue(tool, WeaponCue::throwing))
                port.play_weapon_cue(tool, WeaponCue::throwing, variant, p, 1.0f, false, profile);
            else
                play_shot(port, weapon, scene, action);
            break;
        case ActionKind::block_sucker_charge:
            return WeaponActionSound::block_sucker;
        case ActionKind::grenade_cook:
            port.play_weapon_cue(tool, WeaponCue::pin, variant, p, 1.0f, false, profile);
            break;
        case ActionKind::reload_start:
            // play_cosmetic plays as a side effect of the test, so the scripted skin has to be
            // ruled out before it.
            if (!scene.scripted_skin && !play_cosmetic(port, scene, "reload", variant))
                port.play_weapon_reload(tool, variant, p, 1.0f, false);
            break;
        case ActionKind::reload_end:
            // The value is tested last, so a cosmetic is heard at any value and only the tool's
            // own sound needs more than 0.5.
            if (!scene.scripted_skin && !play_cosmetic(port, scene, "reload-done", variant) &&
                action.value > 0.5)
                port.play_weapon_reload_done(tool, variant, p, 1.0f, false);
            break;
        case ActionKind::placement_rejected:
            return WeaponActionSound::build_error;
        default:
            break;
    }
    return WeaponActionSound::played;
}

void advance_local_weapon_loops(SoundPort& port, LocalWeaponAudio& weapon,
                                const LocalWeaponScene& scene, bool alive, double period) {
    const audio::SoundPosition p = scene.position;
    if (weapon.fire_loop != 0) {
        // Asks about the tool that started the loop, not the selected one, so a switch of tools
        // does not change how the running loop is judged. The loop cue is passed as present
        // because it is already playing.
        const world::FireSoundInput held =
            fire_sound_input(scene, weapon.fire_loop_tool, true, scene.sustain);
        if (weapon.fire_cadence.advance(period, world::fire_loop_held(held))) {
            port.stop_weapon_loop_with_tail(weapon.fire_loop, weapon.fire_loop_tool,
                                            WeaponCue::fire_tail, p, 1.0f, false, profile);
            weapon.fire_loop = 0;
        } else {
            port.update_weapon_loop(weapon.fire_loop, p, 1.0f, 1.0f);
        }
    } else {
        // Clears a cadence left open when a loop start gave no handle.
        weapon.fire_cadence.cancel();
    }

    // The optional is tested before it is read. Spin only has to be above 0, so up to 0.03 the
    // loop runs at level 0.
    const bool spinning = alive && scene.selected_tool && scene.spin > 0.0 &&
                          port.has_weapon_cue(*scene.selected_tool, WeaponCue::spin_loop);
    if (!spinning) {
        stop_loop(&port, weapon.spin_loop);
        return;
    }
    const std::uint8_t tool = *scene.selected_tool;
    // Maps spin from 0.03..1 to 0..1: 0.03 gives 0, 0.515 gives 0.5 and 1 gives 1. The clamp holds
    // values outside that range.
    const auto level =
        static_cast<float>(std::clamp((scene.spin - spin_floor) / (1.0 - spin_floor), 0.0, 1.0));
    // A loop of another tool ends without a tail. The start below depends on stop_loop having set
    // the handle to 0.
    if (weapon.spin_loop != 0 && weapon.spin_loop_tool != tool) stop_loop(&port, weapon.spin_loop);
    if (weapon.spin_loop == 0) {
        weapon.spin_loop =
            port.start_weapon_loop(tool, WeaponCue::spin_loop, p, level, false, profile);
        weapon.spin_loop_tool = tool;
    }
    if (weapon.spin_loop != 0) port.update_weapon_loop(weapon.spin_loop, p, 1.0f, level);
}

void advance_remote_paint_sprays(ToolLoopAudio& loops, SoundPort& port,
                                 const network::Protocol168Roster* roster, double period) {
    const SoundAccess sound{&port, true};
    // Player ids are shifted up by one slot: id 0 uses slot 1, and slot 0 is not touched here.
    // With 5 slots the ids would run from 0 to 3.
    for (std::size_t id = 0; id + 1 < tool_loop_slots; ++id) {
        PaintSprayAudioState& state = loops.paint_spray_audio[id + 1];
        if (state.loop == 0) {
            state.fade = 0;  // a start that never got its loop
            continue;
        }
        // Without a roster each player counts as gone, so a spray still sounding is stopped and
        // not left at an old position.
        const network::RemotePlayerReplica* player =
            roster ? roster->player(static_cast<std::uint8_t>(id)) : nullptr;
        if (player == nullptr) {
            stop_paint_spray_audio(state, sound);
            continue;
        }
        // The fade step alone: the spray state stays as the last update left it.
        advance_paint_spray_audio(state, sound, true, state.spraying,
                                  sound_position(player->position), false, period);
    }
}

void play_terrain_sound(SoundPort& port, const world::TerrainSoundEvent& event) {
    using world::TerrainSoundKind;
    const audio::SoundPosition p{event.position[0], event.position[1], event.position[2]};
    const bool water = event.position[2] >= water_level_z;
    const auto named = [&](std::string_view name, float pitch) {
        return port.play_named_one_shot(name, p, event.gain, false, 0.0f, 0.15f, false, pitch,
                                        true);
    };
    // The named sound is tried while the first argument is evaluated, so played already holds its
    // outcome and the numbered sound follows only on failure.
    const auto or_fallback = [&](bool played, std::uint32_t fallback) {
        if (!played) port.play_one_shot(fallback, p, event.gain);
    };
    switch (event.kind) {
        case TerrainSoundKind::bullet_impact:
            port.play_bullet_impact(event.variant, p, event.gain);
            break;
        case TerrainSoundKind::melee_hit: {
            const std::string_view stem = melee_hit_stem(event.tool, water);
            or_fallback(!stem.empty() && named(stem, 1.0f), hitground_sound);
            break;
        }
        case TerrainSoundKind::drill:
            // Like the snow and fire_explosion cases, this one has no fallback: if the port does
            // not play the name, the event stays silent.
            named("drill_drilling_exp", 1.0f);
            break;
        case TerrainSoundKind::snow:
            named("snowcan_impact", 1.0f);
            break;
        case TerrainSoundKind::block_impact:
            or_fallback(play_group_stem(port,
                                        world::falling_sound_group(TerrainSoundKind::block_impact,
                                                                   event.voxel_count, water),
                                        event, 1.0f),
                        falling_sound);
            break;
        case TerrainSoundKind::explosion:
            // For this kind event.tool is read as the explosion subtype.
            or_fallback(play_explosion(port, event.tool, water, event), explode_sound);
            break;
        case TerrainSoundKind::corpse_explosion:
            or_fallback(
                named(water ? "death_explode_water" : "death_explode",
                      audio::retail_sound_pitch_ratio(-0.8f, 0.8f, event.variant * 0x9E3779B1u)),
                explode_sound);
            break;
        case TerrainSoundKind::fire_explosion:
            play_explosion(port, fire_explosion_subtype, water, event);
            break;
        case TerrainSoundKind::block_split:
            // Water is passed as false, so a split below the water level uses the same group as a
            // dry one, unlike block_impact.
            or_fallback(play_group_stem(port,
                                        world::falling_sound_group(TerrainSoundKind::block_split,
                                                                   event.voxel_count, false),
                                        event, 1.0f),
                        falling_sound);
            break;
        case TerrainSoundKind::block_break:
            or_fallback(play_group_stem(port, "bullet_break_001-004", event, 1.0f), falling_sound);
            break;
    }
}

void stop_local_weapon_audio(LocalWeaponAudio& weapon, SoundPort* port) {
    // Both loops are stopped before the reset, which would otherwise drop their handles and leave
    // them sounding. No tail is played.
    stop_loop(port, weapon.fire_loop);
    stop_loop(port, weapon.spin_loop);
    weapon = {};
}

}  // namespace quarrion::frontend
