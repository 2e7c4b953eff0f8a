// The engine's music and ambience: the looping beds at the listener, the
// music's cross-fade to its second source, the named tracks and beds that wait
// for their decode, and the ambience's gain under the enclosure.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "audio/ogg_decode.h"
#include "audio/openal_frontend_audio.h"
#include "audio/openal_frontend_audio_internal.h"

namespace quarrion::audio {

// Swaps the two sources, so the playing track carries on in music_fade_source without a break and
// music_source is left for the next one. The fade starts from the gain the track has now, read
// back from OpenAL, and its rate is the reciprocal of music_fade_seconds: 6.5 seconds gives about
// 0.154. The fade source is stopped first, since it can hold only one outgoing track.
void OpenAlFrontendAudio::Impl::hand_music_to_fade() {
    stop_and_detach(music_fade_source);
    std::swap(music_source, music_fade_source);
    al.alGetSourcef(music_fade_source, AL_GAIN, &music_fade_gain);
    music_fade_rate = 1.0f / music_fade_seconds;
    music_fading = true;
}

void OpenAlFrontendAudio::Impl::cut_fade() {
    if (music_fading && music_fade_source != 0) stop_and_detach(music_fade_source);
    music_fading = false;
}

// Wraps the offset into the bed's length, so 130 seconds into a 60-second bed starts it at 10. A
// non-finite, zero or negative offset, or a bed without a length, leaves the start at the
// beginning.
void OpenAlFrontendAudio::Impl::apply_bed_offset(ALuint source, const BufferRecord& r,
                                                 float start_offset) {
    if (std::isfinite(start_offset) && start_offset > 0.0f && r.seconds > 0.0f) {
        const float remainder = std::fmod(start_offset, r.seconds);
        if (remainder > 0.0f) al.alSourcef(source, AL_SEC_OFFSET, remainder);
    }
}

// A relative source at the origin with no rolloff keeps the bed at the listener with its gain
// unchanged by movement. Callers drain old errors first, because the one alGetError at the end
// answers for every call made here.
ALenum OpenAlFrontendAudio::Impl::start_bed(ALuint s, const BufferRecord& bed, float gain,
                                            float start_offset, bool no_send) {
    stop_and_detach(s);
    al.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    al.alSourcei(s, AL_LOOPING, AL_TRUE);
    al.alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    al.alSourcef(s, AL_GAIN, gain);
    if (no_send) set_send(s, AL_EFFECTSLOT_NULL);
    al.alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
    al.alSourcei(s, AL_BUFFER, static_cast<ALint>(bed.buffer));
    apply_bed_offset(s, bed, start_offset);
    al.alSourcePlay(s);
    return al.alGetError();
}

bool OpenAlFrontendAudio::Impl::play_music(std::uint32_t sound_id, float start_offset, float fade) {
    if (!usable()) return false;
    const BufferRecord* r = record_for(sound_id);
    if (r == nullptr || r->buffer == 0 || music_source == 0) {
        last_error = "music buffer or source is unavailable for track " + std::to_string(sound_id);
        return false;
    }
    const BufferRecord track = *r;
    drain_errors();
    // Asking for the track that is already playing leaves it running; neither the new offset nor
    // the new fade time is taken over.
    if (music_wanted && sound_id == music_id && source_state(music_source) == AL_PLAYING) {
        return true;
    }
    cut_fade();
    // There is one fade source, so an older fade is cut above before the current track can take
    // its place. Without a fade source, start_bed simply replaces the track.
    if (music_wanted && music_fade_source != 0 && source_state(music_source) == AL_PLAYING) {
        hand_music_to_fade();
    }
    const ALenum code = start_bed(music_source, track, config.music_volume, start_offset, false);
    if (code != AL_NO_ERROR) {
        last_error = "cannot start looping music track: " + openal_error_text(code);
        music_wanted = false;
        return false;
    }
    music_wanted = true;
    music_id = sound_id;
    // Stored only after the hand-over above, so a fade time governs how this track later leaves,
    // not how it enters. A fade that is not a positive finite number becomes the default.
    music_fade_seconds = std::isfinite(fade) && fade > 0.0f ? fade : default_music_fade_seconds;
    return true;
}

void OpenAlFrontendAudio::Impl::stop_music(bool immediate) {
    const bool was_playing = music_wanted;
    music_wanted = false;
    current_music_name.clear();
    // A plain stop while no music is wanted leaves a running fade to finish; only an immediate
    // stop cuts that as well.
    if (immediate || !was_playing) {
        if (started() && music_source != 0) stop_and_detach(music_source);
        if (immediate && started()) cut_fade();
    } else if (started()) {
        cut_fade();
        if (music_source != 0 && music_fade_source != 0 &&
            source_state(music_source) == AL_PLAYING) {
            hand_music_to_fade();
        } else if (music_source != 0) {
            stop_and_detach(music_source);
        }
    }
    music_fade_seconds = default_music_fade_seconds;
}

bool OpenAlFrontendAudio::Impl::play_ambience(std::uint32_t sound_id, float volume,
                                              float start_offset) {
    // A new bed replaces one still waiting for its decode, which would otherwise take over later.
    pending_ambience.reset();
    if (!usable()) return false;
    const BufferRecord* r = record_for(sound_id);
    if (r == nullptr || r->buffer == 0 || ambience_source == 0) {
        last_error = "ambience buffer or source is unavailable for bed " + std::to_string(sound_id);
        return false;
    }
    const BufferRecord bed = *r;
    drain_errors();
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 4.0f) : 0.0f;
    ambience_gain = clamped;
    // The enclosure takes away up to 0.8 of the volume per unit: at an enclosure of 0.5 and a
    // volume of 1 the bed starts at 0.6.
    ambience_applied_gain = (1.0f - 0.8f * environment.enclosure) * clamped;
    const ALenum code = start_bed(ambience_source, bed, ambience_applied_gain, start_offset, true);
    if (code != AL_NO_ERROR) {
        last_error = "cannot start looping ambience: " + openal_error_text(code);
        ambience_playing = false;
        return false;
    }
    ambience_playing = true;
    return true;
}

void OpenAlFrontendAudio::Impl::stop_ambience_source() {
    ambience_playing = false;
    pending_ambience.reset();
    if (started() && ambience_source != 0) stop_and_detach(ambience_source);
}

// The request has three outcomes: an id plays at once, a pending decode is parked for
// release_waiters, and neither means failure. While it is parked the old track plays on.
bool OpenAlFrontendAudio::Impl::play_named_music(std::string_view name, float start_offset,
                                                 float fade) {
    if (!started() || !on_owner()) return false;
    const NamedBufferRequest request = request_named_buffer_async("music", name);
    if (request.id != 0) {
        pending_music.reset();
        if (!play_music(request.id, start_offset, fade)) return false;
        current_music_name = std::string(name);
        return true;
    }
    if (!request.pending) return false;
    // There is room for one waiting track, so a later request replaces an earlier one and only the
    // last name asked for will start.
    pending_music = PendingMusic{request.key, start_offset, fade};
    current_music_name = std::string(name);
    return true;
}

// True means the bed is loaded or its decode is under way, not that it is ready to play.
bool OpenAlFrontendAudio::preload_named_ambience(std::string_view name) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return false;
    const Impl::NamedBufferRequest request = m.request_named_buffer_async("ambients", name);
    return request.id != 0 || request.pending;
}

bool OpenAlFrontendAudio::preload_named_ambience_async(std::string_view name) {
    return preload_named_ambience(name);
}

// Dropping the waiting track keeps its decode from replacing this one when it finishes, and
// clearing the name makes is_playing_named_music answer false.
bool OpenAlFrontendAudio::start_menu_music() {
    impl_->pending_music.reset();
    impl_->current_music_name.clear();
    return impl_->play_music(3, 0.0f, 6.5f);
}

bool OpenAlFrontendAudio::play_tutorial_music() {
    impl_->pending_music.reset();
    impl_->current_music_name.clear();
    return impl_->play_music(7, 0.0f, 6.5f);
}

bool OpenAlFrontendAudio::play_secondary_menu_music() {
    return impl_->play_named_music("secondary_menu_bed_001", 0.0f, 1.5f);
}

bool OpenAlFrontendAudio::play_named_music(std::string_view name, float start_offset) {
    return impl_->play_named_music(name, start_offset, 6.5f);
}

void OpenAlFrontendAudio::stop_menu_music() {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    m.pending_music.reset();
    m.stop_music(false);
}

// A track still waiting for its decode counts as playing, so a caller that polls this does not ask
// for it again.
bool OpenAlFrontendAudio::is_playing_named_music(std::string_view name) const {
    const Impl& m = *impl_;
    return (m.music_wanted || m.pending_music) && !m.current_music_name.empty() &&
           m.current_music_name == name;
}

bool OpenAlFrontendAudio::play_training_ambience(float volume) {
    return impl_->play_ambience(8, volume, 0.0f);
}

// If the bed must be decoded first, the present one keeps playing until release_waiters starts the
// new one with the volume and offset kept here.
bool OpenAlFrontendAudio::play_named_ambience(std::string_view name, float volume,
                                              float start_offset) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return false;
    const Impl::NamedBufferRequest request = m.request_named_buffer_async("ambients", name);
    if (request.id != 0) return m.play_ambience(request.id, volume, start_offset);
    if (!request.pending) return false;
    m.pending_ambience = Impl::PendingAmbience{request.key, volume, start_offset};
    return true;
}

void OpenAlFrontendAudio::stop_ambience() {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner()) return;
    m.stop_ambience_source();
}

}  // namespace quarrion::audio
