#pragma once
// PNG and TGA decoding to RGBA8 (8 bits per channel, rows top to bottom).
// Safe on any thread: no shared state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarrion::gpu {

// Pixels as the decoder wrote them, kept in its own allocation.
class DecodedPixels {
public:
    DecodedPixels() = default;
    DecodedPixels(std::uint8_t* data, std::size_t size);

    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::span<const std::uint8_t> view() const { return {bytes.get(), count}; }
    // The same pixels for editing in place (flipping rows, say).
    std::span<std::uint8_t> writable() { return {bytes.get(), count}; }
    operator std::span<const std::uint8_t>() const { return view(); }

private:
    struct Free {
        void operator()(std::uint8_t* data) const;
    };
    std::unique_ptr<std::uint8_t, Free> bytes;
    std::size_t count = 0;
};

struct DecodedImage {
    DecodedPixels rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool ok = false;
    bool too_large = false;  // refused for its width or height before decoding
    std::string error;       // the decoder's reason when !ok
};

// Reads the image's width and height from its header first and refuses either
// above max_side without decoding the pixels.
DecodedImage decode_image_rgba8(std::span<const std::uint8_t> bytes, std::uint32_t max_side);

// PNG bytes of an RGBA8 image (rows top to bottom); empty on failure.
std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace quarrion::gpu
