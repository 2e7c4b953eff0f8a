#pragma once
// The OpenAL entry points the audio module calls, gathered in one table so
// that tests can stand in for what a real device never does (a refused
// context, a failed play, a chosen enumeration order). Private to audio/ and
// its tests.
#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>

namespace quarrion::audio {

struct OpenAlApi {
    ALCcontext* (*alcGetCurrentContext)();
    ALCboolean (*alcIsExtensionPresent)(ALCdevice*, const ALCchar*);
    ALCenum (*alcGetEnumValue)(ALCdevice*, const ALCchar*);
    const ALCchar* (*alcGetString)(ALCdevice*, ALCenum);
    ALCdevice* (*alcOpenDevice)(const ALCchar*);
    ALCboolean (*alcCloseDevice)(ALCdevice*);
    ALCcontext* (*alcCreateContext)(ALCdevice*, const ALCint*);
    ALCboolean (*alcMakeContextCurrent)(ALCcontext*);
    void (*alcDestroyContext)(ALCcontext*);
    ALenum (*alGetError)();
    void (*alDistanceModel)(ALenum);
    void (*alListener3f)(ALenum, ALfloat, ALfloat, ALfloat);
    void (*alListenerfv)(ALenum, const ALfloat*);
    void (*alListenerf)(ALenum, ALfloat);
    ALboolean (*alIsExtensionPresent)(const ALchar*);
    void* (*alGetProcAddress)(const ALchar*);
    void (*alGenBuffers)(ALsizei, ALuint*);
    void (*alDeleteBuffers)(ALsizei, const ALuint*);
    void (*alBufferData)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei);
    void (*alGenSources)(ALsizei, ALuint*);
    void (*alDeleteSources)(ALsizei, const ALuint*);
    void (*alSourcei)(ALuint, ALenum, ALint);
    void (*alSourcef)(ALuint, ALenum, ALfloat);
    void (*alSource3f)(ALuint, ALenum, ALfloat, ALfloat, ALfloat);
    void (*alSource3i)(ALuint, ALenum, ALint, ALint, ALint);
    void (*alSourcePlay)(ALuint);
    void (*alSourceStop)(ALuint);
    void (*alGetSourcei)(ALuint, ALenum, ALint*);
    void (*alGetSourcef)(ALuint, ALenum, ALfloat*);
    // The clock that dates parked one-shots.
    std::chrono::steady_clock::time_point (*steady_now)();
};

// The table of the linked OpenAL library and the steady clock.
const OpenAlApi& system_openal_api();

}  // namespace quarrion::audio
