/*
 * Holds the whole private state of the OpenAL sound engine and the small helpers its sources
 * share. A sound id leads through `buffers` to an OpenAL buffer, and the play and start methods
 * put that buffer on a one-shot, loop, server loop, music or ambience source. A named sound that
 * is still being decoded is known by a string key: requests for it wait in the pending and
 * deferred records under that key until pump_async_named_buffers takes the decode and
 * release_waiters passes on the new id. A non-null `context` is what counts as started, and
 * usable() checks it together with the owner thread.
 */
#pragma once
// The sound engine's private state, shared by its sources and by nothing
// else. Each group of members below names the source that defines it.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/decode_workers.h"
#include "audio/openal_api.h"
#include "audio/openal_frontend_audio.h"

namespace quarrion::audio {

// While the engine starts: the PCM of the files it decoded, by their bytes,
// so that a file whose bytes an earlier one of the start had is uploaded from
// that decode instead of decoded again. Kept up to a budget and dropped when
// the start ends.
struct StartDecodes {
    // Files of other sizes are told apart without reading their bytes.
    struct ByteOrder {
        // Must stay a strict ordering, since the map treats two keys as the same file when neither
        // sorts before the other.
        bool operator()(const std::vector<std::uint8_t>& a,
                        const std::vector<std::uint8_t>& b) const {
            // Size decides first, so three bytes of 9 sort before four bytes of 0 and the contents
            // are not compared.
            if (a.size() != b.size()) return a.size() < b.size();
            // Both sizes are equal here. Two empty files return false both ways and so count as
            // equal, and memcmp is never handed the null pointer that an empty vector's data() may
            // return.
            return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    std::map<std::vector<std::uint8_t>, DecodedAudio, ByteOrder> by_bytes;
    std::size_t kept_bytes = 0;
};

// The OpenAL names and the device and context pointers below are plain values, so destroying an
// Impl releases none of them; release_openal_objects() has to run while the context still exists.
struct OpenAlFrontendAudio::Impl {
    static constexpr float default_music_fade_seconds = 6.5f;
    static constexpr std::size_t loop_slot_count = 24;
    static constexpr std::size_t server_loop_count = 16;
    // Valid weapon indices are 0 to 64, while weapons arrive as a std::uint8_t of up to 255, so an
    // index needs a range check before it reaches the tables of this size.
    static constexpr std::size_t weapon_count = 65;
    // Named sounds are numbered from here upwards, clear of small fixed ids such as the 3 that
    // music_id starts with.
    static constexpr std::uint32_t first_named_id = 1000;
    static constexpr char not_started_text[] = "OpenAL frontend audio is not started";
    static constexpr char foreign_thread_text[] =
        "OpenAL frontend audio used from non-owner thread";

    // The values double as indices into named_buffers, which has three maps; a fourth directory
    // needs a fourth map there.
    enum class NamedDirectory : std::uint8_t { sounds = 0, ambients = 1, music = 2 };

    struct BufferRecord {
        std::uint32_t sound_id = 0;
        ALuint buffer = 0;
        float seconds = 0.0f;
        std::uint64_t bytes = 0;
    };
    struct OneShotVoice {
        ALuint source = 0;
        std::uint64_t sequence = 0;
        bool active = false;
        bool priority = false;
        std::uint16_t voice_key = 0;
    };
    struct LoopSlot {
        ALuint source = 0;
        std::uint32_t handle = 0;
        SoundPosition position;
        float gain = 0.0f;
        SpatialSoundProfile profile = SpatialSoundProfile::local;
        bool relative = false;
        bool active = false;
        bool waiting = false;
        bool reverb_send = true;
        std::string key;
    };
    struct ServerLoopSlot {
        ALuint source = 0;
        // The caller's own slot number, which can be as high as 255 while server_loops has 16
        // entries.
        std::uint8_t slot = 0;
        SoundPosition position;
        float gain = 0.0f;
        bool relative = false;
        bool active = false;
    };
    struct PendingServerLoopRequest {
        std::string key;
        SoundPosition position;
        float gain = 0.0f;
        bool relative = false;
        float rolloff = 0.0f;
        float start_offset = 0.0f;
    };
    struct CosmeticFire {
        std::vector<std::uint32_t> sound_ids;
        float gain = 1.0f;
    };
    // Leads from a sound id back to its key, directory and name, the opposite direction to
    // named_buffers, so that an evicted sound can be found in the tables that still list it.
    struct EvictableBuffer {
        std::string key;
        NamedDirectory directory = NamedDirectory::sounds;
        std::string name;
        std::uint64_t stamp = 0;
    };
    // The future makes this record movable but not copyable.
    struct PendingNamedBuffer {
        std::uint32_t id = 0;
        std::filesystem::path path;
        NamedDirectory directory = NamedDirectory::sounds;
        std::string name;
        std::future<AsyncDecodedAudio> result;
    };
    // Mirrors every parameter of play() except the sound id, so a parked sound can start later
    // just as it was asked for. A parameter added to play() needs a field here and a line in
    // play_request(), or parked sounds lose it.
    struct PendingOneShot {
        SoundPosition position;
        float gain = 1.0f;
        bool relative = false;
        bool priority = false;
        float start_offset = 0.0f;
        float rolloff = 0.15f;
        SpatialSoundProfile profile = SpatialSoundProfile::local;
        float pitch = 1.0f;
        bool reverb_send = true;
        std::uint16_t voice_key = 0;
    };
    struct DeferredOneShot {
        std::string key;
        PendingOneShot request;
        // Taken from the steady clock, so a change of the system time neither expires a waiting
        // sound early nor keeps it longer.
        std::chrono::steady_clock::time_point deadline;
    };
    struct PendingAmbience {
        std::string key;
        float volume = 0.0f;
        float start_offset = 0.0f;
    };
    struct PendingMusic {
        std::string key;
        float start_offset = 0.0f;
        float fade = default_music_fade_seconds;
    };
    struct NamedBufferRequest {
        std::uint32_t id = 0;
        std::string key;
        bool pending = false;
    };
    // EFX is an OpenAL extension whose functions are looked up by name at run time; each pointer
    // stays null until bind() fills it and must not be called before then.
    struct Efx {
        LPALGENEFFECTS gen_effects = nullptr;
        LPALDELETEEFFECTS delete_effects = nullptr;
        LPALEFFECTI effecti = nullptr;
        LPALEFFECTF effectf = nullptr;
        LPALGENAUXILIARYEFFECTSLOTS gen_slots = nullptr;
        LPALDELETEAUXILIARYEFFECTSLOTS delete_slots = nullptr;
        LPALAUXILIARYEFFECTSLOTI slot_i = nullptr;
    };

    // Opens nothing: device and context stay null until start(). Only a reference to the API table
    // is kept, so the table must outlive this object.
    Impl(OpenAlFrontendAudioConfig c, const OpenAlApi& a) : config(std::move(c)), al(a) {}

    OpenAlFrontendAudioConfig config;
    const OpenAlApi& al;
    std::string playback_device;
    ALCdevice* device = nullptr;
    // Also serves as the started flag, so it has to become null again when the context is
    // destroyed, or usable() would let calls through to a dead context.
    ALCcontext* context = nullptr;
    ALuint music_source = 0;
    // A second source lets the previous track fade out while music_source already plays the next
    // one.
    ALuint music_fade_source = 0;
    ALuint ambience_source = 0;
    ALuint reverb_effect = 0;
    // 0 means there is no reverb, and set_send() then does nothing.
    ALuint reverb_slot = 0;
    Efx efx;
    float music_fade_gain = 0.0f;
    // The reciprocal of the fade length: 1 / 6.5 is about 0.154 per second, which takes a gain of
    // 1 to 0 in 6.5 seconds. It has to change together with music_fade_seconds.
    float music_fade_rate = 1.0f / default_music_fade_seconds;
    float music_fade_seconds = default_music_fade_seconds;
    bool music_fading = false;
    float ambience_applied_gain = 0.0f;
    float ambience_gain = 0.0f;
    bool ambience_playing = false;
    EnvironmentAudioState environment;
    float applied_reverb_gain = 0.0f;
    float applied_reverb_decay = 1.0f;
    bool direct_channels = false;
    std::vector<BufferRecord> buffers;
    std::vector<OneShotVoice> one_shot_voices;
    std::string last_error;
    // Before it is assigned it equals no running thread's id, so on_owner() is false for every
    // caller.
    std::thread::id owner_thread;
    std::uint64_t voice_sequence = 0;
    std::uint64_t variant_counter = 0;
    SoundPosition listener_position;
    float master_volume = 1.0f;
    bool music_wanted = false;
    std::uint32_t music_id = 3;
    // std::less<> allows a lookup by std::string_view without building a std::string first.
    std::map<std::string, CosmeticFire, std::less<>> cosmetic_fire;
    std::map<std::string, std::map<std::string, std::vector<std::uint32_t>, std::less<>>,
             std::less<>>
        cosmetic_cues;
    std::array<std::vector<std::uint32_t>, weapon_count> weapon_shoot_buffers;
    std::array<std::vector<std::uint32_t>, weapon_count> weapon_reload_buffers;
    std::array<std::vector<std::uint32_t>, weapon_count> weapon_reload_done_buffers;
    std::array<std::array<std::vector<std::uint32_t>, world::weapon_cue_count>, weapon_count>
        weapon_cue_buffers;
    // Two floats for each weapon and cue. The braces zero them; unlike the vectors above, plain
    // floats would otherwise start with indeterminate values.
    std::array<std::array<std::array<float, 2>, world::weapon_cue_count>, weapon_count>
        weapon_cue_pitch{};
    std::map<std::string, std::uint32_t> buffers_by_path;
    // While the engine starts, the files it decoded (see StartDecodes).
    std::optional<StartDecodes> start_decodes;
    std::array<std::map<std::string, std::uint32_t>, 3> named_buffers;
    std::map<std::uint32_t, EvictableBuffer> evictable_buffers;
    std::uint64_t evictable_clock = 0;
    std::vector<DeferredOneShot> deferred_one_shots;
    // Room for one waiting request only, so a newer one replaces the older.
    std::optional<PendingAmbience> pending_ambience;
    std::map<std::string, PendingNamedBuffer> pending_named_buffers;
    std::optional<PendingMusic> pending_music;
    std::string current_music_name;
    // Keyed by server slot, so a slot has at most one request waiting for its decode.
    std::map<std::uint8_t, PendingServerLoopRequest> pending_server_loops;
    // Positioned server loops asked for beyond hearing; the tick starts them
    // once the listener comes within range.
    struct DormantServerLoop {
        // Already a resolved id, not a key as in PendingServerLoopRequest: this loop waits for the
        // listener, not for a decode.
        std::uint32_t sound_id = 0;
        SoundPosition position;
        float gain = 0.0f;
        bool relative = false;
        float rolloff = 0.0f;
        float start_offset = 0.0f;
    };
    std::map<std::uint8_t, DormantServerLoop> dormant_server_loops;
    std::uint32_t next_named_id = first_named_id;
    std::array<LoopSlot, loop_slot_count> loop_slots;
    // Starts at 1 because 0 is what a refused start returns.
    std::uint32_t next_loop_handle = 1;
    std::array<ServerLoopSlot, server_loop_count> server_loops;
    // Declared last so that its threads end before anything they could outlive.
    DecodeWorkers decode_workers;

    // ---- Shared helpers, defined here

    static bool finite(SoundPosition p) {
        // One NaN or infinite coordinate is enough to reject the whole position.
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }

    bool started() const { return context != nullptr; }
    bool on_owner() const { return std::this_thread::get_id() == owner_thread; }

    // Not started or a foreign thread: writes the text and returns false.
    bool usable() {
        // Checked before the thread: with no owner set yet, the other order would report a foreign
        // thread when the engine simply has not started. On success last_error keeps its earlier
        // text.
        if (!started()) {
            last_error = not_started_text;
            return false;
        }
        if (!on_owner()) {
            last_error = foreign_thread_text;
            return false;
        }
        return true;
    }

    void drain_errors() {
        // Each call returns the stored error and clears it, so one old error takes two calls, the
        // second returning AL_NO_ERROR. The cap of 64 ends the loop even if errors keep coming, as
        // they can without a current context.
        for (int i = 0; i < 64 && al.alGetError() != AL_NO_ERROR; ++i) {
        }
    }

    void stop_and_detach(ALuint source) {
        // The stop has to come first, because OpenAL refuses to change the buffer of a playing or
        // paused source. Detaching then allows the buffer to be deleted.
        al.alSourceStop(source);
        al.alSourcei(source, AL_BUFFER, 0);
    }

    ALint source_state(ALuint source) {
        // If the query fails and writes nothing, the source reads as never played rather than as a
        // random state.
        ALint state = AL_INITIAL;
        al.alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    const BufferRecord* record_for(std::uint32_t sound_id) const {
        // A linear search in which the first match wins. The returned pointer goes into the
        // vector, so it must not be kept across anything that adds or removes records.
        for (const BufferRecord& r : buffers) {
            if (r.sound_id == sound_id) return &r;
        }
        return nullptr;
    }

    ALuint buffer_for(std::uint32_t sound_id) const {
        const BufferRecord* r = record_for(sound_id);
        // An unknown id gives 0, which OpenAL takes as "no buffer"; attaching it would empty the
        // source, so callers need to test for it.
        return r != nullptr ? r->buffer : 0;
    }

    void set_send(ALuint source, ALuint slot) {
        // Passing slot 0 is valid and disconnects the source from the reverb; it is reverb_slot
        // being 0 that skips the call.
        if (reverb_slot != 0 && source != 0) {
            al.alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0,
                          AL_FILTER_NULL);
        }
    }

    // ---- Device, sources, reverb, start, stop and tick (openal_frontend_audio.cpp)
    bool create_source(ALuint& source, const char* failure);
    bool create_sources();
    // Defined in a source file rather than here, so only that source can instantiate it
    // implicitly.
    template <typename F>
    bool bind(F& target, const char* name);
    void initialise_world_reverb();
    bool fail_start(std::string message);
    bool open_device();
    bool start_steps();
    bool start();
    void delete_source(ALuint& source);
    void release_openal_objects();
    void reset_tables();
    void stop_all_objects();
    std::int32_t tick(const core::TickContext& tick_context);
    void stop_all();

    // ---- Voices and loops (openal_frontend_audio_voices.cpp)

    // Applies `start_offset` wrapped by the sound's length, when the
    // remainder is above 0.
    void apply_start_offset(ALuint source, std::uint32_t sound_id, float start_offset) const;
    void free_voice(OneShotVoice& voice);
    void reclaim_voices();
    void play(std::uint32_t sound_id, SoundPosition position, float gain, bool relative,
              bool priority, float start_offset, float rolloff, SpatialSoundProfile profile,
              float pitch, bool reverb_send, std::uint16_t voice_key);
    void play_request(std::uint32_t sound_id, const PendingOneShot& r);
    void play_interface(std::uint32_t sound_id, bool priority, bool reverb_send);
    LoopSlot* free_loop_slot();
    LoopSlot* loop_with_handle(std::uint32_t handle);
    bool begin_loop_playback(LoopSlot& slot, ALuint buffer, bool reverb_send);
    void stop_server_loop(ServerLoopSlot& entry);
    ServerLoopSlot* active_server_loop(std::uint8_t slot);
    bool start_server_loop(std::uint8_t slot, std::uint32_t sound_id, SoundPosition position,
                           float gain, bool relative, float rolloff, float start_offset);
    void wake_dormant_server_loops();
    void stop_named_loops();

    // ---- Music and ambience (openal_frontend_audio_music.cpp)

    void hand_music_to_fade();
    void cut_fade();
    void apply_bed_offset(ALuint source, const BufferRecord& r, float start_offset);
    // Starts a looping bed at the listener, without distance attenuation;
    // `no_send` also disconnects it from the reverb. The OpenAL error, if any.
    ALenum start_bed(ALuint s, const BufferRecord& bed, float gain, float start_offset,
                     bool no_send);
    bool play_music(std::uint32_t sound_id, float start_offset, float fade);
    void stop_music(bool immediate);
    bool play_ambience(std::uint32_t sound_id, float volume, float start_offset);
    void stop_ambience_source();
    bool play_named_music(std::string_view name, float start_offset, float fade);

    // ---- Buffers and named sounds (openal_frontend_audio_named.cpp)

    bool upload_buffer(std::uint32_t sound_id, const std::filesystem::path& path,
                       const DecodedAudio& audio);
    bool load_buffer(std::uint32_t sound_id, const std::filesystem::path& path);
    static bool regular_file(const std::filesystem::path& path);
    std::vector<std::uint32_t> load_optional_group(std::string_view group,
                                                   const std::filesystem::path& folder);
    static std::optional<NamedDirectory> directory_of(std::string_view folder);
    NamedBufferRequest request_named_buffer_async(std::string_view folder, std::string_view name);
    void remember_named(NamedDirectory directory, std::string_view name, const std::string& key,
                        std::uint32_t sound_id);
    // OpenAL will not delete a buffer while a source holds it, so eviction depends on this answer.
    bool buffer_attached(ALuint buffer);
    std::uint64_t resident_evictable_bytes() const;
    void evict_to_budget();
    bool play_named_or_defer(std::string_view folder, std::string_view name,
                             const PendingOneShot& request);
    // The request is taken by value, so changes made to it do not reach the caller's copy.
    bool play_named(std::string_view folder, std::string_view name, SoundPosition position,
                    PendingOneShot request);
    // Takes every finished decode, uploads it and releases what waited for it.
    void pump_async_named_buffers();
    void release_waiters(const std::string& key, std::uint32_t id);

    // ---- Weapon and cosmetic sounds (openal_frontend_audio_weapons.cpp)

    void load_weapon_sounds();
    // Picks list[variant mod size] with a seeded detune and plays it.
    void play_variant(const std::vector<std::uint32_t>& list, std::uint8_t weapon,
                      std::uint8_t variant, float low, float high, SoundPosition position,
                      float gain, bool relative, bool reverb_send);
};

}  // namespace quarrion::audio
