/*
 * Wraps the real OpenAL function table so that tests can invent devices, inject failures and
 * inspect calls. The constructor copies the real table and replaces selected entries with lambdas,
 * which mostly record or alter something and then forward to the library. The entries are plain
 * function pointers without captures, so they reach the test's settings through one shared
 * pointer. That is why only one instance may exist and why its table must not be called after it
 * is destroyed.
 */
#include "tests/audio/fake_openal.h"

#include <stdexcept>

namespace quarrion::testing {

namespace {

// Set by the constructor and cleared by the destructor. The replaced entries use it without a null
// check.
FakeOpenAl* active = nullptr;
// Replacements forward through this table and not through api, where they would call themselves
// again.
const audio::OpenAlApi& real() {
    return audio::system_openal_api();
}

ALCenum all_devices_query() {
    return real().alcGetEnumValue(nullptr, "ALC_ALL_DEVICES_SPECIFIER");
}

}  // namespace

// Entries that are not replaced keep pointing at the library. The check comes before the
// assignment, so a refused second instance leaves the first one active.
FakeOpenAl::FakeOpenAl() : api(real()) {
    if (active != nullptr) throw std::logic_error("one FakeOpenAl at a time");
    active = this;
    api.alcGetString = [](ALCdevice* device, ALCenum query) -> const ALCchar* {
        FakeOpenAl& f = *active;
        if (f.enumeration) {
            if (device == nullptr &&
                (query == ALC_DEVICE_SPECIFIER || query == all_devices_query())) {
                // The list format is each name followed by a zero byte, then one more zero byte at
                // the end: A and B become A, 0, B, 0, 0. The text lives in a member so the
                // returned pointer stays valid until the next list query.
                f.enumeration_text.clear();
                for (const std::string& name : *f.enumeration) {
                    f.enumeration_text += name;
                    f.enumeration_text.push_back('\0');
                }
                f.enumeration_text.push_back('\0');
                return f.enumeration_text.c_str();
            }
            if (const auto it = f.device_names.find(device); it != f.device_names.end()) {
                return it->second.c_str();
            }
        }
        return real().alcGetString(device, query);
    };
    api.alcOpenDevice = [](const ALCchar* name) -> ALCdevice* {
        FakeOpenAl& f = *active;
        const std::string text = name != nullptr ? name : "";
        // Recorded before any refusal, so failed attempts show up too. A null name is stored as an
        // empty string.
        f.opened.push_back(text);
        if (f.refuse_open.count(text) != 0) return nullptr;
        if (!f.enumeration) return real().alcOpenDevice(name);
        // The library does not know the invented names, so its default device is opened in their
        // place.
        ALCdevice* device = real().alcOpenDevice(nullptr);
        if (device != nullptr) {
            // Lets a device report a different name from the one it was opened with.
            const auto reported = f.reported_names.find(text);
            f.device_names[device] = reported != f.reported_names.end() ? reported->second : text;
        }
        return device;
    };
    api.alcCloseDevice = [](ALCdevice* device) -> ALCboolean {
        // The library may reuse this address for a later device, which must not inherit the old
        // name.
        active->device_names.erase(device);
        return real().alcCloseDevice(device);
    };
    api.alcCreateContext = [](ALCdevice* device, const ALCint* attributes) -> ALCcontext* {
        FakeOpenAl& f = *active;
        const auto it = f.device_names.find(device);
        // This is the name the device reports, not the one requested, so refuse_context has to
        // list reported names.
        const std::string name = it != f.device_names.end() ? it->second : "";
        f.context_attempts.push_back(name);
        if (f.refuse_context.count(name) != 0) return nullptr;
        return real().alcCreateContext(device, attributes);
    };
    api.alGetError = []() -> ALenum {
        FakeOpenAl& f = *active;
        // The real error is read even when an injected one is waiting, since reading clears it and
        // it would otherwise surface at a later, unrelated check.
        const ALenum real_error = real().alGetError();
        if (f.pending_error != AL_NO_ERROR) {
            const ALenum e = f.pending_error;
            f.pending_error = AL_NO_ERROR;
            return e;
        }
        return real_error;
    };
    api.alGenSources = [](ALsizei n, ALuint* names) {
        FakeOpenAl& f = *active;
        // Zero means every request fails, a positive count drops by one per call, and a negative
        // count means no limit.
        if (f.sources_left == 0) {
            names[0] = 0;
            f.pending_error = AL_OUT_OF_MEMORY;
            return;
        }
        if (f.sources_left > 0) --f.sources_left;
        real().alGenSources(n, names);
    };
    api.alGenBuffers = [](ALsizei n, ALuint* names) {
        FakeOpenAl& f = *active;
        ++f.buffers_generated;
        // Returns the invalid name 0 without raising an error, so the caller has to notice the
        // name itself.
        if (f.zero_buffer_name) {
            names[0] = 0;
            return;
        }
        real().alGenBuffers(n, names);
    };
    api.alSourcei = [](ALuint source, ALenum param, ALint value) {
        if (param == AL_BUFFER) active->buffers_of[source] = static_cast<ALuint>(value);
        real().alSourcei(source, param, value);
    };
    api.alSourcef = [](ALuint source, ALenum param, ALfloat value) {
        if (param == AL_GAIN) active->gains_of[source] = value;
        if (param == AL_PITCH) active->pitches_of[source] = value;
        real().alSourcef(source, param, value);
    };
    api.alSourcePlay = [](ALuint source) {
        FakeOpenAl& f = *active;
        // The next fail_plays calls fail with an error for alGetError to return, and they are not
        // entered in plays.
        if (f.fail_plays > 0) {
            --f.fail_plays;
            f.pending_error = AL_INVALID_OPERATION;
            return;
        }
        // Copies the buffer, gain and pitch as they are at this moment, so later changes to the
        // source do not alter the record.
        f.plays.push_back({source, f.buffers_of[source], f.gains_of[source], f.pitches_of[source]});
        real().alSourcePlay(source);
    };
    api.alSourceStop = [](ALuint source) {
        active->stops.push_back(source);
        real().alSourceStop(source);
    };
    api.steady_now = []() {
        FakeOpenAl& f = *active;
        // A test that sets now controls the clock; otherwise real time is used.
        return f.now ? *f.now : std::chrono::steady_clock::now();
    };
}

// Clearing the pointer allows the next test to create its own instance.
FakeOpenAl::~FakeOpenAl() {
    active = nullptr;
}

}  // namespace quarrion::testing
