#include "audio/ogg_decode.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <span>
#include <system_error>

// The packaged decoder's declarations; its code is vorbis_library.cpp.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

#include "audio/ogg_header_check.h"
#include "core/asset_reads.h"

namespace quarrion::audio {

namespace {

struct VorbisCloser {
    stb_vorbis* decoder;
    ~VorbisCloser() { stb_vorbis_close(decoder); }
};

// Frames the decoder hands over at a time as floats before they become PCM.
constexpr std::size_t float_chunk_frames = 4096;

// The decoder takes all its memory, its tables and its scratch, from one
// block of this size when it is handed one, instead of a few hundred
// allocations a file: the fixture's sounds need 170 KiB at most. A stream
// that needs more is decoded again with the decoder's own allocations, the
// way every stream was, so the size changes no outcome.
constexpr std::size_t decoder_arena_bytes = 524'288;

// This thread's block for the decoder, made at its first decode and kept
// for the next: a client's start decodes a few hundred sounds one after the
// other on the same threads.
[[maybe_unused]] stb_vorbis_alloc thread_decoder_arena() {
    thread_local const std::unique_ptr<char[]> arena =
        std::make_unique_for_overwrite<char[]>(decoder_arena_bytes);
    return {arena.get(), static_cast<int>(decoder_arena_bytes)};
}

// Opens the stream in this thread's block, or with the decoder's own
// allocations when the block cannot hold what the stream sets up.
// The Ogg fuzz target's copy (QUARRION_OGG_SEPARATE_ALLOCATIONS) always takes
// the decoder's own allocations, so the address sanitiser fences each table.
stb_vorbis* open_decoder(const std::uint8_t* bytes, std::size_t size, int& code) {
#if defined(QUARRION_OGG_SEPARATE_ALLOCATIONS)
    return stb_vorbis_open_memory(bytes, static_cast<int>(size), &code, nullptr);
#else
    const stb_vorbis_alloc arena = thread_decoder_arena();
    stb_vorbis* decoder = stb_vorbis_open_memory(bytes, static_cast<int>(size), &code, &arena);
    if (decoder != nullptr || code != VORBIS_outofmem) return decoder;
    code = 0;
    return stb_vorbis_open_memory(bytes, static_cast<int>(size), &code, nullptr);
#endif
}

// One decoded sample as 16-bit PCM, rounded to nearest as the library's own
// conversion rounds. A hostile stream can decode to samples far outside
// -1..1 or to no number at all; the library's integer trick overflows on
// those, so they are clamped here first (not a number gives silence).
std::int16_t pcm_sample(float sample) {
    if (std::isnan(sample)) return 0;
    const float scaled = sample * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(std::nearbyint(scaled));
}

}  // namespace

std::string path_utf8(const std::filesystem::path& path) {
    std::string text;
    for (const std::filesystem::path& element : path) {
        const std::string& part = element.native();
        if (part == "/") {
            text += '/';
            continue;
        }
        if (!text.empty() && text.back() != '/') text += '/';
        if (part.empty()) {
            if (text.empty() || text.back() != '/') text += '/';
            continue;
        }
        text += part;
    }
    return text;
}

std::string vorbis_error_text(int code) {
    switch (code) {
        case 0:
            return "no decoder error";
        case 1:
            return "truncated OGG stream";
        case 2:
            return "invalid decoder API use";
        case 3:
            return "decoder allocation failed";
        case 4:
            return "unsupported Vorbis feature";
        case 5:
            return "too many Vorbis channels";
        case 6:
            return "OGG file open failure";
        case 7:
            return "Vorbis stream length unavailable";
        case 10:
            return "unexpected end of OGG stream";
        case 11:
            return "invalid Vorbis seek data";
        case 20:
            return "invalid Vorbis setup";
        case 21:
            return "invalid Vorbis stream";
        case 30:
            return "missing OGG capture pattern";
        case 31:
            return "unsupported OGG stream version";
        case 32:
            return "invalid continued-packet flag";
        case 33:
            return "incorrect OGG stream serial number";
        case 34:
            return "invalid first OGG page";
        case 35:
            return "invalid Vorbis packet type";
        case 36:
            return "cannot locate final OGG page";
        case 37:
            return "Vorbis seek failed";
        case 38:
            return "OGG skeleton stream is unsupported";
        default:
            return "unknown Vorbis decoder error " + std::to_string(code);
    }
}

std::string openal_error_text(int code) {
    switch (code) {
        case 0:
            return "no OpenAL error";
        case 0xA001:
            return "invalid OpenAL object name";
        case 0xA002:
            return "invalid OpenAL enum";
        case 0xA003:
            return "invalid OpenAL value";
        case 0xA004:
            return "invalid OpenAL operation";
        case 0xA005:
            return "OpenAL out of memory";
        default:
            return "unknown OpenAL error " + std::to_string(code);
    }
}

bool decode_ogg_memory(const std::uint8_t* bytes, std::size_t size, const std::string& p,
                       DecodedAudio& audio, std::string& error) {
    if (size == 0 || size > max_compressed_audio_bytes) {
        error = "audio asset has invalid compressed size: '" + p + "'";
        return false;
    }
    // The decoder library believes the lengths its headers declare, so they
    // are bounded here first.
    std::string reason;
    if (!check_ogg_vorbis_headers(std::span(bytes, size), reason)) {
        error = "cannot decode '" + p + "': " + reason;
        return false;
    }
    int code = 0;
    stb_vorbis* decoder = open_decoder(bytes, size, code);
    if (decoder == nullptr) {
        error = "cannot decode '" + p + "': " + vorbis_error_text(code);
        return false;
    }
    const VorbisCloser closer{decoder};
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    const auto rate = static_cast<std::int32_t>(info.sample_rate);
    if ((info.channels != 1 && info.channels != 2) || rate <= 0) {
        error = "unsupported channel count or sample rate in '" + p + "'";
        return false;
    }
    const std::uint32_t frames = stb_vorbis_stream_length_in_samples(decoder);
    if (frames == 0) {
        error = "empty or unseekable Vorbis stream: '" + p + "'";
        return false;
    }
    if (frames > (info.channels == 1 ? max_mono_audio_frames : max_stereo_audio_frames)) {
        error = "decoded audio exceeds safety limit: '" + p + "'";
        return false;
    }
    // The length is only what the last page's granule claims, so the PCM
    // grows with what really decodes: up to the claim, and never past what
    // the compressed bytes can hold (each packet costs at least one byte of
    // Ogg lacing and gives at most half of the long block).
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    const std::size_t frames_per_byte =
        static_cast<std::size_t>(std::max(info.max_frame_size, 2)) / 2;
    const std::size_t most_frames = std::min<std::size_t>(frames, size * frames_per_byte);
    std::vector<std::int16_t>& samples = audio.samples;
    samples.clear();
    std::vector<float> chunk(float_chunk_frames * channels);
    std::size_t decoded = 0;
    while (decoded < most_frames) {
        if (decoded * channels == samples.size()) {
            const std::size_t grown =
                std::min(most_frames, std::max<std::size_t>(2 * decoded, first_pcm_frames));
            samples.resize(grown * channels);
        }
        const std::size_t room = std::min(chunk.size(), samples.size() - decoded * channels);
        const int got = stb_vorbis_get_samples_float_interleaved(
            decoder, info.channels, chunk.data(), static_cast<int>(room));
        if (got <= 0) break;
        const std::size_t values = static_cast<std::size_t>(got) * channels;
        std::transform(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(values),
                       samples.begin() + static_cast<std::ptrdiff_t>(decoded * channels),
                       pcm_sample);
        decoded += static_cast<std::size_t>(got);
    }
    if (decoded == 0) {
        error = "Vorbis stream produced no PCM samples: '" + p + "'";
        return false;
    }
    code = stb_vorbis_get_error(decoder);
    if (code != 0) {
        error = "Vorbis decoding failed for '" + p + "': " + vorbis_error_text(code);
        return false;
    }
    samples.resize(decoded * channels);
    samples.shrink_to_fit();
    audio.channels = info.channels;
    audio.sample_rate = rate;
    return true;
}

bool read_audio_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
    const std::string p = path_utf8(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    core::record_asset_read(path, !ec);
    if (ec) {
        error = "cannot stat audio asset '" + p + "': " + ec.message();
        return false;
    }
    if (size == 0 || size > max_compressed_audio_bytes) {
        error = "audio asset has invalid compressed size: '" + p + "'";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open audio asset '" + p + "'";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.fail() || in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) {
        error = "short read from audio asset '" + p + "'";
        return false;
    }
    return true;
}

bool read_ogg(const std::filesystem::path& path, DecodedAudio& audio, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!read_audio_file(path, bytes, error)) return false;
    return decode_ogg_memory(bytes.data(), bytes.size(), path_utf8(path), audio, error);
}

}  // namespace quarrion::audio

#undef STB_VORBIS_HEADER_ONLY
#undef STB_VORBIS_NO_STDIO
#undef STB_VORBIS_NO_PUSHDATA_API
