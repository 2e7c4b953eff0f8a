// The engine's buffers and named sounds: uploads, sound groups found in a
// folder, the sounds asked for by name and decoded on the workers, the budget
// that evicts music and ambience beds, and the one-shots parked until their
// decode is done.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "audio/ogg_decode.h"
#include "audio/openal_frontend_audio.h"
#include "audio/openal_frontend_audio_internal.h"
#include "audio/sound_group.h"
#include "core/asset_reads.h"

namespace quarrion::audio {

namespace {

// 128 MiB of decoded samples, counted over the named music and ambience beds only.
constexpr std::uint64_t evictable_budget_bytes = 134'217'728;
constexpr std::size_t deferred_one_shot_limit = 64;
// The most bytes, compressed and decoded, a start keeps of its decodes.
constexpr std::size_t start_decode_budget_bytes = 16'777'216;
// A one-shot whose decode takes longer than this is dropped, since it would sound too late for its
// event.
constexpr auto deferred_one_shot_lifetime = std::chrono::milliseconds(300);

// The name becomes part of a file path, so only ASCII letters, digits, underscore and hyphen pass.
// "wind_01" is accepted, while a name with a slash or a dot could point outside its folder or
// change the extension and is refused, as is one of more than 96 characters.
bool safe_named_resource(std::string_view name) {
    if (name.empty() || name.size() > 96) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

// Creates the OpenAL buffer and records it under sound_id. The record is added only once the
// upload has succeeded, so an id found in buffers has its samples in place. Old errors are drained
// first so that the checks below report this upload alone.
bool OpenAlFrontendAudio::Impl::upload_buffer(std::uint32_t sound_id,
                                              const std::filesystem::path& path,
                                              const DecodedAudio& audio) {
    drain_errors();
    ALuint buffer = 0;
    al.alGenBuffers(1, &buffer);
    ALenum code = al.alGetError();
    if (code != AL_NO_ERROR || buffer == 0) {
        last_error =
            "cannot create OpenAL buffer for '" + path_utf8(path) + "': " + openal_error_text(code);
        return false;
    }
    const ALenum format = audio.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // The samples are 16-bit and counted over all channels: one second of stereo at 48000 Hz is
    // 96000 samples and 192000 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(audio.samples.size()) * 2u;
    al.alBufferData(buffer, format, audio.samples.data(), static_cast<ALsizei>(bytes),
                    audio.sample_rate);
    code = al.alGetError();
    if (code != AL_NO_ERROR) {
        // No record refers to this buffer yet, so it has to be deleted here or it would leak.
        al.alDeleteBuffers(1, &buffer);
        last_error =
            "cannot upload OpenAL buffer for '" + path_utf8(path) + "': " + openal_error_text(code);
        return false;
    }
    const std::size_t channels = static_cast<std::size_t>(std::max(audio.channels, 1));
    // Frames, not samples, give the length: 96000 stereo samples are 48000 frames, which is 1
    // second at 48000 Hz. The lower bound of 1 on channels keeps the division from a zero.
    const std::size_t frames = audio.samples.size() / channels;
    buffers.push_back({sound_id, buffer,
                       static_cast<float>(frames) / static_cast<float>(audio.sample_rate), bytes});
    return true;
}

// Reads and decodes on the calling thread. While start_decodes exists, decodes are kept by the
// file's bytes, so two files with the same content are decoded once, though each id still gets its
// own buffer.
bool OpenAlFrontendAudio::Impl::load_buffer(std::uint32_t sound_id,
                                            const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    if (!read_audio_file(path, bytes, last_error)) return false;
    if (start_decodes) {
        if (const auto found = start_decodes->by_bytes.find(bytes);
            found != start_decodes->by_bytes.end()) {
            return upload_buffer(sound_id, path, found->second);
        }
    }
    DecodedAudio audio;
    if (!decode_ogg_memory(bytes.data(), bytes.size(), path_utf8(path), audio, last_error)) {
        return false;
    }
    if (!upload_buffer(sound_id, path, audio)) return false;
    // Taken before the moves below, which leave both containers without their contents.
    const std::size_t cost = bytes.size() + audio.samples.size() * sizeof(std::int16_t);
    // A decode that would pass the budget is simply not kept; its buffer is already uploaded, and
    // a smaller file may still fit later.
    if (start_decodes && start_decodes->kept_bytes + cost <= start_decode_budget_bytes) {
        start_decodes->kept_bytes += cost;
        start_decodes->by_bytes.emplace(std::move(bytes), std::move(audio));
    }
    return true;
}

// The error_code overload turns a file system error into false instead of an exception.
bool OpenAlFrontendAudio::Impl::regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && !ec;
}

// Returns the ids of the group's files that could be loaded, in the order of the stems. A missing
// or undecodable file is skipped, so the result can be shorter than the group or empty.
std::vector<std::uint32_t> OpenAlFrontendAudio::Impl::load_optional_group(
    std::string_view group, const std::filesystem::path& folder) {
    std::vector<std::uint32_t> ids;
    for (const std::string& stem : sound_group_stems(group)) {
        const std::filesystem::path file = folder / (stem + ".ogg");
        if (!regular_file(file)) {
            core::record_asset_read(file, false);
            continue;
        }
        // The normalised path is the key shared with the named requests, so a file they have
        // loaded is reused here and the other way round.
        const std::string key = path_utf8(file.lexically_normal());
        if (const auto found = buffers_by_path.find(key); found != buffers_by_path.end()) {
            ids.push_back(found->second);
            continue;
        }
        // The id is used up even if the load fails, which leaves a gap in the numbers but never
        // gives one id to two sounds.
        const std::uint32_t id = next_named_id++;
        if (load_buffer(id, file)) {
            buffers_by_path[key] = id;
            ids.push_back(id);
        }
    }
    return ids;
}

std::optional<OpenAlFrontendAudio::Impl::NamedDirectory> OpenAlFrontendAudio::Impl::directory_of(
    std::string_view folder) {
    if (folder == "sounds") return NamedDirectory::sounds;
    if (folder == "ambients") return NamedDirectory::ambients;
    if (folder == "music") return NamedDirectory::music;
    return std::nullopt;
}

// Answers in one of three ways: an id for a loaded buffer, id 0 with pending set and the key to
// wait on, or an empty result for a failure. The lookup goes from the name to the path to the
// decodes under way, and only then starts a new one.
OpenAlFrontendAudio::Impl::NamedBufferRequest OpenAlFrontendAudio::Impl::request_named_buffer_async(
    std::string_view folder, std::string_view name) {
    const std::optional<NamedDirectory> directory = directory_of(folder);
    if (!directory || !safe_named_resource(name)) {
        last_error = "unsafe asynchronous audio resource";
        return {};
    }
    auto& names = named_buffers[static_cast<std::size_t>(*directory)];
    if (const auto found = names.find(std::string(name)); found != names.end()) {
        if (const auto e = evictable_buffers.find(found->second); e != evictable_buffers.end()) {
            // Each use renews the stamp, which makes evict_to_budget take the bed that has gone
            // unused the longest.
            e->second.stamp = ++evictable_clock;
        }
        return {found->second, {}, false};
    }
    const std::filesystem::path file =
        (config.asset_root / std::string(folder) / (std::string(name) + ".ogg")).lexically_normal();
    const std::string key = path_utf8(file);
    if (!regular_file(file)) {
        core::record_asset_read(file, false);
        last_error = "named audio resource is unavailable: " + key;
        return {};
    }
    // The file may have been loaded by another route, such as a sound group; it then only needs
    // its name recorded.
    if (const auto found = buffers_by_path.find(key); found != buffers_by_path.end()) {
        const std::uint32_t id = found->second;
        remember_named(*directory, name, key, id);
        return {id, key, false};
    }
    // A second request for the same file joins the decode already running, and both wait on the
    // same key.
    if (pending_named_buffers.count(key) != 0) return {0, key, true};
    std::future<AsyncDecodedAudio> result;
    try {
        result = decode_workers.submit(file);
    } catch (const std::system_error& e) {
        last_error = "cannot start background audio decode for '" + key + "': " + e.what();
        return {};
    }
    // The id is reserved now but the caller still gets 0, because nothing can be played under it
    // until pump_async_named_buffers has uploaded the samples.
    const std::uint32_t id = next_named_id++;
    pending_named_buffers.emplace(
        key, PendingNamedBuffer{id, file, *directory, std::string(name), std::move(result)});
    return {0, key, true};
}

void OpenAlFrontendAudio::Impl::remember_named(NamedDirectory directory, std::string_view name,
                                               const std::string& key, std::uint32_t sound_id) {
    named_buffers[static_cast<std::size_t>(directory)][std::string(name)] = sound_id;
    buffers_by_path[key] = sound_id;
    // Only music and ambience can be evicted; entries of the sounds folder stay loaded.
    if (directory == NamedDirectory::sounds) return;
    evictable_buffers[sound_id] = {key, directory, std::string(name), ++evictable_clock};
    evict_to_budget();
}

// Asks OpenAL what each source holds instead of relying on the slots' own flags, because deleting
// a buffer that is still attached is an error. A finished one-shot therefore holds its buffer
// until free_voice detaches it.
bool OpenAlFrontendAudio::Impl::buffer_attached(ALuint buffer) {
    const auto attached = [&](ALuint source) {
        if (source == 0) return false;
        ALint current = 0;
        al.alGetSourcei(source, AL_BUFFER, &current);
        return static_cast<ALuint>(current) == buffer;
    };
    if (attached(music_source) || attached(music_fade_source) || attached(ambience_source)) {
        return true;
    }
    for (const OneShotVoice& v : one_shot_voices) {
        if (attached(v.source)) return true;
    }
    for (const LoopSlot& slot : loop_slots) {
        if (attached(slot.source)) return true;
    }
    for (const ServerLoopSlot& loop : server_loops) {
        if (attached(loop.source)) return true;
    }
    return false;
}

std::uint64_t OpenAlFrontendAudio::Impl::resident_evictable_bytes() const {
    std::uint64_t total = 0;
    for (const auto& [id, entry] : evictable_buffers) {
        if (const BufferRecord* r = record_for(id)) total += r->bytes;
    }
    return total;
}

// Deletes the least recently used beds until the total fits. With unattached beds stamped 5, 9 and
// 12, the one stamped 5 goes first; were it attached to a source, the 9 would go instead.
void OpenAlFrontendAudio::Impl::evict_to_budget() {
    std::uint64_t total = resident_evictable_bytes();
    while (total > evictable_budget_bytes) {
        auto victim = evictable_buffers.end();
        for (auto it = evictable_buffers.begin(); it != evictable_buffers.end(); ++it) {
            // The current track is kept even when no source holds it at the moment.
            if (it->first == music_id) continue;
            const ALuint buffer = buffer_for(it->first);
            if (buffer != 0 && buffer_attached(buffer)) continue;
            if (victim == evictable_buffers.end() || it->second.stamp < victim->second.stamp) {
                victim = it;
            }
        }
        // Everything left is in use, so the total stays above the budget until a later run.
        if (victim == evictable_buffers.end()) return;
        const std::uint32_t id = victim->first;
        const auto record = std::find_if(buffers.begin(), buffers.end(),
                                         [id](const BufferRecord& r) { return r.sound_id == id; });
        if (record != buffers.end()) {
            // The total is unsigned, and the min keeps the subtraction from wrapping round.
            total -= std::min(total, record->bytes);
            if (record->buffer != 0) al.alDeleteBuffers(1, &record->buffer);
            buffers.erase(record);
        }
        auto& names = named_buffers[static_cast<std::size_t>(victim->second.directory)];
        // The name and the path are forgotten only while they still lead to this id. After that
        // the next request for the bed finds neither and decodes it again.
        if (const auto n = names.find(victim->second.name); n != names.end() && n->second == id) {
            names.erase(n);
        }
        if (const auto k = buffers_by_path.find(victim->second.key);
            k != buffers_by_path.end() && k->second == id) {
            buffers_by_path.erase(k);
        }
        // Erased last, because the directory, name and key above are read through this iterator.
        evictable_buffers.erase(victim);
    }
}

// True means the sound was handed to play or parked for its decode; whether a voice really started
// is not reported. False means the request was refused.
bool OpenAlFrontendAudio::Impl::play_named_or_defer(std::string_view folder, std::string_view name,
                                                    const PendingOneShot& request) {
    const NamedBufferRequest found = request_named_buffer_async(folder, name);
    if (found.id != 0) {
        play_request(found.id, request);
        return true;
    }
    if (!found.pending) return false;
    // When the queue is full the oldest entry gives way, as it is the closest to its deadline.
    if (deferred_one_shots.size() >= deferred_one_shot_limit) {
        deferred_one_shots.erase(deferred_one_shots.begin());
    }
    deferred_one_shots.push_back(
        {found.key, request, al.steady_now() + deferred_one_shot_lifetime});
    return true;
}

// A positioned sound out of hearing counts as handled and returns true before any request is made,
// so it does not start a decode. A relative one has its position cleared, and the distance is not
// checked.
bool OpenAlFrontendAudio::Impl::play_named(std::string_view folder, std::string_view name,
                                           SoundPosition position, PendingOneShot request) {
    if (!started() || !on_owner()) return false;
    if (request.relative) {
        request.position = {};
    } else if (!within_retail_hearing_distance(listener_position, position)) {
        return true;
    }
    return play_named_or_defer(folder, name, request);
}

// Collects the finished decodes on the owner's side: upload, record, release the waiters, then
// evict. The wait of zero seconds only polls, so a decode still running is left for the next call.
void OpenAlFrontendAudio::Impl::pump_async_named_buffers() {
    for (auto it = pending_named_buffers.begin(); it != pending_named_buffers.end();) {
        if (it->second.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        PendingNamedBuffer entry = std::move(it->second);
        // Both the key and the entry are taken out before the erase destroys them. With the entry
        // gone, a file whose decode failed can be requested again.
        const std::string key = it->first;
        it = pending_named_buffers.erase(it);
        bool uploaded = false;
        try {
            // The get rethrows an exception from the worker; caught below, it ends as last_error
            // and the other decodes are still handled.
            AsyncDecodedAudio decoded = entry.result.get();
            if (decoded.ok) {
                uploaded = upload_buffer(entry.id, entry.path, decoded.audio);
            } else {
                last_error = decoded.error;
            }
        } catch (const std::exception& e) {
            last_error = std::string("audio decode worker failed: ") + e.what();
        }
        if (uploaded) {
            // Recorded without eviction first: the waiters below attach the
            // new buffer, so the budget run cannot pick it as its victim.
            named_buffers[static_cast<std::size_t>(entry.directory)][entry.name] = entry.id;
            buffers_by_path[key] = entry.id;
        }
        // Called after a failure too, with id 0, so that no request keeps waiting on a decode that
        // is over.
        release_waiters(key, uploaded ? entry.id : 0);
        if (uploaded && entry.directory != NamedDirectory::sounds) {
            evictable_buffers[entry.id] = {key, entry.directory, entry.name, ++evictable_clock};
            evict_to_budget();
        }
    }
}

// Hands a finished decode to everything parked under its key: the ambience, the one-shots, the
// music, the server loops and the loop slots. An id of 0 means the decode failed, and the waiters
// are dropped without a sound.
void OpenAlFrontendAudio::Impl::release_waiters(const std::string& key, std::uint32_t id) {
    if (pending_ambience && pending_ambience->key == key) {
        // Copied out because the reset destroys the parked request, whose values are still needed
        // for the call.
        const PendingAmbience request = *pending_ambience;
        pending_ambience.reset();
        if (id != 0) play_ambience(id, request.volume, request.start_offset);
    }
    const auto now = al.steady_now();
    std::vector<DeferredOneShot> due;
    // The matching one-shots are moved out before any is played. The stable partition keeps both
    // groups in order of arrival, so the front of the queue stays the oldest, as
    // play_named_or_defer expects.
    auto kept = std::stable_partition(deferred_one_shots.begin(), deferred_one_shots.end(),
                                      [&](const DeferredOneShot& d) { return d.key != key; });
    due.assign(std::make_move_iterator(kept), std::make_move_iterator(deferred_one_shots.end()));
    deferred_one_shots.erase(kept, deferred_one_shots.end());
    for (const DeferredOneShot& d : due) {
        // With a lifetime of 300 ms, a one-shot parked at 1000 ms still plays at 1300 and is
        // dropped at 1301.
        if (id != 0 && d.deadline >= now) play_request(id, d.request);
    }
    if (pending_music && pending_music->key == key) {
        const PendingMusic request = *pending_music;
        pending_music.reset();
        if (id != 0) play_music(id, request.start_offset, request.fade);
    }
    for (auto it = pending_server_loops.begin(); it != pending_server_loops.end();) {
        if (it->second.key != key) {
            ++it;
            continue;
        }
        const std::uint8_t slot = it->first;
        const PendingServerLoopRequest request = it->second;
        it = pending_server_loops.erase(it);
        if (id != 0) {
            // The usual checks apply again, so a loop that is now out of hearing goes to the
            // dormant ones instead of taking a source.
            start_server_loop(slot, id, request.position, request.gain, request.relative,
                              request.rolloff, request.start_offset);
        }
    }
    // These slots already gave their handle to the caller. Playback starts from the position and
    // gain stored in the slot, which update_weapon_loop may have changed during the wait. If it
    // cannot start, the slot is freed and the handle no longer finds anything.
    for (LoopSlot& slot : loop_slots) {
        if (!slot.active || !slot.waiting || slot.key != key) continue;
        slot.waiting = false;
        slot.key.clear();
        const ALuint buffer = id != 0 ? buffer_for(id) : 0;
        if (buffer == 0 || !begin_loop_playback(slot, buffer, slot.reverb_send)) {
            slot.active = false;
            slot.handle = 0;
        }
    }
}

// Loads a cosmetic's sound on the calling thread and returns its id, or 0 for a refusal or a
// failure. The buffer is not entered among the evictable ones, so the budget does not remove it.
std::uint32_t OpenAlFrontendAudio::preload_skin_sound(const std::filesystem::path& file) {
    Impl& m = *impl_;
    if (!m.started() || !m.on_owner() || file.extension().native() != ".ogg") return 0;
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::weakly_canonical(
        m.config.asset_root.parent_path() / "client/cosmetics", ec);
    if (ec) return 0;
    const std::filesystem::path candidate = std::filesystem::weakly_canonical(file, ec);
    if (ec) return 0;
    const std::filesystem::path rel = candidate.lexically_relative(root);
    // Both paths have had links and dots resolved, so a relative path that starts with ".." lies
    // outside the cosmetics folder: beside a root of a/client/cosmetics, a/client/x.ogg becomes
    // ../../x.ogg or similar and is refused.
    if (rel.empty() || *rel.begin() == "..") return 0;
    const std::string key = path_utf8(candidate);
    if (const auto found = m.buffers_by_path.find(key); found != m.buffers_by_path.end()) {
        return found->second;
    }
    const std::uint32_t id = m.next_named_id++;
    if (!m.load_buffer(id, candidate)) return 0;
    m.buffers_by_path[key] = id;
    return id;
}

// True can also mean that the sound was out of hearing or is parked for its decode.
bool OpenAlFrontendAudio::play_named_one_shot(std::string_view name, SoundPosition position,
                                              float gain, bool relative, float start_offset,
                                              float rolloff, bool priority, float pitch,
                                              bool reverb_send) {
    if (name.empty()) return false;
    return impl_->play_named("sounds", name, position,
                             {position, gain, relative, priority, start_offset, rolloff,
                              SpatialSoundProfile::local, pitch, reverb_send, 0});
}

// Voice lines are priority voices, so they are stolen after the ordinary ones. A non-zero
// voice_key makes play stop the earlier line with the same key once the new one has started.
bool OpenAlFrontendAudio::play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                                                SoundPosition position, float gain, bool relative) {
    if (name.empty()) return false;
    return impl_->play_named("sounds", name, position,
                             {position, gain, relative, true, 0.0f, 0.15f,
                              SpatialSoundProfile::local, 1.0f, true, voice_key});
}

// Played with priority and without reverb. The buffer comes from the ambients folder and so counts
// towards the evictable budget.
bool OpenAlFrontendAudio::play_named_ambient_one_shot(std::string_view name, SoundPosition position,
                                                      float gain, bool relative, float rolloff,
                                                      float start_offset) {
    return impl_->play_named("ambients", name, position,
                             {position, gain, relative, true, start_offset, rolloff,
                              SpatialSoundProfile::local, 1.0f, false, 0});
}

}  // namespace quarrion::audio
