#pragma once
// Ogg Vorbis encoding of generated samples with libvorbisenc, for the fixture
// tree's sounds and the audio tests' clips. No state: any thread.
#include <cstdint>
#include <span>
#include <vector>

namespace quarrion::fixture_assets {

struct VorbisEncodeOptions {
    int sample_rate = 22050;
    float quality = 0.0f;  // libvorbisenc's VBR quality, -0.1 to 1
    int serial = 0x51A7;   // the Ogg stream's serial number
};

// One Ogg Vorbis stream of the channels' samples (-1 to 1, every channel as
// long as the first); empty when the encoder refuses the format.
std::vector<std::uint8_t> encode_vorbis(std::span<const std::vector<float>> channels,
                                        const VorbisEncodeOptions& options);

}  // namespace quarrion::fixture_assets
