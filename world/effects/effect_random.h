#pragma once
// The small hashes and generators behind every seeded effect. Effects never
// draw from a global generator: each value comes from these, seeded from ids,
// cells, positions or a shot's seed, so equal inputs give equal effects.
#include <cstdint>

namespace quarrion::world {

// Golden-ratio step between the hashes of consecutive items.
inline constexpr std::uint32_t golden_step = 0x9E3779B9u;

// A 32-bit integer mix (modulo 2^32 throughout).
constexpr std::uint32_t mix_u32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The linear congruential generator of the effects; each draw is 0..32767.
struct Lcg {
    std::uint32_t state = 0;

    constexpr std::uint32_t draw() {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    }
};

}  // namespace quarrion::world
