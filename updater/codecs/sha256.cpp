#include "updater/codecs/sha256.h"

#include <fstream>
#include <vector>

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

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Sha256::Sha256() : state(initial_state) {}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    byte_count += bytes.size();
    for (std::uint8_t byte : bytes) {
        block[fill++] = byte;
        if (fill == 64) {
            transform(block.data());
            fill = 0;
        }
    }
}

void Sha256::update(std::string_view text) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size()));
}

void Sha256::transform(const std::uint8_t* block64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block64[i * 4]} << 24) | (std::uint32_t{block64[i * 4 + 1]} << 16) |
               (std::uint32_t{block64[i * 4 + 2]} << 8) | std::uint32_t{block64[i * 4 + 3]};
    }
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
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

std::array<std::uint8_t, 32> Sha256::finish() {
    block[fill++] = 0x80;
    if (fill > 56) {
        while (fill < 64)
            block[fill++] = 0;
        transform(block.data());
        fill = 0;
    }
    while (fill < 56)
        block[fill++] = 0;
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
        const std::streamsize got = in.gcount();
        if (got > 0) {
            hasher.update(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                              static_cast<std::size_t>(got)));
        }
    }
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

bool same_sha256(std::string_view a, std::string_view b) {
    if (!is_sha256_hex(a) || !is_sha256_hex(b)) return false;
    for (std::size_t i = 0; i < 64; ++i) {
        if (hex_value(a[i]) != hex_value(b[i])) return false;
    }
    return true;
}

}  // namespace quarrion::updater
