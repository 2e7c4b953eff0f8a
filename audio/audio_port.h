#pragma once
#include <cstdint>

#include "audio/sound_types.h"
#include "core/runtime_module.h"

namespace quarrion::audio {

// The audio module as the rest of the client sees it.
class AudioPort : public core::RuntimeModule {
public:
    virtual void set_listener(SoundPosition position) = 0;
    virtual void play_one_shot(std::uint32_t sound_id, SoundPosition position, float gain) = 0;
    virtual void stop_all() = 0;
};

}  // namespace quarrion::audio
