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
// Services (CueServices): the audio module and whether it runs, the config's
// stand-in sound port, the client world, the live match, the particles and
// the terrain effects, the applied settings, the navigation, the shared
// status line (and the status trace's copy for an audio failure) and the
// tick record.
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
#include "frontend/shell/room_result.h"
#include "frontend/sound/cue_direction.h"
#include "frontend/sound/server_sounds.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/tool_loop_audio.h"
#include "frontend/sound/world_entity_audio.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "settings/client_settings.h"
#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/map/voxel_types.h"
#include "world/session/world_session_events.h"
#include "world/sound/class_voice.h"
#include "world/sound/footstep_audio.h"
#include "world/sound/remote_character_audio.h"
#include "world/sound/retail_cue.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::world {
class ParticleSystem;
class TerrainEffectSimulation;
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

class FrontendNavigationModel;
class HudRoom;
class InventoryRoom;
class LiveMatchRoom;
class OverlaysRoom;
class PresentationRoom;
struct FrontendTickRecord;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct CueServices {
    // The audio module (none while sound is off) and whether it runs.
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    const NativeFrontendConfig& config;  // its stand-in sound port
    // The client world (none between matches).
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    const LiveMatchState& live_match;
    world::ParticleSystem& particles;
    // The terrain's sounds, taken once a world step.
    world::TerrainEffectSimulation& terrain_effects;
    const settings::ClientSettings& applied_settings;
    const FrontendNavigationModel& navigation;
    // What the room says on whichever screen the player is on.
    std::function<void(std::string)> say_on_active_screen;
    const FrontendTickRecord& tick_record;  // the tick's period
    HudRoom& hud;
    // The slots of the rooms made after this one, which name it; filled
    // before any call.
    const std::unique_ptr<LiveMatchRoom>& live;
    const std::unique_ptr<PresentationRoom>& presentation;
    const std::unique_ptr<InventoryRoom>& inventory;
    const std::unique_ptr<OverlaysRoom>& overlays;
};

// What the tests read of the cue direction: the records kept between steps
// and the sound port, read-only, valid while the room is.
struct CueRoomView {
    const CueDirectionRecords& sound;
    const SoundPort* sound_port;  // null while sound is off
    // Why sound went off, which the main menu says; empty while it is on.
    const std::string& sound_off;
};

class CueRoom {
public:
    using SoundClock = std::function<std::chrono::steady_clock::time_point()>;
    CueRoom(const CueRoom&) = delete;
    CueRoom& operator=(const CueRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (cue_room_impl.h, which only its sources include).
    static std::unique_ptr<CueRoom> make(CueServices services, SoundClock sound_clock);
    virtual ~CueRoom() = default;

    virtual CueRoomView view() const = 0;

    // The sound port and whether it plays now; the port made over the audio
    // module, dropped, and the failure that turned sound off.
    virtual SoundAccess sound_access() = 0;
    virtual void create_sound_port() = 0;
    virtual void release_sound_port() = 0;
    virtual void report_audio_failure() = 0;
    // Every voice and loop silenced, as the tutorial's end wants.
    virtual void stop_all_sounds() = 0;
    // The live match as the sounds see it: its players and roster.
    virtual LiveMatchView live_audio_view() const = 0;

    // The listener.
    // Sets the listener's pose and re-mixes the server ambients; the position
    // when it did, for the environment estimate.
    virtual std::optional<audio::SoundPosition> update_listener_audio() = 0;
    virtual void update_environment_audio(audio::SoundPosition listener) = 0;

    // The local character: voice, spawn, movement and footsteps, jetpack and
    // equipment, weapon.
    virtual void play_class_voice(world::ClassVoice voice, audio::SoundPosition position) = 0;
    virtual void begin_local_spawn_audio(std::uint8_t class_id) = 0;
    virtual void play_movement_sound_for(std::uint8_t class_id, world::MovementSound sound,
                                         audio::SoundPosition position,
                                         std::uint32_t& last_variant) = 0;
    virtual void advance_footsteps(double seconds, audio::SoundPosition position) = 0;
    virtual void advance_jetpack_flight(double seconds) = 0;
    virtual void advance_character_equipment_audio() = 0;
    virtual std::string_view local_weapon_sound_cosmetic(std::uint8_t tool) const = 0;
    // The local weapon's loops and voices stopped (the local player's death).
    virtual void stop_local_weapon_sounds() = 0;
    // The medic pack's healing sound, once per world step.
    virtual void advance_healing_audio(double period) = 0;

    // The remote characters.
    virtual void begin_remote_character_audio(const network::RemotePlayerReplica& player) = 0;
    virtual void present_remote_character_audio(std::uint8_t player,
                                                const world::CharacterAudioEvents& events,
                                                audio::SoundPosition position) = 0;
    virtual void announce_remote_character_death(const network::RemotePlayerReplica& player) = 0;
    virtual void stop_remote_jetpack_flight(std::uint8_t player) = 0;
    virtual void stop_remote_fire_loop(std::uint8_t player) = 0;
    virtual void tick_remote_character_sounds(double period) = 0;

    // The selection screens' cues and music, and the results music.
    virtual void consume_class_selection_audio() = 0;
    virtual void start_secondary_selection_music() = 0;
    // Once a tick: the start jingle when a live match first shows the team
    // choice, before the player has entered its world.
    virtual void advance_selection_music() = 0;
    virtual void play_match_result_audio_if_ready() = 0;

    // The match world step's sound upkeep, in the step's order: drills,
    // rockets, airstrikes and turrets; jetpacks and equipment; world entities
    // and status effects; timed explosives.
    virtual void advance_world_audio(double period) = 0;
    virtual void advance_drill_audio() = 0;
    virtual void advance_rocket_audio() = 0;
    virtual void advance_airstrike_audio() = 0;
    virtual void advance_turret_aim_audio(double period) = 0;
    virtual void advance_world_entity_audio(double period) = 0;
    virtual void advance_retail_status_effects(double period) = 0;
    // The status effects' clock, which the spawn blinks and the block-fire
    // flicker run on.
    virtual double status_effects_clock() const = 0;
    virtual void advance_timed_explosive_audio() = 0;
    virtual void consume_entity_events(double period) = 0;
    virtual void note_entity_target(std::uint64_t entity, int player,
                                    std::optional<AttachmentAnchor> anchor) = 0;
    virtual void stop_world_audio_loops() = 0;

    // The world step's weapon, tool, footstep and terrain sounds.
    // Run while audio is up: the listener and environment after the step,
    // the local weapon's sounds, the tool loops, the footsteps and the
    // terrain's sounds.
    virtual void advance_world_step_sounds(const world::TutorialAttackEvents& attacks,
                                           const std::vector<world::WeaponAction>& actions) = 0;
    // A melee impact's cosmetic cue; true when it played, so that the impact
    // queues no sound of its own.
    virtual bool present_impact_sound(const world::TerrainImpactEvent& impact) = 0;
    virtual void play_retail_cue(const world::RetailCue& cue, audio::SoundPosition position,
                                 bool relative, std::uint32_t seed, float gain, bool priority) = 0;
    virtual void play_build_error() = 0;
    virtual void play_riot_shield_hit(const world::LocalEntity& shield, std::uint8_t kind) = 0;
    virtual void set_block_sucker_audio(BlockSuckerAudioState& state, std::uint8_t mode,
                                        audio::SoundPosition position, bool relative) = 0;
    virtual void set_block_cannon_audio(BlockCannonAudioState& state,
                                        std::optional<std::uint8_t> tool,
                                        audio::SoundPosition position, bool relative) = 0;
    virtual void advance_paint_spray_audio(PaintSprayAudioState& state, bool equipped,
                                           bool spraying, audio::SoundPosition position,
                                           bool relative, double seconds) = 0;
    virtual void advance_paint_spray_audio(PaintSprayAudioState& state) = 0;

    // The server's sounds; a sound the port refuses comes back with the
    // port's reason (a sound by id says it on the status line itself).
    virtual void play_server_sound_id(std::uint16_t sound) = 0;
    virtual RoomResult play_server_sound(const network::PlaySoundPacket& message) = 0;
    virtual RoomResult play_server_ambient(const network::PlayAmbientSoundPacket& message) = 0;
    virtual void refresh_server_ambient_positions(audio::SoundPosition listener) = 0;
    // The packet pump: the melee hints of the last pump forgotten;
    // CreateAmbientSound, PlaySound,
    // PlayAmbientSound and StopSound carried out, what fails handed back to
    // the live match's packet router.
    virtual void begin_live_sound_pump() = 0;
    // A melee impact's sound hint, for the server sound the pump may bring.
    virtual void note_melee_sound_hint(PendingMeleeSoundHint hint) = 0;
    virtual RoomResult apply_live_sound_packet(std::span<const std::uint8_t> packet) = 0;
    // A player the server created (the local one spawns its voice line), a
    // remote player's world update, and a player who left the match.
    virtual void present_live_player_created(const network::RemotePlayerReplica& player) = 0;
    virtual void present_live_player_update(const network::RemotePlayerReplica& player) = 0;
    virtual void present_live_player_left(std::uint8_t player) = 0;
    // The packet pump's other sound calls: a remote player's tool loops
    // switched off (a kill), the local player's health feedback flashes and
    // heals, a ground bomb's announced fuse, the weapon of a server rocket's
    // explosion, a remote block sucker's stage, and another player's shot.
    virtual void stop_remote_tool_loops(std::uint8_t player, world::Vec3 position) = 0;
    virtual void present_local_health_feedback(std::uint8_t feedback) = 0;
    virtual void note_local_healing() = 0;
    virtual void note_ground_bomb_fuse(std::uint64_t entity, float fuse_seconds) = 0;
    virtual std::optional<std::uint8_t> rocket_explosion_weapon(std::uint64_t entity) const = 0;
    virtual void set_remote_block_sucker_audio(const network::RemotePlayerReplica& player,
                                               std::uint8_t stage) = 0;
    virtual void play_remote_shot_sound(const network::RemotePlayerReplica& shooter,
                                        std::uint8_t tool, std::uint8_t sequence) = 0;
    // A new match connection forgets the last server's sounds.
    virtual void reset_match_connection_audio() = 0;

protected:
    CueRoom() = default;
};

}  // namespace quarrion::frontend
