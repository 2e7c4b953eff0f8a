#pragma once
// What the local player's weapon and the terrain sound like in the match
// world step: the attack events' own beeps, each weapon action's cue, the
// sustained fire loop that ends on a whole loop length, the barrel spin, the
// remote paint sprays' fades, and the terrain effects' impact, explosion and
// falling-block sounds.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "audio/sound_types.h"
#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/sound/weapon_fire_sound.h"

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::world {
struct TutorialAttackEvents;
}

namespace quarrion::frontend {

class SoundPort;
struct PaintSprayAudioState;
struct ToolLoopAudio;

struct LocalWeaponAudio {
    std::uint32_t fire_loop = 0;
    std::uint8_t fire_loop_tool = 0;
    world::FireLoopCadence fire_cadence;
    std::uint32_t spin_loop = 0;
    std::uint8_t spin_loop_tool = 0;
};

// What the step reads of the world session and the frontend for the local
// weapon; `position` is the listener's.
struct LocalWeaponScene {
    audio::SoundPosition position;
    bool live = false;
    std::optional<std::uint8_t> selected_tool;
    bool trigger_live = false;
    std::uint8_t sustain = 0;  // the sustain byte of the step's last shot
    bool machine_gun_deployed = false;
    double spin = 0.0;
    bool second_barrel = false;  // the double shotgun's next shot is its second barrel
    bool scripted_skin = false;  // a loaded scripted weapon skin draws and sounds the shots
    std::string_view cosmetic;   // the cosmetic whose sounds replace the weapon's, or empty
};

// The head-relative sounds of the attack events that no action of the step
// already sounds.
void play_attack_event_sounds(SoundPort& port, const world::TutorialAttackEvents& attacks,
                              std::span<const world::WeaponAction> actions, bool live);

// One weapon action's sound. The block sucker's stage (kind 17) and the
// refused build (kind 23) belong to the caller's tool loops and cues: the
// result says which of the two it asked for.
enum class WeaponActionSound : std::uint8_t { played, block_sucker, build_error };
WeaponActionSound play_weapon_action_sound(SoundPort& port, LocalWeaponAudio& weapon,
                                           const LocalWeaponScene& scene,
                                           const world::WeaponAction& action);

// The fire loop's cadence and the spin loop, once per step after the actions.
void advance_local_weapon_loops(SoundPort& port, LocalWeaponAudio& weapon,
                                const LocalWeaponScene& scene, bool alive, double period);

// The remote players' paint spray fades (entries 1 to 128); a player the
// roster no longer holds has the spray stopped.
void advance_remote_paint_sprays(ToolLoopAudio& loops, SoundPort& port,
                                 const network::Protocol168Roster* roster, double period);

// The sound of one terrain effect event, with its fallback sound.
void play_terrain_sound(SoundPort& port, const world::TerrainSoundEvent& event);

// The world teardown and the tutorial's end: both loops stopped and forgotten.
void stop_local_weapon_audio(LocalWeaponAudio& weapon, SoundPort* port);

}  // namespace quarrion::frontend
