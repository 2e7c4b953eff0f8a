/*
 * Expands a key into 624 state words and draws tempered 32-bit numbers from them. The constructor
 * seeds through init_genrand and leaves index at the end, so the first next_u32 calls twist, as
 * does each later one that finds the words used up.
 */
#include "world/effects/mersenne_twister.h"

#include <algorithm>

namespace quarrion::world {

namespace {
constexpr std::uint32_t n = 624;
constexpr std::uint32_t m = 397;
constexpr std::uint32_t matrix_a = 0x9908b0dfu;
constexpr std::uint32_t upper_mask = 0x80000000u;
constexpr std::uint32_t lower_mask = 0x7fffffffu;
}  // namespace

void Mt19937Reference::init_genrand(std::uint32_t seed) {
    state[0] = seed;
    for (std::uint32_t i = 1; i < n; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    index = n;
}

Mt19937Reference::Mt19937Reference(std::span<const std::uint32_t> key) {
    init_genrand(19650218u);
    std::uint32_t i = 1;
    std::uint32_t j = 0;
    const std::uint32_t length = static_cast<std::uint32_t>(key.size());
    // Runs max(624, length) times so that every key word is mixed in; an empty key adds 0 and j
    // stays 0.
    for (std::uint32_t k = std::max(n, length); k > 0; --k) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) +
                   (length ? key[j] : 0u) + j;
        ++i;
        ++j;
        if (i >= n) {
            // Step 1 reads state[0] as its predecessor, so it must hold the last word mixed.
            state[0] = state[n - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (std::uint32_t k = n - 1; k > 0; --k) {
        state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= n) {
            state[0] = state[n - 1];
            i = 1;
        }
    }
    state[0] = 0x80000000u;  // non-zero initial array
    index = n;
}

void Mt19937Reference::twist() {
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t y = (state[k] & upper_mask) | (state[(k + 1) % n] & lower_mask);
        // Works in place, so ascending order matters: from k = 227 on, (k + m) % n reads words
        // already renewed.
        state[k] = state[(k + m) % n] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
    }
    index = 0;
}

std::uint32_t Mt19937Reference::next_u32() {
    if (index >= n) twist();
    std::uint32_t y = state[index++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
}

double Mt19937Reference::next_res53() {
    const std::uint32_t a = next_u32() >> 5;
    const std::uint32_t b = next_u32() >> 6;
    // The 27 and 26 bits form one integer of at most 2^53 - 1, which keeps the result below 1.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

}  // namespace quarrion::world
