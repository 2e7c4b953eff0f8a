// The frontend's cue direction, part three: what the match world step plays
// after the session moved: the listener and the environment, the local
// weapon's actions and loops, the tool loops of every player, the footsteps,
// the terrain's sounds, and the melee cosmetic's own impact sound.
#include <algorithm>

#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/shell/cue/cue_room_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/sound/sound_position.h"
#include "settings/client_settings.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Compared with the selected tool id below to tell whether the local paint spray counts as
// equipped.
constexpr std::uint8_t paint_brush_tool = 43;
// A mask, not a bit index: flags of 0x07 pass the test with it and flags of 0x05 do not, whatever
// else is held.
constexpr std::uint8_t secondary_held_flag = 0x02;

// Clamps before the cast, because converting a double outside the 8-bit range is undefined. The
// cast then drops the fraction: -1.0 gives 0, 1.9 gives 1 and 7.0 gives 2.
std::uint8_t block_sucker_mode(double value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 2.0));
}

}  // namespace

void CueRoomImpl::stop_all_sounds() {
    if (SoundPort* port = sound_access().live()) port->stop_all();
}

void CueRoomImpl::stop_local_weapon_sounds() {
    stop_local_weapon_audio(sound.local_weapon, sound_access().live());
}

// Returns false on each early exit, so the caller can tell that no cosmetic sound was started;
// otherwise the answer is the port's own.
bool CueRoomImpl::present_impact_sound(const world::TerrainImpactEvent& impact) {
    SoundPort* port = sound_access().live();
    if (port == nullptr || impact.kind != world::terrain_impact_kind::melee ||
        !services_.applied_settings.main.show_skins)
        return false;
    const std::string_view cosmetic = local_weapon_sound_cosmetic(impact.tool);
    if (cosmetic.empty()) return false;
    // Half a cell is added on each axis so the sound comes from the middle of the block and not
    // its corner: cell 12 gives 12.5.
    const audio::SoundPosition centre{static_cast<float>(impact.cell.x) + 0.5f,
                                      static_cast<float>(impact.cell.y) + 0.5f,
                                      static_cast<float>(impact.cell.z) + 0.5f};
    return port->play_cosmetic_cue(cosmetic, "melee-hit-block", 0, centre, 1.0f, false);
}

void CueRoomImpl::advance_world_step_sounds(const world::TutorialAttackEvents& attacks,
                                            const std::vector<world::WeaponAction>& actions) {
    SoundPort* port = sound_access().live();
    // The terrain's pending sounds are discarded here, so a later step does not take events that
    // belong to this one.
    if (port == nullptr || !services_.client_world) {
        services_.terrain_effects.drop_sound_events();
        return;
    }
    // The tick record counts nanoseconds and the loops below take seconds: 20,000,000 becomes
    // 0.02.
    const double period = static_cast<double>(services_.tick_record.period) / 1e9;
    // Runs first, since the environment and every local sound of this step use the position it
    // returns. Without a listener the environment is left alone and the local sounds fall back to
    // the eye position.
    const std::optional<audio::SoundPosition> listener = update_listener_audio();
    if (listener) update_environment_audio(*listener);
    const audio::SoundPosition position =
        listener.value_or(sound_position(services_.client_world->eye_position()));
    const bool alive = services_.client_world->alive();
    const std::optional<std::uint8_t> tool = services_.client_world->selected_tool_id();
    ToolLoopAudio& tools = sound.tool_loops;

    LocalWeaponScene scene;
    scene.position = position;
    scene.live = live_audio_view().players.live_match;
    scene.selected_tool = tool;
    scene.trigger_live = services_.client_world->weapon_trigger_live();
    scene.machine_gun_deployed = services_.client_world->machine_gun_deployed();
    scene.spin = services_.client_world->weapon_spin_fraction();
    // An even count left in the clip selects the second barrel: 2 sets it, 1 does not, and an
    // empty clip counts as even. Without ammunition the scene keeps its default.
    if (const world::WeaponAmmo* ammo = services_.client_world->selected_ammo())
        scene.second_barrel = ammo->clip % 2 == 0;
    // Actions that arrive while the player is dead or the death camera runs are skipped, not kept
    // for later. The loops further down still run, so they are told of the death.
    if (alive && !services_.presentation->death_camera_active()) {
        play_attack_event_sounds(*port, attacks, actions, scene.live);
        for (const world::WeaponAction& action : actions) {
            // The scene outlives this iteration, so the last shot's argument also reaches later
            // actions and the weapon loops after the block.
            if (action.kind == world::WeaponActionKind::shot) scene.sustain = action.argument;
            scene.cosmetic = local_weapon_sound_cosmetic(action.tool);
            // The weapon pass plays what it can and hands back the two cases that need the room's
            // own functions.
            switch (play_weapon_action_sound(*port, sound.local_weapon, scene, action)) {
                case WeaponActionSound::block_sucker:
                    set_block_sucker_audio(tools.block_sucker_audio[0],
                                           block_sucker_mode(action.value), position, true);
                    break;
                case WeaponActionSound::build_error:
                    play_build_error();
                    break;
                case WeaponActionSound::played:
                    break;
            }
        }
    }

    // Set again from the weapon's current state after the actions, so this call has the last word
    // over a mode an action set above. A dead player gets mode 0.
    set_block_sucker_audio(
        tools.block_sucker_audio[0],
        alive ? block_sucker_mode(services_.client_world->weapon_block_sucker_state()) : 0,
        position, true);
    // Death is passed as no tool at all, the same as having nothing selected.
    set_block_cannon_audio(tools.block_cannon_audio[0], alive ? tool : std::nullopt, position,
                           true);
    // An empty tool never equals the brush id, so having no selection also counts as not equipped.
    advance_paint_spray_audio(tools.paint_spray_audio[0], alive && tool == paint_brush_tool,
                              (services_.client_world->action_flags() & secondary_held_flag) != 0,
                              position, true, period);
    advance_remote_paint_sprays(tools, *port, live_audio_view().roster, period);
    advance_local_weapon_loops(*port, sound.local_weapon, scene, alive, period);
    if (alive) advance_footsteps(period, position);

    // Outside the alive test, so the terrain is still heard after the local player's death.
    services_.terrain_effects.take_sound_events(terrain_sounds_taken);
    for (const world::TerrainSoundEvent& event : terrain_sounds_taken)
        play_terrain_sound(*port, event);
}

}  // namespace quarrion::frontend
