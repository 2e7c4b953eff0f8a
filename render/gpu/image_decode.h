#pragma once
// PNG and TGA decoding to RGBA8 (8 bits per channel, rows top to bottom).
// Safe on any thread: no shared state.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarrion::gpu {

struct DecodedImage {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool ok = false;
    std::string error;  // the decoder's reason when !ok
};

DecodedImage decode_image_rgba8(std::span<const std::uint8_t> bytes);

// PNG bytes of an RGBA8 image (rows top to bottom); empty on failure.
std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace quarrion::gpu
