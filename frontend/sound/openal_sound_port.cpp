/*
 * Passes each sound port request straight to the OpenAL audio module and returns its answer
 * unchanged. Nothing is checked, converted or remembered on the way, so ranges, handles and slots
 * mean whatever the module takes them to mean. Most of the risk in changing this code lies in
 * argument order: many neighbouring parameters share a type, and related calls do not all list
 * them alike.
 */
#include "frontend/sound/openal_sound_port.h"

#include "audio/openal_frontend_audio.h"

namespace quarrion::frontend {

// Gain comes before pitch here, while update_weapon_loop takes pitch before gain. Both are floats,
// so a swapped pair still compiles.
void OpenAlSoundPort::play_pitched_one_shot(std::uint32_t sound_id, audio::SoundPosition position,
                                            float gain, float pitch, bool relative) {
    audio_.play_pitched_one_shot(sound_id, position, gain, pitch, relative);
}

// Start offset precedes rolloff here; the ambient one-shot and the named loop take them the other
// way round. The music cues pass 0.0f, 0.15f, which is offset 0 and rolloff 0.15. A false result
// is what tells a caller to read last_error.
bool OpenAlSoundPort::play_named_one_shot(std::string_view name, audio::SoundPosition position,
                                          float gain, bool relative, float start_offset,
                                          float rolloff, bool priority, float pitch,
                                          bool reverb_send) {
    return audio_.play_named_one_shot(name, position, gain, relative, start_offset, rolloff,
                                      priority, pitch, reverb_send);
}

bool OpenAlSoundPort::play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                                            audio::SoundPosition position, float gain,
                                            bool relative) {
    return audio_.play_named_voice_line(voice_key, name, position, gain, relative);
}

// Sounds chosen by a number return nothing, unlike those chosen by name, so a caller gets no sign
// that this one failed.
void OpenAlSoundPort::play_one_shot(std::uint32_t sound_id, audio::SoundPosition position,
                                    float gain) {
    audio_.play_one_shot(sound_id, position, gain);
}
void OpenAlSoundPort::play_head_relative_one_shot(std::uint32_t sound_id, float gain) {
    audio_.play_head_relative_one_shot(sound_id, gain);
}
void OpenAlSoundPort::play_bullet_impact(std::uint8_t selector, audio::SoundPosition position,
                                         float gain) {
    audio_.play_bullet_impact(selector, position, gain);
}
void OpenAlSoundPort::play_zoom_toggle(bool zoom_in) {
    audio_.play_zoom_toggle(zoom_in);
}

void OpenAlSoundPort::play_menu_confirm() {
    audio_.play_menu_confirm();
}
void OpenAlSoundPort::play_menu_back() {
    audio_.play_menu_back();
}
void OpenAlSoundPort::play_menu_scroll() {
    audio_.play_menu_scroll();
}

// Asks without requesting playback, so a caller can decide on a cue before calling
// play_weapon_cue, which itself returns nothing.
bool OpenAlSoundPort::has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const {
    return audio_.has_weapon_cue(weapon, cue);
}
bool OpenAlSoundPort::has_cosmetic_fire(std::string_view cosmetic_id) const {
    return audio_.has_cosmetic_fire(cosmetic_id);
}
// Weapon and variant are neighbouring bytes in the shoot and reload calls, so exchanging them
// would go unnoticed by the compiler.
void OpenAlSoundPort::play_weapon_shoot(std::uint8_t weapon, std::uint8_t variant,
                                        audio::SoundPosition position, float gain, bool relative,
                                        audio::SpatialSoundProfile profile,
                                        std::string_view cosmetic_id) {
    audio_.play_weapon_shoot(weapon, variant, position, gain, relative, profile, cosmetic_id);
}
void OpenAlSoundPort::play_weapon_reload(std::uint8_t weapon, std::uint8_t variant,
                                         audio::SoundPosition position, float gain, bool relative) {
    audio_.play_weapon_reload(weapon, variant, position, gain, relative);
}
void OpenAlSoundPort::play_weapon_reload_done(std::uint8_t weapon, std::uint8_t variant,
                                              audio::SoundPosition position, float gain,
                                              bool relative) {
    audio_.play_weapon_reload_done(weapon, variant, position, gain, relative);
}
void OpenAlSoundPort::play_double_shotgun_barrel(bool second_barrel, audio::SoundPosition position,
                                                 float gain, bool relative,
                                                 audio::SpatialSoundProfile profile) {
    audio_.play_double_shotgun_barrel(second_barrel, position, gain, relative, profile);
}

// The cue stands between weapon and variant here, unlike in the shoot and reload calls.
void OpenAlSoundPort::play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue,
                                      std::uint8_t variant, audio::SoundPosition position,
                                      float gain, bool relative,
                                      audio::SpatialSoundProfile profile) {
    audio_.play_weapon_cue(weapon, cue, variant, position, gain, relative, profile);
}

// The handle goes to the caller and no copy is kept here. It has to be stored, since moving and
// stopping the loop both need it. The projectile audio treats a handle of 0 as no loop.
std::uint32_t OpenAlSoundPort::start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                                 audio::SoundPosition position, float gain,
                                                 bool relative,
                                                 audio::SpatialSoundProfile profile) {
    return audio_.start_weapon_loop(weapon, cue, position, gain, relative, profile);
}

// Returns the same type of handle as start_weapon_loop. This class has no update or stop named for
// voice loops; its handle-based calls are the weapon loop ones.
std::uint32_t OpenAlSoundPort::start_named_voice_loop(std::string_view name,
                                                      audio::SoundPosition position, float gain,
                                                      bool relative,
                                                      audio::SpatialSoundProfile profile) {
    return audio_.start_named_voice_loop(name, position, gain, relative, profile);
}

// The order is pitch, then gain. A rocket in flight passes 1.0f for both, so only its position
// changes from tick to tick.
void OpenAlSoundPort::update_weapon_loop(std::uint32_t handle, audio::SoundPosition position,
                                         float pitch, float gain) {
    audio_.update_weapon_loop(handle, position, pitch, gain);
}

void OpenAlSoundPort::stop_weapon_loop(std::uint32_t handle) {
    audio_.stop_weapon_loop(handle);
}

// The port gives this a name of its own, but it reaches an overload of the module's
// stop_weapon_loop that is picked by its seven arguments. Passing the handle alone would still
// compile and would drop the tail cue.
void OpenAlSoundPort::stop_weapon_loop_with_tail(std::uint32_t handle, std::uint8_t weapon,
                                                 world::WeaponCue tail_cue,
                                                 audio::SoundPosition position, float gain,
                                                 bool relative,
                                                 audio::SpatialSoundProfile profile) {
    audio_.stop_weapon_loop(handle, weapon, tail_cue, position, gain, relative, profile);
}

bool OpenAlSoundPort::play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name,
                                        std::uint8_t variant, audio::SoundPosition position,
                                        float gain, bool relative) {
    return audio_.play_cosmetic_cue(cosmetic_id, cue_name, variant, position, gain, relative);
}

// A weapon loop is known by the handle it returns, a named loop by the slot its caller chooses.
// The update, mix and stop calls need that same slot. Rolloff comes before start offset.
bool OpenAlSoundPort::start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                                       audio::SoundPosition position, float gain, bool relative,
                                       float rolloff, float start_offset) {
    return audio_.start_named_loop(slot, name, ambients, position, gain, relative, rolloff,
                                   start_offset);
}

void OpenAlSoundPort::update_named_loop(std::uint8_t slot, audio::SoundPosition position) {
    audio_.update_named_loop(slot, position);
}

// Carries no position; moving the loop is left to update_named_loop with the same slot.
void OpenAlSoundPort::set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative) {
    audio_.set_named_loop_mix(slot, gain, make_relative);
}

void OpenAlSoundPort::stop_named_loop(std::uint8_t slot) {
    audio_.stop_named_loop(slot);
}

bool OpenAlSoundPort::preload_named_ambience_async(std::string_view name) {
    return audio_.preload_named_ambience_async(name);
}

// Carries no slot, so a caller cannot spare one of the loops; stop_named_loop is the call for a
// single one.
void OpenAlSoundPort::stop_named_loops() {
    audio_.stop_named_loops();
}

bool OpenAlSoundPort::play_named_ambient_one_shot(std::string_view name,
                                                  audio::SoundPosition position, float gain,
                                                  bool relative, float rolloff,
                                                  float start_offset) {
    return audio_.play_named_ambient_one_shot(name, position, gain, relative, rolloff,
                                              start_offset);
}

void OpenAlSoundPort::stop_ambience() {
    audio_.stop_ambience();
}

bool OpenAlSoundPort::play_secondary_menu_music() {
    return audio_.play_secondary_menu_music();
}

// The end-of-match bed is requested with an offset of 2.0f, after a separate stop_menu_music call.
bool OpenAlSoundPort::play_named_music(std::string_view name, float start_offset) {
    return audio_.play_named_music(name, start_offset);
}

void OpenAlSoundPort::stop_menu_music() {
    audio_.stop_menu_music();
}
// The music cues read this when they play and pass it as a one-shot's gain, so jingles and stings
// begin at the music's level without being played as music.
float OpenAlSoundPort::music_volume() const {
    return audio_.music_volume();
}

void OpenAlSoundPort::set_listener_pose(audio::SoundPosition position,
                                        const std::array<float, 3>& forward,
                                        const std::array<float, 3>& up) {
    audio_.set_listener_pose(position, forward, up);
}

void OpenAlSoundPort::apply_environment_audio(const audio::EnvironmentAudioState& state) {
    audio_.apply_environment_audio(state);
}

// Returned by value: changing the copy has no effect until it is given to apply_environment_audio.
audio::EnvironmentAudioState OpenAlSoundPort::environment_audio() const {
    return audio_.environment_audio();
}

void OpenAlSoundPort::stop_all() {
    audio_.stop_all();
}

// This is a view and not a copy. The music cues turn it into a std::string at once, before a
// further port call could replace the text.
std::string_view OpenAlSoundPort::last_error() const {
    return audio_.last_error();
}

}  // namespace quarrion::frontend
