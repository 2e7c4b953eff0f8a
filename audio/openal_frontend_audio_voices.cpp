// The engine's voices and loops: the bounded one-shot voice pool with its
// stealing order and voice keys, the interface sounds, the loop slots of the
// weapon and voice loops, and the server's loop slots with the ones parked
// beyond hearing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/ogg_decode.h"
#include "audio/openal_frontend_audio.h"
#include "audio/openal_frontend_audio_internal.h"

namespace quarrion::audio {

// Compares squares to avoid the root: 2500 is a radius of 50, inclusive. A sound at an offset of
// (30, 40, 0) gives 900 + 1600 = 2500 and is heard; one at (51, 0, 0) gives 2601 and is not. A
// non-finite coordinate counts as out of hearing.
bool within_retail_hearing_distance(SoundPosition listener, SoundPosition sound) {
    using Impl = OpenAlFrontendAudio::Impl;
    if (!Impl::finite(listener) || !Impl::finite(sound)) return false;
    const float dx = sound.x - listener.x;
    const float dy = sound.y - listener.y;
    const float dz = sound.z - listener.z;
    return dx * dx + dy * dy + dz * dz <= 2500.0f;
}

// An offset past the end wraps round: 5 seconds into a 2-second sound starts at 1. Callers use it
// between attaching the buffer and starting the source, so the first sample heard is already the
// right one.
void OpenAlFrontendAudio::Impl::apply_start_offset(ALuint source, std::uint32_t sound_id,
                                                   float start_offset) const {
    const BufferRecord* r = record_for(sound_id);
    if (r == nullptr || !(r->seconds > 0.0f)) return;
    const float remainder = std::fmod(start_offset, r->seconds);
    if (remainder > 0.0f) al.alSourcef(source, AL_SEC_OFFSET, remainder);
}

// The source has to be stopped already, since OpenAL refuses to change the buffer of a playing
// one. Detaching also lets evict_to_budget delete the buffer.
void OpenAlFrontendAudio::Impl::free_voice(OneShotVoice& voice) {
    al.alSourcei(voice.source, AL_BUFFER, 0);
    voice.active = false;
    voice.priority = false;
    voice.voice_key = 0;
}

// Nothing reports the end of a one-shot, so the state of each active source is polled here. A
// paused source keeps its voice.
void OpenAlFrontendAudio::Impl::reclaim_voices() {
    for (OneShotVoice& voice : one_shot_voices) {
        if (!voice.active) continue;
        const ALint state = source_state(voice.source);
        if (state == AL_STOPPED || state == AL_INITIAL) free_voice(voice);
    }
}

// Starts a one-shot on a free voice or on a stolen one. The arguments are checked before any voice
// is touched, so a refused call does not cut off another sound.
void OpenAlFrontendAudio::Impl::play(std::uint32_t sound_id, SoundPosition position, float gain,
                                     bool relative, bool priority, float start_offset,
                                     float rolloff, SpatialSoundProfile /*profile*/, float pitch,
                                     bool reverb_send, std::uint16_t voice_key) {
    if (!usable()) return;
    // The pitch test is written as a negation so that zero and negative values both fail; the gain
    // has no upper limit here because it is capped at 4 further down.
    if (!finite(position) || !std::isfinite(gain) || !std::isfinite(start_offset) ||
        !std::isfinite(rolloff) || !std::isfinite(pitch) || gain < 0.0f || rolloff < 0.0f ||
        !(pitch > 0.0f)) {
        last_error = "invalid OpenAL one-shot position or gain";
        return;
    }
    // Being out of hearing is not an error, so last_error stays as it was.
    if (!relative && !within_retail_hearing_distance(listener_position, position)) return;
    const ALuint buffer = buffer_for(sound_id);
    // These three ids are the looping beds started by play_music and play_ambience.
    if (buffer == 0 || sound_id == 3 || sound_id == 7 || sound_id == 8) {
        last_error = "unknown or non-one-shot frontend sound handle " + std::to_string(sound_id);
        return;
    }
    // Voices that have finished are freed first, so that stealing starts only when the whole pool
    // is really sounding.
    reclaim_voices();
    OneShotVoice* voice = nullptr;
    for (OneShotVoice& v : one_shot_voices) {
        if (!v.active) {
            voice = &v;
            break;
        }
    }
    if (voice == nullptr) {
        for (OneShotVoice& v : one_shot_voices) {
            if (voice == nullptr ||
                (v.priority != voice->priority ? !v.priority : v.sequence < voice->sequence)) {
                voice = &v;
            }
        }
    }
    if (voice == nullptr) {
        last_error = "OpenAL one-shot voice pool is empty";
        return;
    }
    drain_errors();
    voice->priority = priority;
    const ALuint s = voice->source;
    // A stolen voice may still be playing, and its buffer can only be replaced once it has
    // stopped.
    stop_and_detach(s);
    al.alSourcei(s, AL_LOOPING, AL_FALSE);
    al.alSourcei(s, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    al.alSourcef(s, AL_PITCH, pitch);
    al.alSourcef(s, AL_GAIN, std::min(gain, 4.0f));
    if (relative) {
        al.alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
        al.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
        al.alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        al.alSourcef(s, AL_ROLLOFF_FACTOR, rolloff);
        al.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
        // World positions are shifted by half a unit on each axis: (10, 20, 5) becomes (10.5,
        // 20.5, 4.5). The loops and their updates use the same shift, and a source would jump if
        // one of them differed.
        al.alSource3f(s, AL_POSITION, position.x + 0.5f, position.y + 0.5f, position.z - 0.5f);
    }
    al.alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    set_send(s, reverb_send ? reverb_slot : AL_EFFECTSLOT_NULL);
    al.alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    if (start_offset > 0.0f) apply_start_offset(s, sound_id, start_offset);
    al.alSourcePlay(s);
    const ALenum code = al.alGetError();
    if (code != AL_NO_ERROR) {
        // The voice returns to the pool. An earlier voice with the same key plays on, because it
        // is replaced only after a successful start.
        voice->active = false;
        last_error = "cannot play OpenAL one-shot: " + openal_error_text(code);
        return;
    }
    // The growing number is the voice's age for the stealing order above.
    voice->sequence = ++voice_sequence;
    voice->active = true;
    voice->voice_key = voice_key;
    if (voice_key == 0) return;
    // One speaker has one line at a time: key 7 starting again stops the older voice with key 7.
    // The stop has to come before free_voice, which detaches the buffer.
    for (OneShotVoice& other : one_shot_voices) {
        if (&other != voice && other.active && other.voice_key == voice_key) {
            al.alSourceStop(other.source);
            free_voice(other);
        }
    }
}

void OpenAlFrontendAudio::Impl::play_request(std::uint32_t sound_id, const PendingOneShot& r) {
    play(sound_id, r.position, r.gain, r.relative, r.priority, r.start_offset, r.rolloff, r.profile,
         r.pitch, r.reverb_send, r.voice_key);
}

// Only finds the slot and does not claim it. The caller sets active once playback has begun or the
// wait is registered, so a failed start leaves the slot free.
OpenAlFrontendAudio::Impl::LoopSlot* OpenAlFrontendAudio::Impl::free_loop_slot() {
    for (LoopSlot& slot : loop_slots) {
        if (!slot.active) return &slot;
    }
    last_error = "OpenAL loop source pool is empty";
    return nullptr;
}

// Handle 0 means no loop, and a handle whose loop has been stopped finds nothing, so callers may
// use an old one without harm to another loop.
OpenAlFrontendAudio::Impl::LoopSlot* OpenAlFrontendAudio::Impl::loop_with_handle(
    std::uint32_t handle) {
    if (handle == 0) return nullptr;
    for (LoopSlot& slot : loop_slots) {
        if (slot.active && slot.handle == handle) return &slot;
    }
    return nullptr;
}

// Interface sounds sit at the listener with the menu volume; the rolloff passed here has no
// effect, as play sets it to 0 for relative sounds.
void OpenAlFrontendAudio::Impl::play_interface(std::uint32_t sound_id, bool priority,
                                               bool reverb_send) {
    play(sound_id, {}, config.menu_volume, true, priority, 0.0f, 0.15f, SpatialSoundProfile::local,
         1.0f, reverb_send, 0);
}

// Reads the position, gain and relative flag from the slot, so the caller must fill them in first.
// The active flag and the handle are left to the caller. Pitch always starts at 1, and
// update_weapon_loop changes it afterwards.
bool OpenAlFrontendAudio::Impl::begin_loop_playback(LoopSlot& slot, ALuint buffer,
                                                    bool reverb_send) {
    drain_errors();
    const ALuint s = slot.source;
    stop_and_detach(s);
    al.alSourcei(s, AL_LOOPING, AL_TRUE);
    al.alSourcei(s, AL_SOURCE_RELATIVE, slot.relative ? AL_TRUE : AL_FALSE);
    al.alSourcef(s, AL_PITCH, 1.0f);
    al.alSourcef(s, AL_ROLLOFF_FACTOR, slot.relative ? 0.0f : 0.15f);
    al.alSourcef(s, AL_GAIN, std::clamp(slot.gain, 0.0f, 4.0f));
    al.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
    if (slot.relative) {
        al.alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        al.alSource3f(s, AL_POSITION, slot.position.x + 0.5f, slot.position.y + 0.5f,
                      slot.position.z - 0.5f);
    }
    set_send(s, reverb_send ? reverb_slot : AL_EFFECTSLOT_NULL);
    al.alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    al.alSourcePlay(s);
    return al.alGetError() == AL_NO_ERROR;
}

// Resets the entry but keeps its source, which the next loop in this place uses again.
void OpenAlFrontendAudio::Impl::stop_server_loop(ServerLoopSlot& entry) {
    if (started() && entry.source != 0) stop_and_detach(entry.source);
    entry.slot = 0;
    entry.relative = false;
    entry.active = false;
    entry.position = {};
    entry.gain = 0.0f;
}

// The slot is the number the caller chose for the loop, not an index into server_loops.
OpenAlFrontendAudio::Impl::ServerLoopSlot* OpenAlFrontendAudio::Impl::active_server_loop(
    std::uint8_t slot) {
    for (ServerLoopSlot& entry : server_loops) {
        if (entry.active && entry.slot == slot) return &entry;
    }
    return nullptr;
}

// Starts or restarts the loop of a slot. True means that it is playing or that it was parked as
// dormant because it is out of hearing.
bool OpenAlFrontendAudio::Impl::start_server_loop(std::uint8_t slot, std::uint32_t sound_id,
                                                  SoundPosition position, float gain, bool relative,
                                                  float rolloff, float start_offset) {
    if (!usable()) return false;
    if (!finite(position) || !std::isfinite(gain) || !std::isfinite(rolloff) ||
        !std::isfinite(start_offset) || gain < 0.0f || rolloff < 0.0f) {
        last_error = "invalid Protocol 168 loop parameters";
        return false;
    }
    const ALuint buffer = buffer_for(sound_id);
    if (buffer == 0) {
        last_error = "Protocol 168 loop buffer is unavailable";
        return false;
    }
    if (!relative && !within_retail_hearing_distance(listener_position, position)) {
        // A loop restarted out of hearing gives its source back, so that the limited pool serves
        // loops that can be heard.
        if (ServerLoopSlot* entry = active_server_loop(slot)) stop_server_loop(*entry);
        // Everything needed for a later start is kept, including the offset as given; the time
        // spent dormant is not added to it.
        dormant_server_loops[slot] = {sound_id, position, gain, relative, rolloff, start_offset};
        return true;
    }
    dormant_server_loops.erase(slot);
    // A slot that is already playing keeps its pool entry, so restarting a loop works even when
    // the pool is full.
    ServerLoopSlot* entry = active_server_loop(slot);
    if (entry != nullptr) {
        stop_server_loop(*entry);
    } else {
        for (ServerLoopSlot& e : server_loops) {
            if (!e.active) {
                entry = &e;
                break;
            }
        }
    }
    if (entry == nullptr) {
        last_error = "Protocol 168 loop source pool is full";
        return false;
    }
    drain_errors();
    // The entry is filled in before the source is started; if OpenAL then reports an error,
    // stop_server_loop below undoes it all.
    entry->active = true;
    entry->slot = slot;
    entry->position = position;
    entry->gain = std::min(gain, 4.0f);
    entry->relative = relative;
    const ALuint s = entry->source;
    stop_and_detach(s);
    al.alSourcei(s, AL_LOOPING, AL_TRUE);
    al.alSourcei(s, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    al.alSourcef(s, AL_PITCH, 1.0f);
    // A relative loop sits at the listener, so distance must not lower its gain whatever rolloff
    // was asked for.
    al.alSourcef(s, AL_ROLLOFF_FACTOR, relative ? 0.0f : rolloff);
    al.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
    if (relative) {
        al.alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        al.alSource3f(s, AL_POSITION, position.x + 0.5f, position.y + 0.5f, position.z - 0.5f);
    }
    al.alSource3f(s, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    set_send(s, AL_EFFECTSLOT_NULL);
    al.alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    al.alSourcef(s, AL_GAIN, std::clamp(entry->gain, 0.0f, 4.0f));
    if (start_offset > 0.0f) apply_start_offset(s, sound_id, start_offset);
    al.alSourcePlay(s);
    const ALenum code = al.alGetError();
    if (code != AL_NO_ERROR) {
        stop_server_loop(*entry);
        last_error = "cannot start Protocol 168 loop: " + openal_error_text(code);
        return false;
    }
    return true;
}

// Tries the parked loops again against the present listener position; those still out of hearing
// stay parked.
void OpenAlFrontendAudio::Impl::wake_dormant_server_loops() {
    for (auto it = dormant_server_loops.begin(); it != dormant_server_loops.end();) {
        // The loop is copied and the iterator moved on before the call, because start_server_loop
        // erases this slot's entry from the map being walked.
        const DormantServerLoop loop = it->second;
        const std::uint8_t slot = it->first;
        ++it;
        if (loop.relative || within_retail_hearing_distance(listener_position, loop.position)) {
            start_server_loop(slot, loop.sound_id, loop.position, loop.gain, loop.relative,
                              loop.rolloff, loop.start_offset);
        }
    }
}

void OpenAlFrontendAudio::Impl::stop_named_loops() {
    // The waiting requests go as well, or a decode that finishes later would start a loop after
    // the stop.
    pending_server_loops.clear();
    dormant_server_loops.clear();
    for (ServerLoopSlot& loop : server_loops) {
        if (loop.active) stop_server_loop(loop);
    }
}

// A world sound with the usual rolloff and reverb, without priority, so it is among the first to
// be stolen.
void OpenAlFrontendAudio::play_one_shot(std::uint32_t sound_id, SoundPosition position,
                                        float gain) {
    impl_->play(sound_id, position, gain, false, false, 0.0f, 0.15f, SpatialSoundProfile::local,
                1.0f, true, 0);
}

void OpenAlFrontendAudio::play_pitched_one_shot(std::uint32_t sound_id, SoundPosition position,
                                                float gain, float pitch, bool relative) {
    // A relative sound gets a zero position, so whatever the caller passed cannot fail the check
    // for finite coordinates.
    impl_->play(sound_id, relative ? SoundPosition{} : position, gain, relative, false, 0.0f, 0.15f,
                SpatialSoundProfile::local, pitch, true, 0);
}

void OpenAlFrontendAudio::play_head_relative_one_shot(std::uint32_t sound_id, float gain) {
    impl_->play(sound_id, {}, gain, true, false, 0.0f, 0.15f, SpatialSoundProfile::local, 1.0f,
                true, 0);
}

// Played at the listener without reverb, so the sound is the same wherever the player stands.
void OpenAlFrontendAudio::play_skin_sound(std::uint32_t sound_id, float gain, float pitch) {
    impl_->play(sound_id, {}, gain, true, false, 0.0f, 0.0f, SpatialSoundProfile::local, pitch,
                false, 0);
}

// Varies the pitch a little from shot to shot, so that repeated impacts do not sound identical.
void OpenAlFrontendAudio::play_bullet_impact(std::uint8_t selector, SoundPosition position,
                                             float gain) {
    Impl& m = *impl_;
    float pitch = 1.0f;
    if (m.started() && m.on_owner()) {
        const std::uint64_t c = ++m.variant_counter;
        // Multiplying the counter by a large odd constant and dropping the low bits scatters
        // neighbouring counts. The result depends only on the counter and the selector, so the
        // same sequence of calls gives the same pitches.
        const std::uint64_t h = (c * 0x9E3779B97F4A7C15ull) >> 16;
        const std::uint32_t v = static_cast<std::uint32_t>(h) ^ selector;
        // Gives -100 to 100. At 50 the shift is 0.6 semitones and the pitch 2^0.05, about 1.035;
        // the ends are about 0.933 and 1.072.
        const int r = static_cast<int>(v % 201u) - 100;
        const float semitones = static_cast<float>(r) / 1000.0f * 12.0f;
        pitch = std::exp2(semitones / 12.0f);
    }
    // The low two bits of the selector choose among the ids 15 to 18: a selector of 6 gives 2 and
    // so 17.
    m.play(15u + (selector & 3u), position, gain, false, false, 0.0f, 0.15f,
           SpatialSoundProfile::local, pitch, true, 0);
}

void OpenAlFrontendAudio::play_menu_confirm() {
    impl_->play_interface(1, false, false);
}

void OpenAlFrontendAudio::play_menu_back() {
    impl_->play_interface(2, false, false);
}

void OpenAlFrontendAudio::play_menu_scroll() {
    impl_->play_interface(4, false, false);
}

void OpenAlFrontendAudio::play_tutorial_appear() {
    impl_->play_interface(5, false, false);
}

void OpenAlFrontendAudio::play_tutorial_disappear() {
    impl_->play_interface(6, false, false);
}

// Unlike the menu sounds, this one has priority and goes through the reverb.
void OpenAlFrontendAudio::play_zoom_toggle(bool zoom_in) {
    impl_->play_interface(zoom_in ? 50 : 51, true, true);
}

// Has priority, so that a busy voice pool gives up its ordinary sounds before a countdown beep.
void OpenAlFrontendAudio::play_respawn_countdown_beep(bool first) {
    impl_->play_interface(first ? 52 : 53, true, false);
}

// Starts the loop at once if its buffer is loaded and otherwise parks the request under the slot.
// A loop already playing in the slot goes on until the new one is ready.
bool OpenAlFrontendAudio::start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                                           SoundPosition position, float gain, bool relative,
                                           float rolloff, float start_offset) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return false;
    // An older parked loop must not wake up in this slot while the new sound is being decoded.
    m.dormant_server_loops.erase(slot);
    const Impl::NamedBufferRequest request =
        m.request_named_buffer_async(ambients ? "ambients" : "sounds", name);
    if (request.id != 0) {
        // The new sound is ready, so a request still waiting for this slot is out of date and must
        // not replace it later.
        m.pending_server_loops.erase(slot);
        return m.start_server_loop(slot, request.id, position, gain, relative, rolloff,
                                   start_offset);
    }
    if (!request.pending) return false;
    // A slot keeps one waiting request. After it is overwritten, the earlier decode finds no match
    // for its key here and starts nothing.
    m.pending_server_loops[slot] = {request.key, position, gain, relative, rolloff, start_offset};
    return true;
}

void OpenAlFrontendAudio::update_named_loop(std::uint8_t slot, SoundPosition position) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner() || !Impl::finite(position)) return;
    if (const auto dormant = m.dormant_server_loops.find(slot);
        dormant != m.dormant_server_loops.end() && !dormant->second.relative) {
        // A parked loop has to follow its sound too, because wake_dormant_server_loops measures
        // the distance from this position.
        dormant->second.position = position;
    }
    Impl::ServerLoopSlot* entry = m.active_server_loop(slot);
    // A relative loop stays at the listener; moving it would read the world position as an offset
    // from there.
    if (entry == nullptr || entry->relative) return;
    m.drain_errors();
    entry->position = position;
    m.al.alSource3f(entry->source, AL_POSITION, position.x + 0.5f, position.y + 0.5f,
                    position.z - 0.5f);
    if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
        m.last_error = "cannot reposition Protocol 168 loop: " + openal_error_text(code);
    }
}

// Sets the gain of the slot's loop, parked or playing, and can tie it to the listener. That change
// goes one way: passing false does not turn a relative loop back into a world one.
void OpenAlFrontendAudio::set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner() || !std::isfinite(gain)) return;
    const float g = std::clamp(gain, 0.0f, 4.0f);
    if (const auto dormant = m.dormant_server_loops.find(slot);
        dormant != m.dormant_server_loops.end()) {
        dormant->second.gain = g;
        dormant->second.relative = dormant->second.relative || make_relative;
    }
    Impl::ServerLoopSlot* entry = m.active_server_loop(slot);
    if (entry == nullptr) return;
    m.drain_errors();
    // The three settings belong together. With the relative flag alone, the old world position
    // would be taken as an offset from the listener and the sound would come from a wrong place.
    if (make_relative && !entry->relative) {
        entry->relative = true;
        m.al.alSourcei(entry->source, AL_SOURCE_RELATIVE, AL_TRUE);
        m.al.alSourcef(entry->source, AL_ROLLOFF_FACTOR, 0.0f);
        m.al.alSource3f(entry->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    entry->gain = g;
    m.al.alSourcef(entry->source, AL_GAIN, g);
    if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
        m.last_error = "cannot remix Protocol 168 loop: " + openal_error_text(code);
    }
}

// The slot's loop can be waiting for its decode, parked or playing, so all three places are
// cleared; one left out could bring the loop back.
void OpenAlFrontendAudio::stop_named_loop(std::uint8_t slot) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    m.pending_server_loops.erase(slot);
    m.dormant_server_loops.erase(slot);
    if (Impl::ServerLoopSlot* entry = m.active_server_loop(slot)) m.stop_server_loop(*entry);
}

void OpenAlFrontendAudio::stop_named_loops() {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    m.stop_named_loops();
}

// Returns a handle for the later updates, or 0 if nothing was started. A weapon loop out of
// hearing is not parked as the server's loops are, so the caller has to start it again. Only the
// cue's first buffer is used.
std::uint32_t OpenAlFrontendAudio::start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                                     SoundPosition position, float gain,
                                                     bool relative, SpatialSoundProfile profile) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner() || !has_weapon_cue(weapon, cue)) return 0;
    const ALuint buffer =
        m.buffer_for(m.weapon_cue_buffers[weapon][static_cast<std::size_t>(cue)][0]);
    if (buffer == 0) return 0;
    if (!relative && !within_retail_hearing_distance(m.listener_position, position)) return 0;
    Impl::LoopSlot* slot = m.free_loop_slot();
    if (slot == nullptr) return 0;
    slot->relative = relative;
    slot->position = position;
    slot->gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 0.0f;
    // World loops go through the reverb; a relative one does so only for the dry-fire cue.
    if (!m.begin_loop_playback(*slot, buffer, !relative || cue == world::WeaponCue::dry_fire))
        return 0;
    // Claimed only now, after playback has begun, so the failed start above leaves the slot free.
    slot->active = true;
    slot->handle = m.next_loop_handle++;
    slot->profile = profile;
    slot->waiting = false;
    slot->key.clear();
    return slot->handle;
}

// Serves the handles of start_named_voice_loop as well, since both kinds share loop_slots.
void OpenAlFrontendAudio::update_weapon_loop(std::uint32_t handle, SoundPosition position,
                                             float pitch, float gain) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    Impl::LoopSlot* slot = m.loop_with_handle(handle);
    if (slot == nullptr) return;
    // Stored even while the slot is waiting for its decode, because begin_loop_playback takes the
    // position and gain from here.
    slot->position = position;
    slot->gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 0.0f;
    if (!slot->relative) {
        m.al.alSource3f(slot->source, AL_POSITION, position.x + 0.5f, position.y + 0.5f,
                        position.z - 0.5f);
    }
    // A non-finite pitch falls back to normal speed, and the lower limit keeps it above zero, as
    // OpenAL requires a positive pitch.
    m.al.alSourcef(slot->source, AL_PITCH,
                   std::isfinite(pitch) ? std::clamp(pitch, 0.01f, 4.0f) : 1.0f);
    m.al.alSourcef(slot->source, AL_GAIN, slot->gain);
}

// Also ends a loop that is still waiting: with active and waiting cleared, release_waiters passes
// over the slot when the decode arrives.
void OpenAlFrontendAudio::stop_weapon_loop(std::uint32_t handle) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    Impl::LoopSlot* slot = m.loop_with_handle(handle);
    if (slot == nullptr) return;
    m.stop_and_detach(slot->source);
    slot->handle = 0;
    slot->position = {};
    slot->gain = 0.0f;
    slot->profile = SpatialSoundProfile::local;
    slot->relative = false;
    slot->active = false;
    slot->waiting = false;
}

// The loop is stopped before its tail is played. The tail plays even if the handle no longer finds
// a loop.
void OpenAlFrontendAudio::stop_weapon_loop(std::uint32_t handle, std::uint8_t weapon,
                                           world::WeaponCue tail_cue, SoundPosition position,
                                           float gain, bool relative, SpatialSoundProfile profile) {
    if (!impl_->started() || !impl_->on_owner()) return;
    stop_weapon_loop(handle);
    play_weapon_cue(weapon, tail_cue, 0, position, gain, relative, profile);
}

std::uint32_t OpenAlFrontendAudio::start_named_voice_loop(std::string_view name,
                                                          SoundPosition position, float gain,
                                                          bool relative,
                                                          SpatialSoundProfile profile) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner() || name.empty() || !Impl::finite(position)) return 0;
    // Checked before the request, so a voice out of hearing does not start a decode.
    if (!relative && !within_retail_hearing_distance(m.listener_position, position)) return 0;
    const Impl::NamedBufferRequest request = m.request_named_buffer_async("sounds", name);
    if (request.id == 0 && !request.pending) return 0;
    Impl::LoopSlot* slot = m.free_loop_slot();
    if (slot == nullptr) return 0;
    slot->position = position;
    slot->gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 0.0f;
    slot->profile = profile;
    slot->relative = relative;
    // Kept in the slot for release_waiters, which passes it on when the decode is done.
    slot->reverb_send = true;
    if (request.id != 0) {
        const ALuint buffer = m.buffer_for(request.id);
        if (buffer == 0 || !m.begin_loop_playback(*slot, buffer, true)) return 0;
        slot->waiting = false;
        slot->key.clear();
    } else {
        // The caller gets a working handle before there is any sound, and can move or stop the
        // loop during the wait. If the decode fails, release_waiters frees the slot.
        slot->waiting = true;
        slot->key = request.key;
    }
    slot->active = true;
    slot->handle = m.next_loop_handle++;
    return slot->handle;
}

}  // namespace quarrion::audio
