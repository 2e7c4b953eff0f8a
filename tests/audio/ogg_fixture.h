#pragma once
// Ogg Vorbis files made by the tests themselves with libvorbisenc.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace quarrion::testing {

struct ToneSpec {
    int channels = 1;
    int sample_rate = 22050;
    double seconds = 0.05;
    double frequency = 440.0;
    double amplitude = 0.5;
};

// A sine tone, the same in every channel.
std::vector<std::uint8_t> encode_tone(const ToneSpec& spec);

// The stream with the granule position of its last page replaced and that
// page's checksum recomputed.
std::vector<std::uint8_t> with_last_granule(std::vector<std::uint8_t> ogg, std::uint64_t granule);

// One Ogg page of stream serial 1 holding whole `packets`, its checksum set;
// `flags` 2 begins the stream, 4 ends it.
std::vector<std::uint8_t> make_ogg_page(std::uint32_t sequence, std::uint8_t flags,
                                        const std::vector<std::vector<std::uint8_t>>& packets);

// Writes `bytes` to `file`, creating its folder.
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// The 53 built-in sound files under `asset_root`, each one second of a mono tone.
void write_builtin_sound_tree(const std::filesystem::path& asset_root);

}  // namespace quarrion::testing
