#pragma once
// The cue direction: every sound of the live match and of the world session
// played through the sound port over the audio module -- the listener and its
// environment, the characters' voices, footsteps and equipment, the weapons
// and tools and their loops, projectiles, world entities and status effects,
// the server's sounds and ambients, the selection and results music -- and the
// records that keep their state between steps.
//
// The room's state is its own: the other rooms change it through the named
// functions below, and the tests read it through view(). What it says of
// an audio failure goes on the shared status line.
//
// Thread: the frontend thread; the room starts no task or thread of its own
// (the sound port only hands its calls to the audio module).
//
// Services: shell.audio and shell.audio_ready, shell.world, shell.live_match,
// shell.particles, shell.terrain_effects, shell.applied_settings,
// shell.status_message (and shell.traced_status for an audio failure),
// shell.tick_record.
//
// Other rooms:
// - hud_room: tell_health;
// - overlays_room: take_class_selection_cue, match_results_model;
// - inventory_room: cosmetic_sources;
// - presentation_room: its death camera, local view flash and remote rigs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_types.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/room_result.h"
#include "frontend/sound/cue_direction.h"
#include "frontend/sound/server_sounds.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/tool_loop_audio.h"
#include "frontend/sound/world_entity_audio.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/map/voxel_types.h"
#include "world/session/world_session_events.h"
#include "world/sound/class_voice.h"
#include "world/sound/footstep_audio.h"
#include "world/sound/remote_character_audio.h"
#include "world/sound/retail_cue.h"

namespace quarrion::frontend {

// What the tests read of the cue direction: the records kept between steps
// and the sound port, read-only, valid while the room is.
struct CueRoomView {
    const CueDirectionRecords& sound;
    const SoundPort* sound_port;  // null while sound is off
};

class CueRoom {
public:
    using SoundClock = std::function<std::chrono::steady_clock::time_point()>;
    // The server sounds' spacing rules run on `sound_clock`; empty, the
    // system's steady clock.
    CueRoom(NativeFrontendModule::Impl& shell, SoundClock sound_clock);
    CueRoom(const CueRoom&) = delete;
    CueRoom& operator=(const CueRoom&) = delete;
    ~CueRoom();

    CueRoomView view() const;

    // The sound port and whether it plays now; the port made over the audio
    // module, dropped, and the failure that turned sound off.
    SoundAccess sound_access();
    void create_sound_port();
    void release_sound_port();
    void report_audio_failure();
    // Every voice and loop silenced, as the tutorial's end wants.
    void stop_all_sounds();
    // The live match as the sounds see it: its players and roster.
    LiveMatchView live_audio_view() const;

    // The listener.
    // Sets the listener's pose and re-mixes the server ambients; the position
    // when it did, for the environment estimate.
    std::optional<audio::SoundPosition> update_listener_audio();
    void update_environment_audio(audio::SoundPosition listener);

    // The local character: voice, spawn, movement and footsteps, jetpack and
    // equipment, weapon.
    void play_class_voice(world::ClassVoice voice, audio::SoundPosition position);
    void begin_local_spawn_audio(std::uint8_t class_id);
    void play_movement_sound_for(std::uint8_t class_id, world::MovementSound sound,
                                 audio::SoundPosition position, std::uint32_t& last_variant);
    void advance_footsteps(double seconds, audio::SoundPosition position);
    void advance_jetpack_flight(double seconds);
    void advance_character_equipment_audio();
    std::string_view local_weapon_sound_cosmetic(std::uint8_t tool) const;
    // The local weapon's loops and voices stopped (the local player's death).
    void stop_local_weapon_sounds();
    // The medic pack's healing sound, once per world step.
    void advance_healing_audio(double period);

    // The remote characters.
    void begin_remote_character_audio(const network::RemotePlayerReplica& player);
    void present_remote_character_audio(std::uint8_t player,
                                        const world::CharacterAudioEvents& events,
                                        audio::SoundPosition position);
    void announce_remote_character_death(const network::RemotePlayerReplica& player);
    void stop_remote_jetpack_flight(std::uint8_t player);
    void stop_remote_fire_loop(std::uint8_t player);
    void tick_remote_character_sounds(double period);

    // The selection screens' cues and music, and the results music.
    void consume_class_selection_audio();
    void start_secondary_selection_music();
    // Once a tick: the start jingle when a live match first shows the team
    // choice, before the player has entered its world.
    void advance_selection_music();
    void play_match_result_audio_if_ready();

    // The match world step's sound upkeep, in the step's order: drills,
    // rockets, airstrikes and turrets; jetpacks and equipment; world entities
    // and status effects; timed explosives.
    void advance_world_audio(double period);
    void advance_drill_audio();
    void advance_rocket_audio();
    void advance_airstrike_audio();
    void advance_turret_aim_audio(double period);
    void advance_world_entity_audio(double period);
    void advance_retail_status_effects(double period);
    // The status effects' clock, which the spawn blinks and the block-fire
    // flicker run on.
    double status_effects_clock() const;
    void advance_timed_explosive_audio();
    void consume_entity_events(double period);
    void note_entity_target(std::uint64_t entity, int player,
                            std::optional<AttachmentAnchor> anchor);
    void stop_world_audio_loops();

    // The world step's weapon, tool, footstep and terrain sounds.
    // Run while audio is up: the listener and environment after the step,
    // the local weapon's sounds, the tool loops, the footsteps and the
    // terrain's sounds.
    void advance_world_step_sounds(const world::TutorialAttackEvents& attacks,
                                   const std::vector<world::WeaponAction>& actions);
    // A melee impact's cosmetic cue; true when it played, so that the impact
    // queues no sound of its own.
    bool present_impact_sound(const world::TerrainImpactEvent& impact);
    void play_retail_cue(const world::RetailCue& cue, audio::SoundPosition position, bool relative,
                         std::uint32_t seed, float gain, bool priority);
    void play_build_error();
    void play_riot_shield_hit(const world::LocalEntity& shield, std::uint8_t kind);
    void set_block_sucker_audio(BlockSuckerAudioState& state, std::uint8_t mode,
                                audio::SoundPosition position, bool relative);
    void set_block_cannon_audio(BlockCannonAudioState& state, std::optional<std::uint8_t> tool,
                                audio::SoundPosition position, bool relative);
    void advance_paint_spray_audio(PaintSprayAudioState& state, bool equipped, bool spraying,
                                   audio::SoundPosition position, bool relative, double seconds);
    void advance_paint_spray_audio(PaintSprayAudioState& state);

    // The server's sounds; a sound the port refuses comes back with the
    // port's reason (a sound by id says it on the status line itself).
    void play_server_sound_id(std::uint16_t sound);
    RoomResult play_server_sound(const network::PlaySoundPacket& message);
    RoomResult play_server_ambient(const network::PlayAmbientSoundPacket& message);
    void refresh_server_ambient_positions(audio::SoundPosition listener);
    // The packet pump: the melee hints of the last pump forgotten;
    // CreateAmbientSound, PlaySound,
    // PlayAmbientSound and StopSound carried out, what fails handed back to
    // the live match's packet router.
    void begin_live_sound_pump();
    // A melee impact's sound hint, for the server sound the pump may bring.
    void note_melee_sound_hint(PendingMeleeSoundHint hint);
    RoomResult apply_live_sound_packet(std::span<const std::uint8_t> packet);
    // A player the server created (the local one spawns its voice line), a
    // remote player's world update, and a player who left the match.
    void present_live_player_created(const network::RemotePlayerReplica& player);
    void present_live_player_update(const network::RemotePlayerReplica& player);
    void present_live_player_left(std::uint8_t player);
    // The packet pump's other sound calls: a remote player's tool loops
    // switched off (a kill), the local player's health feedback flashes and
    // heals, a ground bomb's announced fuse, the weapon of a server rocket's
    // explosion, a remote block sucker's stage, and another player's shot.
    void stop_remote_tool_loops(std::uint8_t player, world::Vec3 position);
    void present_local_health_feedback(std::uint8_t feedback);
    void note_local_healing();
    void note_ground_bomb_fuse(std::uint64_t entity, float fuse_seconds);
    std::optional<std::uint8_t> rocket_explosion_weapon(std::uint64_t entity) const;
    void set_remote_block_sucker_audio(const network::RemotePlayerReplica& player,
                                       std::uint8_t stage);
    void play_remote_shot_sound(const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                                std::uint8_t sequence);
    // A new match connection forgets the last server's sounds.
    void reset_match_connection_audio();

private:
    // A sound that did not play says why on the status line; nothing when
    // it played.
    void report_sound_failure(std::string failure);

    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;

    // The port over the audio module, then the records. Declared after the
    // module it refers to, so it goes first.
    std::unique_ptr<SoundPort> sound_port;
    CueDirectionRecords sound;
    // The live match's selection music: whether the player has been in its
    // world, and whether the team choice on screen has had its music.
    bool match_world_entered = false;
    bool selection_music_played = false;
    // The terrain sounds last taken from the effects, their storage kept.
    std::vector<world::TerrainSoundEvent> terrain_sounds_taken;
    // The clock of the server sounds' spacing rules (the one handed in at
    // the room's making when set).
    SoundClock sound_clock{&std::chrono::steady_clock::now};
};

}  // namespace quarrion::frontend
