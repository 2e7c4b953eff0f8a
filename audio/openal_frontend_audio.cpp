// The engine's device and context: the OpenAL table, the configuration check,
// opening a playback device (the chosen one, the default, then any other),
// its sources and the EFX reverb, start and stop, the tick, the listener, the
// environment, the volumes and the queries.
#include "audio/openal_frontend_audio.h"

#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/builtin_sounds.h"
#include "audio/ogg_decode.h"
#include "audio/openal_api.h"
#include "audio/openal_frontend_audio_internal.h"
#include "core/diagnostic.h"
#include "core/environment_lock.h"

namespace quarrion::audio {

namespace {

// The smallest pool that create_sources accepts when OpenAL runs out of sources before the
// configured count is reached.
constexpr std::size_t minimum_voice_pool = 64;

// A plain function with the exact type of the table's `steady_now` entry, so that tests can put
// their own clock there.
std::chrono::steady_clock::time_point system_now() {
    return std::chrono::steady_clock::now();
}

void* system_get_proc_address(const ALchar* name) {
    return alGetProcAddress(name);
}

// OpenAL Soft reads its log level at its first call and by default writes a
// line for every backend and device that fails to open: without a sound
// device, a screen of errors for what the frontend says once. A level the
// player set in the environment stays, and so do the sound library's own
// messages under it.
extern "C" void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// Has to run before the first OpenAL call of the process, which is why start() calls it ahead of
// alcGetCurrentContext.
void quiet_openal_log() {
    if (core::environment_value("ALSOFT_LOGLEVEL")) return;
    core::set_environment_value("ALSOFT_LOGLEVEL", "0", false);
    // OpenAL Soft's ALSA backend opens the system's ALSA library, which
    // prints every failed device lookup itself. The library is kept loaded
    // (it is never closed here), so the handler holds when OpenAL opens it.
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Without the library or the symbol nothing is installed and the start goes on.
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        if (auto* set_handler =
                reinterpret_cast<int (*)(ErrorHandler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set_handler(&ignore_alsa_message);
    }
}

}  // namespace

// The entries are matched to the members of OpenAlApi by position alone. Several neighbours share
// a type, such as alSourcePlay and alSourceStop, so a swapped pair would still compile; keep the
// order of the struct. The table is static, so the returned reference stays valid while the
// program runs.
const OpenAlApi& system_openal_api() {
    static const OpenAlApi api{
        alcGetCurrentContext,
        alcIsExtensionPresent,
        alcGetEnumValue,
        alcGetString,
        alcOpenDevice,
        alcCloseDevice,
        alcCreateContext,
        alcMakeContextCurrent,
        alcDestroyContext,
        alGetError,
        alDistanceModel,
        alListener3f,
        alListenerfv,
        alListenerf,
        alIsExtensionPresent,
        system_get_proc_address,
        alGenBuffers,
        alDeleteBuffers,
        alBufferData,
        alGenSources,
        alDeleteSources,
        alSourcei,
        alSourcef,
        alSource3f,
        alSource3i,
        alSourcePlay,
        alSourceStop,
        alGetSourcei,
        alGetSourcef,
        system_now,
    };
    return api;
}

bool valid_openal_frontend_audio_config(const OpenAlFrontendAudioConfig& config) {
    if (config.asset_root.empty()) return false;
    if (config.one_shot_voice_count < 1 || config.one_shot_voice_count > 128) return false;
    // The finite test refuses NaN and infinity. The upper limit here is 4, while set_music_volume
    // accepts at most 1.
    const auto volume_ok = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 4.0f; };
    if (!volume_ok(config.music_volume) || !volume_ok(config.menu_volume)) return false;
    if (config.preferred_device.size() > 512) return false;
    return std::none_of(config.preferred_device.begin(), config.preferred_device.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 name above 0x7F would be negative and count
        // as control characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// Reads the error state right after the allocation, so an older error left pending would be taken
// for a failure; create_sources drains first. A failed source is left at 0, the value that the
// release code skips.
bool OpenAlFrontendAudio::Impl::create_source(ALuint& source, const char* failure) {
    source = 0;
    al.alGenSources(1, &source);
    const ALenum code = al.alGetError();
    if (code != AL_NO_ERROR || source == 0) {
        last_error = failure + openal_error_text(code);
        source = 0;
        return false;
    }
    return true;
}

// Allocates the fixed sources first and the one-shot voices last, so that a shortage of sources
// shrinks the pool rather than costing the music or a loop. On failure the sources already made
// stay in their members, and fail_start in start_steps releases them.
bool OpenAlFrontendAudio::Impl::create_sources() {
    drain_errors();
    if (!create_source(music_source, "cannot allocate OpenAL music source: ") ||
        !create_source(music_fade_source, "cannot allocate OpenAL music fade source: ") ||
        !create_source(ambience_source, "cannot allocate OpenAL ambience source: ")) {
        return false;
    }
    for (LoopSlot& slot : loop_slots) {
        slot.active = false;
        slot.handle = 0;
        if (!create_source(slot.source, "cannot allocate OpenAL loop source: ")) return false;
    }
    for (ServerLoopSlot& loop : server_loops) {
        if (!create_source(loop.source, "cannot allocate Protocol 168 loop source: ")) {
            return false;
        }
    }
    while (one_shot_voices.size() < config.one_shot_voice_count) {
        ALuint source = 0;
        al.alGenSources(1, &source);
        const ALenum code = al.alGetError();
        if (code != AL_NO_ERROR || source == 0) {
            // With 128 voices configured, running out after 70 leaves a pool of 70, while running
            // out after 40 fails the start. A configured count below 64 has to be met in full.
            if (one_shot_voices.size() >= minimum_voice_pool) {
                // The failed allocation has been accepted, so its error must not be blamed on a
                // later call.
                drain_errors();
                break;
            }
            last_error = "cannot allocate bounded OpenAL voice pool: " + openal_error_text(code);
            return false;
        }
        one_shot_voices.push_back({source, 0, false, false, 0});
    }
    // Set once every source exists. The extension sends the channels of a stereo buffer straight
    // to the matching outputs instead of placing them as virtual speakers.
    if (direct_channels) {
        const auto direct = [this](ALuint s) {
            if (s != 0) al.alSourcei(s, AL_DIRECT_CHANNELS_SOFT, 1);
        };
        direct(music_source);
        direct(music_fade_source);
        direct(ambience_source);
        for (const LoopSlot& slot : loop_slots)
            direct(slot.source);
        for (const ServerLoopSlot& loop : server_loops)
            direct(loop.source);
        for (const OneShotVoice& voice : one_shot_voices)
            direct(voice.source);
    }
    return true;
}

// Looks up one extension function and stores it with the type of its target. A missing function
// leaves null there and returns false, which ends the chain of lookups in initialise_world_reverb.
template <typename F>
bool OpenAlFrontendAudio::Impl::bind(F& target, const char* name) {
    target = reinterpret_cast<F>(al.alGetProcAddress(name));
    return target != nullptr;
}

// The reverb is optional: this returns nothing, and a failure does not stop the start. Afterwards
// either both the effect and the slot are set or both are 0, and apply_environment_audio tests for
// that before it changes anything.
void OpenAlFrontendAudio::Impl::initialise_world_reverb() {
    if (device == nullptr || !al.alcIsExtensionPresent(device, "ALC_EXT_EFX")) return;
    if (!bind(efx.gen_effects, "alGenEffects") || !bind(efx.delete_effects, "alDeleteEffects") ||
        !bind(efx.effecti, "alEffecti") || !bind(efx.effectf, "alEffectf") ||
        !bind(efx.gen_slots, "alGenAuxiliaryEffectSlots") ||
        !bind(efx.delete_slots, "alDeleteAuxiliaryEffectSlots") ||
        !bind(efx.slot_i, "alAuxiliaryEffectSloti")) {
        return;
    }
    drain_errors();
    efx.gen_effects(1, &reverb_effect);
    if (al.alGetError() != AL_NO_ERROR || reverb_effect == 0) {
        reverb_effect = 0;
        return;
    }
    // The type comes first, because the reverb parameters are accepted only by an effect that
    // already is a reverb.
    efx.effecti(reverb_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    efx.effectf(reverb_effect, AL_REVERB_GAIN, environment.reverb_gain);
    // EFX accepts decay times from 0.1 to 20 seconds; a value outside would raise an error and
    // undo the whole reverb below.
    efx.effectf(reverb_effect, AL_REVERB_DECAY_TIME,
                std::clamp(environment.decay_seconds, 0.1f, 20.0f));
    efx.effectf(reverb_effect, AL_REVERB_GAINHF, 0.89f);
    applied_reverb_gain = environment.reverb_gain;
    // Keeps the unclamped value, because apply_environment_audio compares it with the unclamped
    // request. A decay of 30 seconds is sent as 20 but remembered as 30, so repeating it changes
    // nothing.
    applied_reverb_decay = environment.decay_seconds;
    efx.gen_slots(1, &reverb_slot);
    if (reverb_slot != 0) {
        // The slot takes a copy of the effect's parameters, so they have to be set before this
        // call.
        efx.slot_i(reverb_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(reverb_effect));
    }
    // One check covers all the EFX calls since the effect was made, and any error among them gives
    // up both objects.
    if (reverb_slot == 0 || al.alGetError() != AL_NO_ERROR) {
        if (reverb_slot != 0) efx.delete_slots(1, &reverb_slot);
        efx.delete_effects(1, &reverb_effect);
        reverb_slot = 0;
        reverb_effect = 0;
        drain_errors();
    }
}

// Records the reason and tears down whatever the start had built, down to the device. The message
// is taken by value, so a caller may pass last_error itself. It works at any stage, because
// stop_all_objects skips a context or device that is still null.
bool OpenAlFrontendAudio::Impl::fail_start(std::string message) {
    last_error = std::move(message);
    stop_all_objects();
    return false;
}

// Tries the candidates in order until one gives both a device and a context. On success both
// members are set; on failure both are null, since each device without a context is closed before
// the next try.
bool OpenAlFrontendAudio::Impl::open_device() {
    std::vector<std::string> candidates;
    // A chosen device is the only candidate, so its failure is reported rather than answered with
    // another output. Otherwise the empty name stands for the system default and goes first.
    if (!config.preferred_device.empty()) {
        candidates.push_back(config.preferred_device);
    } else {
        candidates.emplace_back();
    }
    const bool enumerate_all = al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    const ALCenum name_query = enumerate_all
                                   ? al.alcGetEnumValue(nullptr, "ALC_ALL_DEVICES_SPECIFIER")
                                   : ALC_DEVICE_SPECIFIER;
    if (config.preferred_device.empty() &&
        (enumerate_all || al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"))) {
        const ALCchar* list = al.alcGetString(nullptr, name_query);
        // The list is a run of zero-terminated names closed by an empty one, as in "A\0B\0\0", so
        // stepping over a name and its terminator reaches the next. At most 32 names are read.
        for (int n = 0; list != nullptr && *list != '\0' && n < 32; ++n) {
            const std::string name(list);
            list += name.size() + 1;
            if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
                candidates.push_back(name);
            }
        }
    }
    std::vector<std::string> opened;
    for (const std::string& candidate : candidates) {
        device = al.alcOpenDevice(candidate.empty() ? nullptr : candidate.c_str());
        if (device == nullptr) continue;
        const ALCchar* reported = al.alcGetString(device, name_query);
        const std::string name = reported != nullptr ? reported : candidate;
        // The default device usually appears again in the list under its real name. If it has
        // already opened and been refused a context, opening it again under that name would only
        // repeat the failure.
        if (std::find(opened.begin(), opened.end(), name) != opened.end()) {
            al.alcCloseDevice(device);
            device = nullptr;
            continue;
        }
        opened.push_back(name);
        if (al.alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
            // Asks for HRTF to be off; the list of pairs ends with the 0.
            const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
            context = al.alcCreateContext(device, attributes);
        } else {
            context = al.alcCreateContext(device, nullptr);
        }
        if (context != nullptr) {
            playback_device = name;
            // Only devices that opened are counted, so the message appears when at least one of
            // them was refused a context before this one.
            if (opened.size() > 1) {
                core::diagnostic("audio", "Using available playback device: " + name);
            }
            return true;
        }
        al.alcCloseDevice(device);
        device = nullptr;
    }
    return false;
}

// Runs the start in dependency order: device and context, listener, built-in buffers, sources,
// reverb, weapon sounds, then the menu music. Each failure leaves through fail_start, so a false
// result means nothing stays open. Exceptions are left to start().
bool OpenAlFrontendAudio::Impl::start_steps() {
    last_error.clear();
    // The calling thread becomes the owner; tick, the listener and the volume setters refuse any
    // other thread while the audio is started.
    owner_thread = std::this_thread::get_id();
    if (!open_device()) {
        if (!config.preferred_device.empty()) {
            return fail_start("Selected audio output could not start: " + config.preferred_device +
                              "; reconnect this device and restart the game");
        }
        return fail_start(
            "No available audio output accepted playback; reconnect your audio device and "
            "restart the game");
    }
    // The al calls below act on the current context, so none of them may come before this.
    if (!al.alcMakeContextCurrent(context)) {
        return fail_start("OpenAL Soft could not make its playback context current");
    }
    drain_errors();
    al.alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    al.alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    al.alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    // The first three numbers are the forward direction, here -x, and the last three the up
    // direction, here -z.
    const ALfloat orientation[] = {-1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    al.alListenerfv(AL_ORIENTATION, orientation);
    // Applies a volume that set_master_volume stored before the start.
    al.alListenerf(AL_GAIN, master_volume);
    if (const ALenum code = al.alGetError(); code != AL_NO_ERROR) {
        return fail_start("cannot configure OpenAL listener: " + openal_error_text(code));
    }
    if (buffers.capacity() < 512) buffers.reserve(512);
    direct_channels = al.alIsExtensionPresent("AL_SOFT_direct_channels");
    const auto load_builtin = [this](std::uint32_t id) {
        // Ids start at 1 and the table at 0, so id 1 is builtin_sounds[0].
        const BuiltinSound& sound = builtin_sounds[id - 1];
        const std::filesystem::path file = config.asset_root / sound.folder / sound.file;
        if (!load_buffer(id, file)) return false;
        // A weapon's group that names the same effect plays this buffer
        // instead of decoding the file again. Music and ambience beds stay
        // out: a bed asked for by name may be evicted, a built-in may not.
        if (std::string_view(sound.folder) == "sounds")
            buffers_by_path.emplace(path_utf8(file.lexically_normal()), id);
        return true;
    };
    // Sound 3 is the one play_music starts below. It is loaded ahead of the rest, and the loop
    // passes over it so that it is not loaded twice.
    if (!load_builtin(3)) return fail_start(last_error);
    for (std::uint32_t id = 1; id <= builtin_sounds.size(); ++id) {
        if (id != 3 && !load_builtin(id)) return fail_start(last_error);
    }
    if (!create_sources()) return fail_start(last_error);
    initialise_world_reverb();
    load_weapon_sounds();
    // Comes last because it needs the loaded buffer and the music sources. A failure here fails
    // the whole start.
    if (config.play_menu_music_at_start && !play_music(3, 0.0f, default_music_fade_seconds)) {
        return fail_start(last_error);
    }
    return true;
}

// Refuses a second start without disturbing the running one. The early returns only set
// last_error, as nothing has been opened by then; from start_steps on, every failure also goes
// through the teardown.
bool OpenAlFrontendAudio::Impl::start() {
    if (device != nullptr || context != nullptr) {
        last_error = "OpenAL frontend audio is already started";
        return false;
    }
    if (!valid_openal_frontend_audio_config(config)) {
        last_error = "invalid OpenAL frontend audio configuration";
        return false;
    }
    quiet_openal_log();
    // Making our context current would displace one that belongs to other code, so the start is
    // refused instead.
    if (al.alcGetCurrentContext() != nullptr) {
        last_error = "another OpenAL context is already current on the main thread";
        return false;
    }
    // Files of the start with the same bytes are decoded once.
    start_decodes.emplace();
    bool started = false;
    // Both handlers end in fail_start, so an exception midway cannot leave a device or context
    // behind. Since nothing escapes, the reset of start_decodes below is reached on each path.
    try {
        started = start_steps();
    } catch (const std::exception& e) {
        started = fail_start(std::string("OpenAL frontend startup exception: ") + e.what());
    } catch (...) {
        started = fail_start("unknown OpenAL frontend startup exception");
    }
    start_decodes.reset();
    return started;
}

// A source of 0 means none, and the source is set back to 0 here, so a second call does nothing.
void OpenAlFrontendAudio::Impl::delete_source(ALuint& source) {
    if (source == 0) return;
    stop_and_detach(source);
    al.alDeleteSources(1, &source);
    source = 0;
}

// Needs our context to be current, which stop_all_objects sees to. Sources go before the effect
// slot and the buffers, because OpenAL refuses to delete a slot or buffer that a source still
// uses.
void OpenAlFrontendAudio::Impl::release_openal_objects() {
    stop_music(true);
    for (OneShotVoice& voice : one_shot_voices) {
        delete_source(voice.source);
        voice.active = false;
        voice.priority = false;
    }
    if (music_source != 0) {
        al.alDeleteSources(1, &music_source);
        music_source = 0;
    }
    if (music_fade_source != 0) {
        al.alDeleteSources(1, &music_fade_source);
        music_fade_source = 0;
        music_fading = false;
    }
    if (ambience_source != 0) {
        ambience_playing = false;
        pending_ambience.reset();
        delete_source(ambience_source);
    }
    for (LoopSlot& slot : loop_slots) {
        delete_source(slot.source);
        slot.active = false;
        slot.handle = 0;
    }
    for (ServerLoopSlot& loop : server_loops) {
        if (loop.source == 0) continue;
        stop_server_loop(loop);
        al.alDeleteSources(1, &loop.source);
        loop.source = 0;
    }
    // The function pointer is tested too, since it is null when EFX was not bound.
    if (reverb_slot != 0 && efx.delete_slots != nullptr) {
        efx.delete_slots(1, &reverb_slot);
        reverb_slot = 0;
    }
    if (reverb_effect != 0 && efx.delete_effects != nullptr) {
        efx.delete_effects(1, &reverb_effect);
        reverb_effect = 0;
    }
    for (BufferRecord& r : buffers) {
        if (r.buffer != 0) al.alDeleteBuffers(1, &r.buffer);
        r.buffer = 0;
    }
}

// Puts the bookkeeping back to its state before a start. The buffer records are simply dropped, so
// release_openal_objects must have deleted their OpenAL buffers first. The configuration and
// master_volume are not touched and carry over to the next start, while the environment returns to
// its defaults.
void OpenAlFrontendAudio::Impl::reset_tables() {
    one_shot_voices.clear();
    buffers.clear();
    voice_sequence = 0;
    variant_counter = 0;
    listener_position = {};
    music_wanted = false;
    music_fading = false;
    music_fade_seconds = default_music_fade_seconds;
    applied_reverb_decay = 1.0f;
    environment = {};
    applied_reverb_gain = 0.0f;
    for (auto& weapon : weapon_cue_pitch)
        weapon = {};
    buffers_by_path.clear();
    for (auto& names : named_buffers)
        names.clear();
    evictable_buffers.clear();
    deferred_one_shots.clear();
    pending_ambience.reset();
    decode_workers.shutdown();
    pending_named_buffers.clear();
    pending_server_loops.clear();
    dormant_server_loops.clear();
    pending_music.reset();
    next_named_id = first_named_id;
    next_loop_handle = 1;
    cosmetic_fire.clear();
    cosmetic_cues.clear();
    for (auto& list : weapon_shoot_buffers)
        list.clear();
    for (auto& list : weapon_reload_buffers)
        list.clear();
    for (auto& list : weapon_reload_done_buffers)
        list.clear();
    for (auto& weapon : weapon_cue_buffers) {
        for (auto& list : weapon)
            list.clear();
    }
}

// Undoes a full or partial start and can be called again, when only the tables are reset. The
// order matters: OpenAL objects need the context, the context needs the device, and so they go in
// that sequence.
void OpenAlFrontendAudio::Impl::stop_all_objects() {
    ALCcontext* previous = nullptr;
    bool restore = false;
    if (context != nullptr) {
        ALCcontext* current = al.alcGetCurrentContext();
        // After a start that failed before making the context current, or when other code has
        // switched contexts, ours is made current for the release. The previous one, which may be
        // null, is put back at the end.
        if (current != context) {
            previous = current;
            restore = true;
            al.alcMakeContextCurrent(context);
        }
        release_openal_objects();
    }
    reset_tables();
    if (context != nullptr) {
        // A context must not be current when it is destroyed.
        if (al.alcGetCurrentContext() == context) al.alcMakeContextCurrent(nullptr);
        al.alcDestroyContext(context);
        context = nullptr;
    }
    // OpenAL does not close a device that still has a context, so this follows the destruction
    // above.
    if (device != nullptr) {
        al.alcCloseDevice(device);
        device = nullptr;
    }
    if (restore) al.alcMakeContextCurrent(previous);
    playback_device.clear();
    // The default id matches no running thread.
    owner_thread = {};
}

// Returns 1 only when it is called before the start or from the wrong thread. Sound failures
// during the upkeep go to last_error and still return 0.
std::int32_t OpenAlFrontendAudio::Impl::tick(const core::TickContext& tick_context) {
    if (!started()) {
        last_error = not_started_text;
        return 1;
    }
    if (!on_owner()) {
        last_error = "OpenAL frontend audio ticked from non-owner thread";
        return 1;
    }
    drain_errors();
    pump_async_named_buffers();
    wake_dormant_server_loops();
    reclaim_voices();
    // Music that is wanted but no longer playing is started again without a wait for the caller.
    // If that fails, the rest of this tick is skipped and the next tick tries again.
    if (music_wanted && source_state(music_source) != AL_PLAYING &&
        !play_music(music_id, 0.0f, music_fade_seconds)) {
        return 0;
    }
    if (music_fading && music_fade_source != 0) {
        // The period is in nanoseconds. At 16,000,000 the step is 0.016 s, and with a fade rate of
        // 0.5 per second the gain drops by 0.008.
        const auto seconds =
            static_cast<float>(static_cast<double>(tick_context.period) / 1'000'000'000.0);
        music_fade_gain -= seconds * music_fade_rate;
        // The gain is tested before it is sent, so OpenAL never gets a negative one from here.
        if (music_fade_gain <= 0.0f) {
            stop_and_detach(music_fade_source);
            music_fading = false;
        } else {
            al.alSourcef(music_fade_source, AL_GAIN, music_fade_gain);
        }
    }
    if (ambience_playing) {
        // Enclosure runs from 0 to 1 and dampens the ambience: 0 keeps its full gain, 0.5 leaves
        // 0.6 of it and 1 leaves 0.2.
        const float target = (1.0f - 0.8f * environment.enclosure) * ambience_gain;
        // Avoids a call to OpenAL on each tick while the gain stands still.
        if (std::fabs(target - ambience_applied_gain) > 0.00001f) {
            ambience_applied_gain = target;
            al.alSourcef(ambience_source, AL_GAIN, target);
        }
    }
    if (const ALenum code = al.alGetError(); code != AL_NO_ERROR) {
        last_error = "OpenAL frontend maintenance failed: " + openal_error_text(code);
    }
    return 0;
}

// Silences playback but keeps the device, the sources and the loaded buffers, so new sounds can
// play without another start. Does nothing before the start or on a foreign thread.
void OpenAlFrontendAudio::Impl::stop_all() {
    if (!started() || !on_owner()) return;
    // Must be cleared, or the next tick would find the music source stopped and start the music
    // again.
    music_wanted = false;
    current_music_name.clear();
    if (music_source != 0) stop_and_detach(music_source);
    cut_fade();
    music_fade_seconds = default_music_fade_seconds;
    ambience_playing = false;
    pending_ambience.reset();
    if (ambience_source != 0) stop_and_detach(ambience_source);
    stop_named_loops();
    // One-shots still waiting are dropped too, so that none begins after the stop.
    deferred_one_shots.clear();
    for (LoopSlot& slot : loop_slots) {
        if (!slot.active) continue;
        stop_and_detach(slot.source);
        slot.active = false;
        slot.handle = 0;
    }
    for (OneShotVoice& voice : one_shot_voices) {
        stop_and_detach(voice.source);
        voice.active = false;
        voice.priority = false;
    }
}

OpenAlFrontendAudio::OpenAlFrontendAudio(OpenAlFrontendAudioConfig config)
    : OpenAlFrontendAudio(std::move(config), system_openal_api()) {}

OpenAlFrontendAudio::OpenAlFrontendAudio(OpenAlFrontendAudioConfig config, const OpenAlApi& api)
    : impl_(std::make_unique<Impl>(std::move(config), api)) {}

// The destructor relies on stop() being harmless when nothing was started or all is already
// stopped.
OpenAlFrontendAudio::~OpenAlFrontendAudio() {
    stop();
}

std::string_view OpenAlFrontendAudio::name() const {
    return "openal-frontend-audio";
}

bool OpenAlFrontendAudio::start() {
    return impl_->start();
}

std::int32_t OpenAlFrontendAudio::tick(const core::TickContext& context) {
    return impl_->tick(context);
}

void OpenAlFrontendAudio::stop() {
    if (impl_ != nullptr) impl_->stop_all_objects();
}

// Moves the listener and leaves its orientation as it is. A refused call only sets last_error, so
// the earlier position stays in force.
void OpenAlFrontendAudio::set_listener(SoundPosition position) {
    Impl& m = *impl_;
    if (!m.started()) {
        m.last_error = Impl::not_started_text;
        return;
    }
    if (!m.on_owner()) {
        m.last_error = "OpenAL listener changed from non-owner thread";
        return;
    }
    if (!Impl::finite(position)) {
        m.last_error = "invalid OpenAL listener position";
        return;
    }
    m.drain_errors();
    m.al.alListener3f(AL_POSITION, position.x, position.y, position.z);
    m.listener_position = position;
    if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
        m.last_error = "cannot change OpenAL listener: " + openal_error_text(code);
    }
}

void OpenAlFrontendAudio::set_listener_pose(SoundPosition position,
                                            const std::array<float, 3>& forward,
                                            const std::array<float, 3>& up) {
    Impl& m = *impl_;
    if (!m.started()) {
        m.last_error = Impl::not_started_text;
        return;
    }
    if (!m.on_owner()) {
        m.last_error = "OpenAL listener changed from non-owner thread";
        return;
    }
    // Squared lengths below 0.5 are refused, which rules out zero vectors without asking for exact
    // unit length: (0.7, 0, 0) gives 0.49 and fails, (0.8, 0, 0) gives 0.64 and passes.
    const auto squared = [](const std::array<float, 3>& v) {
        return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    };
    // Tested separately because NaN compares false with 0.5 and would pass the length test.
    const bool all_finite =
        Impl::finite(position) &&
        std::all_of(forward.begin(), forward.end(), [](float v) { return std::isfinite(v); }) &&
        std::all_of(up.begin(), up.end(), [](float v) { return std::isfinite(v); });
    // Everything is judged before the first OpenAL call, so a bad direction does not leave the
    // position changed alone.
    if (!all_finite || squared(forward) < 0.5f || squared(up) < 0.5f) {
        m.last_error = "invalid OpenAL listener pose";
        return;
    }
    m.drain_errors();
    m.al.alListener3f(AL_POSITION, position.x, position.y, position.z);
    const ALfloat orientation[] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    m.al.alListenerfv(AL_ORIENTATION, orientation);
    m.listener_position = position;
    if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
        m.last_error = "cannot change OpenAL listener pose: " + openal_error_text(code);
    }
}

// Stores the cleaned values even before the start, where initialise_world_reverb picks them up.
// After it, only the reverb is updated here; the enclosure takes effect in tick, through the
// ambience gain.
void OpenAlFrontendAudio::apply_environment_audio(const EnvironmentAudioState& state) {
    Impl& m = *impl_;
    // Limits a value to 0..1 and turns NaN and both infinities into 0, so 1.7 becomes 1 and an
    // infinite gain is silence.
    const auto unit = [](float v) {
        return std::isfinite(v) && v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    };
    m.environment.decay_seconds = std::isfinite(state.decay_seconds) ? state.decay_seconds : 1.0f;
    m.environment.reverb_gain = unit(state.reverb_gain);
    m.environment.enclosure = unit(state.enclosure);
    if (!m.started() || !m.on_owner()) return;
    m.drain_errors();
    const EnvironmentAudioState& e = m.environment;
    // The ids show that the reverb was set up. The thresholds keep an unchanged environment from
    // reloading the effect on each call.
    if (m.reverb_effect != 0 && m.reverb_slot != 0 && m.efx.effectf != nullptr &&
        m.efx.slot_i != nullptr &&
        (std::fabs(e.reverb_gain - m.applied_reverb_gain) >= 0.0001f ||
         std::fabs(e.decay_seconds - m.applied_reverb_decay) >= 0.0001f)) {
        m.efx.effectf(m.reverb_effect, AL_REVERB_GAIN, std::clamp(e.reverb_gain, 0.0f, 1.0f));
        m.efx.effectf(m.reverb_effect, AL_REVERB_DECAY_TIME,
                      std::clamp(e.decay_seconds, 0.1f, 20.0f));
        m.efx.effectf(m.reverb_effect, AL_REVERB_GAINHF, 0.89f);
        // Changing the effect does not reach the slot by itself; attaching it again copies the new
        // parameters.
        m.efx.slot_i(m.reverb_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m.reverb_effect));
        m.applied_reverb_gain = e.reverb_gain;
        m.applied_reverb_decay = e.decay_seconds;
    }
    m.drain_errors();
}

// Before the start this only stores the volume, and start_steps applies it later.
bool OpenAlFrontendAudio::set_master_volume(float volume) {
    Impl& m = *impl_;
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        m.last_error = "master volume must be finite and within 0..1";
        return false;
    }
    if (m.started()) {
        if (!m.on_owner()) {
            m.last_error = "OpenAL master volume changed from a non-owner thread";
            return false;
        }
        m.drain_errors();
        m.al.alListenerf(AL_GAIN, volume);
        if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
            m.last_error = "cannot apply OpenAL master volume: " + openal_error_text(code);
            return false;
        }
    }
    // Stored only after OpenAL has accepted the volume, so a failed call leaves the old value in
    // master_volume().
    m.master_volume = volume;
    m.last_error.clear();
    return true;
}

bool OpenAlFrontendAudio::set_music_volume(float volume) {
    Impl& m = *impl_;
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        m.last_error = "music volume must be finite and within 0..1";
        return false;
    }
    if (m.started()) {
        if (!m.on_owner()) {
            m.last_error = "OpenAL music volume changed from a non-owner thread";
            return false;
        }
        // Only the main music source is changed; a track fading out keeps following
        // music_fade_gain in tick.
        if (m.music_source != 0) {
            m.drain_errors();
            m.al.alSourcef(m.music_source, AL_GAIN, volume);
            if (const ALenum code = m.al.alGetError(); code != AL_NO_ERROR) {
                m.last_error = "cannot apply OpenAL music volume: " + openal_error_text(code);
                return false;
            }
        }
    }
    // Kept in the configuration, which outlives a stop, so a restart begins with this volume.
    m.config.music_volume = volume;
    m.last_error.clear();
    return true;
}

void OpenAlFrontendAudio::stop_all() {
    impl_->stop_all();
}

bool OpenAlFrontendAudio::is_started() const {
    return impl_->started();
}

// A view of the engine's own string, which a stop empties; copy it to keep the name.
std::string_view OpenAlFrontendAudio::playback_device() const {
    return impl_->playback_device;
}

// Later calls overwrite or clear the text behind this view, so copy it before calling anything
// else.
std::string_view OpenAlFrontendAudio::last_error() const {
    return impl_->last_error;
}

float OpenAlFrontendAudio::master_volume() const {
    return impl_->master_volume;
}

float OpenAlFrontendAudio::music_volume() const {
    return impl_->config.music_volume;
}

bool OpenAlFrontendAudio::music_fading() const {
    return impl_->music_fading;
}

// Returns the values as cleaned on arrival; the decay may lie outside the 0.1 to 20 seconds sent
// to the reverb.
EnvironmentAudioState OpenAlFrontendAudio::environment_audio() const {
    return impl_->environment;
}

// Counts the engine's own flags and does not ask OpenAL, so it needs no current context.
std::size_t OpenAlFrontendAudio::active_one_shot_voices() const {
    return static_cast<std::size_t>(std::count_if(impl_->one_shot_voices.begin(),
                                                  impl_->one_shot_voices.end(),
                                                  [](const auto& v) { return v.active; }));
}

// Covers loop_slots alone; music, ambience and the server_loops are not in this number.
std::size_t OpenAlFrontendAudio::active_loop_voices() const {
    return static_cast<std::size_t>(std::count_if(impl_->loop_slots.begin(),
                                                  impl_->loop_slots.end(),
                                                  [](const auto& s) { return s.active; }));
}

std::uint64_t OpenAlFrontendAudio::resident_music_ambience_bytes() const {
    return impl_->resident_evictable_bytes();
}

std::size_t OpenAlFrontendAudio::pending_named_decodes() const {
    return impl_->pending_named_buffers.size();
}

}  // namespace quarrion::audio
