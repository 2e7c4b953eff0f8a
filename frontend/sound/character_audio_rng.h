#pragma once
// The one random source of character voice decisions, shared by the local
// character, the other players and the jetpacks in a fixed draw order.
#include <cstdint>

namespace quarrion::frontend {

struct CharacterAudioRng {
    std::uint32_t state = 0x9E3779B9u;

    std::uint32_t next_state() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    std::uint32_t draw() { return next_state() >> 8; }
};

}  // namespace quarrion::frontend
