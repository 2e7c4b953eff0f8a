// Fuzzes the raw DEFLATE decoder. The first four bytes choose the declared
// size (below 1 MiB); the rest is the stream. When zlib decodes the stream
// completely, ours must give the same bytes for zlib's size.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "updater/codecs/inflate.h"

namespace {

bool zlib_inflate_raw(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (out.size() > (1u << 22)) break;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint64_t declared =
        (std::uint64_t{data[0]} | (std::uint64_t{data[1]} << 8) | (std::uint64_t{data[2]} << 16)) &
        0xFFFFF;
    const std::span<const std::uint8_t> stream(data + 4, size - 4);

    std::vector<std::uint8_t> output;
    std::string error;
    if (quarrion::updater::inflate_raw(stream, output, declared, error)) {
        if (output.size() != declared) std::abort();
    } else if (error.empty()) {
        std::abort();
    }

    std::vector<std::uint8_t> expected;
    if (zlib_inflate_raw(stream.data(), stream.size(), expected)) {
        std::string zlib_error;
        if (!quarrion::updater::inflate_raw(stream, output, expected.size(), zlib_error))
            std::abort();
        if (output != expected) std::abort();
    }
    return 0;
}
