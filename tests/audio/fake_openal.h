#pragma once
// A recording stand-in for the OpenAL calls of the audio module: it forwards
// to the real library (on its null backend) and can refuse what a real device
// never refuses on demand. One instance at a time.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/openal_api.h"

namespace quarrion::testing {

struct FakeOpenAl {
    FakeOpenAl();
    ~FakeOpenAl();
    FakeOpenAl(const FakeOpenAl&) = delete;
    FakeOpenAl& operator=(const FakeOpenAl&) = delete;

    audio::OpenAlApi api;

    // Device enumeration: when set, the listed names are the enumeration,
    // every name opens the null device and reports `reported_names[name]`
    // (or the name itself) as its device name.
    std::optional<std::vector<std::string>> enumeration;
    std::map<std::string, std::string> reported_names;
    std::set<std::string> refuse_open;
    std::set<std::string> refuse_context;
    std::vector<std::string> opened;            // names passed to alcOpenDevice ("" = default)
    std::vector<std::string> context_attempts;  // reported names of devices asked for a context

    int sources_left = -1;  // sources granted before alGenSources fails; -1 unlimited
    bool zero_buffer_name = false;
    int fail_plays = 0;  // the next N alSourcePlay calls fail
    int buffers_generated = 0;

    struct Play {
        ALuint source;
        ALuint buffer;
        float gain;
        float pitch;
    };
    std::vector<Play> plays;
    std::vector<ALuint> stops;

    std::optional<std::chrono::steady_clock::time_point> now;  // empty: the real clock

    // Internal state of the stand-in.
    std::map<ALCdevice*, std::string> device_names;
    std::map<ALuint, ALuint> buffers_of;
    std::map<ALuint, float> gains_of;
    std::map<ALuint, float> pitches_of;
    ALenum pending_error = AL_NO_ERROR;
    std::string enumeration_text;
};

}  // namespace quarrion::testing
