#pragma once
// The client's sound engine: one OpenAL device and context, bounded source
// pools, every decoded buffer, and the background decoding of named sounds.
// All operations but stop() and the destructor belong to the thread that
// started the module; failures are results with a sentence in last_error().
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "audio/audio_port.h"
#include "audio/sound_types.h"
#include "world/sound/retail_cue.h"

namespace quarrion::audio {

struct OpenAlApi;

struct OpenAlFrontendAudioConfig {
    std::filesystem::path asset_root;  // holds "sounds", "music", "ambients"
    std::size_t one_shot_voice_count = 128;
    float music_volume = 1.0f;
    float menu_volume = 1.0f;
    bool play_menu_music_at_start = false;
    std::string preferred_device;  // empty: the default device, then any other
};

bool valid_openal_frontend_audio_config(const OpenAlFrontendAudioConfig& config);

class OpenAlFrontendAudio final : public AudioPort {
public:
    explicit OpenAlFrontendAudio(OpenAlFrontendAudioConfig config);
    // For tests: every OpenAL call goes through `api`, which must outlive the module.
    OpenAlFrontendAudio(OpenAlFrontendAudioConfig config, const OpenAlApi& api);
    ~OpenAlFrontendAudio() override;
    OpenAlFrontendAudio(const OpenAlFrontendAudio&) = delete;
    OpenAlFrontendAudio& operator=(const OpenAlFrontendAudio&) = delete;

    // core::RuntimeModule. start() sets ALSOFT_LOGLEVEL to 0 for the process
    // unless it is set already, before its first OpenAL call.
    std::string_view name() const override;
    bool start() override;
    std::int32_t tick(const core::TickContext& context) override;
    void stop() override;

    // AudioPort
    void set_listener(SoundPosition position) override;
    void play_one_shot(std::uint32_t sound_id, SoundPosition position, float gain) override;
    void stop_all() override;

    // One-shots.
    void play_pitched_one_shot(std::uint32_t sound_id, SoundPosition position, float gain,
                               float pitch, bool relative);
    void play_head_relative_one_shot(std::uint32_t sound_id, float gain);
    void play_skin_sound(std::uint32_t sound_id, float gain, float pitch);
    void play_bullet_impact(std::uint8_t selector, SoundPosition position, float gain);
    void play_menu_confirm();
    void play_menu_back();
    void play_menu_scroll();
    void play_tutorial_appear();
    void play_tutorial_disappear();
    void play_zoom_toggle(bool zoom_in);
    void play_respawn_countdown_beep(bool first);

    // Weapon and cosmetic sounds; `variant` picks one sound of a list.
    bool has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const;
    bool has_cosmetic_fire(std::string_view cosmetic_id) const;
    void play_weapon_shoot(std::uint8_t weapon, std::uint8_t variant, SoundPosition position,
                           float gain, bool relative, SpatialSoundProfile profile,
                           std::string_view cosmetic_id);
    void play_weapon_reload(std::uint8_t weapon, std::uint8_t variant, SoundPosition position,
                            float gain, bool relative);
    void play_weapon_reload_done(std::uint8_t weapon, std::uint8_t variant, SoundPosition position,
                                 float gain, bool relative);
    void play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue, std::uint8_t variant,
                         SoundPosition position, float gain, bool relative,
                         SpatialSoundProfile profile);
    bool play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name,
                           std::uint8_t variant, SoundPosition position, float gain, bool relative);
    void play_double_shotgun_barrel(bool second_barrel, SoundPosition position, float gain,
                                    bool relative, SpatialSoundProfile profile);
    // Loop handles are never 0; 0 is a refused start.
    std::uint32_t start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                    SoundPosition position, float gain, bool relative,
                                    SpatialSoundProfile profile);
    void update_weapon_loop(std::uint32_t handle, SoundPosition position, float pitch, float gain);
    void stop_weapon_loop(std::uint32_t handle);
    void stop_weapon_loop(std::uint32_t handle, std::uint8_t weapon, world::WeaponCue tail_cue,
                          SoundPosition position, float gain, bool relative,
                          SpatialSoundProfile profile);
    std::uint32_t start_named_voice_loop(std::string_view name, SoundPosition position, float gain,
                                         bool relative, SpatialSoundProfile profile);

    // Preloads.
    std::uint32_t preload_skin_sound(const std::filesystem::path& file);
    bool preload_named_ambience(std::string_view name);
    bool preload_named_ambience_async(std::string_view name);

    // Server loop slots.
    bool start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                          SoundPosition position, float gain, bool relative, float rolloff,
                          float start_offset);
    void update_named_loop(std::uint8_t slot, SoundPosition position);
    void set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative);
    void stop_named_loop(std::uint8_t slot);
    void stop_named_loops();

    // Named one-shots; true when played, parked or out of hearing.
    bool play_named_one_shot(std::string_view name, SoundPosition position, float gain,
                             bool relative, float start_offset, float rolloff, bool priority,
                             float pitch, bool reverb_send);
    bool play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                               SoundPosition position, float gain, bool relative);
    bool play_named_ambient_one_shot(std::string_view name, SoundPosition position, float gain,
                                     bool relative, float rolloff, float start_offset);

    // Music and ambience.
    bool start_menu_music();
    bool play_tutorial_music();
    bool play_secondary_menu_music();
    bool play_named_music(std::string_view name, float start_offset);
    void stop_menu_music();
    bool is_playing_named_music(std::string_view name) const;
    bool play_training_ambience(float volume);
    bool play_named_ambience(std::string_view name, float volume, float start_offset);
    void stop_ambience();

    // Listener, environment and volumes.
    void set_listener_pose(SoundPosition position, const std::array<float, 3>& forward,
                           const std::array<float, 3>& up);
    void apply_environment_audio(const EnvironmentAudioState& state);
    bool set_master_volume(float volume);  // 0..1
    bool set_music_volume(float volume);   // 0..1

    // Queries; none checks the thread or writes last_error.
    bool is_started() const;
    std::string_view playback_device() const;
    std::string_view last_error() const;
    float master_volume() const;
    float music_volume() const;
    bool music_fading() const;
    EnvironmentAudioState environment_audio() const;
    std::size_t active_one_shot_voices() const;
    std::size_t active_loop_voices() const;
    std::uint64_t resident_music_ambience_bytes() const;
    std::size_t pending_named_decodes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrion::audio
