/*
 * Declares the adapter through which code that knows only the abstract port reaches the OpenAL
 * module. A call enters through the virtual interface, is passed on by the matching method in the
 * source file, and any result comes back the same way. The object keeps no playback state, so loop
 * handles and slots are the caller's to remember.
 */
#pragma once
// The cue direction's sound port over the client's OpenAL audio module.
#include "frontend/sound/sound_port.h"

namespace quarrion::audio {
// A declaration is enough because this header only holds a reference. The source file includes the
// full module header, so users of this class are not tied to it.
class OpenAlFrontendAudio;
}

namespace quarrion::frontend {

// Each method overrides one of SoundPort's, so changing a signature there means changing it here
// and in the source file too, or the build stops.
class OpenAlSoundPort final : public SoundPort {
public:
    // Binds the module without owning it, so the module has to outlive this port. `explicit` keeps
    // a module from silently becoming a temporary port.
    explicit OpenAlSoundPort(audio::OpenAlFrontendAudio& audio) : audio_(audio) {}

    void play_pitched_one_shot(std::uint32_t sound_id, audio::SoundPosition position, float gain,
                               float pitch, bool relative) override;
    bool play_named_one_shot(std::string_view name, audio::SoundPosition position, float gain,
                             bool relative, float start_offset, float rolloff, bool priority,
                             float pitch, bool reverb_send) override;
    bool play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                               audio::SoundPosition position, float gain, bool relative) override;
    void play_one_shot(std::uint32_t sound_id, audio::SoundPosition position, float gain) override;
    void play_head_relative_one_shot(std::uint32_t sound_id, float gain) override;
    void play_bullet_impact(std::uint8_t selector, audio::SoundPosition position,
                            float gain) override;
    void play_zoom_toggle(bool zoom_in) override;
    void play_menu_confirm() override;
    void play_menu_back() override;
    void play_menu_scroll() override;
    void play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue, std::uint8_t variant,
                         audio::SoundPosition position, float gain, bool relative,
                         audio::SpatialSoundProfile profile) override;
    // In the const methods, const covers the reference member and not the module behind it; the
    // compiler would not stop one from calling something that changes the module.
    bool has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const override;
    bool has_cosmetic_fire(std::string_view cosmetic_id) const override;
    void play_weapon_shoot(std::uint8_t weapon, std::uint8_t variant, audio::SoundPosition position,
                           float gain, bool relative, audio::SpatialSoundProfile profile,
                           std::string_view cosmetic_id) override;
    void play_weapon_reload(std::uint8_t weapon, std::uint8_t variant,
                            audio::SoundPosition position, float gain, bool relative) override;
    void play_weapon_reload_done(std::uint8_t weapon, std::uint8_t variant,
                                 audio::SoundPosition position, float gain, bool relative) override;
    void play_double_shotgun_barrel(bool second_barrel, audio::SoundPosition position, float gain,
                                    bool relative, audio::SpatialSoundProfile profile) override;
    // The returned handle is the caller's only link to the running loop. This is why the
    // projectile audio stops its loops before it clears its records.
    std::uint32_t start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                    audio::SoundPosition position, float gain, bool relative,
                                    audio::SpatialSoundProfile profile) override;
    std::uint32_t start_named_voice_loop(std::string_view name, audio::SoundPosition position,
                                         float gain, bool relative,
                                         audio::SpatialSoundProfile profile) override;
    void update_weapon_loop(std::uint32_t handle, audio::SoundPosition position, float pitch,
                            float gain) override;
    void stop_weapon_loop(std::uint32_t handle) override;
    void stop_weapon_loop_with_tail(std::uint32_t handle, std::uint8_t weapon,
                                    world::WeaponCue tail_cue, audio::SoundPosition position,
                                    float gain, bool relative,
                                    audio::SpatialSoundProfile profile) override;
    bool play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name,
                           std::uint8_t variant, audio::SoundPosition position, float gain,
                           bool relative) override;
    // The slot is an 8-bit number, 0 to 255, picked by the caller. The bool tells whether the
    // start was accepted, and no handle comes back.
    bool start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                          audio::SoundPosition position, float gain, bool relative, float rolloff,
                          float start_offset) override;
    void update_named_loop(std::uint8_t slot, audio::SoundPosition position) override;
    // Gain and the relative flag travel together, so changing one means giving the other again.
    void set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative) override;
    void stop_named_loop(std::uint8_t slot) override;
    void stop_named_loops() override;
    bool preload_named_ambience_async(std::string_view name) override;
    bool play_named_ambient_one_shot(std::string_view name, audio::SoundPosition position,
                                     float gain, bool relative, float rolloff,
                                     float start_offset) override;
    void stop_ambience() override;
    bool play_secondary_menu_music() override;
    bool play_named_music(std::string_view name, float start_offset) override;
    void stop_menu_music() override;
    float music_volume() const override;
    void set_listener_pose(audio::SoundPosition position, const std::array<float, 3>& forward,
                           const std::array<float, 3>& up) override;
    void apply_environment_audio(const audio::EnvironmentAudioState& state) override;
    audio::EnvironmentAudioState environment_audio() const override;
    void stop_all() override;
    // Read it right after a call that reported failure, and copy the text if it has to last.
    std::string_view last_error() const override;

private:
    // A reference cannot be null or bound again, so the methods use it without a check. It also
    // rules out assigning one port to another.
    audio::OpenAlFrontendAudio& audio_;
};

}  // namespace quarrion::frontend
