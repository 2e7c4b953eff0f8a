#pragma once
// Whole-file Ogg Vorbis decoding into 16-bit PCM, and the module's texts for
// paths and error codes. Everything here runs on any thread and shares no
// state; a thread that decodes keeps one block of the decoder's memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarrion::audio {

// Interleaved signed 16-bit PCM. Moved, never copied.
struct DecodedAudio {
    std::vector<std::int16_t> samples;
    std::int32_t channels = 0;
    std::int32_t sample_rate = 0;
};

inline constexpr std::uintmax_t max_compressed_audio_bytes = 67'108'864;
inline constexpr std::uint32_t max_mono_audio_frames = 134'217'728;
inline constexpr std::uint32_t max_stereo_audio_frames = 67'108'864;
// The decoded PCM starts at this many frames and doubles as a stream goes on.
inline constexpr std::size_t first_pcm_frames = 65'536;

// Decodes one file whole. False with `error` replaced by one sentence naming
// the file; the sizes are checked before the allocations they bound, and the
// PCM grows with what decodes, never with the length a stream only claims.
bool read_ogg(const std::filesystem::path& path, DecodedAudio& audio, std::string& error);

// A sound file's bytes, read whole: false with `error` replaced by one
// sentence naming the file when it cannot be read or its size is out of bounds.
bool read_audio_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::string& error);

// The same decode from bytes in memory; `path_text` only names them in messages.
bool decode_ogg_memory(const std::uint8_t* bytes, std::size_t size, const std::string& path_text,
                       DecodedAudio& audio, std::string& error);

// A path as text: its elements joined by "/", the root written once at the
// front, a trailing "/" only when the path ends in a separator. Raw bytes.
std::string path_utf8(const std::filesystem::path& path);

std::string vorbis_error_text(int code);
std::string openal_error_text(int code);

}  // namespace quarrion::audio
