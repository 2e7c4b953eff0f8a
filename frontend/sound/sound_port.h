#pragma once
// The operations of the audio module that the frontend's cue direction calls,
// and nothing more. The adapter over the OpenAL module forwards them one to
// one; tests record them.
#include <array>
#include <cstdint>
#include <string_view>

#include "audio/sound_types.h"
#include "world/sound/retail_cue.h"

namespace quarrion::frontend {

class SoundPort {
public:
    virtual ~SoundPort() = default;

    // One-shots.
    virtual void play_pitched_one_shot(std::uint32_t sound_id, audio::SoundPosition position,
                                       float gain, float pitch, bool relative) = 0;
    virtual bool play_named_one_shot(std::string_view name, audio::SoundPosition position,
                                     float gain, bool relative, float start_offset, float rolloff,
                                     bool priority, float pitch, bool reverb_send) = 0;
    virtual bool play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                                       audio::SoundPosition position, float gain,
                                       bool relative) = 0;
    virtual void play_one_shot(std::uint32_t sound_id, audio::SoundPosition position,
                               float gain) = 0;
    virtual void play_head_relative_one_shot(std::uint32_t sound_id, float gain) = 0;
    virtual void play_bullet_impact(std::uint8_t selector, audio::SoundPosition position,
                                    float gain) = 0;
    virtual void play_zoom_toggle(bool zoom_in) = 0;
    virtual void play_menu_confirm() = 0;
    virtual void play_menu_back() = 0;
    virtual void play_menu_scroll() = 0;

    // Weapon sounds; `variant` picks one sound of a list, a non-empty
    // cosmetic id plays the cosmetic's own fire sound.
    virtual bool has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const = 0;
    virtual bool has_cosmetic_fire(std::string_view cosmetic_id) const = 0;
    virtual void play_weapon_shoot(std::uint8_t weapon, std::uint8_t variant,
                                   audio::SoundPosition position, float gain, bool relative,
                                   audio::SpatialSoundProfile profile,
                                   std::string_view cosmetic_id) = 0;
    virtual void play_weapon_reload(std::uint8_t weapon, std::uint8_t variant,
                                    audio::SoundPosition position, float gain, bool relative) = 0;
    virtual void play_weapon_reload_done(std::uint8_t weapon, std::uint8_t variant,
                                         audio::SoundPosition position, float gain,
                                         bool relative) = 0;
    virtual void play_double_shotgun_barrel(bool second_barrel, audio::SoundPosition position,
                                            float gain, bool relative,
                                            audio::SpatialSoundProfile profile) = 0;

    // Weapon and voice loops; handles are never 0, 0 is a refused start.
    virtual void play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue, std::uint8_t variant,
                                 audio::SoundPosition position, float gain, bool relative,
                                 audio::SpatialSoundProfile profile) = 0;
    virtual std::uint32_t start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                            audio::SoundPosition position, float gain,
                                            bool relative, audio::SpatialSoundProfile profile) = 0;
    virtual std::uint32_t start_named_voice_loop(std::string_view name,
                                                 audio::SoundPosition position, float gain,
                                                 bool relative,
                                                 audio::SpatialSoundProfile profile) = 0;
    virtual void update_weapon_loop(std::uint32_t handle, audio::SoundPosition position,
                                    float pitch, float gain) = 0;
    virtual void stop_weapon_loop(std::uint32_t handle) = 0;
    virtual void stop_weapon_loop_with_tail(std::uint32_t handle, std::uint8_t weapon,
                                            world::WeaponCue tail_cue,
                                            audio::SoundPosition position, float gain,
                                            bool relative, audio::SpatialSoundProfile profile) = 0;

    virtual bool play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name,
                                   std::uint8_t variant, audio::SoundPosition position, float gain,
                                   bool relative) = 0;

    // Server loop slots and ambients.
    virtual bool start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                                  audio::SoundPosition position, float gain, bool relative,
                                  float rolloff, float start_offset) = 0;
    virtual void update_named_loop(std::uint8_t slot, audio::SoundPosition position) = 0;
    virtual void set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative) = 0;
    virtual void stop_named_loop(std::uint8_t slot) = 0;
    virtual void stop_named_loops() = 0;
    // Starts decoding an ambient on a worker; false with the reason in
    // last_error() when it cannot.
    virtual bool preload_named_ambience_async(std::string_view name) = 0;
    virtual bool play_named_ambient_one_shot(std::string_view name, audio::SoundPosition position,
                                             float gain, bool relative, float rolloff,
                                             float start_offset) = 0;
    virtual void stop_ambience() = 0;

    // Music.
    virtual bool play_secondary_menu_music() = 0;
    virtual bool play_named_music(std::string_view name, float start_offset) = 0;
    virtual void stop_menu_music() = 0;
    virtual float music_volume() const = 0;

    // Listener and environment.
    virtual void set_listener_pose(audio::SoundPosition position,
                                   const std::array<float, 3>& forward,
                                   const std::array<float, 3>& up) = 0;
    virtual void apply_environment_audio(const audio::EnvironmentAudioState& state) = 0;
    virtual audio::EnvironmentAudioState environment_audio() const = 0;

    // Every voice and loop silenced; every loop handle becomes invalid.
    virtual void stop_all() = 0;

    virtual std::string_view last_error() const = 0;
};

// Stops a loop the caller holds, when there is a port to ask, and forgets it.
inline void stop_loop(SoundPort* port, std::uint32_t& handle) {
    if (handle != 0 && port != nullptr) port->stop_weapon_loop(handle);
    handle = 0;
}

// Starts a named loop at a world position with the local profile.
inline std::uint32_t start_spatial_loop(SoundPort& port, std::string_view name,
                                        audio::SoundPosition p, float gain = 1.0f) {
    return port.start_named_voice_loop(name, p, gain, false, audio::SpatialSoundProfile::local);
}

// Moves a running loop started by start_spatial_loop, or starts it.
inline void keep_spatial_loop(SoundPort& port, std::uint32_t& loop, std::string_view name,
                              audio::SoundPosition p, float gain = 1.0f) {
    if (loop != 0)
        port.update_weapon_loop(loop, p, 1.0f, gain);
    else
        loop = start_spatial_loop(port, name, p, gain);
}

// The module as the cue members see it: `port` when the frontend holds one,
// `running` while its start succeeded and its tick has not failed. Only a
// running port is asked to sound; some records advance without one.
struct SoundAccess {
    SoundPort* port = nullptr;
    bool running = false;

    SoundPort* live() const { return running ? port : nullptr; }
};

}  // namespace quarrion::frontend
