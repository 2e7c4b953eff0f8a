#pragma once
// The cue room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through cue_room.h, whose notes tell what each function does.
#include "frontend/shell/cue/cue_room.h"

namespace quarrion::frontend {

class CueRoomImpl final : public CueRoom {
public:
    CueRoomImpl(CueServices services, SoundClock sound_clock);
    CueRoomImpl(const CueRoomImpl&) = delete;
    CueRoomImpl& operator=(const CueRoomImpl&) = delete;
    ~CueRoomImpl() override;

    CueRoomView view() const override;
    SoundAccess sound_access() override;
    void create_sound_port() override;
    void release_sound_port() override;
    void report_audio_failure() override;
    void stop_all_sounds() override;
    LiveMatchView live_audio_view() const override;
    std::optional<audio::SoundPosition> update_listener_audio() override;
    void update_environment_audio(audio::SoundPosition listener) override;
    void play_class_voice(world::ClassVoice voice, audio::SoundPosition position) override;
    void begin_local_spawn_audio(std::uint8_t class_id) override;
    void play_movement_sound_for(std::uint8_t class_id, world::MovementSound sound,
                                 audio::SoundPosition position,
                                 std::uint32_t& last_variant) override;
    void advance_footsteps(double seconds, audio::SoundPosition position) override;
    void advance_jetpack_flight(double seconds) override;
    void advance_character_equipment_audio() override;
    std::string_view local_weapon_sound_cosmetic(std::uint8_t tool) const override;
    void stop_local_weapon_sounds() override;
    void advance_healing_audio(double period) override;
    void begin_remote_character_audio(const network::RemotePlayerReplica& player) override;
    void present_remote_character_audio(std::uint8_t player,
                                        const world::CharacterAudioEvents& events,
                                        audio::SoundPosition position) override;
    void announce_remote_character_death(const network::RemotePlayerReplica& player) override;
    void stop_remote_jetpack_flight(std::uint8_t player) override;
    void stop_remote_fire_loop(std::uint8_t player) override;
    void tick_remote_character_sounds(double period) override;
    void consume_class_selection_audio() override;
    void start_secondary_selection_music() override;
    void advance_selection_music() override;
    void play_match_result_audio_if_ready() override;
    void advance_world_audio(double period) override;
    void advance_drill_audio() override;
    void advance_rocket_audio() override;
    void advance_airstrike_audio() override;
    void advance_turret_aim_audio(double period) override;
    void advance_world_entity_audio(double period) override;
    void advance_retail_status_effects(double period) override;
    double status_effects_clock() const override;
    void advance_timed_explosive_audio() override;
    void consume_entity_events(double period) override;
    void note_entity_target(std::uint64_t entity, int player,
                            std::optional<AttachmentAnchor> anchor) override;
    void stop_world_audio_loops() override;
    void advance_world_step_sounds(const world::TutorialAttackEvents& attacks,
                                   const std::vector<world::WeaponAction>& actions) override;
    bool present_impact_sound(const world::TerrainImpactEvent& impact) override;
    void play_retail_cue(const world::RetailCue& cue, audio::SoundPosition position, bool relative,
                         std::uint32_t seed, float gain, bool priority) override;
    void play_build_error() override;
    void play_riot_shield_hit(const world::LocalEntity& shield, std::uint8_t kind) override;
    void set_block_sucker_audio(BlockSuckerAudioState& state, std::uint8_t mode,
                                audio::SoundPosition position, bool relative) override;
    void set_block_cannon_audio(BlockCannonAudioState& state, std::optional<std::uint8_t> tool,
                                audio::SoundPosition position, bool relative) override;
    void advance_paint_spray_audio(PaintSprayAudioState& state, bool equipped, bool spraying,
                                   audio::SoundPosition position, bool relative,
                                   double seconds) override;
    void advance_paint_spray_audio(PaintSprayAudioState& state) override;
    void play_server_sound_id(std::uint16_t sound) override;
    RoomResult play_server_sound(const network::PlaySoundPacket& message) override;
    RoomResult play_server_ambient(const network::PlayAmbientSoundPacket& message) override;
    void refresh_server_ambient_positions(audio::SoundPosition listener) override;
    void begin_live_sound_pump() override;
    void note_melee_sound_hint(PendingMeleeSoundHint hint) override;
    RoomResult apply_live_sound_packet(std::span<const std::uint8_t> packet) override;
    void present_live_player_created(const network::RemotePlayerReplica& player) override;
    void present_live_player_update(const network::RemotePlayerReplica& player) override;
    void present_live_player_left(std::uint8_t player) override;
    void stop_remote_tool_loops(std::uint8_t player, world::Vec3 position) override;
    void present_local_health_feedback(std::uint8_t feedback) override;
    void note_local_healing() override;
    void note_ground_bomb_fuse(std::uint64_t entity, float fuse_seconds) override;
    std::optional<std::uint8_t> rocket_explosion_weapon(std::uint64_t entity) const override;
    void set_remote_block_sucker_audio(const network::RemotePlayerReplica& player,
                                       std::uint8_t stage) override;
    void play_remote_shot_sound(const network::RemotePlayerReplica& shooter, std::uint8_t tool,
                                std::uint8_t sequence) override;
    void reset_match_connection_audio() override;

private:
    // A sound that did not play says why on the status line; nothing when
    // it played.
    void report_sound_failure(std::string failure);

    // The frontend's services, and the other rooms through their functions.
    CueServices services_;

    // The port over the audio module, then the records. Declared after the
    // module it refers to, so it goes first.
    std::unique_ptr<SoundPort> sound_port;
    CueDirectionRecords sound;
    std::string sound_off;  // why the audio module stopped, for the main menu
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
