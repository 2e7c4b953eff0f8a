/*
 * Computes SHA-256 digests of text, byte spans and files, and checks and compares digests written
 * as hex. A Sha256 object picks its block function once, at construction: the portable one or, on
 * x86 processors that support it, one using the SHA instructions. Both take and leave the eight
 * state words in the same order, so the rest of the class does not care which one runs. update
 * feeds whole blocks to it and keeps the remainder in block; finish pads that remainder and
 * returns the digest.
 */
#include "updater/codecs/sha256.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
// Decides only whether the x86 code is compiled; whether it runs is decided by asking the
// processor at run time.
#define QUARRION_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define QUARRION_SHA256_X86 0
#endif

#include "updater/file_util.h"
#include "updater/update_engine_settings.h"

namespace quarrion::updater {
namespace {

constexpr std::array<std::uint32_t, 8> initial_state = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31, because shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Returns -1 for anything but a hex digit. Both letter cases give the same value, which lets
// same_sha256 ignore case.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Mixes count consecutive 64-byte blocks into state. The blocks need no alignment, as words are
// put together from single bytes.
void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Words are big-endian whatever the machine: 61 62 63 80 becomes 0x61626380.
            w[i] = (std::uint32_t{blocks[i * 4]} << 24) | (std::uint32_t{blocks[i * 4 + 1]} << 16) |
                   (std::uint32_t{blocks[i * 4 + 2]} << 8) | std::uint32_t{blocks[i * 4 + 3]};
        }
        // Each further word is built from four earlier ones; w[16] uses w[0], w[1], w[9] and
        // w[14].
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choose + round_constants[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding to the old state, rather than replacing it, chains this block to those before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if QUARRION_SHA256_X86
// compress_x86_sha uses all three instruction sets, and running it without one of them would stop
// the program with an illegal instruction. A processor that lacks a queried cpuid leaf counts as
// having no support.
bool processor_has_sha_extensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const bool sha = (b & bit_SHA) != 0;
    return ssse3 && sse41 && sha;
}

// The state is kept as the instructions want it: ABEF and CDGH. Each group of
// four rounds takes four schedule words; the schedule lives in four registers.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_x86_sha(std::uint32_t* state,
                                                                  const std::uint8_t* blocks,
                                                                  std::size_t count) {
    // Reverses the bytes within each 32-bit word, since the message is big-endian and x86 is not.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // Register names list the words from the highest lane to the lowest. The two shuffles reorder
    // a to d and e to h so that the next two lines can join the halves into ABEF and CDGH.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            // The four registers form a ring holding the latest 16 schedule words; from group 4
            // on, the oldest four are replaced by the next four.
            __m128i& words = w[group % 4];
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + group * 16)),
                    byte_swap);
            } else {
                const __m128i& last = w[(group + 3) % 4];
                // For group 4 this makes w[16] to w[19]: msg1 combines w[0] to w[3] with the mixed
                // w[1] to w[4], the shifted pair adds w[9] to w[12], and msg2 adds the part that
                // depends on w[14] to w[17].
                __m128i next = _mm_sha256msg1_epu32(words, w[(group + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(last, w[(group + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(next, last);
            }
            __m128i message = _mm_add_epi32(
                words,
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&round_constants[group * 4])));
            // One instruction does two rounds with the two low words of message and returns the
            // new ABEF; the old ABEF then serves as CDGH. So the result goes into cdgh here, and
            // the second call, after the upper two words are moved down, puts both names right
            // again.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Undoes the reordering from the start, so that state again holds a to h as finish expects.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

bool x86_sha_available() {
#if QUARRION_SHA256_X86
    // The processor is asked once; later calls reuse the answer.
    static const bool available = processor_has_sha_extensions();
    return available;
#else
    return false;
#endif
}

}  // namespace

bool sha256_engine_available(Sha256Engine engine) {
    switch (engine) {
        case Sha256Engine::portable:
            return true;
        case Sha256Engine::x86_sha:
            return x86_sha_available();
    }
    return false;
}

Sha256Engine fastest_sha256_engine() {
    return x86_sha_available() ? Sha256Engine::x86_sha : Sha256Engine::portable;
}

Sha256::Sha256() : Sha256(fastest_sha256_engine()) {}

// A request for an engine that cannot run here falls back to the portable one, and engine()
// reports the one really in use. chosen and compress must change together.
Sha256::Sha256(Sha256Engine engine)
    : state(initial_state), chosen(Sha256Engine::portable), compress(compress_portable) {
#if QUARRION_SHA256_X86
    if (engine == Sha256Engine::x86_sha && x86_sha_available()) {
        chosen = engine;
        compress = compress_x86_sha;
    }
#else
    (void)engine;
#endif
}

Sha256Engine Sha256::engine() const {
    return chosen;
}

// Accepts input in pieces of any size. With 10 bytes waiting, 150 more first fill the block with
// 54, then one whole block is compressed directly and 32 bytes wait. Afterwards fill is below 64,
// which leaves finish room for its first padding byte.
void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    byte_count += bytes.size();
    std::size_t used = 0;
    if (fill > 0) {
        used = std::min<std::size_t>(64 - fill, bytes.size());
        std::memcpy(block.data() + fill, bytes.data(), used);
        fill += used;
        // Must return here: going on would set fill to 0 and lose the bytes just stored.
        if (fill < 64) return;
        compress(state.data(), block.data(), 1);
        fill = 0;
    }
    // Whole blocks straight from the caller's bytes; the rest waits in block.
    const std::size_t whole = (bytes.size() - used) / 64;
    if (whole > 0) compress(state.data(), bytes.data() + used, whole);
    used += whole * 64;
    fill = bytes.size() - used;
    if (fill > 0) std::memcpy(block.data(), bytes.data() + used, fill);
}

void Sha256::update(std::string_view text) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size()));
}

// Compresses one block of 64 bytes without touching fill or byte_count, so such a block is not
// part of the length finish writes.
void Sha256::transform(const std::uint8_t* block64) {
    compress(state.data(), block64, 1);
}

// Pads with 0x80, zeros and the message length in bits as eight big-endian bytes. Call it once, as
// the last step: it alters the state and leaves fill at 64.
std::array<std::uint8_t, 32> Sha256::finish() {
    block[fill++] = 0x80;
    // The length needs the last eight bytes of a block. With 55 bytes waiting the marker still
    // fits before it; with 56 fill becomes 57, so this block is closed with zeros and the length
    // goes into another.
    if (fill > 56) {
        while (fill < 64)
            block[fill++] = 0;
        transform(block.data());
        fill = 0;
    }
    while (fill < 56)
        block[fill++] = 0;
    // Padding is written straight into block and so is not counted: for "abc" this is 24.
    const std::uint64_t bits = byte_count * 8;
    for (int i = 0; i < 8; ++i)
        block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    fill = 64;
    transform(block.data());

    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i) {
        digest[i * 4] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[i * 4 + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[i * 4 + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[i * 4 + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first, so the byte 0xaf becomes "af".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::string sha256_hex(std::string_view text) {
    Sha256 hasher;
    hasher.update(text);
    return to_hex(hasher.finish());
}

// Reads the file in pieces, so memory use does not depend on its size. An empty file is valid and
// gives the digest of no bytes; nullopt comes with a message in error.
std::optional<std::string> sha256_hex_file(const std::filesystem::path& file, std::string& error) {
    // A folder opens as a stream on Linux and would read as an empty file.
    std::error_code status_error;
    const bool is_folder = std::filesystem::is_directory(file, status_error);
    std::ifstream in;
    if (!is_folder) in.open(file, std::ios::binary);
    if (is_folder || !in) {
        error = "cannot open " + path_to_utf8(file) + " for hashing";
        return std::nullopt;
    }
    std::vector<char> buffer(update_engine_settings::hash_read_buffer_bytes, 0);
    Sha256 hasher;
    while (in.good()) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the loop, but its bytes still count, so
        // gcount is used rather than the stream's state.
        const std::streamsize got = in.gcount();
        if (got > 0) {
            hasher.update(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                              static_cast<std::size_t>(got)));
        }
    }
    // Reaching the end of the file does not set bad, so this catches only real read errors, after
    // which the digest would cover just part of the file.
    if (in.bad()) {
        error = "read error while hashing " + path_to_utf8(file);
        return std::nullopt;
    }
    return to_hex(hasher.finish());
}

bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (hex_value(c) < 0) return false;
    }
    return true;
}

// Text that is not a full digest matches nothing, not even itself, so two empty strings compare as
// different. Digits are compared by value, so "AB" equals "ab" within a digest.
bool same_sha256(std::string_view a, std::string_view b) {
    if (!is_sha256_hex(a) || !is_sha256_hex(b)) return false;
    for (std::size_t i = 0; i < 64; ++i) {
        if (hex_value(a[i]) != hex_value(b[i])) return false;
    }
    return true;
}

}  // namespace quarrion::updater

#undef QUARRION_SHA256_X86
