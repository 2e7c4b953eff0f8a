/*
 * Supplies the inputs for decoder tests: three payload makers and a compressor that turns a
 * payload into a raw DEFLATE stream using zlib. A test compresses a payload, decodes the result
 * and compares it with the payload. The random makers depend only on size and seed, so a failure
 * can be repeated.
 */
#pragma once
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarrion::updater::fixtures {

// Raw DEFLATE (no wrapper) from zlib, the oracle the decoder is checked against.
inline std::vector<std::uint8_t> zlib_deflate_raw(const std::vector<std::uint8_t>& data,
                                                  int level = 6, int strategy = Z_DEFAULT_STRATEGY,
                                                  int window_bits = 15, int mem_level = 8) {
    z_stream stream{};
    // The negative window size is how zlib is told to leave out its header and checksum.
    if (deflateInit2(&stream, level, Z_DEFLATED, -window_bits, mem_level, strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // With room for the worst case, a single deflate call with Z_FINISH can end the stream; no
    // output loop is needed.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}

// Test payloads of different character: incompressible, text-like, runs.
inline std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

inline std::vector<std::uint8_t> text_like_bytes(std::size_t size, unsigned seed) {
    static const char* words[] = {"voxel ", "chunk ", "team ", "block ", "spade ",       "grenade ",
                                  "map\n",  "the ",   "of ",   "and ",   "{\"x\": 12}, "};
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    // The last word is cut where needed, so the result has exactly the requested size.
    while (bytes.size() < size) {
        const std::string word = words[random() % std::size(words)];
        for (char c : word) {
            if (bytes.size() == size) break;
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return bytes;
}

// Repeats 300 bytes each of 0, 1 and 2: index 299 gives 0, 300 gives 1, 900 gives 0 again. Such
// runs exceed 258, the longest DEFLATE match.
inline std::vector<std::uint8_t> run_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i / 300) % 3);
    return bytes;
}

}  // namespace quarrion::updater::fixtures
